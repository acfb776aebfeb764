/*
 * Keeps device backups as separate folders under one root. NewEntry makes a fresh owner-only
 * folder named by identity and UTC time. List reads each subfolder back through
 * DescribeStoredBackup, newest first. A backup's state lives only in its files: a size-capped
 * manifest, and a restored marker that MarkBackupRestored writes and the other readers detect.
 */
#include "package/backup_store.h"

#include <algorithm>
#include <system_error>

#include "config/path_text.h"
#include "platform/data_files.h"
#include "platform/text_format.h"
#include "platform/user_folders.h"

namespace tandor {

namespace {

namespace fs = std::filesystem;

constexpr size_t kLargestManifest = size_t{1} << 20;
constexpr size_t kLargestMarker = 4096;
// Backups taken within one second get "-2", "-3", ... up to this many.
constexpr int kMostEntriesPerSecond = 100;

std::string TextOf(const std::vector<uint8_t>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// "20261213-071427" in UTC, for folder names.
std::string FolderTime(std::chrono::system_clock::time_point when) {
  // Dashes and colons are removed before 'T' becomes '-'; in the other order the new dash would be
  // removed too.
  std::string text = UtcTimeText(when);  // "2026-12-13T07:14:27Z"
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '-' || c == ':'; }),
             text.end());
  std::replace(text.begin(), text.end(), 'T', '-');
  text.erase(std::remove(text.begin(), text.end(), 'Z'), text.end());
  return text;
}

// A folder readable and writable by its owner only, where the system has such modes.
void KeepPrivate(const fs::path& folder) {
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
}

}  // namespace

bool SameSealedBackup(const StoredBackup& a, const StoredBackup& b) {
  // Only the manifests count, not the folder names, so a copy under another name still matches.
  return a.manifest && b.manifest && a.manifest->taken_at == b.manifest->taken_at &&
         a.manifest->device == b.manifest->device;
}

bool BackupRestored(const std::string& folder) {
  std::error_code error;
  // symlink_status does not follow links, so a link named like the marker is not a marker; a
  // missing file or a status error gives false.
  return fs::is_regular_file(
      fs::symlink_status(PathFromText(folder) / std::string(kRestoredMarkerName), error));
}

bool MarkBackupRestored(const std::string& folder, std::chrono::system_clock::time_point when,
                        std::string& error) {
  const std::string text = Format("{\"restored_at\": \"%s\"}\n", UtcTimeText(when).c_str());
  return WriteFileAtomically(PathFromText(folder) / std::string(kRestoredMarkerName),
                             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                             error);
}

StoredBackup DescribeStoredBackup(const std::string& folder) {
  StoredBackup backup;
  backup.folder = folder;
  const fs::path path = PathFromText(folder);
  std::vector<uint8_t> bytes;
  std::string error;
  // A manifest that is missing, too large (over 1 << 20 bytes), unreadable or unparsable leaves
  // manifest empty; the error text is dropped.
  if (ReadPlainFile(path / std::string(kBackupManifestName), kLargestManifest, bytes, error)) {
    backup.manifest = ParseManifest(TextOf(bytes), error);
  }
  if (ReadPlainFile(path / std::string(kRestoredMarkerName), kLargestMarker, bytes, error)) {
    backup.restored = true;
    const std::string text = TextOf(bytes);
    const size_t colon = text.find(':');
    // The time is the first quoted text after the first colon. In {"restored_at": "T"} the colon
    // follows the key, so open is the quote before T and close is the one after it. With no time
    // found, the backup still counts as restored and restored_at stays empty.
    const size_t open = text.find('"', colon == std::string::npos ? 0 : colon);
    const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (close != std::string::npos) backup.restored_at = text.substr(open + 1, close - open - 1);
  }
  return backup;
}

fs::path BackupStore::DefaultRoot() {
  const fs::path state = UserStateFolder();
  return state.empty() ? fs::path() : state / "backups";
}

std::optional<std::string> BackupStore::NewEntry(std::string_view identity_name,
                                                 std::chrono::system_clock::time_point when,
                                                 std::string& error) const {
  std::error_code failure;
  if (root_.empty()) {
    error = "the system names no folder for saved backups";
    return std::nullopt;
  }
  fs::create_directories(root_, failure);
  if (failure || !fs::is_directory(root_, failure)) {
    error = Format("cannot create %s: %s", root_.string().c_str(), failure.message().c_str());
    return std::nullopt;
  }
  KeepPrivate(root_);
  const std::string base = std::string(identity_name) + "-" + FolderTime(when);
  for (int n = 1; n <= kMostEntriesPerSecond; ++n) {
    // Tries <identity>-<time> first, then the same name with -2 up to -100.
    const fs::path entry = root_ / (n == 1 ? base : Format("%s-%d", base.c_str(), n));
    // create_directory is false for a name that is taken: an earlier backup is never reused.
    if (fs::create_directory(entry, failure)) {
      KeepPrivate(entry);
      return entry.string();
    }
    // A false result with an error set is a real failure, not a taken name, so the search stops.
    if (failure) {
      error = Format("cannot create %s: %s", entry.string().c_str(), failure.message().c_str());
      return std::nullopt;
    }
  }
  error = "too many backups of one device within one second";
  return std::nullopt;
}

std::vector<StoredBackup> BackupStore::List() const {
  std::vector<StoredBackup> backups;
  std::error_code error;
  // A missing or unreadable root gives an empty list; an error partway through keeps what was read
  // so far.
  for (fs::directory_iterator entry(root_, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code kind_error;
    // A link in the store is not one of its backups.
    if (!entry->is_directory(kind_error) || entry->is_symlink(kind_error)) continue;
    backups.push_back(DescribeStoredBackup(entry->path().string()));
  }
  auto taken = [](const StoredBackup& backup) {
    // No manifest gives empty text, which sorts below any time, so such folders list last.
    return backup.manifest ? backup.manifest->taken_at : std::string();
  };
  std::sort(backups.begin(), backups.end(), [&](const StoredBackup& a, const StoredBackup& b) {
    if (taken(a) != taken(b)) return taken(a) > taken(b);
    // Equal time texts fall back to the folder name, descending, so base-2 lists before base.
    return a.folder > b.folder;
  });
  return backups;
}

}  // namespace tandor
