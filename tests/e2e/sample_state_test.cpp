// The simulator's sample state against the project's own configuration and demo package: every NV
// id and EFS item the backup asks for is on the device, its partition table is the one the tool
// sends, and its partitions carry the names the image list opens.
#include <set>

#include "e2e_fixture.h"
#include "package/package_manifest.h"
#include "platform/text_format.h"

namespace tandor::testing {
namespace {

std::vector<std::string> PartitionNames(const std::vector<ImageEntry>& list) {
  std::vector<std::string> names;
  for (const ImageEntry& entry : list)
    names.push_back(entry.PartitionName());
  return names;
}

TEST(SampleState, HoldsEveryNvItemAndEfsItemFileTheConfigurationNames) {
  const DownloadServiceConfig config = ShippedConfig();
  const DeviceState state = SampleState();
  size_t ids = 0;
  for (const auto* list : {&config.ITEM_COMMONNV, &config.ITEM_RFNV, &config.ITEM_LOCKNV}) {
    ASSERT_FALSE(list->empty());
    for (int32_t id : *list) {
      ++ids;
      EXPECT_TRUE(state.nv_items.contains(static_cast<uint16_t>(id))) << "NV item " << id;
    }
  }
  EXPECT_GT(ids, 300u);
  ASSERT_FALSE(config.ITEM_EFS_RFNV.empty());
  for (int32_t id : config.ITEM_EFS_RFNV) {
    const std::string path = Format("nv/item_files/rfnv/%08d", id);
    EXPECT_TRUE(state.efs_files.contains(path)) << path;
  }
  ASSERT_EQ(config.ITEM_EFS_RFNV_OVER6W.size(), 2u);
  for (const EfsItemPath& pair : config.ITEM_EFS_RFNV_OVER6W) {
    const auto file = state.efs_files.find(pair.path);
    ASSERT_NE(file, state.efs_files.end()) << pair.path;
    EXPECT_EQ(file->second.kind, sim::EfsKind::kItem) << pair.path;
  }
}

TEST(SampleState, PartitionsAreNamedAsTheImageListsOpenThem) {
  const DownloadServiceConfig config = ShippedConfig();
  const DeviceState state = SampleState();
  const std::vector<std::string> main_list = PartitionNames(config.ITEM_DOWNLOAD_FILElIST);
  ASSERT_EQ(main_list.size(), 13u);
  // Writing the whole main list is what makes the device boot the new versions.
  EXPECT_EQ(std::set(state.upgrade_partitions.begin(), state.upgrade_partitions.end()),
            std::set(main_list.begin(), main_list.end()));
  const std::set<std::string> laid_out(state.partition_order.begin(), state.partition_order.end());
  for (const auto* list : {&config.ITEM_DOWNLOAD_FILElIST, &config.ITEM_DOWNLOAD_URGFLIELIST}) {
    for (const ImageEntry& entry : *list)
      EXPECT_TRUE(laid_out.contains(entry.PartitionName())) << entry.file_path;
  }
  const auto efs = std::ranges::find_if(config.ITEM_DOWNLOAD_FILElIST, [](const ImageEntry& e) {
    return e.file_path.ends_with("efs.mbn");
  });
  ASSERT_NE(efs, config.ITEM_DOWNLOAD_FILElIST.end());
  EXPECT_EQ(state.efs_partition, efs->PartitionName());
}

#ifdef TANDOR_DEMO_PACKAGE
// The tool sends the package's partition.mbn; the device compares it with its own table and asks
// for an override only when they differ, which would also cost it its device-side NV copy.
TEST(SampleState, PartitionTableIsTheDemoPackages) {
  const std::vector<uint8_t> table = PackageFile("partition.mbn");
  ASSERT_EQ(table.size(), 576u);
  EXPECT_EQ(SampleState().partition_table, table);
}

// A Sahara boot downloader asks for exactly the programmer's bytes; the tool sends the file front
// to back and stops at its end, so any other size leaves one side waiting.
TEST(SampleState, SaharaImageSizeIsTheDemoPackagesProgrammer) {
  EXPECT_EQ(SampleState().sahara_image_size, PackageFile("armprg.bin").size());
}

// The firmware version the package manifest names is the one the device runs after flashing.
TEST(SampleState, RunsThePackagesFirmwareVersionAfterFlashing) {
  const PackageManifest* manifest = ProgramPackageManifest();
  ASSERT_NE(manifest, nullptr);
  EXPECT_EQ(SampleState().versions_after_flash.back(), manifest->firmware_version());
}
#endif

}  // namespace
}  // namespace tandor::testing
