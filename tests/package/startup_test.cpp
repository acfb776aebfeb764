/*
 * Runs PrepareWorkspace with a fake package and checks what it leaves behind: the work folder with
 * the package files, a download.xml whose folder keys name the work folder, a service loaded from
 * it and a request aimed at that folder. It returns 1 on success; on failure it returns 0 and
 * StartupError holds the reason. A work folder from an earlier run is reused without touching what
 * it holds.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "config/xml_doc.h"
#include "package_test_support.h"
#include "platform/testing/scripted_serial_port.h"
#include "recording_sink.h"
#include "startup_fixture.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

TEST_F(StartupTest, PreparesTheWorkFolderTheRequestAndTheConfiguration) {
  // Streaming StartupError makes a failed start-up print its reason.
  ASSERT_EQ(Prepare(work_), 1) << state_.StartupError;

  EXPECT_EQ(state_.WorkFolder, work_);
  EXPECT_EQ(ReadText(dir_.path() / "TandorUpdate" / "armprg.bin"), "armprg.bin of the package");
  // The request covers port, channel and mode 0 with a backup first, using the work folder as both
  // work and backup folder.
  const PortRecord request = state_.Request();
  EXPECT_EQ(request.port, 0);
  EXPECT_EQ(request.channel, 0);
  EXPECT_EQ(request.mode, 0);
  EXPECT_EQ(request.BackupFirst, 1);
  EXPECT_EQ(request.work_folder, work_);
  EXPECT_EQ(request.backup_folder, work_);
  EXPECT_EQ(state_.ConfigPath, work_ + "download.xml");
  // The two folder keys are rewritten to the work folder; ITEM_EFSNV_PATH is not, and keeps its
  // forward-slash path.
  EXPECT_EQ(KeyInFile(state_.ConfigPath, "ITEM_VERSIONFILE_PATH"), work_);
  EXPECT_EQ(KeyInFile(state_.ConfigPath, "ITEM_NVFILE_PATH"), work_);
  EXPECT_EQ(KeyInFile(state_.ConfigPath, "ITEM_EFSNV_PATH"), "nv/item_files/rfnv/");
  EXPECT_EQ(service_.config().ITEM_VERSIONFILE_PATH, work_);
  EXPECT_EQ(service_.config().ITEM_NVFILE_PATH, work_);
  EXPECT_EQ(service_.config().ITEM_NVOPTION, 2);
  EXPECT_FALSE(service_.config().ITEM_DOWNLOAD_FILElIST.empty());
  EXPECT_EQ(state_.ReportTarget.load(), &sink_);
  EXPECT_EQ(service_.report_sink(), &sink_);
  EXPECT_TRUE(state_.StartupError.empty());
}

TEST_F(StartupTest, AWorkFolderLeftFromAnEarlierRunIsUsedAgain) {
  ASSERT_EQ(Prepare(work_), 1);
  // An earlier run's SaveNV folder and Channel0.nv must survive the second start-up.
  fs::create_directory(dir_.path() / "TandorUpdate" / "SaveNV");
  WriteText(dir_.path() / "TandorUpdate" / "Channel0.nv", "backup");

  EXPECT_EQ(Prepare(work_), 1) << state_.StartupError;

  EXPECT_EQ(KeyInFile(state_.ConfigPath, "ITEM_VERSIONFILE_PATH"), work_);
  EXPECT_EQ(ReadText(dir_.path() / "TandorUpdate" / "Channel0.nv"), "backup");
  EXPECT_TRUE(fs::is_directory(dir_.path() / "TandorUpdate" / "SaveNV"));
}

TEST_F(StartupTest, AFolderWithoutItsSeparatorGetsOne) {
  const std::string folder = Utf16ToUtf8((dir_.path() / "TandorUpdate").u16string());

  ASSERT_EQ(Prepare(folder), 1) << state_.StartupError;

  EXPECT_EQ(state_.WorkFolder.substr(0, folder.size()), folder);
  // Exactly one character, the separator, is appended to the folder given.
  EXPECT_EQ(state_.WorkFolder.size(), folder.size() + 1);
  EXPECT_TRUE(fs::exists(dir_.path() / "TandorUpdate" / "download.xml"));
}

TEST_F(StartupTest, AConfigurationWithoutTheNvFolderKeyStillGetsTheImageFolder) {
  std::string configuration = kConfiguration;
  const std::string key = "<ITEM_NVFILE_PATH>.\\</ITEM_NVFILE_PATH>";
  // Guards the edit: if the shipped configuration lost this exact element, the test would
  // otherwise run on an unchanged file.
  ASSERT_NE(configuration.find(key), std::string::npos);
  configuration.erase(configuration.find(key), key.size());
  resources_.Set(kConfigurationId, configuration);

  ASSERT_EQ(Prepare(work_), 1) << state_.StartupError;

  EXPECT_EQ(KeyInFile(state_.ConfigPath, "ITEM_VERSIONFILE_PATH"), work_);
  EXPECT_EQ(service_.config().ITEM_VERSIONFILE_PATH, work_);
}

TEST_F(StartupTest, EachFailingStepEndsStartUpWithItsReason) {
  struct Case {
    const char* what;
    bool null_target;
    std::string folder;         // in the test folder
    std::string configuration;  // download.xml's bytes
    const char* reason;         // part of StartupError
  };
  // In the length case the test folder text plus the 'w's come to 259 units, so with the separator
  // added the folder is 260: a 40-unit test folder text gives 219 'w's.
  const Case cases[] = {
      {.what = "no report receiver",
       .null_target = true,
       .folder = "TandorUpdate",
       .configuration = kConfiguration,
       .reason = "no receiver"},
      {.what = "a parent folder that does not exist: only one level is created",
       .null_target = false,
       .folder = "missing/TandorUpdate",
       .configuration = kConfiguration,
       .reason = "cannot create the work folder"},
      {.what = "a folder of 260 UTF-16 units with its separator",
       .null_target = false,
       .folder = std::string(259 - FolderText(dir_.path()).size(), 'w'),
       .configuration = kConfiguration,
       .reason = "is longer than 259 characters"},
      {.what = "a download.xml that cannot be read in its encoding",
       .null_target = false,
       .folder = "TandorUpdate",
       .configuration =
           "<?xml version=\"1.0\" encoding=\"shift_jis\"?><DOWNLOADBL>\x82</DOWNLOADBL>",
       .reason = "cannot store the work folder"},
      {.what = "a configuration that names no image folder",
       .null_target = false,
       .folder = "TandorUpdate",
       .configuration = "<DOWNLOADBL><ITEM_NVFILE_PATH/></DOWNLOADBL>",
       .reason = "is rejected: ITEM_VERSIONFILE_PATH is empty"},
  };
  // Each case gets a fresh AppState but shares the service and resources; setting download.xml
  // again also rewrites the manifest.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppState state;
    resources_.Set(kConfigurationId, c.configuration);

    EXPECT_EQ(PrepareWorkspace(c.null_target ? nullptr : &sink_, FolderText(dir_.path()) + c.folder,
                               service_, state, resources_),
              0);

    EXPECT_NE(state.StartupError.find(c.reason), std::string::npos) << state.StartupError;
  }
  // After the last case the service keeps the rejected configuration's load error, and at the end
  // it holds no report sink.
  EXPECT_FALSE(service_.config().LoadError().empty());
  EXPECT_EQ(service_.report_sink(), nullptr);
}

}  // namespace
}  // namespace tandor::testing
