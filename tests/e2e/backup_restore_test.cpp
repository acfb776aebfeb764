// The device data round trip on the simulated device: backup-only into the backup folder, the
// calibration wiped as flashing wipes it, restore-only back from the folder; and the faults that
// must neither lose the backup nor report a device without its data as restored.
#include <algorithm>
#include <filesystem>

#include "backup_restore_fixture.h"
#include "service/backup_check.h"
#include "service/backup_removal.h"
#include "service/backup_seal.h"
#include "service/nv_backup.h"
#include "service/nv_backup_file.h"
#include "service/nv_restore.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// Pads the text with zero bytes to 13 bytes, the size of the wifi_mac backup file; the 12 hex
// digits "0016A1B2C3D4" become 12 characters and one trailing zero. A longer text would be cut at
// 13.
sim::Bytes Text13(const std::string& text) {
  sim::Bytes bytes(text.begin(), text.end());
  bytes.resize(13, 0);
  return bytes;
}

// Appends the low byte and then the high byte. For example 1011 (0x03F3) is appended as 0xF3,
// 0x03.
void PutLe16(sim::Bytes& bytes, uint16_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// Builds one NV record as the backup file lays it out: id, two zero bytes, the item data, status,
// and two zero bytes, each 16-bit field little-endian. With 128 data bytes the record is
// 2+2+128+2+2 = 136 bytes.
sim::Bytes NvRecordBytes(int32_t id, const sim::Bytes& data, uint16_t status) {
  sim::Bytes record;
  PutLe16(record, static_cast<uint16_t>(id));
  PutLe16(record, 0);
  record.insert(record.end(), data.begin(), data.end());
  PutLe16(record, status);
  PutLe16(record, 0);
  return record;
}

// "Channel0.nv" as the backup must write it for `state`: inactive items leave no record, an item
// that never answers is saved with zero data and status 0xFFFF.
sim::Bytes ExpectedNvFile(const DeviceState& state, const std::vector<int32_t>& ids) {
  sim::Bytes file;
  for (int32_t id : ids) {
    const sim::NvItem* item = state.FindNv(static_cast<uint16_t>(id));
    // An id the device does not hold at all is skipped like an inactive one, so the file has no
    // record for it.
    if (item == nullptr || item->access == sim::NvAccess::kInactive) continue;
    const bool silent = item->access == sim::NvAccess::kSilent;
    // A silent item gets a record of 128 zero bytes with status 0xFFFF. An answering item keeps
    // its own data and status 0.
    const sim::Bytes record =
        NvRecordBytes(id, silent ? sim::Bytes(128, 0) : item->data, silent ? 0xFFFF : 0);
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

// Every file below `folder` with its bytes, by relative path.
std::map<std::string, sim::Bytes> FolderContents(const fs::path& folder) {
  // Keys are paths relative to `folder`, such as "ITEM_EFS_RFNV/00070209". Directories are not
  // listed, so an empty subfolder leaves no trace in the map.
  std::map<std::string, sim::Bytes> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      contents[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
    }
  }
  return contents;
}

// Creates the parent folders first, so a file can be written under a subfolder that a removal has
// taken away. The ofstream truncates an existing file.
void WriteBytes(const fs::path& path, const sim::Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// `rfind(start, 0) == 0` is a prefix test. It is used where the end of a log line varies, such as
// the text after "Since ".
bool LoggedStarting(const RecordingSink& sink, const std::string& start) {
  const auto logs = sink.Texts(ReportKind::kLog);
  return std::any_of(logs.begin(), logs.end(),
                     [&](const std::string& text) { return text.rfind(start, 0) == 0; });
}

TEST_F(BackupRestoreTest, BackupOnlySavesEveryFileAndRestoreOnlyBringsTheWipedDataBack) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  // Taken before the backup, so the file contents can be compared against the device as it was
  // read.
  const DeviceState before = device_->Snapshot();
  const KeptData kept = Kept();

  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);
  EXPECT_EQ(service_->LastErrorCode(), service_error::kNone);
  EXPECT_TRUE(sink_.Logged("Barcode:TN2612RW45A0012345"));
  EXPECT_TRUE(sink_.Logged("Phone Backup WifiCalFile ok!"));
  EXPECT_TRUE(sink_.Logged("板侧备份NV成功"));
  // Comparing the sizes first makes a mismatch show the lengths before the byte comparison fails.
  const sim::Bytes nv_file = ReadFileBytes(Backup("Channel0.nv"));
  const sim::Bytes expected_nv = ExpectedNvFile(before, SavedNvIds());
  EXPECT_EQ(nv_file.size(), expected_nv.size());
  EXPECT_TRUE(nv_file == expected_nv);
  // A local item file must exist exactly when the device held that path. The ASSERT also guards
  // the dereference of `on_device` below.
  for (const auto& [name, path] : EfsItemPaths()) {
    const auto local = Backup("ITEM_EFS_RFNV") / name;
    const auto on_device = before.efs_files.find(path);
    ASSERT_EQ(fs::exists(local), on_device != before.efs_files.end()) << name;
    if (fs::exists(local)) {
      EXPECT_TRUE(ReadFileBytes(local) == on_device->second.data) << name;
    }
  }
  // The sample device holds three calibration files. The backup names them "1" to "3", and no "4"
  // may appear.
  ASSERT_EQ(before.wifi_cal_files.size(), 3u);
  for (size_t i = 0; i < before.wifi_cal_files.size(); ++i) {
    EXPECT_TRUE(ReadFileBytes(Backup("_WIFI_CAL_FILES") / std::to_string(i + 1)) ==
                before.wifi_cal_files[i])
        << i + 1;
  }
  EXPECT_FALSE(fs::exists(Backup("_WIFI_CAL_FILES") / "4"));
  EXPECT_EQ(ReadFileBytes(Backup("wifi_mac")), Text13("0016A1B2C3D4"));
  // Progress may only rise, and it must end with 98 followed by 100.
  const std::vector<int32_t> progress = sink_.Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
  EXPECT_EQ(progress[progress.size() - 2], 98);

  // Replaces the device with the wiped snapshot. The check after it makes sure the wipe really
  // changed the kept data, or the restore would prove nothing.
  ASSERT_NO_FATAL_FAILURE(Restart(WipedDevice()));
  ASSERT_FALSE(Kept() == kept);  // the wipe took the data
  ASSERT_NO_FATAL_FAILURE(Probe());
  // Clears the backup's logs so that they cannot satisfy the restore's checks.
  sink_.Clear();
  ASSERT_EQ(Run(OperationMode::kRestoreOnly), 0);
  EXPECT_EQ(service_->LastErrorCode(), service_error::kNone);
  EXPECT_TRUE(Kept() == kept);
  EXPECT_TRUE(fs::exists(Backup("manifest.json")));  // the backup stays where it was
  // The device-side calibration copy was cleared by WipedDevice, so that restore must fail. The
  // host copy is then written back instead.
  EXPECT_TRUE(sink_.Logged("Phone Restore WifiCalFile failed!"));
  EXPECT_TRUE(sink_.Logged("pc还原wifi校准文件ok!"));
  // Item 550 is reported as a hint, and the restore still ends with the success hint.
  EXPECT_TRUE(sink_.Logged("[ID_HINT_RESTORENV]550: Variable was not active or read-only"));
  const auto hints = sink_.Texts(ReportKind::kHint);
  EXPECT_NE(std::find(hints.begin(), hints.end(), "[ID_SUCCESS_RESTORENV]"), hints.end());
  // A restore-only run stops its progress at 99 at most.
  EXPECT_LE(sink_.Progress().back(), 99);
}

TEST_F(BackupRestoreTest, BackupIsReadableByTheUserAlone) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  // What an earlier backup left, readable by everyone: written over, it becomes private too.
  WriteBytes(Backup("Channel0.nv"), sim::Bytes(10, 0));
  fs::permissions(Backup("Channel0.nv"), fs::perms(0644));
  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);

  int files = 0;
  int folders = 0;
  for (const auto& entry : fs::recursive_directory_iterator(backup_.path())) {
    // `symlink_status` does not follow links. Masking with `perms::all` drops the set-id and
    // sticky bits before the comparison.
    const fs::perms mode = entry.symlink_status().permissions() & fs::perms::all;
    if (entry.is_directory()) {
      ++folders;
      EXPECT_EQ(mode, fs::perms::owner_all) << entry.path();
    } else {
      ++files;
      EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << entry.path();
    }
  }
  // The iterator yields only entries below the backup folder, so the folder itself is not counted.
  EXPECT_EQ(folders, 2);  // the EFS items and the Wi-Fi calibration files
  EXPECT_GT(files, 5);
}

TEST_F(BackupRestoreTest, ItemThatNeverAnswersIsSavedAsFailedAndSkippedOnRestore) {
  DeviceState state = SampleState();
  // Item 1011 is the first saved id, so its record opens Channel0.nv, as the comparison below
  // checks.
  state.nv_items.at(1011).access = sim::NvAccess::kSilent;
  ASSERT_NO_FATAL_FAILURE(Restart(state));
  ASSERT_NO_FATAL_FAILURE(Probe());
  const KeptData kept = Kept();
  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);

  const sim::Bytes nv_file = ReadFileBytes(Backup("Channel0.nv"));
  ASSERT_GE(nv_file.size(), nv_file::kRecordSize);
  EXPECT_TRUE(sim::Bytes(nv_file.begin(), nv_file.begin() + nv_file::kRecordSize) ==
              NvRecordBytes(1011, sim::Bytes(128, 0), 0xFFFF));
  EXPECT_TRUE(nv_file == ExpectedNvFile(state, SavedNvIds()));
  // The hint names the item that gave no answer. The run still returns 0.
  EXPECT_TRUE(
      LoggedStarting(sink_, "[ID_HINT_BACKUPNV] 1011...NV_RWOPFAILED_Scannot read #1011 NVItem"));

  ASSERT_NO_FATAL_FAILURE(Restart(WipedDevice()));
  ASSERT_NO_FATAL_FAILURE(Probe());
  // The failed record is skipped. NvReads reports a silent item as nothing, so equality shows that
  // every other item came back.
  ASSERT_EQ(Run(OperationMode::kRestoreOnly), 0);
  EXPECT_TRUE(Kept() == kept);
}

TEST_F(BackupRestoreTest, DeviceThatFallsSilentFailsTheBackupAfterThreeUnansweredItems) {
  const std::vector<int32_t> ids = SavedNvIds();
  // Items from the sixth saved id onward go silent. At least nine ids are needed so that a fourth
  // silent item exists for the loop below.
  const size_t first_silent = 5;
  ASSERT_GT(ids.size(), first_silent + 3);
  // Every item from there on goes unanswered, as when the device hangs.
  DeviceState state = SampleState();
  for (size_t k = first_silent; k < ids.size(); ++k) {
    state.nv_items[static_cast<uint16_t>(ids[k])].access = sim::NvAccess::kSilent;
  }
  ASSERT_NO_FATAL_FAILURE(Restart(state));
  ASSERT_NO_FATAL_FAILURE(Probe());
  // After three unanswered items the whole backup fails with -1.
  EXPECT_EQ(Run(OperationMode::kBackupOnly), -1);
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_BACKUPNV]"));
  EXPECT_TRUE(
      sink_.Logged(Format("The device stopped answering NV reads at item %d", ids[first_silent])));
  // Only the first three silent items get a hint. The fourth is never read.
  for (size_t k = first_silent; k < first_silent + 4; ++k) {
    EXPECT_EQ(LoggedStarting(sink_, Format("[ID_HINT_BACKUPNV] %d...", ids[k])),
              k < first_silent + 3)
        << ids[k];
  }
  // The backup stops before its MAC step, so no wifi_mac file is written.
  EXPECT_FALSE(fs::exists(Backup("wifi_mac")));
}

// A restore, or a download from an earlier backup, leaves the backup folder as it was; taking
// the backup away afterwards (what `restore --remove` asks for) takes only the backup's own
// entries, and the folder only when nothing else is left in it.
TEST_F(BackupRestoreTest, RestoreKeepsTheBackupAndItsRemovalTakesOnlyTheBackupsOwnEntries) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);
  // The folder as the backup left it: every case starts from these files and must end with them
  // unchanged.
  const auto saved = FolderContents(backup_.path());
  ASSERT_TRUE(saved.contains("Channel0.nv") && saved.contains("wifi_mac"));
  ASSERT_TRUE(saved.contains("manifest.json"));
  const sim::Bytes users = Text13("not a backup");
  struct Case {
    const char* name;
    OperationMode mode;
    int32_t nv_option;
    bool user_files;  // the folder holds the user's own files too
  };
  const Case cases[] = {
      {.name = "restore of a folder that is only the backup",
       .mode = OperationMode::kRestoreOnly,
       .nv_option = 2,
       .user_files = false},
      {.name = "restore of a folder with other files",
       .mode = OperationMode::kRestoreOnly,
       .nv_option = 2,
       .user_files = true},
      {.name = "restore of nothing by the configuration",
       .mode = OperationMode::kRestoreOnly,
       .nv_option = 0,
       .user_files = false},
      {.name = "download from an earlier backup",
       .mode = OperationMode::kDownload,
       .nv_option = 2,
       .user_files = true},
  };
  // "photos/Channel1.nv" looks like a backup file but lies in a subfolder the backup does not own,
  // so its removal must leave it alone.
  const std::map<std::string, sim::Bytes> user_files = {
      {"notes.txt", users}, {(fs::path("photos") / "Channel1.nv").string(), users}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's RemoveBackup took these files away, so they are written again.
    for (const auto& [name, bytes] : saved)
      WriteBytes(backup_.path() / name, bytes);
    std::map<std::string, sim::Bytes> before = saved;
    if (c.user_files) {
      for (const auto& [name, bytes] : user_files) {
        WriteBytes(backup_.path() / name, bytes);
        before[name] = bytes;
      }
    }
    ASSERT_NO_FATAL_FAILURE(Restart(WipedDevice()));
    // Set after Restart, so the option holds for this run.
    service_->config().ITEM_NVOPTION = c.nv_option;
    ASSERT_NO_FATAL_FAILURE(Probe());
    PortRecord request = Request(c.mode);
    // No new backup is taken first, so a download reads the earlier backup and must not write over
    // it.
    request.BackupFirst = 0;
    ASSERT_EQ(service_->Download(request), 0);
    EXPECT_TRUE(FolderContents(backup_.path()) == before);

    // With only the backup in the folder, the folder itself goes. Otherwise only the backup's
    // entries and its two subfolders go.
    RemoveBackup(BackupFolder(), 0);
    if (!c.user_files) {
      EXPECT_FALSE(fs::exists(backup_.path()));
      continue;
    }
    EXPECT_TRUE(FolderContents(backup_.path()) == user_files);
    EXPECT_FALSE(fs::exists(Backup("ITEM_EFS_RFNV")));
    EXPECT_FALSE(fs::exists(Backup("_WIFI_CAL_FILES")));
    // Clears the folder so the next case starts from the saved files alone.
    fs::remove_all(backup_.path());
  }
}

TEST_F(BackupRestoreTest, BackupOfAnotherChannelIsRestoredFromThatChannelsFile) {
  // Taken before any operation, from the device the fixture started.
  const KeptData kept = Kept();
  std::string summary;
  ASSERT_TRUE(ProbeChannel(service_->Channel(1), kDiagCom, summary));
  PortRecord request = Request(OperationMode::kBackupOnly);
  // Channel 1 writes Channel1.nv, and no Channel0.nv appears.
  request.channel = 1;
  ASSERT_EQ(service_->Download(request), 0);
  ASSERT_TRUE(fs::exists(Backup("Channel1.nv")));
  ASSERT_FALSE(fs::exists(Backup("Channel0.nv")));

  ASSERT_NO_FATAL_FAILURE(Restart(WipedDevice()));
  ASSERT_TRUE(ProbeChannel(service_->Channel(1), kDiagCom, summary));
  // The same request, now in restore mode, reads the channel-1 file back.
  request.mode = static_cast<int32_t>(OperationMode::kRestoreOnly);
  EXPECT_EQ(service_->Download(request), 0);
  EXPECT_TRUE(Kept() == kept);
  EXPECT_TRUE(fs::exists(Backup("Channel1.nv")));
}

TEST_F(BackupRestoreTest, RefusedNvWriteFailsTheRestoreAndKeepsTheBackupFolder) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);
  const auto saved = FolderContents(backup_.path());

  SimulationOptions options;
  // The device refuses writes of item 1012, so the restore must fail with the general error.
  options.faults.refuse_nv_write = 1012;
  ASSERT_NO_FATAL_FAILURE(Restart(WipedDevice(), options));
  ASSERT_NO_FATAL_FAILURE(Probe());
  EXPECT_EQ(Run(OperationMode::kRestoreOnly), -1);
  EXPECT_EQ(service_->LastErrorCode(), service_error::kGeneral);
  EXPECT_TRUE(LoggedStarting(sink_, "Command failedCannot Write #1012 NVItem, Since "));
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_RESTORENV]"));
  // The failed restore leaves every backup file as it was.
  EXPECT_TRUE(FolderContents(backup_.path()) == saved);
}

TEST_F(BackupRestoreTest, EfsItemThatCannotBeCopiedFailsTheBackup) {
  // The tool cannot even ask for a path this long: no answer is no proof the item is absent.
  service_->config().ITEM_EFS_RFNV_OVER6W.push_back(
      {67301, "nv/item_files/rfnv/a_calibration_path_longer_than_sixty_bytes"});
  ASSERT_NO_FATAL_FAILURE(Probe());
  EXPECT_EQ(Run(OperationMode::kBackupOnly), -1);
  // Only the stat of the long-path item fails. Item 00070209 is still copied.
  EXPECT_TRUE(LoggedStarting(sink_, "Get 00067301 NV files stats failed!"));
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_BACKUPNV]"));
  // The other items were still copied.
  EXPECT_TRUE(fs::exists(Backup("ITEM_EFS_RFNV") / "00070209"));
}

TEST_F(BackupRestoreTest,
       BeforeADownloadTheBackupRunsFromFiveToFifteenAndLetsTheDeviceKeepItsCopy) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  // BackupNV is called directly, as the download flow calls it. Option 1 saves the RF list only.
  service_->config().ITEM_MODE = 0;
  service_->config().ITEM_NVOPTION = 1;
  NvBackupRecord record;
  ASSERT_TRUE(BackupNV(service_->Channel(0), record));
  // The device keeps a copy: the flow then sends the partition table without its override.
  EXPECT_EQ(record.device_backup, 1);
  EXPECT_EQ(record.barcode_found, 1);
  // RF items only, and no MAC without all items.
  EXPECT_TRUE(ReadFileBytes(Backup("Channel0.nv")) ==
              ExpectedNvFile(device_->Snapshot(), service_->config().ITEM_RFNV));
  EXPECT_FALSE(fs::exists(Backup("wifi_mac")));
  const std::vector<int32_t> progress = sink_.Progress();
  ASSERT_FALSE(progress.empty());
  // Inside a download the backup reports progress from 5 to 14, and then 15 when it ends.
  EXPECT_EQ(progress.front(), 5);
  EXPECT_EQ(progress[progress.size() - 2], 14);
  EXPECT_EQ(progress.back(), 15);
}

TEST_F(BackupRestoreTest, DeviceWithoutAMacGetsNeitherAddressNorWifiSettingsWrittenBack) {
  DeviceState state = SampleState();
  // An all-zero MAC means the device has no address.
  state.wifi_mac.fill(0);
  ASSERT_NO_FATAL_FAILURE(Restart(state));
  ASSERT_NO_FATAL_FAILURE(Probe());
  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);
  // The zero address is still saved, as twelve zero digits, and the channel marks the MAC as not
  // valid.
  EXPECT_EQ(ReadFileBytes(Backup("wifi_mac")), Text13("000000000000"));
  EXPECT_EQ(service_->Channel(0).state().wifi_mac_valid, 0);

  std::vector<std::string> events;
  // Collects every event the simulated device reports during the restore.
  device_->SetEventSink([&](const std::string& event) { events.push_back(event); });
  ASSERT_EQ(Run(OperationMode::kRestoreOnly), 0);
  // No event may show the MAC, the SSID or the password being written.
  for (const std::string& event : events) {
    EXPECT_EQ(event.find("wifi mac written"), std::string::npos) << event;
    EXPECT_EQ(event.find("wifi ssid"), std::string::npos) << event;
    EXPECT_EQ(event.find("wifi password"), std::string::npos) << event;
  }
}

TEST_F(BackupRestoreTest, MacFoundMissingByOneOperationIsWrittenBackByTheNextRestore) {
  DeviceState state = SampleState();
  state.wifi_mac.fill(0);
  ASSERT_NO_FATAL_FAILURE(Restart(state));
  ASSERT_NO_FATAL_FAILURE(Probe());
  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);
  ASSERT_EQ(service_->Channel(0).state().wifi_mac_valid, 0);

  // The folder now holds the backup of a device that has an address.
  WriteBytes(Backup("wifi_mac"), Text13("0016A1B2C3D4"));
  std::string error;
  // The folder is sealed again over the edited file. The restore that follows must write that
  // address to the device.
  ASSERT_TRUE(SealBackup(BackupFolder(), 0, service_->config(), DeviceIdentity{},
                         std::chrono::system_clock::now(), error))
      << error;
  ASSERT_EQ(Run(OperationMode::kRestoreOnly), 0);
  // The bytes of "0016A1B2C3D4" read as hex pairs.
  const std::array<uint8_t, 6> mac = {0x00, 0x16, 0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_EQ(device_->Snapshot().wifi_mac, mac);
}

TEST_F(BackupRestoreTest, ConfigurationThatSavesNoNvItemsLeavesNoFileAndNoBackupToKeep) {
  // The backup-only flow: nothing saved, so no MAC file either, in no folder at all.
  TmpDir current;
  const fs::path before = fs::current_path();
  fs::current_path(current.path());
  service_->config().ITEM_NVOPTION = 0;
  ASSERT_NO_FATAL_FAILURE(Probe());
  EXPECT_EQ(Run(OperationMode::kBackupOnly), 0);
  // The working directory is restored before the checks, so the remaining steps run where they
  // started.
  fs::current_path(before);
  EXPECT_TRUE(fs::is_empty(current.path()));
  EXPECT_TRUE(fs::is_empty(backup_.path()));

  // A download that fails after its backup step has a backup to keep only when one was saved.
  for (const int32_t nv_option : {0, 2}) {
    SCOPED_TRACE(nv_option);
    SimulationOptions options;
    // The device goes silent once the programmer is loaded, so the download fails after its backup
    // step.
    ASSERT_TRUE(sim::AddFault(options.faults, "silent-from=programmer-load"));
    ASSERT_NO_FATAL_FAILURE(Restart(SampleState(), options));
    service_->config().ITEM_NVOPTION = nv_option;
    ASSERT_NO_FATAL_FAILURE(Probe());
    EXPECT_EQ(Run(OperationMode::kDownload), -1);
    // A backup counts as taken only when the configuration saved some NV items.
    EXPECT_EQ(service_->BackupTakenByLastOperation(), nv_option != 0);
  }
}

TEST_F(BackupRestoreTest, DeviceSideBackupLetsTheDeviceKeepItsPartitionTable) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  // The override starts set. A successful device-side backup clears it, so the device keeps its
  // partition table.
  ASSERT_EQ(service_->config().ITEM_PartitionDL, 1);
  EXPECT_EQ(Run(OperationMode::kBackupOnly), 0);
  EXPECT_TRUE(sink_.Logged("板侧备份NV成功"));
  EXPECT_EQ(service_->config().ITEM_PartitionDL, 0);
}

TEST_F(BackupRestoreTest, DeviceSideBackupThatFailsIsLoggedAndTheHostBackupIsStillWhole) {
  const DownloadServiceConfig& settings = service_->config();
  // The count the device is told of: RF, EFS RF and common items. The lock list is not included.
  const size_t sent =
      settings.ITEM_RFNV.size() + settings.ITEM_EFS_RFNV.size() + settings.ITEM_COMMONNV.size();
  const int32_t first_id = settings.ITEM_RFNV.front();
  struct Case {
    uint8_t state;
    std::string text;
  };
  // Each device failure state has its own log text. State 2 reports one item fewer parsed than
  // sent.
  const Case cases[] = {
      {1, Format("%d项NV所需备份字节起始结束位置错误", first_id)},
      {2, Format("板侧解析的NV项与PC侧下发NV项数目不一致，PC侧下发%zu项，板侧解析%zu项", sent,
                 sent - 1)},
      {3, Format("%d项NV操作失败，错误码为:4", first_id)},
      {4, "板侧操作NV时写Flash错误"},
      {7, "板侧不支持自动备份还原NV功能!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SimulationOptions options;
    sim::NvJobFailure failure;
    failure.state = c.state;
    options.faults.nv_backup_failure = failure;
    ASSERT_NO_FATAL_FAILURE(Restart(SampleState(), options));
    ASSERT_NO_FATAL_FAILURE(Probe());
    const DeviceState before = device_->Snapshot();
    // A failed device-side backup is only logged: the run still returns 0, and the host files are
    // still complete.
    EXPECT_EQ(Run(OperationMode::kBackupOnly), 0);
    EXPECT_TRUE(sink_.Logged(c.text));
    EXPECT_FALSE(sink_.Logged("板侧备份NV成功"));
    // The device keeps no copy, so the partition table keeps its override.
    EXPECT_EQ(service_->config().ITEM_PartitionDL, 1);
    EXPECT_TRUE(ReadFileBytes(Backup("Channel0.nv")) == ExpectedNvFile(before, SavedNvIds()));
    EXPECT_EQ(ReadFileBytes(Backup("wifi_mac")), Text13("0016A1B2C3D4"));
  }
}

TEST_F(BackupRestoreTest, ReplyLostDuringTheRestoreIsAskedForAgainAndSilenceKeepsTheBackup) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  const KeptData kept = Kept();
  ASSERT_EQ(Run(OperationMode::kBackupOnly), 0);
  const auto saved = FolderContents(backup_.path());
  // Built once from the device after the backup, and given to every case.
  const DeviceState wiped = WipedDevice();
  struct Case {
    const char* fault;  // as tandor-sim takes it
    int32_t result;
  };
  // Lost replies and a bad checksum are asked for again, so the restore succeeds. Silence from the
  // first restore write on fails it.
  const Case cases[] = {
      {"drop-reply=nv-restore", 0},  // the first NV write's reply
      {"drop-reply=nv-write:1012", 0},
      {"corrupt-crc=nv-read:1013", 0},  // a verifying read
      {"silent-from=nv-restore", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Rewrites the backup so that each case starts from the same folder.
    for (const auto& [name, bytes] : saved)
      WriteBytes(backup_.path() / name, bytes);
    SimulationOptions options;
    ASSERT_TRUE(sim::AddFault(options.faults, c.fault));
    ASSERT_NO_FATAL_FAILURE(Restart(wiped, options));
    std::vector<std::string> events;
    device_->SetEventSink([&](const std::string& event) { events.push_back(event); });
    ASSERT_NO_FATAL_FAILURE(Probe());
    EXPECT_EQ(Run(OperationMode::kRestoreOnly), c.result);
    // Proves the fault actually fired, so a passing case is not just a fault-free run.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const std::string& event) {
      return event.rfind("fault: ", 0) == 0;
    }));
    if (c.result == 0) {
      EXPECT_TRUE(Kept() == kept);
      EXPECT_TRUE(FolderContents(backup_.path()) == saved);
    } else {
      EXPECT_EQ(service_->LastErrorCode(), service_error::kGeneral);
      EXPECT_TRUE(sink_.Logged("[ID_ERROR_RESTORENV]"));
      EXPECT_TRUE(FolderContents(backup_.path()) == saved);
    }
  }
}

class EfsItemRestoreTest : public BackupRestoreTest {
 protected:
  // A backup folder of one NV record and the given EFS item files; the lists name that record
  // only and the configuration keeps no MAC, so that the folder is a whole backup.
  void WriteBackupWithEfsFiles(const std::map<std::string, sim::Bytes>& files) {
    // Narrows the lists to item 1011 and turns off ITEM_UFI, matching the folder written below.
    DownloadServiceConfig& settings = service_->config();
    settings.ITEM_RFNV = {1011};
    settings.ITEM_COMMONNV.clear();
    settings.ITEM_LOCKNV.clear();
    settings.ITEM_UFI = 0;
    // Data of 0x5A bytes, so the restored item can be told from any other value.
    WriteBytes(Backup("Channel0.nv"), NvRecordBytes(1011, sim::Bytes(128, 0x5A), 0));
    for (const auto& [name, bytes] : files)
      WriteBytes(Backup("ITEM_EFS_RFNV") / name, bytes);
  }

  // Loads the folder through the same check the service uses, for channel 0.
  std::optional<BackupContents> LoadWrittenBackup(std::string& problem) {
    return LoadBackup(BackupFolder(), 0, service_->config(), problem);
  }
};

TEST_F(EfsItemRestoreTest, ItemFilesGoBackWhereTheListsSayAndAStrayNameRefusesTheBackup) {
  ASSERT_NO_FATAL_FAILURE(Probe());
  const sim::Bytes rfnv(40, 0x11), paired(50, 0x22), stray(10, 0x33);
  // "EFS_MAC_Back_File" is not in the lists, yet the load accepts it. The size check below shows
  // it is not written to the device.
  WriteBackupWithEfsFiles({{"00020207", rfnv}, {"00070209", paired}, {"EFS_MAC_Back_File", stray}});
  DeviceState expected = device_->Snapshot();
  // 00020207 comes from the plain RF list and goes to the numbered path. 00070209 is paired with a
  // named path.
  expected.efs_files["nv/item_files/rfnv/00020207"] = {sim::EfsKind::kItem, rfnv};
  expected.efs_files["nv/item_files/rfnv/wcdma_band1_rx_cal"] = {sim::EfsKind::kItem, paired};

  std::string problem;
  const auto backup = LoadWrittenBackup(problem);
  ASSERT_TRUE(backup) << problem;
  EXPECT_TRUE(RestoreNvFile(service_->Channel(0), *backup));
  const DeviceState after = device_->Snapshot();
  // The same count proves that no other file was written to the device.
  ASSERT_EQ(after.efs_files.size(), expected.efs_files.size());
  for (const auto& [path, file] : expected.efs_files) {
    ASSERT_TRUE(after.efs_files.contains(path)) << path;
    EXPECT_TRUE(after.efs_files.at(path).data == file.data) << path;
  }
  EXPECT_TRUE(after.nv_items.at(1011).data == sim::Bytes(128, 0x5A));

  // A name that is no item of the lists would become a new item on the device.
  for (const char* name : {"notanid", "2020720", "000202070", "00099999", "00000001"}) {
    SCOPED_TRACE(name);
    WriteBytes(Backup("ITEM_EFS_RFNV") / name, stray);
    EXPECT_FALSE(LoadWrittenBackup(problem));
    EXPECT_EQ(problem, std::string("ITEM_EFS_RFNV/") + name + ": is no EFS item of the item lists");
    // Removes the name, so the next case is refused for its own name alone.
    fs::remove(Backup("ITEM_EFS_RFNV") / name);
  }
}

TEST_F(EfsItemRestoreTest, FileThatFailsIsLoggedTheOthersWrittenAndTheRestoreFails) {
  // The over-long path makes the device step fail for this item alone.
  service_->config().ITEM_EFS_RFNV_OVER6W.push_back(
      {67301, "nv/item_files/rfnv/a_calibration_path_longer_than_sixty_bytes"});
  ASSERT_NO_FATAL_FAILURE(Probe());
  const sim::Bytes rfnv(40, 0x11), paired(50, 0x22);
  WriteBackupWithEfsFiles(
      {{"00020207", rfnv}, {"00067301", sim::Bytes(8, 0x44)}, {"00070209", paired}});
  std::string problem;
  const auto backup = LoadWrittenBackup(problem);
  ASSERT_TRUE(backup) << problem;

  NvBackupRecord record;
  // RestoreNv reports failure with the NV restore error, but it still writes the items before and
  // after the failing one.
  EXPECT_FALSE(RestoreNv(service_->Channel(0), record, *backup));
  EXPECT_EQ(service_->LastErrorCode(), service_error::kNvRestore);
  EXPECT_TRUE(LoggedStarting(sink_, "Get 00067301 NV files status failed!"));
  EXPECT_TRUE(sink_.Logged("[ID_ERROR_RESTORENV]"));
  const DeviceState after = device_->Snapshot();
  EXPECT_TRUE(after.efs_files.at("nv/item_files/rfnv/00020207").data == rfnv);
  EXPECT_TRUE(after.efs_files.at("nv/item_files/rfnv/wcdma_band1_rx_cal").data == paired);
}

}  // namespace
}  // namespace tandor::testing
