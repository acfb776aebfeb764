#include "package/package_extraction.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>

#include "package_test_support.h"
#include "tmp_dir.h"

namespace tandor::testing {
namespace {

namespace fs = std::filesystem;

TEST(ExtractPackage, WritesEveryFileUnderItsNameOverAnEarlierRun) {
  TmpDir dir;
  // A longer file of an earlier run is cut to the new content, not overwritten in part.
  WriteText(dir.path() / "armprg.bin", std::string(4096, 'x'));
  FakeResources resources = FakeResources::Package("<DOWNLOADBL/>");

  ASSERT_TRUE(ExtractPackage(resources, FolderText(dir.path())));
  ASSERT_TRUE(ExtractPackage(resources, FolderText(dir.path())));

  for (const PackageFile& file : kPackageFiles) {
    const std::string expected = file.resource_id == kConfigurationId
                                     ? "<DOWNLOADBL/>"
                                     : std::string(file.name) + " of the package";
    EXPECT_EQ(ReadText(dir.path() / std::string(file.name)), expected) << file.name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 20);
}

TEST(ExtractPackage, StopsAtTheFirstFileThatFails) {
  struct Case {
    const char* what;
    void (*break_it)(FakeResources&, const fs::path&);
    const char* failed;
    const char* error_part;
  };
  const Case cases[] = {
      {.what = "a resource the program does not carry",
       .break_it = [](FakeResources& resources, const fs::path&) { resources.Remove(139); },
       .failed = "appsboot.mbn",
       .error_part = "carries no resource 139"},
      // The program's copy of a file is not what the build recorded.
      {.what = "a resource that differs from the package manifest",
       .break_it = [](FakeResources& resources,
                      const fs::path&) { resources.Tamper(151, "narmprg.bin of another package"); },
       .failed = "narmprg.bin",
       .error_part = "differs from the package"},
      // As a read-only download.xml would on Windows; a folder refuses even root.
      {.what = "a download.xml that cannot be opened for writing",
       .break_it = [](FakeResources&,
                      const fs::path& folder) { fs::create_directory(folder / "download.xml"); },
       .failed = "download.xml",
       .error_part = "cannot create"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TmpDir dir;
    FakeResources resources = FakeResources::Package("<DOWNLOADBL/>");
    c.break_it(resources, dir.path());
    std::string error;

    EXPECT_FALSE(ExtractPackage(resources, FolderText(dir.path()), &error));

    EXPECT_NE(error.find(c.failed), std::string::npos) << error;
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
    bool before_failure = true;
    for (const PackageFile& file : kPackageFiles) {
      if (file.name == c.failed) {
        before_failure = false;
        continue;
      }
      EXPECT_EQ(fs::exists(dir.path() / std::string(file.name)), before_failure) << file.name;
    }
  }
}

TEST(ExtractPackage, WritesNothingWithoutAPackageManifest) {
  TmpDir dir;
  FakeResources resources = FakeResources::Package("<DOWNLOADBL/>");
  resources.Remove(kPackageManifestResourceId);
  std::string error;

  EXPECT_FALSE(ExtractPackage(resources, FolderText(dir.path()), &error));

  EXPECT_NE(error.find("no package manifest"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// File size limits are POSIX's; Windows has no way to make one write fall short.
#ifndef _WIN32
TEST(ExtractResource, AShortWriteFails) {
  // A file size limit below the resource's size: the write stops short, as on a full disk. (A
  // device such as /dev/full is no plain file and is refused before any write.)
  TmpDir dir;
  FakeResources resources;
  resources.Set(140, std::string(100000, 'p'));
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 1000;
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::string error;

  const bool written =
      ExtractResource(resources, 140, FolderText(dir.path()), "armprg.bin", &error);

  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(written);
  EXPECT_NE(error.find("cannot write " + (dir.path() / "armprg.bin").string()), std::string::npos)
      << error;
}
#endif

}  // namespace
}  // namespace tandor::testing
