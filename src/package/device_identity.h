// Who a device is, as far as it can say: the identity a backup is tied to. A device in its normal
// firmware tells its IMEI, ESN, serial number (the barcode NV item) and Wi-Fi MAC; flashing wipes
// the serial number and the MAC but not the IMEI or the ESN; a device in its boot downloader or
// programmer tells nothing. Two identities are compared on what both of them know.
#pragma once

#include <string>
#include <vector>

namespace tandor {

struct DeviceIdentity {
  std::string imei;                   // 15 digits; empty: unknown
  std::string esn;                    // 8 upper-case hexadecimal digits; empty: unknown
  std::string serial;                 // the barcode NV item as text; empty: unknown
  std::string wifi_mac;               // 12 upper-case hexadecimal digits; empty: unknown
  std::vector<std::string> versions;  // the firmware version strings as read; not compared

  // The same identity with every field that names no device emptied: an IMEI that is not 15
  // digits or is all zeros, an ESN of 0 or FFFFFFFF, an all-zero MAC (a device without one, or
  // one whose MAC was wiped).
  DeviceIdentity Known() const;
  bool Empty() const;
  bool operator==(const DeviceIdentity&) const = default;
};

enum class IdentityMatch {
  kSame,       // every field both know is equal, and they know at least one in common
  kDifferent,  // a field both know differs
  kUnknown,    // they know no field in common
};

IdentityMatch CompareIdentities(const DeviceIdentity& a, const DeviceIdentity& b);

// The identity for a user: "IMEI 356938035643809, MAC 0016A1B2C3D4"; "unknown device" when it
// knows nothing.
std::string DescribeIdentity(const DeviceIdentity& identity);

// A name for folders of this identity: the IMEI, else the serial number, else the MAC, else
// "unknown"; only letters, digits and "-" (anything else becomes "_").
std::string IdentityFolderName(const DeviceIdentity& identity);

}  // namespace tandor
