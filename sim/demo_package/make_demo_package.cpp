// Writes the demo firmware package: the 20 files of the package table under their exact names,
// with deterministic pseudo-random images (the same bytes on every run and machine), so that the
// tool, the simulator and the tests have a complete package without a real firmware build.
//
//   make_demo_package OUTPUT_DIR DOWNLOAD_XML [--full-size]
//
// By default the large images are cut to 1/64 of their real size, while the programmers, boot
// loaders and other files under 128 KiB keep theirs: a few MiB in all.
// "partition.mbn" keeps its 576 bytes, and "narmprg.bin" carries its load segment at offset 14.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct PackageFile {
  std::string_view name;
  uint32_t full_size;
};

// In the order of extraction.
constexpr PackageFile kImages[] = {
    {"9615-cdp-image-9615-cdp.yaffs2", 12724800},
    {"9615-cdp-recovery-image-9615-cdp.yaffs2", 12617088},
    {"9615-cdp-usr-image.usrfs.yaffs2", 31762368},
    {"9615-cdp-krodata-image.usrfs.yaffs2", 20152704},
    {"appsboot.mbn", 76260},
    {"armprg.bin", 64112},
    {"narmprg.bin", 78048},
    {"boot-oe-msm9615.img", 6268928},
    {"dsp1.mbn", 3461752},
    {"dsp2.mbn", 34750952},
    {"efs.mbn", 643072},
    {"partition.mbn", 576},
    {"recovery-boot-oe-msm9615.img", 6268928},
    {"rpm.mbn", 104252},
    {"sbl1.mbn", 115768},
    {"sbl2.mbn", 365240},
    {"SCSI.exe", 20480},
    {"setup.exe", 4454224},
    {"setupOLD.exe", 9783768},
};
constexpr std::string_view kConfigurationName = "download.xml";

constexpr uint32_t kReducedScale = 64;
constexpr uint32_t kKeptSize = 128 * 1024;
// The DMSS-loaded programmer names its load segment (16 bits, low byte first) at offset 14.
constexpr std::string_view kDmssProgrammer = "narmprg.bin";
constexpr size_t kLoadSegmentOffset = 14;
constexpr uint16_t kLoadSegment = 0x4100;

uint32_t SizeOf(const PackageFile& file, bool full_size) {
  if (full_size || file.full_size < kKeptSize) return file.full_size;
  return file.full_size / kReducedScale;
}

// FNV-1a of the name seeds a xorshift64* stream: every file has its own bytes.
std::vector<char> PseudoRandomBytes(std::string_view name, uint32_t size) {
  uint64_t state = 1469598103934665603ull;
  for (const char c : name)
    state = (state ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  std::vector<char> bytes(size);
  for (uint32_t i = 0; i < size; ++i) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    bytes[i] = static_cast<char>((state * 2685821657736338717ull) >> 56);
  }
  return bytes;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string_view(argv[3]) != "--full-size")) {
    std::cerr << "usage: make_demo_package OUTPUT_DIR DOWNLOAD_XML [--full-size]\n";
    return 2;
  }
  const std::filesystem::path output = argv[1];
  const bool full_size = argc == 4;
  std::error_code error;
  std::filesystem::create_directories(output, error);
  if (error) {
    std::cerr << "cannot create " << output << ": " << error.message() << "\n";
    return 1;
  }
  for (const PackageFile& file : kImages) {
    std::vector<char> bytes = PseudoRandomBytes(file.name, SizeOf(file, full_size));
    if (file.name == kDmssProgrammer) {
      bytes[kLoadSegmentOffset] = static_cast<char>(kLoadSegment & 0xFF);
      bytes[kLoadSegmentOffset + 1] = static_cast<char>(kLoadSegment >> 8);
    }
    if (!WriteFile(output / file.name, bytes)) {
      std::cerr << "cannot write " << (output / file.name) << "\n";
      return 1;
    }
  }
  std::filesystem::copy_file(argv[2], output / kConfigurationName,
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    std::cerr << "cannot copy " << argv[2] << ": " << error.message() << "\n";
    return 1;
  }
  return 0;
}
