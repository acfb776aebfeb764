/*
 * Reduces a device identity to the fields that actually name a device, and builds on that. Known
 * empties placeholder values and upper-cases the hex fields. Comparison, description, emptiness
 * and folder naming all work on its result, never on the raw fields.
 */
#include "package/device_identity.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tandor {
namespace {

constexpr size_t kImeiDigits = 15;
constexpr size_t kEsnDigits = 8;
constexpr size_t kMacDigits = 12;
// Only the serial can exceed this length; "unknown" and the other chosen fields are shorter.
constexpr size_t kLongestFolderName = 40;

bool AllOf(std::string_view text, char c) {
  return std::all_of(text.begin(), text.end(), [c](char x) { return x == c; });
}

bool Digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool HexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

// Only a to f are raised: the hex checks that follow reject any other letter anyway.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string KnownImei(const std::string& imei) {
  return imei.size() == kImeiDigits && Digits(imei) && !AllOf(imei, '0') ? imei : std::string();
}

std::string KnownEsn(const std::string& esn) {
  const std::string upper = Upper(esn);
  // For example, "ffffffff" becomes "FFFFFFFF" and is dropped as all F, while "1a2b3c4d" is kept
  // as "1A2B3C4D", so letter case never makes two ESNs differ.
  const bool names_a_device =
      upper.size() == kEsnDigits && HexDigits(upper) && !AllOf(upper, '0') && !AllOf(upper, 'F');
  return names_a_device ? upper : std::string();
}

std::string KnownMac(const std::string& mac) {
  const std::string upper = Upper(mac);
  return upper.size() == kMacDigits && HexDigits(upper) && !AllOf(upper, '0') ? upper
                                                                              : std::string();
}

std::string KnownSerial(const std::string& serial) {
  // The item is 0-padded; a text of blanks or zeros names nothing.
  const bool blank = std::all_of(serial.begin(), serial.end(),
                                 [](char c) { return c == ' ' || c == '0' || c == '\xFF'; });
  // An empty serial also counts as blank, since all_of holds on no characters; any other serial is
  // kept as read, padding included.
  return blank ? std::string() : serial;
}

}  // namespace

DeviceIdentity DeviceIdentity::Known() const {
  DeviceIdentity known;
  known.imei = KnownImei(imei);
  known.esn = KnownEsn(esn);
  known.serial = KnownSerial(serial);
  known.wifi_mac = KnownMac(wifi_mac);
  // versions pass through unchecked; Empty and CompareIdentities ignore them.
  known.versions = versions;
  return known;
}

bool DeviceIdentity::Empty() const {
  const DeviceIdentity known = Known();
  return known.imei.empty() && known.esn.empty() && known.serial.empty() && known.wifi_mac.empty();
}

IdentityMatch CompareIdentities(const DeviceIdentity& a, const DeviceIdentity& b) {
  const DeviceIdentity x = a.Known();
  const DeviceIdentity y = b.Known();
  const std::array<std::pair<const std::string*, const std::string*>, 4> fields = {{
      {&x.imei, &y.imei},
      {&x.esn, &y.esn},
      {&x.serial, &y.serial},
      {&x.wifi_mac, &y.wifi_mac},
  }};
  bool common = false;
  for (const auto& [first, second] : fields) {
    // A field unknown to either side neither confirms nor refutes. For example, the same IMEI with
    // the MAC wiped on one side gives kSame.
    if (first->empty() || second->empty()) continue;
    // One differing shared field decides kDifferent whatever the other fields say, so the order of
    // the fields does not change the result.
    if (*first != *second) return IdentityMatch::kDifferent;
    common = true;
  }
  return common ? IdentityMatch::kSame : IdentityMatch::kUnknown;
}

std::string DescribeIdentity(const DeviceIdentity& identity) {
  const DeviceIdentity known = identity.Known();
  std::string text;
  auto add = [&text](const char* label, const std::string& value) {
    if (value.empty()) return;
    if (!text.empty()) text += ", ";
    text += label;
    text += ' ';
    text += value;
  };
  add("IMEI", known.imei);
  add("ESN", known.esn);
  add("serial", known.serial);
  add("MAC", known.wifi_mac);
  // Fields appear in the order IMEI, ESN, serial, MAC, each only when known.
  return text.empty() ? std::string("unknown device") : text;
}

std::string IdentityFolderName(const DeviceIdentity& identity) {
  const DeviceIdentity known = identity.Known();
  // The ESN is never used for the name.
  std::string name = !known.imei.empty()       ? known.imei
                     : !known.serial.empty()   ? known.serial
                     : !known.wifi_mac.empty() ? known.wifi_mac
                                               : std::string("unknown");
  // The name is cut before characters are replaced, and replacement keeps the length, so it stays
  // at most 40 characters. For example, serial "AB 12/3" becomes "AB_12_3".
  if (name.size() > kLongestFolderName) name.resize(kLongestFolderName);
  for (char& c : name) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!plain && c != '-') c = '_';
  }
  return name;
}

}  // namespace tandor
