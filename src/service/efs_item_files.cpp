#include "service/efs_item_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "config/path_text.h"
#include "device/efs2_commands.h"
#include "device/vendor_commands.h"
#include "platform/data_files.h"
#include "platform/text_format.h"
#include "service/backup_layout.h"
#include "service/channel_context.h"
#include "service/local_files.h"

namespace tandor {

namespace {

// Regular files are read in pieces of this many bytes.
constexpr uint32_t kEfsReadPiece = 512;
// The largest item file the device hands out in one request.
constexpr uint32_t kItemFileBuffer = 4096;
constexpr uint16_t kGetItemSequence = 0;
// The tool reads files from the main file system.
constexpr int kMainFileSystem = 0;
// A calibration file ends with a chunk shorter than this.
constexpr uint16_t kFullCalChunk = kMaxCd69Chunk;
// A device that never ends its calibration set would keep the backup going forever; the set is a
// few kilobytes, so this many chunks (about 15 MiB) means the device is not answering sensibly.
constexpr size_t kMaxCalChunks = size_t{1} << 17;

// Copies a regular file piece by piece into `local_path`.
bool CopyRegularFile(CPacket& packet, const std::string& local_path, std::string_view efs_path) {
  int32_t descriptor = -1;
  if (EfsOpen(packet, efs_path, true, kMainFileSystem, descriptor) != 1) return false;
  int32_t size = 0;
  bool copied = EfsFstat(packet, descriptor, size) == 1 && size >= 0;
  std::ofstream file = OpenPrivateFile(PathFromText(local_path));
  copied = copied && static_cast<bool>(file);
  std::array<uint8_t, kEfsReadPiece> piece{};
  for (uint32_t offset = 0; copied && offset < static_cast<uint32_t>(size);) {
    const uint32_t wanted = std::min(kEfsReadPiece, static_cast<uint32_t>(size) - offset);
    uint32_t got = 0;
    // A piece that brings nothing before the end would never reach it.
    copied = EfsRead(packet, descriptor, wanted, offset, piece, got) == 1 && got > 0;
    if (copied) file.write(reinterpret_cast<const char*>(piece.data()), got);
    offset += got;
  }
  file.close();
  // The device keeps one file open at a time: close it whatever happened.
  const bool closed = EfsClose(packet) == 1;
  return copied && closed && static_cast<bool>(file);
}

bool CopyItemFile(CPacket& packet, const std::string& local_path, std::string_view efs_path) {
  std::array<uint8_t, kItemFileBuffer> buffer{};
  uint32_t length = 0;
  if (EfsGetItem(packet, efs_path, kItemFileBuffer, kGetItemSequence, buffer, length) != 1) {
    return false;
  }
  return WriteLocalFile(local_path, std::span(buffer).first(length));
}

// Copies one item into the folder and logs why when it could not be copied.
bool BackupOneItem(const ChannelContext& context, const std::string& folder, int32_t id,
                   std::string_view efs_path) {
  const std::string name = EfsItemFileName(id);
  std::string failure;
  if (GetEfsFile(context, folder + name, efs_path, name, failure)) return true;
  context.Log(failure + " " + context.packet().LastError());
  return false;
}

std::string CalFilePath(const std::string& folder, int number) {
  return Format("%s\\%d", folder.c_str(), number);
}

// Starts calibration file `number` afresh.
bool StartCalFile(std::ofstream& file, const std::string& path) {
  RemoveLocalFile(path);
  file.close();
  file.clear();
  // Made for the owner alone first, then opened in place (a stream is not moved into `file`).
  std::string error;
  if (!MakeEmptyPrivateFile(PathFromText(path), error)) return false;
  file.open(PathFromText(path), std::ios::binary | std::ios::trunc);
  return file.is_open();
}

}  // namespace

EfsFileKind StatEfsFile(CPacket& packet, std::string_view efs_path) {
  int32_t error = -1;  // stays so when no reply came
  int32_t mode = 0;
  int32_t size = 0;
  if (EfsStat(packet, efs_path, error, mode, size) != 1) {
    return error == efs2::kErrnoNoSuchFile ? EfsFileKind::kAbsent : EfsFileKind::kUnknown;
  }
  switch (mode & efs2::kModeKindMask) {
    case efs2::kModeRegularFile:
      return EfsFileKind::kRegular;
    case efs2::kModeItemFile:
      return EfsFileKind::kItem;
    default:
      return EfsFileKind::kOther;
  }
}

bool BackupEfsItemFiles(const ChannelContext& context, const std::string& save_folder) {
  const std::string folder = save_folder + std::string(backup_layout::kEfsItemFolder);
  DeleteFolderTree(folder);
  if (!CreateFolderWithParents(folder)) return false;
  const DownloadServiceConfig& settings = context.config();
  bool all_copied = true;
  for (int32_t id : settings.ITEM_EFS_RFNV) {
    const std::string path = std::string(backup_layout::kRfnvEfsFolder) + EfsItemFileName(id);
    all_copied = BackupOneItem(context, folder, id, path) && all_copied;
  }
  if (settings.ITEM_NVOPTION != 0) {
    // An id in both lists is fetched into the same local name twice; the paired path wins.
    for (const EfsItemPath& pair : settings.ITEM_EFS_RFNV_OVER6W) {
      all_copied = BackupOneItem(context, folder, pair.item, pair.path) && all_copied;
    }
  }
  return all_copied;
}

bool GetEfsFile(const ChannelContext& context, const std::string& local_path,
                std::string_view efs_path, std::string_view label, std::string& failure) {
  CPacket& packet = context.packet();
  const std::string name(label);
  bool copied = true;
  switch (StatEfsFile(packet, efs_path)) {
    case EfsFileKind::kRegular:
      copied = CopyRegularFile(packet, local_path, efs_path);
      if (!copied) failure = Format("Copy regular files (%s NV) failed!", name.c_str());
      break;
    case EfsFileKind::kItem:
      copied = CopyItemFile(packet, local_path, efs_path);
      if (!copied) failure = Format("Get item files (%s NV) failed!", name.c_str());
      break;
    case EfsFileKind::kUnknown:
      failure = Format("Get %s NV files stats failed!", name.c_str());
      return false;
    case EfsFileKind::kOther:
    case EfsFileKind::kAbsent:
      return true;
  }
  // A half-copied file would be restored as if it were whole.
  if (!copied) RemoveLocalFile(local_path);
  return copied;
}

bool BackupWifiCalFiles(const ChannelContext& context, const std::string& folder) {
  CPacket& packet = context.packet();
  int number = 1;
  std::string path = CalFilePath(folder, number);
  std::ofstream file;
  bool ok = StartCalFile(file, path);
  for (size_t chunks = 0; ok; ++chunks) {
    std::array<uint8_t, kMaxCd69Chunk> chunk{};
    uint16_t length = 0;
    std::array<uint8_t, 2> file_and_more{};
    if (chunks == kMaxCalChunks || GetValueCD69(packet, chunk, length, file_and_more) != 1) break;
    if (file_and_more[0] != number) {
      file.close();
      path = CalFilePath(folder, ++number);
      if (!StartCalFile(file, path)) break;
    }
    file.write(reinterpret_cast<const char*>(chunk.data()), length);
    if (length == kFullCalChunk) continue;
    file.close();
    if (!file) break;
    if (file_and_more[1] == 0) return true;
    path = CalFilePath(folder, ++number);
    ok = StartCalFile(file, path);
  }
  file.close();
  RemoveLocalFile(path);
  return false;
}

void DeleteFolderTree(const std::string& folder) {
  std::filesystem::path path = PathFromText(folder);
  // "x\" names the folder x.
  while (path.has_relative_path() && !path.has_filename())
    path = path.parent_path();
  if (!path.has_relative_path()) return;
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return;
  // A link to a folder goes alone; what it points to is not this backup's.
  std::filesystem::remove_all(path, error);
}

std::string_view NvResultText(int16_t status) {
  static constexpr std::array<std::string_view, 11> kTexts = {
      "Request completed OK",
      "Internal DMSS use",
      "Unrecognizable command",
      "NV memory is full",
      "Command failed",
      "Variable was not active",
      "Bad parameter in command block",
      "Item was read-only",
      "Item not defined for this target",
      "Free memory exhausted",
      "Internal use",
  };
  if (status == -1) return "NV_RWOPFAILED_S";
  if (status >= 0 && static_cast<size_t>(status) < kTexts.size()) {
    return kTexts[static_cast<size_t>(status)];
  }
  return "Unknown status!";
}

}  // namespace tandor
