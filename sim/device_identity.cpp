#include "device_identity.h"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/text_format.h"

namespace tandor::sim {
namespace {

constexpr uint16_t kNvBarcode = 22;
constexpr uint16_t kNvMacReversed = 447;
constexpr uint16_t kNvImei = 550;
constexpr uint16_t kNvMac = 4678;

// NV 550: a length byte of 8, then fifteen BCD digits, low nibble first, the first digit in the
// high nibble of byte 1 (its low nibble is the identity type).
constexpr uint8_t kImeiLength = 8;
constexpr size_t kImeiLastByte = 8;
constexpr size_t kImeiDigits = 15;
// Digits 9 to 14 are the serial number behind the eight-digit type code; digit 15 checks them.
constexpr size_t kImeiSerialStart = 8;
constexpr size_t kImeiSerialDigits = 6;
constexpr uint64_t kImeiSerialRange = 1000000;

constexpr uint32_t kEsnSerialMask = 0x00FFFFFF;
constexpr uint64_t kMacSerialRange = 1u << 24;
constexpr size_t kMacSerialStart = 3;

// Where a mask's stream starts, so that NV items, EFS files and calibration files of the same
// number do not share one.
enum class Store : uint64_t { kNv = 1, kEfs = 2, kCalibration = 3 };

uint64_t SplitMix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t Seed(Store store, uint64_t item) {
  return SplitMix((static_cast<uint64_t>(store) << 56) ^ item);
}

uint64_t PathNumber(const std::string& path) {
  uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
  for (char c : path)
    hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
  return hash;
}

// Each byte is XORed with an odd key from the item's stream times `step`: an odd key is invertible
// modulo 256, so steps that differ modulo 256 give different masks, and only a step of 0 a mask
// of 0.
void Mix(std::span<uint8_t> bytes, uint64_t seed, uint32_t step) {
  uint64_t stream = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 8 == 0) stream = SplitMix(seed + i / 8);
    const auto key = static_cast<uint8_t>((stream >> (8 * (i % 8))) | 1);
    bytes[i] ^= static_cast<uint8_t>(key * step);
  }
}

// An NV item's value ends at its last non-zero byte; the zero padding after it stays.
void MixNvValue(Bytes& data, uint16_t id, uint32_t step) {
  const auto last = std::find_if(data.rbegin(), data.rend(), [](uint8_t b) { return b != 0; });
  const auto used = static_cast<size_t>(data.rend() - last);
  Mix(std::span(data).first(used), Seed(Store::kNv, id), step);
}

std::optional<std::string> ImeiDigits(const Bytes& data) {
  if (data.size() <= kImeiLastByte || data[0] != kImeiLength) return std::nullopt;
  std::string digits;
  const auto add = [&digits](uint8_t nibble) {
    if (nibble <= 9) digits.push_back(static_cast<char>('0' + nibble));
  };
  add(data[1] >> 4);
  for (size_t i = 2; i <= kImeiLastByte; ++i) {
    add(data[i] & 0x0F);
    add(data[i] >> 4);
  }
  if (digits.size() != kImeiDigits) return std::nullopt;
  return digits;
}

void PutImeiDigits(Bytes& data, const std::string& digits) {
  const auto digit = [&digits](size_t k) { return static_cast<uint8_t>(digits[k] - '0'); };
  data[1] = static_cast<uint8_t>((data[1] & 0x0F) | (digit(0) << 4));
  for (size_t i = 2; i <= kImeiLastByte; ++i)
    data[i] = static_cast<uint8_t>(digit(2 * i - 3) | (digit(2 * i - 2) << 4));
}

// The Luhn check digit for `digits`: from the right, every other digit doubled, starting with the
// last.
char LuhnDigit(const std::string& digits) {
  uint32_t sum = 0;
  for (size_t k = 0; k < digits.size(); ++k) {
    uint32_t value = static_cast<uint32_t>(digits[digits.size() - 1 - k] - '0');
    if (k % 2 == 0) value = value * 2 > 9 ? value * 2 - 9 : value * 2;
    sum += value;
  }
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// `value` + `step` within 0 .. range - 1.
uint64_t CountOn(uint64_t value, int step, uint64_t range) {
  const auto sum = static_cast<int64_t>(value % range) + step % static_cast<int64_t>(range);
  return static_cast<uint64_t>((sum + static_cast<int64_t>(range)) % static_cast<int64_t>(range));
}

bool DeriveImei(Bytes& data, int step) {
  const std::optional<std::string> digits = ImeiDigits(data);
  if (!digits) return false;
  const uint64_t serial = std::stoul(digits->substr(kImeiSerialStart, kImeiSerialDigits));
  std::string next = digits->substr(0, kImeiSerialStart) +
                     Format("%06u", static_cast<unsigned>(CountOn(serial, step, kImeiSerialRange)));
  next.push_back(LuhnDigit(next));
  PutImeiDigits(data, next);
  return true;
}

// The text's trailing digits count on, keeping their width; a text without any gets the last digit
// of the step appended. An empty serial number stays empty: the device has none.
void DeriveBarcode(Bytes& data, int step) {
  const auto end = std::find(data.begin(), data.end(), uint8_t{0});
  const auto text_size = static_cast<size_t>(end - data.begin());
  if (text_size == 0) return;
  size_t first_digit = text_size;
  while (first_digit > 0 && data[first_digit - 1] >= '0' && data[first_digit - 1] <= '9')
    --first_digit;
  // Nine digits at most are counted on, so that the number fits its type.
  constexpr size_t kMaxCountedDigits = 9;
  if (text_size - first_digit > kMaxCountedDigits) first_digit = text_size - kMaxCountedDigits;
  if (first_digit == text_size) {
    if (text_size < data.size()) data[text_size] = static_cast<uint8_t>('0' + CountOn(0, step, 10));
    return;
  }
  uint64_t value = 0;
  uint64_t range = 1;
  for (size_t i = first_digit; i < text_size; ++i) {
    value = value * 10 + (data[i] - '0');
    range *= 10;
  }
  value = CountOn(value, step, range);
  for (size_t i = text_size; i-- > first_digit; value /= 10)
    data[i] = static_cast<uint8_t>('0' + value % 10);
}

std::array<uint8_t, 6> DeriveMac(const std::array<uint8_t, 6>& mac, int step) {
  uint64_t serial = 0;
  for (size_t i = kMacSerialStart; i < mac.size(); ++i)
    serial = (serial << 8) | mac[i];
  serial = CountOn(serial, step, kMacSerialRange);
  std::array<uint8_t, 6> derived = mac;
  for (size_t i = mac.size(); i-- > kMacSerialStart; serial >>= 8)
    derived[i] = static_cast<uint8_t>(serial);
  return derived;
}

// An NV copy of the MAC (in `order`) follows the new address when it held the old one.
template <typename Order>
bool FollowMac(Bytes& data, const Order& old_mac, const Order& new_mac) {
  if (data.size() < old_mac.size() || !std::equal(old_mac.begin(), old_mac.end(), data.begin()))
    return false;
  std::copy(new_mac.begin(), new_mac.end(), data.begin());
  return true;
}

struct MacChange {
  std::array<uint8_t, 6> before;
  std::array<uint8_t, 6> after;
};

void DeriveNvItems(std::map<uint16_t, NvItem>& items, const MacChange& mac, int step) {
  auto reversed_before = mac.before;
  auto reversed_after = mac.after;
  std::ranges::reverse(reversed_before);
  std::ranges::reverse(reversed_after);
  for (auto& [id, item] : items) {
    bool derived = false;
    if (id == kNvImei) derived = DeriveImei(item.data, step);
    if (id == kNvBarcode) {
      DeriveBarcode(item.data, step);
      derived = true;
    }
    if (id == kNvMac) derived = FollowMac(item.data, mac.before, mac.after);
    if (id == kNvMacReversed) derived = FollowMac(item.data, reversed_before, reversed_after);
    if (!derived) MixNvValue(item.data, id, static_cast<uint32_t>(step));
  }
}

}  // namespace

DeviceState DeviceWithIdentity(const DeviceState& base, int diag_com) {
  DeviceState state = base;
  const int step = diag_com - base.ports.diag_com;
  if (step == 0) return state;
  state.esn = (base.esn & ~kEsnSerialMask) |
              static_cast<uint32_t>(CountOn(base.esn, step, kEsnSerialMask + 1ull));
  const MacChange mac{base.wifi_mac, DeriveMac(base.wifi_mac, step)};
  state.wifi_mac = mac.after;
  DeriveNvItems(state.nv_items, mac, step);
  DeriveNvItems(state.device_nv_backup, mac, step);
  const auto mask_step = static_cast<uint32_t>(step);
  for (auto& [path, file] : state.efs_files)
    Mix(file.data, Seed(Store::kEfs, PathNumber(path)), mask_step);
  for (size_t i = 0; i < state.wifi_cal_files.size(); ++i)
    Mix(state.wifi_cal_files[i], Seed(Store::kCalibration, i), mask_step);
  for (size_t i = 0; i < state.device_cal_backup.size(); ++i)
    Mix(state.device_cal_backup[i], Seed(Store::kCalibration, i), mask_step);
  return state;
}

std::string ImeiText(const DeviceState& state) {
  const NvItem* item = state.FindNv(kNvImei);
  if (item == nullptr) return "";
  return ImeiDigits(item->data).value_or("");
}

std::string BarcodeText(const DeviceState& state) {
  const NvItem* item = state.FindNv(kNvBarcode);
  if (item == nullptr) return "";
  const auto end = std::find(item->data.begin(), item->data.end(), uint8_t{0});
  return std::string(item->data.begin(), end);
}

}  // namespace tandor::sim
