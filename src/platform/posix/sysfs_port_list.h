// Real USB serial ports of a Linux machine, from sysfs: every /sys/class/tty/ttyUSB<n> and
// ttyACM<n> that hangs off a USB device. Each gets a name in the Windows manner, built from the
// USB strings so that the device's ports are recognised as they are on Windows:
//   - USB ids 05c6:9008 (the chipset's download mode): "Qualcomm HS-USB QDLoader 9008 (COMn)";
//   - otherwise the device's manufacturer and product strings, then the interface string, with
//     any "diag" in it (in any case) written "Diag": "TELNOVA Mobile Diag Interface (COMn)";
//     an interface without a string is named by its number: "TELNOVA Mobile Interface 2 (COMn)";
//     a device without strings by its ids: "USB device 1e0e:9001 Interface 0 (COMn)".
// Brackets are left out of the strings and "COM" is written "Com", so that nothing in them can be
// taken for the COM number.
//
// COM numbers come from the device node, so a port keeps its number across enumerations and when
// the device is plugged in again on the same node:
//   ttyUSB<n> -> COM(100 + n), n = 0..511 (the kernel's USB serial minors): COM100..COM611
//   ttyACM<n> -> COM(700 + n), n = 0..255 (the kernel's ACM minors):        COM700..COM955
// Both ranges lie above the numbers of the port registry's simulated devices and never overlap.
#pragma once

#include <string>
#include <string_view>

#include "platform/port_list.h"

namespace tandor {

class SysfsPortList final : public PortList {
 public:
  // `sysfs`: where sysfs is mounted; `devices`: the folder of the device nodes. Tests point both
  // at a fake tree.
  explicit SysfsPortList(std::string sysfs = "/sys", std::string devices = "/dev")
      : sysfs_(std::move(sysfs)), devices_(std::move(devices)) {}

  // The ports in COM number order, each with its device node (devices + "/ttyUSB0"). A port that
  // goes away while it is read is left out. A machine without USB serial ports, or without
  // sysfs, is an empty list; false only when the tty class cannot be read.
  bool Enumerate(std::vector<PortInfo>& ports) override;

  // The COM number of a device node name ("ttyUSB3" gives 103); 0 for any other name.
  static int ComNumberOfNode(std::string_view node);

 private:
  std::string sysfs_;
  std::string devices_;
};

}  // namespace tandor
