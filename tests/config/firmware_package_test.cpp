// The firmware package the build embeds: its 20 files, and the configuration it carries read
// against its own images.
#include <gtest/gtest.h>

#include "config/download_service_config.h"
#include "config/xml_doc.h"
#include "xml_test_support.h"

#ifdef TANDOR_PACKAGE_DIR

namespace tandor::testing {
namespace {

// TANDOR_PACKAGE_DIR comes from the build, and the surrounding #ifdef drops every test in this
// file when it is not defined.
const std::filesystem::path kPackage = TANDOR_PACKAGE_DIR;

TEST(FirmwarePackage, HoldsTheTwentyFiles) {
  const char* names[] = {"9615-cdp-image-9615-cdp.yaffs2",
                         "9615-cdp-recovery-image-9615-cdp.yaffs2",
                         "9615-cdp-usr-image.usrfs.yaffs2",
                         "9615-cdp-krodata-image.usrfs.yaffs2",
                         "appsboot.mbn",
                         "armprg.bin",
                         "narmprg.bin",
                         "boot-oe-msm9615.img",
                         "dsp1.mbn",
                         "dsp2.mbn",
                         "efs.mbn",
                         "partition.mbn",
                         "recovery-boot-oe-msm9615.img",
                         "rpm.mbn",
                         "sbl1.mbn",
                         "sbl2.mbn",
                         "SCSI.exe",
                         "setup.exe",
                         "setupOLD.exe",
                         "download.xml"};
  for (const char* name : names) {
    // Each named file must exist and hold at least 2 bytes. file_size throws for a missing file,
    // which fails the test.
    EXPECT_GE(std::filesystem::file_size(kPackage / name), 2u) << name;
  }
  // Exactly 20 directory entries are allowed, so an extra file fails the test even when every
  // named file is present.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kPackage),
                          std::filesystem::directory_iterator()),
            20);
  EXPECT_EQ(std::filesystem::file_size(kPackage / "partition.mbn"), 576u);
  // The DMSS programmer's load segment, low byte first at offset 14 (the demo's is 0x4100).
  const std::string programmer = ReadBytes(kPackage / "narmprg.bin");
  ASSERT_GT(programmer.size(), 16u);
  // The OR is non-zero when either byte is set, that is, when the 16-bit value is not 0.
  EXPECT_NE(programmer[14] | programmer[15], 0);
  // The package's download.xml must match the project's copy byte for byte.
  EXPECT_EQ(ReadBytes(kPackage / "download.xml"),
            ReadBytes(std::filesystem::path(TANDOR_FIRMWARE_DIR) / "download.xml"));
}

TEST(FirmwarePackage, ItsConfigurationFindsEveryImage) {
  TmpDir dir;
  const auto xml = dir.path() / "download.xml";
  std::filesystem::copy_file(kPackage / "download.xml", xml);
  XmlDoc doc;
  ASSERT_TRUE(doc.Load(xml.string()));
  ASSERT_TRUE(doc.FindElem("DOWNLOADBL") && doc.IntoElem());
  // Only ITEM_VERSIONFILE_PATH is pointed at the package, since image paths are built from it.
  ASSERT_TRUE(doc.FindElem("ITEM_VERSIONFILE_PATH") && doc.SetData(kPackage.string()));
  ASSERT_TRUE(doc.Save(xml.string()));

  DownloadServiceConfig config;
  ASSERT_EQ(config.Load(xml.string()), 1) << config.LoadError();
  ASSERT_EQ(config.loaded, 1);
  uint32_t total = 0;
  for (const auto* list : {&config.ITEM_DOWNLOAD_FILElIST, &config.ITEM_DOWNLOAD_URGFLIELIST}) {
    for (const ImageEntry& entry : *list) {
      // file_path is the folder, a backslash and the name, so the text after the last backslash is
      // the name.
      const auto name = entry.file_path.substr(entry.file_path.rfind('\\') + 1);
      EXPECT_EQ(static_cast<uintmax_t>(entry.weight), std::filesystem::file_size(kPackage / name));
      // Both lists are summed, so an image named in both counts twice, as it does in total_weight.
      total += static_cast<uint32_t>(entry.weight);
    }
  }
  EXPECT_EQ(static_cast<uint32_t>(config.total_weight), total);
}

}  // namespace
}  // namespace tandor::testing

#endif
