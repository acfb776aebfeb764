/*
 * Tests DownloadServiceConfig::Load against download.xml files built in a temporary package
 * folder. The fixture keeps an ordered list of key/value pairs, writes them into one or more
 * DOWNLOADBL sections and loads the result. Each test edits that list to drop, reorder or change
 * keys, then checks the parsed fields, the 1/0 return value, the loaded flag and the LoadError
 * text. The tests show that keys are searched forward in a fixed order, that a missing key takes
 * the text of the one before it, that ITEM_DESIGN_WAITS is found anywhere, and that each image is
 * weighted by its file size. A last test reads the project's shipped download.xml against
 * generated images.
 */
#include "config/download_service_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "config/xml_doc.h"
#include "xml_test_support.h"

namespace tandor::testing {
namespace {

// A package folder with image files and a download.xml made of chosen keys.
class ConfigFixture : public ::testing::Test {
 protected:
  // This is the temporary package folder. ITEM_VERSIONFILE_PATH points at it, so image names in
  // the lists resolve to files made here.
  TmpDir dir_;
  // One config object is reused across loads within a test. That is what lets tests check that a
  // later Load starts its lists and the design-waits flag afresh.
  DownloadServiceConfig config_;
  // The keys in the order the reader expects them.
  std::vector<std::pair<std::string, std::string>> keys_ = {
      {"ITEM_MODE", "0"},
      {"ITEM_NVOPTION", "2"},
      {"ITEM_VERSIONFILE_PATH", Folder()},
      {"ITEM_NVFILE_PATH", Folder()},
      {"ITEM_SAVELOCKDATA", "1"},
      {"ITEM_DVBH_Certificatioin", "0"},
      {"ITEM_COMMONNV", "550,23"},
      {"ITEM_RFNV", "1,2,3"},
      {"ITEM_LOCKNV", "8000,8001"},
      {"ITEM_EFS_RFNV", "20207"},
      {"ITEM_EFS_RFNV_OVER6W", "67300,nv/item_files/mcs/tcxomgr/field_cal_params"},
      {"ITEM_CHECKDOWNLOADMODE", "0"},
      {"ITEM_Autorun_sub_ID", "161"},
      {"ITEM_Certificatioin_sub_ID", "207"},
      {"ITEM_DVBH_EFS_PATH", "brew/mod/cmla/"},
      {"ITEM_DL_armprg", "armprg.bin"},
      {"ITEM_DL_armprg_type_Sahara", "7"},
      {"ITEM_HSUSB", "1"},
      {"ITEM_trustmode", "1"},
      {"ITEM_PartitionDL", "1"},
      {"ITEM_DOWNLOAD_FILElIST", "rpm.mbn,0x0e,0,4,1,0:RPM"},
      {"ITEM_DOWNLOAD_URGFLIELIST", "rpm.mbn,0x0e,0,0,1,0:RPM"},
      {"ITEM_READ_WIFIMAC_DIAGCMD", "3"},
      {"ITEM_UFI", "1"},
      {"ITEM_UFI_CALFILES", "1"},
  };

  // A 10-byte rpm.mbn backs the single entry of both default lists, which is why total_weight is
  // 20 with the default keys.
  ConfigFixture() { MakeFile("rpm.mbn", 10); }

  // This is called from keys_'s initializer. That works because dir_ is declared, and so
  // constructed, before keys_.
  std::string Folder() const { return dir_.path().string(); }
  void MakeFile(const std::string& name, size_t size) {
    WriteBytes(dir_.path() / name, std::string(size, 'i'));
  }
  // The key must still be in keys_, because the end() result of find_if is not checked.
  void Set(const std::string& key, const std::string& value) {
    std::find_if(keys_.begin(), keys_.end(), [&](auto& k) { return k.first == key; })->second =
        value;
  }
  // This removes every pair with that key; the remaining keys keep their order.
  void Remove(const std::string& key) {
    std::erase_if(keys_, [&](auto& k) { return k.first == key; });
  }
  // The same keys go into each of the sections blocks, so Xml(2) repeats every list element and
  // scalar once more.
  std::string Xml(int sections = 1) const {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    for (int s = 0; s < sections; ++s) {
      text += "<DOWNLOADBL>\n";
      for (const auto& [key, value] : keys_)
        text += "<" + key + ">" + value + "</" + key + ">\n";
      text += "</DOWNLOADBL>\n";
    }
    return text;
  }
  // download.xml is overwritten on each call, so successive loads within a test read only the
  // latest text.
  int32_t Load(const std::string& xml) {
    const auto path = dir_.path() / "download.xml";
    WriteBytes(path, xml);
    return config_.Load(path.string());
  }
};

TEST_F(ConfigFixture, ReadsEveryKey) {
  // Load returns 1 on success; LoadError gives the reason when it does not.
  ASSERT_EQ(Load(Xml()), 1) << config_.LoadError();
  EXPECT_EQ(config_.loaded, 1);
  EXPECT_EQ(config_.ITEM_MODE, 0);
  EXPECT_EQ(config_.ITEM_NVOPTION, 2);
  EXPECT_EQ(config_.ITEM_VERSIONFILE_PATH, Folder());
  EXPECT_EQ(config_.ITEM_NVFILE_PATH, Folder());
  EXPECT_EQ(config_.ITEM_SAVELOCKDATA, 1);
  EXPECT_EQ(config_.ITEM_COMMONNV, (std::vector<int32_t>{550, 23}));
  EXPECT_EQ(config_.ITEM_RFNV, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(config_.ITEM_LOCKNV, (std::vector<int32_t>{8000, 8001}));
  EXPECT_EQ(config_.ITEM_EFS_RFNV, (std::vector<int32_t>{20207}));
  ASSERT_EQ(config_.ITEM_EFS_RFNV_OVER6W.size(), 1u);
  EXPECT_EQ(config_.ITEM_EFS_RFNV_OVER6W[0].item, 67300);
  EXPECT_EQ(config_.ITEM_EFS_RFNV_OVER6W[0].path, "nv/item_files/mcs/tcxomgr/field_cal_params");
  // The value is written as 161 in the keys and compared here as 0xA1, which is the same number.
  EXPECT_EQ(config_.ITEM_Autorun_sub_ID, 0xA1);
  EXPECT_EQ(config_.ITEM_Certificatioin_sub_ID, 207);
  EXPECT_EQ(config_.ITEM_DVBH_EFS_PATH, "brew/mod/cmla/");
  EXPECT_EQ(config_.ITEM_DL_armprg, "armprg.bin");
  EXPECT_EQ(config_.ITEM_DL_armprg_type_Sahara, 7);
  EXPECT_EQ(config_.ITEM_HSUSB, 1);
  EXPECT_EQ(config_.ITEM_trustmode, 1);
  EXPECT_EQ(config_.ITEM_PartitionDL, 1);
  ASSERT_EQ(config_.ITEM_DOWNLOAD_FILElIST.size(), 1u);
  // The path is the folder, a backslash and the listed name, whichever separator the folder itself
  // uses.
  EXPECT_EQ(config_.ITEM_DOWNLOAD_FILElIST[0].file_path, Folder() + "\\rpm.mbn");
  // The weight is the image file's size in bytes, and rpm.mbn was made with 10.
  EXPECT_EQ(config_.ITEM_DOWNLOAD_FILElIST[0].weight, 10);
  EXPECT_EQ(config_.ITEM_DOWNLOAD_URGFLIELIST[0].dlType, 0);
  // Both lists name rpm.mbn, so its 10 bytes count twice: 10 + 10 = 20.
  EXPECT_EQ(config_.total_weight, 20);
  EXPECT_EQ(config_.ITEM_READ_WIFIMAC_DIAGCMD, 3);
  EXPECT_EQ(config_.ITEM_UFI, 1);
  EXPECT_EQ(config_.ITEM_UFI_CALFILES, 1);
}

TEST_F(ConfigFixture, AMissingKeyTakesThePreviousKeysText) {
  // Without ITEM_HSUSB, the reader takes the text of the key before it. Changing that key to 0
  // therefore changes ITEM_HSUSB with it.
  Remove("ITEM_HSUSB");
  ASSERT_EQ(Load(Xml()), 1);
  EXPECT_EQ(config_.ITEM_HSUSB, 7);  // ITEM_DL_armprg_type_Sahara's value

  Set("ITEM_DL_armprg_type_Sahara", "0");
  ASSERT_EQ(Load(Xml()), 1);
  EXPECT_EQ(config_.ITEM_HSUSB, 0);
}

TEST_F(ConfigFixture, AKeyOutOfOrderIsNotFound) {
  // ITEM_SAVELOCKDATA moved behind ITEM_NVFILE_PATH: the forward search has passed it, so it
  // reads ITEM_NVFILE_PATH's text (a path, converted to 0), and the keys after it are found.
  std::swap(keys_[3], keys_[4]);
  ASSERT_EQ(Load(Xml()), 1) << config_.LoadError();
  EXPECT_EQ(config_.ITEM_NVFILE_PATH, Folder());
  EXPECT_EQ(config_.ITEM_SAVELOCKDATA, 0);
  EXPECT_EQ(config_.ITEM_COMMONNV, (std::vector<int32_t>{550, 23}));
}

TEST_F(ConfigFixture, UfiCalFilesIsOnlyReadWhenPresent) {
  Remove("ITEM_UFI_CALFILES");
  ASSERT_EQ(Load(Xml()), 1);
  // Unlike ITEM_HSUSB, a missing ITEM_UFI_CALFILES does not pick up "1" from ITEM_UFI. It stays 0
  // and the load still succeeds.
  EXPECT_EQ(config_.ITEM_UFI_CALFILES, 0);
  EXPECT_EQ(config_.loaded, 1);
}

// The choice of the design's fixed device waits: found wherever it stands in the section, without
// moving the keys read in file order; missing, the waits are the adaptive ones.
TEST_F(ConfigFixture, DesignWaitsAreReadWhereverTheKeyStands) {
  ASSERT_EQ(Load(Xml()), 1);
  EXPECT_EQ(config_.ITEM_DESIGN_WAITS, 0);
  // These positions put the key first, between ITEM_SAVELOCKDATA and ITEM_DVBH_Certificatioin, and
  // last.
  for (const size_t at : {size_t{0}, size_t{5}, keys_.size()}) {
    SCOPED_TRACE(at);
    // The copy is saved so that each pass's insert is undone at its end. Otherwise the inserted
    // keys would pile up across passes.
    auto keys = keys_;
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), {"ITEM_DESIGN_WAITS", "1"});
    ASSERT_EQ(Load(Xml()), 1) << config_.LoadError();
    EXPECT_EQ(config_.ITEM_DESIGN_WAITS, 1);
    EXPECT_EQ(config_.ITEM_SAVELOCKDATA, 1);
    EXPECT_EQ(config_.ITEM_UFI_CALFILES, 1);
    EXPECT_EQ(config_.ITEM_COMMONNV, (std::vector<int32_t>{550, 23}));
    keys_ = std::move(keys);
  }
  // A later load of a file without the key goes back to the adaptive waits.
  ASSERT_EQ(Load(Xml()), 1);
  EXPECT_EQ(config_.ITEM_DESIGN_WAITS, 0);
}

TEST_F(ConfigFixture, ImageFilesMustHoldAtLeastTwoBytes) {
  const struct {
    const char* label;
    size_t size;
    bool create;
    int32_t result;
  } cases[] = {{.label = "two bytes", .size = 2, .create = true, .result = 1},
               {.label = "one byte", .size = 1, .create = true, .result = 0},
               {.label = "missing", .size = 0, .create = false, .result = 0}};
  for (const auto& c : cases) {
    // The file is removed first, so each case starts without sbl1.mbn, including the missing case
    // after earlier cases created it.
    std::filesystem::remove(dir_.path() / "sbl1.mbn");
    if (c.create) MakeFile("sbl1.mbn", c.size);
    // The second element has spaces around its name and an open code without 0x. Both are accepted
    // and give OpenCode 0x0E.
    Set("ITEM_DOWNLOAD_FILElIST", "rpm.mbn,0x0e,0,4,1,0:RPM; sbl1.mbn ,0e,0,4,1,0:SBL1");
    EXPECT_EQ(Load(Xml()), c.result) << c.label;
    EXPECT_EQ(config_.loaded, c.result) << c.label;
    if (c.result == 1) {
      // A weight of 2 is the two-byte file's size.
      EXPECT_EQ(config_.ITEM_DOWNLOAD_FILElIST.at(1).weight, 2);
      EXPECT_EQ(config_.ITEM_DOWNLOAD_FILElIST.at(1).OpenCode, 0x0E);
    } else {
      EXPECT_EQ(config_.ITEM_DOWNLOAD_FILElIST.size(), 1u) << "keeps what was read so far";
      EXPECT_NE(config_.LoadError().find("sbl1.mbn"), std::string::npos) << config_.LoadError();
    }
  }
}

TEST_F(ConfigFixture, AnImagePathLongerThanTheRecordRejectsTheConfiguration) {
  // Folder() "\" name: 256 characters.
  const std::string fits(ImageEntry::kPathCapacity - Folder().size() - 1, 'n');
  MakeFile(fits, 4);
  Set("ITEM_DOWNLOAD_FILElIST", fits + ",0e,0,4,1,0:X");
  ASSERT_EQ(Load(Xml()), 1) << config_.LoadError();

  // This name is one character more than fits. The file exists, so the rejection comes from the
  // path length alone.
  MakeFile(fits + "m", 4);
  Set("ITEM_DOWNLOAD_FILElIST", fits + "m,0e,0,4,1,0:X");
  EXPECT_EQ(Load(Xml()), 0);
  EXPECT_EQ(config_.loaded, 0);
  EXPECT_NE(config_.LoadError().find("longer than 256"), std::string::npos) << config_.LoadError();
}

TEST_F(ConfigFixture, AnEfsPairWithoutItsPathRejectsTheConfiguration) {
  // Pairs are item,path separated by semicolons. A lone item, an empty path after the comma, and a
  // last item without a path each reject the whole file.
  for (const char* value : {"67300", "67300,;70209,nv/x", "67300,nv/a;70209"}) {
    Set("ITEM_EFS_RFNV_OVER6W", value);
    EXPECT_EQ(Load(Xml()), 0) << value;
    EXPECT_EQ(config_.loaded, 0) << value;
    EXPECT_NE(config_.LoadError().find("ITEM_EFS_RFNV_OVER6W"), std::string::npos) << value;
  }
}

TEST_F(ConfigFixture, EmptyListPiecesAreSkipped) {
  // Empty pieces between commas, a trailing comma, and the newline and space before 3 are all
  // dropped, leaving 1, 2, 3.
  Set("ITEM_RFNV", "1,,2,\n 3,");
  Set("ITEM_EFS_RFNV_OVER6W", "67300,nv/a;;70209,nv/b;");
  // The doubled and trailing semicolons add no entries, so two remain.
  Set("ITEM_DOWNLOAD_FILElIST", "rpm.mbn,0e,0,4;;rpm.mbn,0e,0,4;");
  ASSERT_EQ(Load(Xml()), 1) << config_.LoadError();
  EXPECT_EQ(config_.ITEM_RFNV, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(config_.ITEM_EFS_RFNV_OVER6W.size(), 2u);
  EXPECT_EQ(config_.ITEM_DOWNLOAD_FILElIST.size(), 2u);
}

TEST_F(ConfigFixture, RejectionsAndFilesWithoutTheSection) {
  // An empty ITEM_VERSIONFILE_PATH makes the load return 0.
  Set("ITEM_VERSIONFILE_PATH", "");
  EXPECT_EQ(Load(Xml()), 0);
  EXPECT_EQ(config_.loaded, 0);

  // A file without a DOWNLOADBL section and a file that does not exist both return 1 but leave
  // loaded at 0. Callers must check loaded to know whether values were read.
  EXPECT_EQ(Load("<DOWNLOADUI><ITEM_MODE>1</ITEM_MODE></DOWNLOADUI>"), 1);
  EXPECT_EQ(config_.loaded, 0);
  EXPECT_EQ(config_.Load((dir_.path() / "missing.xml").string()), 1);
  EXPECT_EQ(config_.loaded, 0);
}

TEST_F(ConfigFixture, AWifiMacMethodThatIsNoNvItemNumberRejectsTheConfiguration) {
  // -1 and 65536 lie outside 0..65535, but 65983 is refused although 65535 is accepted below, so
  // the rule is more than a bounds check.
  for (const char* value : {"-1", "65536", "65983"}) {
    Set("ITEM_READ_WIFIMAC_DIAGCMD", value);
    EXPECT_EQ(Load(Xml()), 0) << value;
    EXPECT_EQ(config_.loaded, 0);
    // rfind with position 0 equals 0 only when the error starts with the key name, a space and the
    // rejected text.
    EXPECT_EQ(config_.LoadError().rfind(std::string("ITEM_READ_WIFIMAC_DIAGCMD ") + value, 0), 0u)
        << config_.LoadError();
  }
  for (const char* value : {"0", "3", "447", "4678", "65535"}) {
    Set("ITEM_READ_WIFIMAC_DIAGCMD", value);
    EXPECT_EQ(Load(Xml()), 1) << value << ": " << config_.LoadError();
  }
}

TEST_F(ConfigFixture, EverySectionIsReadListsGrowAndScalarsAreOverwritten) {
  // With two sections the lists append: ITEM_RFNV holds 1, 2, 3 twice, and each image list has two
  // rpm.mbn entries, so the total is 4 × 10 = 40 bytes.
  ASSERT_EQ(Load(Xml(2)), 1);
  EXPECT_EQ(config_.ITEM_RFNV, (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(config_.ITEM_DOWNLOAD_FILElIST.size(), 2u);
  EXPECT_EQ(config_.total_weight, 40);
  // A second load starts from empty lists.
  ASSERT_EQ(Load(Xml(1)), 1);
  EXPECT_EQ(config_.ITEM_RFNV.size(), 3u);
  EXPECT_EQ(config_.total_weight, 20);
}

// The project's own download.xml, with its folders written the way start-up writes them.
TEST(ShippedConfiguration, HoldsTheShippedValues) {
  TmpDir dir;
  // The folder ends with a slash. ITEM_VERSIONFILE_PATH is compared with it unchanged, and image
  // paths add a backslash after it.
  const std::string folder = dir.path().string() + "/";
  const auto xml = dir.path() / "download.xml";
  std::filesystem::copy_file(std::filesystem::path(TANDOR_FIRMWARE_DIR) / "download.xml", xml);
  {
    XmlDoc doc;
    ASSERT_TRUE(doc.Load(xml.string()));
    // FindElem then IntoElem enters DOWNLOADBL. The two searches after it only go forward, so
    // ITEM_VERSIONFILE_PATH must come before ITEM_NVFILE_PATH in the file.
    ASSERT_TRUE(doc.FindElem("DOWNLOADBL") && doc.IntoElem());
    ASSERT_TRUE(doc.FindElem("ITEM_VERSIONFILE_PATH") && doc.SetData(folder));
    ASSERT_TRUE(doc.FindElem("ITEM_NVFILE_PATH") && doc.SetData(folder));
    // The document is saved before the config reads it, so only the two folder keys differ from
    // the shipped text.
    ASSERT_TRUE(doc.Save(xml.string()));
  }
  const std::vector<std::string> download = {"rpm.mbn",
                                             "sbl1.mbn",
                                             "sbl2.mbn",
                                             "dsp1.mbn",
                                             "dsp2.mbn",
                                             "appsboot.mbn",
                                             "9615-cdp-image-9615-cdp.yaffs2",
                                             "9615-cdp-usr-image.usrfs.yaffs2",
                                             "9615-cdp-krodata-image.usrfs.yaffs2",
                                             "9615-cdp-recovery-image-9615-cdp.yaffs2",
                                             "efs.mbn",
                                             "recovery-boot-oe-msm9615.img",
                                             "boot-oe-msm9615.img"};
  std::map<std::string, int32_t> sizes;
  for (size_t i = 0; i < download.size(); ++i) {
    // Each image gets a distinct size of 100 + 37 × index: rpm.mbn has 100 bytes and sbl1.mbn has
    // 137. A weight taken from the wrong file therefore shows.
    sizes[download[i]] = static_cast<int32_t>(100 + 37 * i);
    WriteBytes(dir.path() / download[i], std::string(100 + 37 * i, 'x'));
  }

  DownloadServiceConfig config;
  ASSERT_EQ(config.Load(xml.string()), 1) << config.LoadError();
  EXPECT_EQ(config.loaded, 1);
  EXPECT_EQ(config.ITEM_VERSIONFILE_PATH, folder);
  EXPECT_EQ(config.ITEM_NVOPTION, 2);
  EXPECT_EQ(config.ITEM_SAVELOCKDATA, 1);
  EXPECT_EQ(config.ITEM_DVBH_Certificatioin, 0);
  EXPECT_EQ(config.ITEM_COMMONNV, (std::vector<int32_t>{550, 23, 52, 4678, 1943}));
  std::vector<int32_t> lock(29);
  std::iota(lock.begin(), lock.end(), 8000);
  EXPECT_EQ(config.ITEM_LOCKNV, lock);
  EXPECT_EQ(config.ITEM_CHECKDOWNLOADMODE, 0);
  EXPECT_EQ(config.ITEM_Autorun_sub_ID, 161);
  EXPECT_EQ(config.ITEM_Certificatioin_sub_ID, 207);
  EXPECT_EQ(config.ITEM_DVBH_EFS_PATH, "brew/mod/cmla/");
  EXPECT_EQ(config.ITEM_DL_armprg, "armprg.bin");
  EXPECT_EQ(config.ITEM_HSUSB, 1);
  EXPECT_EQ(config.ITEM_trustmode, 1);
  EXPECT_EQ(config.ITEM_PartitionDL, 1);
  EXPECT_EQ(config.ITEM_READ_WIFIMAC_DIAGCMD, 3);
  EXPECT_EQ(config.ITEM_UFI, 1);
  EXPECT_EQ(config.ITEM_UFI_CALFILES, 1);

  // 678 RF ids, 22 of them twice: 2845 to 4454, and 5463, 5469, 5475.
  ASSERT_EQ(config.ITEM_RFNV.size(), 678u);
  // This counts each id. Any count above two fails, and ids seen exactly twice are collected.
  std::map<int32_t, int> seen;
  for (const int32_t id : config.ITEM_RFNV)
    ++seen[id];
  std::set<int32_t> twice;
  for (const auto& [id, count] : seen) {
    if (count == 2) twice.insert(id);
    EXPECT_LE(count, 2) << id;
  }
  ASSERT_EQ(twice.size(), 22u);
  EXPECT_EQ(*twice.begin(), 2845);
  EXPECT_TRUE(twice.contains(4454) && twice.contains(5463) && twice.contains(5469) &&
              twice.contains(5475));
  EXPECT_FALSE(config.ITEM_EFS_RFNV.empty());
  const auto over = config.ITEM_EFS_RFNV_OVER6W;
  ASSERT_GE(over.size(), 2u);
  EXPECT_EQ(over[0].item, 67300);
  EXPECT_EQ(over[0].path, "nv/item_files/mcs/tcxomgr/field_cal_params");
  EXPECT_TRUE(std::any_of(over.begin(), over.end(),
                          [](const EfsItemPath& p) { return p.item == 70209 && !p.path.empty(); }));

  // The 13 main-list entries match the 13 images above in order, and the repair list holds 3.
  ASSERT_EQ(config.ITEM_DOWNLOAD_FILElIST.size(), 13u);
  ASSERT_EQ(config.ITEM_DOWNLOAD_URGFLIELIST.size(), 3u);
  int32_t total = 0;
  for (size_t i = 0; i < download.size(); ++i) {
    const ImageEntry& entry = config.ITEM_DOWNLOAD_FILElIST[i];
    EXPECT_EQ(entry.file_path, folder + "\\" + download[i]);
    EXPECT_EQ(entry.weight, sizes[download[i]]);
    EXPECT_EQ(entry.OpenCode, 0x0E);
    EXPECT_EQ(entry.dlType, 4);
    EXPECT_EQ(entry.bOpenMutilWithName, 1);
    EXPECT_FALSE(entry.PartitionName().empty());
    total += entry.weight;
  }
  const char* repair[] = {"rpm.mbn", "sbl1.mbn", "sbl2.mbn"};
  for (size_t i = 0; i < 3; ++i) {
    const ImageEntry& entry = config.ITEM_DOWNLOAD_URGFLIELIST[i];
    EXPECT_EQ(entry.file_path, folder + "\\" + repair[i]);
    EXPECT_EQ(entry.OpenCode, 0x0E);
    EXPECT_EQ(entry.dlType, 0);
    EXPECT_EQ(entry.bOpenMutilWithName, 1);
    // Repair entries add their own files' sizes to the expected total; their weight fields are not
    // compared one by one.
    total += sizes[repair[i]];
  }
  EXPECT_EQ(config.ITEM_DOWNLOAD_FILElIST[0].PartitionName(), "RPM");
  // rpm, sbl1 and sbl2 count twice, once per list.
  EXPECT_EQ(config.total_weight, total);
}

}  // namespace
}  // namespace tandor::testing
