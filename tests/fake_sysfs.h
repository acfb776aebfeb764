// A fake sysfs tree laid out as the kernel does it, for the tests of the port sources:
//   class/tty/ttyUSB0 -> ../../devices/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0   (usb-serial)
//   class/tty/ttyACM0 -> ../../devices/usb1/1-2/1-2:1.0/tty/ttyACM0            (cdc-acm)
// with each tty's "device" link pointing back to the port device or the interface. POSIX only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/sysfs_port_list.h"
#include "tmp_dir.h"

namespace tandor::testing {

struct UsbStrings {
  std::string vendor_id;
  std::string product_id;
  std::string manufacturer;  // empty: the device has no such string
  std::string product;
};

class FakeSysfs {
 public:
  std::filesystem::path root() const { return dir_.path() / "sys"; }
  std::filesystem::path devices() const { return dir_.path() / "dev"; }

  // A USB device on bus port `bus_port` ("1-1") with its strings.
  void AddDevice(const std::string& bus_port, const UsbStrings& strings) {
    const std::filesystem::path device = DevicePath(bus_port);
    std::filesystem::create_directories(device);
    Write(device / "idVendor", strings.vendor_id);
    Write(device / "idProduct", strings.product_id);
    if (!strings.manufacturer.empty()) Write(device / "manufacturer", strings.manufacturer);
    if (!strings.product.empty()) Write(device / "product", strings.product);
  }

  // The tty `node` on interface `number` of the device; `label` empty: no interface string.
  void AddTty(const std::string& bus_port, int number, const std::string& label,
              const std::string& node) {
    const std::filesystem::path interface =
        DevicePath(bus_port) / (bus_port + ":1." + std::to_string(number));
    std::filesystem::create_directories(interface);
    Write(interface / "bInterfaceNumber", number < 10 ? "0" + std::to_string(number) : "0a");
    if (!label.empty()) Write(interface / "interface", label);
    // usb-serial puts a port device between the interface and the tty; cdc-acm does not.
    const bool usb_serial = node.starts_with("ttyUSB");
    const std::filesystem::path parent = usb_serial ? interface / node : interface;
    const std::filesystem::path tty = parent / "tty" / node;
    std::filesystem::create_directories(tty);
    std::filesystem::create_directory_symlink(
        usb_serial ? "../../../" + node : "../../../" + interface.filename().string(),
        tty / "device");
    std::filesystem::create_directories(root() / "class" / "tty");
    std::filesystem::create_directory_symlink(
        std::filesystem::relative(tty, root() / "class" / "tty"), root() / "class" / "tty" / node);
  }

  // Unplugged: the kernel removes the device with its ttys.
  void Unplug(const std::string& bus_port, const std::string& node) {
    std::filesystem::remove_all(DevicePath(bus_port));
    std::filesystem::remove(root() / "class" / "tty" / node);
  }

  std::vector<PortInfo> Enumerate() {
    SysfsPortList list(root().string(), devices().string());
    std::vector<PortInfo> ports;
    EXPECT_TRUE(list.Enumerate(ports));
    return ports;
  }

 private:
  std::filesystem::path DevicePath(const std::string& bus_port) const {
    return root() / "devices" / "pci0000:00" / "usb1" / bus_port;
  }
  static void Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text << "\n";
  }

  TmpDir dir_;
};

}  // namespace tandor::testing
