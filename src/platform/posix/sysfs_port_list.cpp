#include "platform/posix/sysfs_port_list.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/text_format.h"

namespace tandor {
namespace {

namespace fs = std::filesystem;

struct NodeKind {
  std::string_view prefix;
  int first_com;
  int count;
};

constexpr NodeKind kNodeKinds[] = {
    {"ttyUSB", 100, 512},
    {"ttyACM", 700, 256},
};

// The chipset's download mode.
constexpr std::string_view kDownloadVendor = "05c6";
constexpr std::string_view kDownloadProduct = "9008";
constexpr std::string_view kDownloadPortName = "Qualcomm HS-USB QDLoader 9008";

// How far above the tty's device the USB device may lie: the interface (ttyACM) or the port
// device, then the interface (ttyUSB), then the USB device.
constexpr int kMaxLevels = 4;

// The first line of a sysfs attribute, without trailing blanks; empty when it is missing.
std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
    line.pop_back();
  return line;
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// A device string made safe for a port name: no control characters or brackets, "COM" as "Com",
// blanks collapsed.
std::string CleanString(std::string_view text) {
  std::string clean;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool blank = std::isspace(byte) || std::iscntrl(byte) || c == '(' || c == ')';
    if (blank) {
      if (!clean.empty() && clean.back() != ' ') clean += ' ';
      continue;
    }
    clean += c;
    if (clean.size() >= 3 && clean.compare(clean.size() - 3, 3, "COM") == 0) {
      clean.replace(clean.size() - 2, 2, "om");
    }
  }
  while (!clean.empty() && clean.back() == ' ')
    clean.pop_back();
  return clean;
}

// Every "diag" of `text`, in any case, written "Diag".
std::string MarkDiag(std::string text) {
  constexpr std::string_view kDiag = "Diag";
  for (size_t at = 0; at + kDiag.size() <= text.size(); ++at) {
    const bool match =
        std::equal(kDiag.begin(), kDiag.end(), text.begin() + at, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        });
    if (match) text.replace(at, kDiag.size(), kDiag);
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Join(const std::string& first, const std::string& second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " " + second;
}

struct UsbPort {
  fs::path interface;  // the USB interface folder; empty when none was found
  fs::path device;     // the USB device folder
};

// Walks up from the tty's device to its USB interface and USB device.
std::optional<UsbPort> FindUsbPort(const fs::path& tty) {
  std::error_code error;
  fs::path at = fs::canonical(tty / "device", error);
  if (error) return std::nullopt;  // gone, or no device behind the tty
  UsbPort port;
  for (int level = 0; level < kMaxLevels && at.has_relative_path(); ++level) {
    if (port.interface.empty() && Exists(at / "bInterfaceNumber")) port.interface = at;
    if (Exists(at / "idVendor")) {
      port.device = at;
      return port;
    }
    at = at.parent_path();
  }
  return std::nullopt;
}

std::string InterfaceName(const fs::path& interface) {
  if (interface.empty()) return {};
  const std::string text = CleanString(ReadAttribute(interface / "interface"));
  if (!text.empty()) return MarkDiag(text);
  const std::string number = ReadAttribute(interface / "bInterfaceNumber");
  if (number.empty()) return {};
  // sysfs writes the number in hexadecimal ("0a").
  const unsigned long value = std::strtoul(number.c_str(), nullptr, 16);
  return Format("Interface %lu", value);
}

std::string PortName(const UsbPort& port) {
  const std::string vendor = Lower(ReadAttribute(port.device / "idVendor"));
  const std::string product_id = Lower(ReadAttribute(port.device / "idProduct"));
  if (vendor == kDownloadVendor && product_id == kDownloadProduct) {
    return std::string(kDownloadPortName);
  }
  const std::string maker = CleanString(ReadAttribute(port.device / "manufacturer"));
  const std::string product = CleanString(ReadAttribute(port.device / "product"));
  // Products often repeat their maker's name ("TELNOVA" + "TELNOVA Mobile").
  std::string device = product.starts_with(maker) ? product : Join(maker, product);
  if (device.empty()) device = Format("USB device %s:%s", vendor.c_str(), product_id.c_str());
  return Join(device, InterfaceName(port.interface));
}

}  // namespace

int SysfsPortList::ComNumberOfNode(std::string_view node) {
  for (const NodeKind& kind : kNodeKinds) {
    if (!node.starts_with(kind.prefix)) continue;
    const std::string_view digits = node.substr(kind.prefix.size());
    if (digits.empty() || digits.size() > 3) return 0;
    if (digits.size() > 1 && digits.front() == '0') return 0;  // one node, one number
    int number = 0;
    for (const char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return 0;
      number = number * 10 + (c - '0');
    }
    return number < kind.count ? kind.first_com + number : 0;
  }
  return 0;
}

bool SysfsPortList::Enumerate(std::vector<PortInfo>& ports) {
  ports.clear();
  const fs::path tty_class = fs::path(sysfs_) / "class" / "tty";
  std::error_code error;
  if (!fs::is_directory(tty_class, error)) return true;

  std::vector<std::pair<int, PortInfo>> found;
  for (fs::directory_iterator it(tty_class, error), end; !error && it != end; it.increment(error)) {
    const std::string node = it->path().filename().string();
    const int com = ComNumberOfNode(node);
    if (com == 0) continue;
    const std::optional<UsbPort> usb = FindUsbPort(it->path());
    if (!usb) continue;
    found.emplace_back(com, PortInfo{Format("%s (COM%d)", PortName(*usb).c_str(), com),
                                     (fs::path(devices_) / node).string()});
  }
  if (error) return false;

  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [com, port] : found)
    ports.push_back(std::move(port));
  return true;
}

}  // namespace tandor
