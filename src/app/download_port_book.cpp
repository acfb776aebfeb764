/*
 * Keeps a small JSON book in the store root that maps COM port numbers, as decimal string keys
 * under "ports", to backup folder names. Every call rereads the file, so nothing is cached.
 * Remember merges its ports into what it read and replaces the book through a ".new" copy and a
 * rename. A missing, oversized or malformed book reads as holding no ports.
 */
#include "app/download_port_book.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "config/path_text.h"
#include "package/backup_store.h"

namespace tandor {

namespace {

constexpr char kBookName[] = "download-ports.json";
// The book is a few lines; anything larger is not ours.
constexpr std::streamoff kBookLimit = 1 << 20;

nlohmann::json ReadBook(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nlohmann::json::object();
  in.seekg(0, std::ios::end);
  if (in.tellg() > kBookLimit) return nlohmann::json::object();
  in.seekg(0);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, bad JSON parses to a discarded value and falls into the shape test below.
  nlohmann::json book = nlohmann::json::parse(text.str(), nullptr, false);
  if (!book.is_object() || !book.contains("ports") || !book["ports"].is_object()) {
    // A wrong shape is read as empty, so the next Remember writes a book holding only its own
    // ports.
    return nlohmann::json{{"ports", nlohmann::json::object()}};
  }
  return book;
}

}  // namespace

DownloadPortBook::DownloadPortBook(const std::filesystem::path& store_root)
    : file_(store_root / kBookName) {}

std::string DownloadPortBook::BackupFor(int32_t com) const {
  const nlohmann::json book = ReadBook(file_);
  // COM7 is looked up under the key "7".
  const std::string key = std::to_string(com);
  if (!book.contains("ports") || !book["ports"].contains(key)) return {};
  const nlohmann::json& entry = book["ports"][key];
  if (!entry.is_string()) return {};
  const std::string folder = entry.get<std::string>();
  const StoredBackup stored = DescribeStoredBackup(folder);
  // Only a sealed backup that still waits for its device.
  if (!stored.manifest || stored.restored) return {};
  return folder;
}

std::vector<int32_t> DownloadPortBook::PortsOf(const std::string& folder) const {
  const nlohmann::json book = ReadBook(file_);
  std::vector<int32_t> ports;
  if (!book.contains("ports")) return ports;
  for (const auto& [key, entry] : book["ports"].items()) {
    if (!entry.is_string() || entry.get<std::string>() != folder) continue;
    // A key that is not a number gives 0 and is skipped, as is a negative one.
    const int number = std::atoi(key.c_str());
    if (number > 0) ports.push_back(number);
  }
  return ports;
}

bool DownloadPortBook::Remember(const std::vector<int32_t>& coms, const std::string& folder,
                                std::string& error) const {
  nlohmann::json book = ReadBook(file_);
  if (!book.contains("ports")) book["ports"] = nlohmann::json::object();
  // A port already in the book moves to the new folder: one port names one folder, while a folder
  // may have many ports.
  for (int32_t com : coms)
    book["ports"][std::to_string(com)] = folder;
  // Written beside and renamed over the old book, so that a crash leaves one or the other whole.
  std::filesystem::path fresh = file_;
  fresh += ".new";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << book.dump(1) << '\n';
    // Closed before the test, so a failure while flushing counts as a failed write.
    out.close();
    if (!out) {
      error = "cannot write " + fresh.string();
      return false;
    }
  }
  std::error_code failure;
  std::filesystem::rename(fresh, file_, failure);
  if (failure) {
    error = "cannot replace " + file_.string() + ": " + failure.message();
    return false;
  }
  return true;
}

}  // namespace tandor
