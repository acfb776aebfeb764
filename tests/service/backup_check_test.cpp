// The check a backup folder passes before anything of it is written: a good backup with and
// without its manifest, and every kind of damage, stray entry and hostile entry refused with the
// file named.
#include "service/backup_check.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "service/backup_seal.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Parent folders are made first so nested paths can be written in one call; trunc replaces an
// existing file, which the damage cases use to overwrite good files.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Takes the view's length as given, so a view built with an explicit length keeps an embedded 0.
Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// A backup record is 136 bytes: the item id little-endian in bytes 0 and 1, bytes 2 and 3 zero,
// the data from byte 4; id 550 (0x226) gives bytes 0x26 0x02.
Bytes Record(uint16_t id, const Bytes& data) {
  Bytes record(136, 0);
  record[0] = static_cast<uint8_t>(id);
  record[1] = static_cast<uint8_t>(id >> 8);
  std::copy(data.begin(), data.end(), record.begin() + 4);
  return record;
}

// 128 bytes of one value, the item data size the other helpers use as well.
Bytes Fill(uint8_t value) {
  return Bytes(128, value);
}

// IMEI 356938035643809 as item 550 holds it: length, type digit, then BCD low nibble first.
Bytes ImeiItem() {
  Bytes data(128, 0);
  const Bytes bcd = {0x08, 0x3A, 0x65, 0x39, 0x08, 0x53, 0x46, 0x83, 0x90};
  std::copy(bcd.begin(), bcd.end(), data.begin());
  return data;
}

// The text is followed by zeros, and identity.serial is expected to read back just "SN0042".
Bytes SerialItem() {
  Bytes data(128, 0);
  const std::string serial = "SN0042";
  std::copy(serial.begin(), serial.end(), data.begin());
  return data;
}

class BackupCheckTest : public ::testing::Test {
 protected:
  // The lists name 62 RF items (1011, 1012 and 2000 to 2059), common items 22 and 550 and lock
  // item 3000, so a good NV file holds 65 records of 136 bytes, 8840 bytes.
  BackupCheckTest() {
    settings_.ITEM_NVOPTION = 2;
    settings_.ITEM_UFI = 1;
    settings_.ITEM_UFI_CALFILES = 1;
    settings_.ITEM_SAVELOCKDATA = 1;
    settings_.ITEM_RFNV = {1011, 1012};
    for (int32_t id = 2000; id < 2060; ++id)
      settings_.ITEM_RFNV.push_back(id);
    settings_.ITEM_COMMONNV = {22, 550};
    settings_.ITEM_LOCKNV = {3000};
    settings_.ITEM_EFS_RFNV = {20207};
    // Item 70209 has its own EFS path, which the loaded backup reports for file 00070209, while
    // 20207 gets the default path built from its number.
    settings_.ITEM_EFS_RFNV_OVER6W = {{70209, "nv/item_files/rfnv/wcdma_band1_rx_cal"}};
  }

  fs::path Root() const { return dir_.path() / "backup"; }
  // Ends with a backslash on every platform, the form both LoadBackup and SealBackup are given
  // here.
  std::string Folder() const { return Root().string() + "\\"; }

  // Rebuilds the folder from nothing so each damage case starts from the same backup: records in
  // list order, then the MAC file, the EFS items and the calibration files.
  void WriteGoodBackup() {
    fs::remove_all(Root());
    Bytes nv;
    auto add = [&](const Bytes& record) { nv.insert(nv.end(), record.begin(), record.end()); };
    for (int32_t id : settings_.ITEM_RFNV)
      add(Record(static_cast<uint16_t>(id), Fill(static_cast<uint8_t>(id))));
    add(Record(22, SerialItem()));
    add(Record(550, ImeiItem()));
    add(Record(3000, Fill(0x30)));
    WriteFile(Root() / "Channel0.nv", nv);
    // Twelve upper-case hex digits and a terminating 0, 13 bytes; the view's explicit length keeps
    // the 0.
    WriteFile(Root() / "wifi_mac", Text(std::string_view("0016A1B2C3D4\0", 13)));
    WriteFile(Root() / "ITEM_EFS_RFNV" / "00020207", Bytes(40, 0x21));
    WriteFile(Root() / "ITEM_EFS_RFNV" / "00070209", Bytes(300, 0x22));
    WriteFile(Root() / "ITEM_EFS_RFNV" / "EFS_MAC_Back_File", Bytes(6, 0x23));
    // Calibration files are numbered from 1 without gaps.
    WriteFile(Root() / "_WIFI_CAL_FILES" / "1", Bytes(130, 0x01));
    WriteFile(Root() / "_WIFI_CAL_FILES" / "2", Bytes(20, 0x02));
  }

  // Writes the manifest with this identity; the ESN is known to the loaded backup only through it.
  void Seal() {
    DeviceIdentity device;
    device.imei = "356938035643809";
    device.esn = "80A1B2C3";
    std::string error;
    ASSERT_TRUE(SealBackup(Folder(), 0, settings_, device, std::chrono::system_clock::now(), error))
        << error;
  }

  std::optional<BackupContents> Load(std::string& problem) {
    // Channel 0 makes the NV file Channel0.nv.
    return LoadBackup(Folder(), 0, settings_, problem);
  }

  // Tests may change these lists after writing or sealing a backup to see which lists the check
  // follows.
  DownloadServiceConfig settings_;
  TmpDir dir_;
};

TEST_F(BackupCheckTest, BackupWithoutManifestLoadsWholeWithAWarningAndTellsItsOwner) {
  WriteGoodBackup();
  std::string problem;
  const auto backup = Load(problem);
  ASSERT_TRUE(backup) << problem;
  EXPECT_FALSE(backup->manifest);
  EXPECT_EQ(backup->warnings.size(), 1u);
  // 65 records, the full item lists.
  EXPECT_EQ(backup->nv_file.size(), 65 * 136u);
  EXPECT_EQ(backup->wifi_mac, "0016A1B2C3D4");
  ASSERT_EQ(backup->efs_items.size(), 2u);  // the device side's MAC file is never an item
  EXPECT_EQ(backup->efs_items[0].efs_path, "nv/item_files/rfnv/00020207");
  EXPECT_EQ(backup->efs_items[1].efs_path, "nv/item_files/rfnv/wcdma_band1_rx_cal");
  EXPECT_EQ(backup->efs_items[1].bytes, Bytes(300, 0x22));
  EXPECT_EQ(backup->wifi_cal_files, (std::vector<Bytes>{Bytes(130, 0x01), Bytes(20, 0x02)}));
  EXPECT_EQ(backup->identity.imei, "356938035643809");
  EXPECT_EQ(backup->identity.serial, "SN0042");
  EXPECT_EQ(backup->identity.wifi_mac, "0016A1B2C3D4");
}

TEST_F(BackupCheckTest, SealedBackupLoadsWithTheManifestsIdentityAndLists) {
  WriteGoodBackup();
  ASSERT_NO_FATAL_FAILURE(Seal());
  // The lists recorded win over a configuration changed since.
  const std::vector<int32_t> recorded = settings_.ITEM_RFNV;
  // After sealing, the configured RF list shrinks to one item, yet the manifest's lists, RF then
  // common then lock, are the ones the check uses.
  settings_.ITEM_RFNV = {1011};
  std::string problem;
  const auto backup = Load(problem);
  ASSERT_TRUE(backup) << problem;
  ASSERT_TRUE(backup->manifest);
  EXPECT_TRUE(backup->warnings.empty());
  std::vector<int32_t> items = recorded;
  items.insert(items.end(), {22, 550, 3000});
  EXPECT_EQ(backup->manifest->nv_items, items);
  // Seven files: the NV file, wifi_mac, three files in ITEM_EFS_RFNV and two calibration files, so
  // the manifest does not list itself.
  EXPECT_EQ(backup->manifest->files.size(), 7u);
  EXPECT_EQ(backup->identity.imei, "356938035643809");
  EXPECT_EQ(backup->identity.esn, "80A1B2C3");
  EXPECT_EQ(backup->efs_items.size(), 2u);
}

// A damage done to a good backup, and the problem the check must name.
struct Damage {
  // Reported by SCOPED_TRACE, so a failure names its case.
  const char* name;
  // Whether the good backup is sealed before the damage is done.
  bool sealed;
  std::function<void(const fs::path&)> apply;
  // A prefix of the message the check must give; empty means the backup must load.
  std::string problem;
};

// resize_file both cuts and grows a file; the oversized case grows one to 300 MiB.
void Truncate(const fs::path& file, uintmax_t size) {
  fs::resize_file(file, size);
}

TEST_F(BackupCheckTest, DamagedOrHostileBackupIsRefusedNamingTheFile) {
  const fs::path outside = dir_.path() / "outside";
  // The target of the MAC link case, checked unchanged at the end.
  WriteFile(outside, Bytes(13, 'A'));
  // The bytes 0xFF and 0xFE are not valid UTF-8; the name is used only in the POSIX cases, hence
  // maybe_unused.
  [[maybe_unused]] const std::string bad_name = std::string("0002") + "\xff\xfe" + "07";
  // Worked numbers: 3 records of the 65 leave 62 items; 3 * 136 + 50 is 458, not a multiple of
  // 136; a sealed file cut to 408 or 8432 bytes is compared with the 8840 the manifest recorded.
  std::vector<Damage> damages = {
      {.name = "cut at a record boundary",
       .sealed = false,
       .apply = [](const fs::path& root) { Truncate(root / "Channel0.nv", 3 * 136); },
       .problem = "Channel0.nv: is cut short: it ends after 3 records, 62 items before the end of "
                  "the item lists"},
      {.name = "a few records missing at the end",
       .sealed = false,
       .apply = [](const fs::path& root) { Truncate(root / "Channel0.nv", 62 * 136); },
       .problem = ""},
      {.name = "cut at a record boundary, sealed",
       .sealed = true,
       .apply = [](const fs::path& root) { Truncate(root / "Channel0.nv", 3 * 136); },
       .problem = "Channel0.nv: holds 408 bytes, the manifest says 8840"},
      {.name = "cut mid-record",
       .sealed = false,
       .apply = [](const fs::path& root) { Truncate(root / "Channel0.nv", 3 * 136 + 50); },
       .problem = "Channel0.nv: the NV backup file's length 458 is not a multiple of 136"},
      {.name = "a few records cut, sealed",
       .sealed = true,
       .apply = [](const fs::path& root) { Truncate(root / "Channel0.nv", 62 * 136); },
       .problem = "Channel0.nv: holds 8432 bytes, the manifest says 8840"},
      {.name = "an id no list names",
       .sealed = false,
       .apply =
           [](const fs::path& root) {
             // Append mode keeps the 65 good records, so the extra one is record 66.
             std::ofstream file(root / "Channel0.nv", std::ios::binary | std::ios::app);
             const Bytes record = Record(65535, Fill(0));
             file.write(reinterpret_cast<const char*>(record.data()), 136);
           },
       .problem = "Channel0.nv: record 66 is item 65535, which no item list names"},
      {.name = "records out of order",
       .sealed = false,
       .apply =
           [](const fs::path& root) {
             // Only three records, 1012 before 1011; the order error is reported, not the short
             // length.
             Bytes nv;
             for (const Bytes& record :
                  {Record(1012, Fill(1)), Record(1011, Fill(1)), Record(3000, Fill(1))}) {
               nv.insert(nv.end(), record.begin(), record.end());
             }
             WriteFile(root / "Channel0.nv", nv);
           },
       .problem = "Channel0.nv: record 2 (item 1011) is out of the lists' order"},
      {.name = "lower-case MAC",
       .sealed = false,
       .apply =
           [](const fs::path& root) {
             WriteFile(root / "wifi_mac", Text(std::string_view("0016a1b2c3d4\0", 13)));
           },
       .problem = "wifi_mac: is not twelve upper-case hexadecimal digits and a terminating 0"},
      {.name = "empty MAC",
       .sealed = false,
       .apply = [](const fs::path& root) { WriteFile(root / "wifi_mac", {}); },
       .problem = "wifi_mac: is not twelve upper-case hexadecimal digits and a terminating 0"},
      {.name = "MAC missing",
       .sealed = false,
       .apply = [](const fs::path& root) { fs::remove(root / "wifi_mac"); },
       .problem = "wifi_mac: missing"},
      {.name = "NV file missing",
       .sealed = false,
       .apply = [](const fs::path& root) { fs::remove(root / "Channel0.nv"); },
       .problem = "Channel0.nv: missing"},
      {.name = "stray EFS item",
       .sealed = false,
       .apply =
           [](const fs::path& root) {
             // An eight-digit name like the real ones, but 1 is no id on the EFS lists.
             WriteFile(root / "ITEM_EFS_RFNV" / "00000001", Bytes(4, 1));
           },
       .problem = "ITEM_EFS_RFNV/00000001: is no EFS item of the item lists"},
      {.name = "oversized EFS file",
       .sealed = false,
       .apply =
           [](const fs::path& root) { Truncate(root / "ITEM_EFS_RFNV" / "00070209", 300u << 20); },
       .problem = "ITEM_EFS_RFNV/00070209: is larger than 262144 bytes"},
      {.name = "calibration set with a gap",
       .sealed = false,
       .apply =
           [](const fs::path& root) {
             // Numbers 1 and 3 remain; the first missing number, 2, is what the check names.
             fs::rename(root / "_WIFI_CAL_FILES" / "2", root / "_WIFI_CAL_FILES" / "3");
           },
       .problem = "_WIFI_CAL_FILES/2: missing"},
      {.name = "calibration file of no number",
       .sealed = false,
       .apply =
           [](const fs::path& root) { WriteFile(root / "_WIFI_CAL_FILES" / "01", Bytes(4, 1)); },
       .problem = "_WIFI_CAL_FILES/01: is no calibration file number (1 to 255)"},
      {.name = "EFS file changed after sealing",
       .sealed = true,
       .apply =
           [](const fs::path& root) {
             // Same name and size, other bytes, so only the recorded SHA-256 tells it apart.
             WriteFile(root / "ITEM_EFS_RFNV" / "00020207", Bytes(40, 0));
           },
       .problem = "ITEM_EFS_RFNV/00020207: its SHA-256 is not the one the manifest recorded"},
      {.name = "file the manifest lists removed",
       .sealed = true,
       .apply = [](const fs::path& root) { fs::remove(root / "_WIFI_CAL_FILES" / "2"); },
       .problem = "_WIFI_CAL_FILES/2: missing (the manifest lists it)"},
      {.name = "file added after sealing",
       .sealed = true,
       .apply =
           [](const fs::path& root) { WriteFile(root / "_WIFI_CAL_FILES" / "3", Bytes(4, 1)); },
       .problem = "_WIFI_CAL_FILES/3: the manifest does not list it"},
      {.name = "damaged manifest",
       .sealed = true,
       .apply = [](const fs::path& root) { Truncate(root / "manifest.json", 40); },
       .problem = "manifest.json: "},
  };
#ifndef _WIN32
  // Entries only a POSIX file system has: FIFOs, links any user may make, names of any bytes.
  const std::vector<Damage> posix_only = {
      {.name = "MAC as a FIFO",
       .sealed = false,
       .apply =
           [](const fs::path& root) {
             // A FIFO at the MAC's name is refused by its type.
             fs::remove(root / "wifi_mac");
             // A failing ASSERT here ends only the lambda; ASSERT_NO_FATAL_FAILURE at the call
             // stops the loop.
             ASSERT_EQ(::mkfifo((root / "wifi_mac").c_str(), 0600), 0);
           },
       .problem = "wifi_mac: is not a plain file"},
      {.name = "MAC linked out of the folder",
       .sealed = false,
       .apply =
           [&](const fs::path& root) {
             // The link target is 13 bytes that are no valid MAC, yet the expected message is
             // about the link, so the link is judged before the content.
             fs::remove(root / "wifi_mac");
             fs::create_symlink(outside, root / "wifi_mac");
           },
       .problem = "wifi_mac: is a symbolic link"},
      {.name = "EFS folder linked out of the folder",
       .sealed = false,
       .apply =
           [&](const fs::path& root) {
             // The folder link points at the test's own temporary folder, which holds the backup
             // itself.
             fs::remove_all(root / "ITEM_EFS_RFNV");
             fs::create_directory_symlink(dir_.path(), root / "ITEM_EFS_RFNV");
           },
       .problem = "ITEM_EFS_RFNV: is not a plain folder"},
      {.name = "name that is not UTF-8",
       .sealed = false,
       .apply =
           [&](const fs::path& root) { WriteFile(root / "ITEM_EFS_RFNV" / bad_name, Bytes(4, 1)); },
       .problem = "ITEM_EFS_RFNV: holds a file whose name is not valid UTF-8"},
  };
  // Appended so the POSIX cases run in the same loop with the same rebuild and checks.
  damages.insert(damages.end(), posix_only.begin(), posix_only.end());
#endif
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    // A fresh good backup for each case, so no damage carries over to the next.
    WriteGoodBackup();
    if (damage.sealed) {
      ASSERT_NO_FATAL_FAILURE(Seal());
    }
    // Stops the loop when an ASSERT inside a damage lambda fails, instead of checking a
    // half-applied damage.
    ASSERT_NO_FATAL_FAILURE(damage.apply(Root()));
    std::string problem;
    const bool loaded = Load(problem).has_value();
    // Without a manifest a few items missing at the end cannot be told from items the device
    // does not hold: such a backup is taken as it is.
    EXPECT_EQ(loaded, damage.problem.empty()) << problem;
    // Compares only the expected prefix; for the damaged manifest the rest of the message comes
    // from the parser.
    EXPECT_EQ(problem.substr(0, damage.problem.size()), damage.problem);
  }
  // The file the link pointed at was only looked at.
  std::ifstream kept(outside, std::ios::binary);
  // Loading read through the link at most; the outside file still holds its 13 'A' bytes.
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), Bytes(13, 'A'));
}

TEST_F(BackupCheckTest, FolderThatIsMissingOrALinkIsNoBackup) {
  std::string problem;
  // Nothing has been written yet, so the backup folder does not exist.
  EXPECT_FALSE(Load(problem));
  EXPECT_NE(problem.find("no backup is there"), std::string::npos);
#ifndef _WIN32
  WriteGoodBackup();
  fs::rename(Root(), dir_.path() / "real");
  // A good backup behind a folder link is still refused, for the link alone.
  fs::create_directory_symlink(dir_.path() / "real", Root());
  EXPECT_FALSE(Load(problem));
  EXPECT_NE(problem.find("is not a plain folder"), std::string::npos);
#endif
}

}  // namespace
}  // namespace tandor::testing
