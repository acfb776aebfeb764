#include "app/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "config/xml_doc.h"
#include "package_test_support.h"
#include "platform/testing/scripted_serial_port.h"
#include "recording_sink.h"
#include "scoped_environment.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

// The shipped configuration, whose images the fake package provides under their names.
const std::string kConfiguration =
    ReadText(std::filesystem::path(TANDOR_FIRMWARE_DIR) / "download.xml");

// The configuration's element text, read back from the file.
std::string KeyInFile(const std::string& path, const char* key) {
  XmlDoc doc;
  if (!doc.Load(path) || !doc.FindElem("DOWNLOADBL") || !doc.IntoElem() || !doc.FindElem(key)) {
    return "<missing>";
  }
  return doc.GetData();
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest()
      : service_(ServiceEnvironment{clock_, ports_,
                                    [this] {
                                      return std::unique_ptr<SerialPort>(
                                          std::make_unique<ScriptedSerialPort>(clock_));
                                    }}),
        resources_(FakeResources::Package(kConfiguration)),
        work_(FolderText(dir_.path() / "TandorUpdate")) {}

  int32_t Prepare(const std::string& folder) {
    return PrepareWorkspace(&sink_, folder, service_, state_, resources_);
  }

  VirtualClock clock_;
  FixedPortList ports_;
  CDownloadService service_;
  RecordingSink sink_;
  AppState state_;
  FakeResources resources_;
  TmpDir dir_;
  std::string work_;
};

TEST_F(StartupTest, PreparesTheWorkFolderTheRequestAndTheConfiguration) {
  ASSERT_EQ(Prepare(work_), 1) << state_.StartupError;

  EXPECT_EQ(state_.WorkFolder, work_);
  EXPECT_EQ(ReadText(dir_.path() / "TandorUpdate" / "armprg.bin"), "armprg.bin of the package");
  const PortRecord request = state_.Request();
  EXPECT_EQ(request.port, 0);
  EXPECT_EQ(request.channel, 0);
  EXPECT_EQ(request.mode, 0);
  EXPECT_EQ(request.BackupFirst, 1);
  EXPECT_EQ(request.work_folder, work_);
  EXPECT_EQ(request.backup_folder, work_);
  EXPECT_EQ(state_.ConfigPath, work_ + "download.xml");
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
  EXPECT_EQ(state_.WorkFolder.size(), folder.size() + 1);
  EXPECT_TRUE(fs::exists(dir_.path() / "TandorUpdate" / "download.xml"));
}

TEST_F(StartupTest, AConfigurationWithoutTheNvFolderKeyStillGetsTheImageFolder) {
  std::string configuration = kConfiguration;
  const std::string key = "<ITEM_NVFILE_PATH>.\\</ITEM_NVFILE_PATH>";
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppState state;
    resources_.Set(kConfigurationId, c.configuration);

    EXPECT_EQ(PrepareWorkspace(c.null_target ? nullptr : &sink_, FolderText(dir_.path()) + c.folder,
                               service_, state, resources_),
              0);

    EXPECT_NE(state.StartupError.find(c.reason), std::string::npos) << state.StartupError;
  }
  EXPECT_FALSE(service_.config().LoadError().empty());
  EXPECT_EQ(service_.report_sink(), nullptr);
}

// The user's own id, as the default folder's name carries it.
std::string UserId() {
  return std::to_string(::geteuid());
}

TEST(DefaultWorkFolder, IsTheUsersOwnInTheRuntimeFolderElseInTheTemporaryFolder) {
  TmpDir runtime;
  TmpDir temporary;
  fs::create_symlink(runtime.path(), temporary.path() / "runtime-link");
  WriteText(temporary.path() / "runtime-file", "");
  const std::string in_temporary = temporary.path().string() + "/TandorUpdate-" + UserId() + "/";
  struct Case {
    const char* what;
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR; nullopt: not set
    std::string folder;
  };
  const Case cases[] = {
      {"a runtime folder of the user's", runtime.path().string(),
       runtime.path().string() + "/TandorUpdate/"},
      {"no runtime folder", std::nullopt, in_temporary},
      {"a relative runtime folder", "run/user", in_temporary},
      {"a runtime folder that is a link", (temporary.path() / "runtime-link").string(),
       in_temporary},
      {"a runtime folder that is a file", (temporary.path() / "runtime-file").string(),
       in_temporary},
  };
  const ScopedEnvironment tmpdir("TMPDIR", temporary.path().c_str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ScopedEnvironment xdg("XDG_RUNTIME_DIR", c.runtime ? c.runtime->c_str() : nullptr);
    EXPECT_EQ(DefaultWorkFolder(), c.folder);
  }
}

// The default folder where another account may have been first, as the runtime folder is
// pointed at the test's own folder.
class DefaultFolderTest : public StartupTest {
 protected:
  fs::path Folder() const { return dir_.path() / "TandorUpdate"; }
  fs::perms Mode(const fs::path& path) const {
    return fs::symlink_status(path).permissions() & fs::perms::all;
  }

  ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", dir_.path().c_str()};
  TmpDir outside_;
};

TEST_F(DefaultFolderTest, IsCreatedForTheUserAloneAndAFolderOfTheUsersIsMadePrivate) {
  for (const bool there_before : {false, true}) {
    SCOPED_TRACE(there_before);
    fs::remove_all(Folder());
    if (there_before) {
      fs::create_directory(Folder());
      fs::permissions(Folder(), fs::perms(0755));
    }
    ASSERT_EQ(Prepare(""), 1) << state_.StartupError;
    EXPECT_EQ(state_.WorkFolder, Folder().string() + "/");
    EXPECT_EQ(Mode(Folder()), fs::perms::owner_all);
    EXPECT_EQ(Mode(Folder() / "download.xml"), fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(DefaultFolderTest, IsRefusedWhenAnotherAccountCouldHaveBeenThereFirst) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"a link to another folder", [&] { fs::create_directory_symlink(outside_.path(), Folder()); },
       "a symbolic link"},
      {"a folder others may write into",
       [&] {
         fs::create_directory(Folder());
         fs::permissions(Folder(), fs::perms::all);
       },
       "other users may write into it (mode 0777)"},
      {"a file", [&] { WriteText(Folder(), "x"); }, "not a folder"},
  };
  // Only root can give a folder away.
  if (::geteuid() == 0) {
    cases.push_back({"another user's folder",
                     [&] {
                       fs::create_directory(Folder());
                       fs::permissions(Folder(), fs::perms(0700));
                       ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
                     },
                     "belongs to another user"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    c.plant();
    const fs::perms mode_before = Mode(Folder());

    EXPECT_EQ(Prepare(""), 0);

    EXPECT_NE(state_.StartupError.find("cannot use the work folder " + Folder().string()),
              std::string::npos)
        << state_.StartupError;
    EXPECT_NE(state_.StartupError.find(c.reason), std::string::npos) << state_.StartupError;
    // Not a file of the package was written, there or wherever it leads; nothing was changed.
    EXPECT_TRUE(fs::is_empty(outside_.path()));
    EXPECT_FALSE(fs::exists(Folder() / "download.xml"));
    EXPECT_EQ(Mode(Folder()), mode_before);
  }
}

TEST_F(DefaultFolderTest, ALinkPlantedUnderAPackageFileNameIsReplacedAndItsTargetKept) {
  const fs::path target = outside_.path() / "target";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"a link to a file", [&](const fs::path& at) { fs::create_symlink(target, at); }},
      {"a link to nothing yet",
       [&](const fs::path& at) { fs::create_symlink(outside_.path() / "new", at); }},
      {"another name of a file", [&](const fs::path& at) { fs::create_hard_link(target, at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Folder());
    WriteText(target, "the user's own file");
    fs::create_directory(Folder());
    fs::permissions(Folder(), fs::perms::owner_all);
    c.plant(Folder() / "SCSI.exe");

    ASSERT_EQ(Prepare(""), 1) << state_.StartupError;

    EXPECT_EQ(ReadText(target), "the user's own file");
    EXPECT_FALSE(fs::exists(outside_.path() / "new"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Folder() / "SCSI.exe")));
    EXPECT_EQ(fs::hard_link_count(Folder() / "SCSI.exe"), 1u);
    EXPECT_EQ(ReadText(Folder() / "SCSI.exe"), "SCSI.exe of the package");
  }
}

}  // namespace
}  // namespace tandor::testing
