/*
 * Parses and uses the build's record of the embedded package. Parse checks the text line by line
 * into a firmware version and a list of file entries, and hashes the whole text. Find looks
 * entries up by name, ignoring ASCII case. FileMatches checks a file on disk against an entry by
 * size, then by SHA-256. LoadPackageManifest reads the text from a resource, and
 * ProgramPackageManifest keeps the running program's single parsed copy.
 */
#include "package/package_manifest.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/text_format.h"

namespace tandor {
namespace {

constexpr std::string_view kHeader = "tandor-package-manifest 1";
constexpr std::string_view kFirmwareKey = "firmware ";
constexpr std::string_view kFileKey = "file ";
constexpr size_t kDigestHexLength = 64;
// A firmware version is one of the device's version strings: short, printable text.
constexpr size_t kFirmwareVersionMax = 64;

// Returns nullopt_t so Parse can return it directly as an empty optional.
std::nullopt_t Malformed(std::string* error, size_t line, const char* reason) {
  if (error != nullptr) *error = Format("package manifest, line %zu: %s", line, reason);
  return std::nullopt;
}

bool PrintableWithoutSpace(std::string_view text) {
  // Bytes from 0x80 up fail either way: they are negative where char is signed, and not below 0x7F
  // where it is unsigned.
  return std::ranges::all_of(text, [](char c) { return c > ' ' && c < 0x7F; });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Sha256Digest> ParseDigest(std::string_view hex) {
  if (hex.size() != kDigestHexLength) return std::nullopt;
  Sha256Digest digest{};
  for (size_t i = 0; i < digest.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Character pair i gives byte i, high nibble first: "3f" becomes 0x3F.
    digest[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return digest;
}

std::optional<uint64_t> ParseSize(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no sign or blank, and the whole text must be consumed. "12a" stops at 'a'
  // and fails; a value past uint64_t sets an error code and fails.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool SameName(std::string_view one, std::string_view other) {
  return std::ranges::equal(one, other, [](char a, char b) {
    // ranges::equal also requires equal lengths; adding 32 maps A-Z onto a-z, and other bytes
    // compare as they are.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

// "file <name> <size> <digest>": the three fields, each without spaces.
std::optional<PackageManifestFile> ParseFileLine(std::string_view fields) {
  const size_t first = fields.find(' ');
  const size_t second = first == std::string_view::npos ? first : fields.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view name = fields.substr(0, first);
  const auto size = ParseSize(fields.substr(first + 1, second - first - 1));
  // The digest is the whole rest of the line, so a trailing or extra space makes it other than 64
  // hex characters and the line fails. Two adjacent spaces leave an empty size, which fails too.
  const auto digest = ParseDigest(fields.substr(second + 1));
  if (name.empty() || !PrintableWithoutSpace(name) || !size || !digest) return std::nullopt;
  return PackageManifestFile{std::string(name), *size, *digest};
}

}  // namespace

std::optional<PackageManifest> PackageManifest::Parse(std::span<const uint8_t> text,
                                                      std::string* error) {
  const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
  PackageManifest manifest;
  bool firmware_seen = false;
  size_t number = 0;
  for (size_t at = 0; at < all.size();) {
    // A last line without a newline ends at the text's end; after a final newline the loop stops
    // without adding an empty line.
    const size_t end = std::min(all.find('\n', at), all.size());
    std::string_view line = all.substr(at, end - at);
    at = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      if (line != kHeader) return Malformed(error, number, "not a package manifest");
    } else if (line.empty()) {
      // A blank line (the text's last line ends with "\n") carries nothing.
    } else if (line.starts_with(kFirmwareKey)) {
      const std::string_view version = line.substr(kFirmwareKey.size());
      if (firmware_seen || version.empty() || version.size() > kFirmwareVersionMax ||
          !PrintableWithoutSpace(version)) {
        return Malformed(error, number, "a second or malformed firmware version");
      }
      firmware_seen = true;
      manifest.firmware_version_ = std::string(version);
    } else if (line.starts_with(kFileKey)) {
      auto file = ParseFileLine(line.substr(kFileKey.size()));
      if (!file) return Malformed(error, number, "a malformed file line");
      // Find ignores case, so "A.BIN" after "a.bin" is refused too.
      if (manifest.Find(file->name) != nullptr)
        return Malformed(error, number, "a file named twice");
      manifest.files_.push_back(std::move(*file));
    } else {
      return Malformed(error, number, "an unknown line");
    }
  }
  // Only an empty text reads no line at all.
  if (number == 0) return Malformed(error, 1, "empty");
  // These errors report the last line read.
  if (!firmware_seen) return Malformed(error, number, "no firmware version");
  if (manifest.files_.empty()) return Malformed(error, number, "no file");
  // The digest is taken over the raw bytes, "\r" included, so the same lines with other line
  // endings name another package.
  manifest.digest_ = Sha256Of(text);
  return manifest;
}

const PackageManifestFile* PackageManifest::Find(std::string_view name) const {
  // A linear search that returns the first match; Parse keeps names unique, so a parsed manifest
  // has at most one.
  const auto found = std::ranges::find_if(
      files_, [name](const PackageManifestFile& file) { return SameName(file.name, name); });
  return found == files_.end() ? nullptr : &*found;
}

bool PackageManifest::FileMatches(std::string_view name, const std::filesystem::path& path,
                                  std::string* reason) const {
  const auto say = [reason](std::string text) {
    if (reason != nullptr) *reason = std::move(text);
    return false;
  };
  const PackageManifestFile* recorded = Find(name);
  if (recorded == nullptr) return say("it is not a file of the package");
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return say("it cannot be read: " + error.message());
  // The size is checked first, so a file of the wrong size is rejected without being hashed.
  if (size != recorded->size) {
    return say(Format("it has %llu bytes, the package's file %llu",
                      static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(recorded->size)));
  }
  const auto digest = Sha256OfFile(path);
  if (!digest) return say("it cannot be read");
  if (*digest != recorded->digest) {
    return say(Format("its SHA-256 is %s, the package's %s", DigestHex(*digest).c_str(),
                      DigestHex(recorded->digest).c_str()));
  }
  return true;
}

std::optional<PackageManifest> LoadPackageManifest(const Resources& resources, std::string* error) {
  const auto bytes = resources.Find(kPackageManifestResourceId);
  if (!bytes) {
    if (error != nullptr) *error = "the program carries no package manifest";
    return std::nullopt;
  }
  return PackageManifest::Parse(*bytes, error);
}

const PackageManifest* ProgramPackageManifest() {
  // A function-local static: it loads on the first call only, its initialization is thread-safe
  // since C++11, and a failed load stays null for the program's life. Its error text is not kept.
  static const std::optional<PackageManifest> manifest = LoadPackageManifest(ProgramResources());
  return manifest ? &*manifest : nullptr;
}

}  // namespace tandor
