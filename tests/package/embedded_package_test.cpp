// The firmware package as the programs carry it: embedded by tandor_embed_package(), unpacked by
// start-up, and byte-identical to the package folder it was built from.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.h"
#include "config/path_text.h"
#include "package/package_extraction.h"
#include "package/package_manifest.h"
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

// The manifest the build recorded beside the package: every package file with its size and
// digest as in the package folder, and a firmware version.
TEST(EmbeddedPackage, CarriesAManifestOfEveryPackageFile) {
  std::string error;
  const auto manifest = LoadPackageManifest(ProgramResources(), &error);
  ASSERT_TRUE(manifest) << error;
  EXPECT_FALSE(manifest->firmware_version().empty());
  EXPECT_EQ(manifest->files().size(), kPackageFiles.size());
  for (const PackageFile& file : kPackageFiles) {
    const std::string name(file.name);
    const PackageManifestFile* recorded = manifest->Find(name);
    ASSERT_NE(recorded, nullptr) << name;
    EXPECT_EQ(recorded->size, fs::file_size(kPackage / name)) << name;
    EXPECT_EQ(recorded->digest, Sha256OfFile(kPackage / name)) << name;
  }
  ASSERT_NE(ProgramPackageManifest(), nullptr);
  EXPECT_EQ(ProgramPackageManifest()->digest(), manifest->digest());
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
