// The firmware package as the programs carry it: embedded by tandor_embed_package(), unpacked by
// start-up, and byte-identical to the package folder it was built from.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "config/path_text.h"
#include "package/package_extraction.h"
#include "package_test_support.h"
#include "platform/testing/scripted_serial_port.h"
#include "recording_sink.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kPackage = TANDOR_PACKAGE_DIR;

TEST(EmbeddedPackage, UnpacksByteIdenticalToThePackageFolder) {
  TmpDir dir;

  ASSERT_TRUE(ExtractPackage(ProgramResources(), FolderText(dir.path())));

  for (const PackageFile& file : kPackageFiles) {
    const std::string name(file.name);
    EXPECT_EQ(ReadText(dir.path() / name), ReadText(kPackage / name)) << name;
  }
}

TEST(EmbeddedPackage, StartUpLoadsItsConfigurationWithEveryImageFound) {
  TmpDir dir;
  VirtualClock clock;
  FixedPortList ports;
  CDownloadService service(ServiceEnvironment{clock, ports, [&clock] {
                                                return std::unique_ptr<SerialPort>(
                                                    std::make_unique<ScriptedSerialPort>(clock));
                                              }});
  RecordingSink sink;
  AppState state;

  ASSERT_EQ(PrepareWorkspace(&sink, FolderText(dir.path()), service, state), 1)
      << state.StartupError;

  const DownloadServiceConfig& config = service.config();
  ASSERT_FALSE(config.ITEM_DOWNLOAD_FILElIST.empty());
  for (const ImageEntry& image : config.ITEM_DOWNLOAD_FILElIST) {
    SCOPED_TRACE(image.file_path);
    const fs::path file = PathFromText(image.file_path);
    EXPECT_EQ(file.parent_path(), PathFromText(state.WorkFolder).parent_path());
    EXPECT_EQ(static_cast<uintmax_t>(image.weight), fs::file_size(kPackage / file.filename()));
  }
}

}  // namespace
}  // namespace tandor::testing
