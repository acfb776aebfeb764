// The tool's side (a CPacket with the standard command set on the in-process serial port) against
// the simulated device started from its sample state, on one virtual clock. The steps an upgrade
// takes are here as small helpers, each built from the command set alone, so that a scenario
// reads as the sequence of commands it sends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "config/download_service_config.h"
#include "config/xml_doc.h"
#include "device/command_set.h"
#include "device/diag_commands.h"
#include "device/dmss_commands.h"
#include "device/streaming_commands.h"
#include "in_process_transport.h"
#include "link/packet.h"
#include "platform/clock.h"
#include "platform/port_list.h"
#include "simulated_device.h"
#include "state_json.h"
#include "tmp_dir.h"

namespace tandor::testing {

using sim::DeviceState;
using sim::SimulatedDevice;
using sim::SimulationOptions;

inline const std::filesystem::path kPackageDir = TANDOR_PACKAGE_DIR;
inline const std::filesystem::path kDownloadXml =
    std::filesystem::path(TANDOR_FIRMWARE_DIR) / "download.xml";

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> PackageFile(const std::string& name) {
  return ReadFileBytes(kPackageDir / name);
}

// The project's download.xml read as start-up reads it, with the image folder pointed at the
// package.
inline DownloadServiceConfig ShippedConfig() {
  DownloadServiceConfig config;
  TmpDir dir;
  const auto xml = dir.path() / "download.xml";
  std::filesystem::copy_file(kDownloadXml, xml);
  XmlDoc doc;
  EXPECT_TRUE(doc.Load(xml.string()) && doc.FindElem("DOWNLOADBL") && doc.IntoElem() &&
              doc.FindElem("ITEM_VERSIONFILE_PATH") && doc.SetData(kPackageDir.string()) &&
              doc.Save(xml.string()));
  EXPECT_EQ(config.Load(xml.string()), 1) << config.LoadError();
  EXPECT_EQ(config.loaded, 1);
  return config;
}

inline DeviceState SampleState() {
  DeviceState state;
  std::string error;
  EXPECT_TRUE(sim::LoadDeviceState(TANDOR_SIM_SAMPLE_STATE, state, error)) << error;
  return state;
}

// The version string the service compares with its accepted list (the ninth).
inline std::string NinthVersion(std::span<const uint8_t, diag::kVersionRecordSize> record) {
  const char* text = reinterpret_cast<const char*>(record.data()) + 1 + 8 * 31;
  return std::string(text, strnlen(text, 31));
}

class E2eTest : public ::testing::Test {
 protected:
  static constexpr int kDiagCom = 7;
  static constexpr int kDownloadCom = 8;
  // How long a step waits for a port to appear; longer than any pause of the device.
  static constexpr uint32_t kPortWaitMs = 60000;
  static constexpr uint32_t kPortPollMs = 200;
  // The tool's pauses after the download-mode switch and after the reset out of the programmer.
  static constexpr uint32_t kSwitchPauseMs = 20000;
  static constexpr uint32_t kResetPauseMs = 25000;

  void SetUp() override { Start(SampleState()); }

  void Start(DeviceState state, SimulationOptions options = {}) {
    packet_.reset();
    ports_.reset();
    device_ = std::make_unique<SimulatedDevice>(clock_, std::move(state), std::move(options));
    ports_ = std::make_unique<sim::SimulatedPortList>(*device_);
    packet_ = std::make_unique<CPacket>(sim::MakeSimulatedSerialPort(*device_, clock_), clock_,
                                        StandardCommandSet());
    ASSERT_EQ(packet_->OpenPort(kDiagCom), 1);
  }

  // The COM number of the first listed port whose name contains `text` (and ends in `com`, when
  // given), waiting for it on the clock; 0 when none appears in time.
  int WaitForPort(const std::string& text, int com = 0) {
    for (uint32_t waited = 0; waited <= kPortWaitMs; waited += kPortPollMs) {
      std::vector<PortInfo> ports;
      ports_->Enumerate(ports);
      for (const PortInfo& port : ports) {
        const int number = ComNumberSuffix(port.name);
        if (port.name.find(text) != std::string::npos && (com == 0 || number == com)) return number;
      }
      clock_.Pause(kPortPollMs);
    }
    return 0;
  }

  bool Reopen(int com) {
    packet_->ClosePort();
    return packet_->OpenPort(com) == 1;
  }

  std::string NinthVersionNow() {
    std::array<uint8_t, diag::kVersionRecordSize> record{};
    EXPECT_EQ(ReadSoftwareVersions(*packet_, record), 1) << packet_->LastError();
    return NinthVersion(record);
  }

  // Normal firmware -> boot downloader as the download-mode switch makes it: unlock, offline,
  // the switch, the time off the bus, then the download port found and opened.
  void SwitchToBootDownloader() {
    DiagStatusPing(*packet_);
    ASSERT_EQ(SendSpc(*packet_), 1) << packet_->LastError();
    ASSERT_EQ(SetOffline(*packet_), 1) << packet_->LastError();
    ASSERT_EQ(QuerySubsysStatus(*packet_), 1) << packet_->LastError();
    ASSERT_EQ(SwitchToDownloader(*packet_), 1) << packet_->LastError();
    clock_.Pause(kSwitchPauseMs);
    const int com = WaitForPort("QDLoader");
    ASSERT_EQ(com, kDownloadCom);
    ASSERT_TRUE(Reopen(com));
    std::array<uint8_t, dmss::parameters::kSize> parameters{};
    ASSERT_EQ(DmssGetParameters(*packet_, parameters), 1) << packet_->LastError();
    ASSERT_EQ(DmssNop(*packet_), 1) << packet_->LastError();
  }

  // The DMSS programmer in 1024-byte blocks from its load address (segment at offset 14).
  uint16_t LoadProgrammer() {
    const std::vector<uint8_t> programmer = PackageFile("narmprg.bin");
    const uint16_t segment = static_cast<uint16_t>(programmer[14] | (programmer[15] << 8));
    const uint32_t base = uint32_t{segment} << 16;
    for (size_t sent = 0; sent < programmer.size(); sent += CPacket::kMaxBlockBytes) {
      const size_t length = std::min(CPacket::kMaxBlockBytes, programmer.size() - sent);
      const int written =
          DmssWriteBlock(*packet_, std::span(programmer).subspan(sent, length),
                         base + static_cast<uint32_t>(sent), static_cast<uint16_t>(length));
      EXPECT_EQ(written, 1) << packet_->LastError();
      if (written != 1) break;
    }
    return segment;
  }

  // Go, then the programmer's "Diag" port on the download COM number, ping and hello.
  void JumpToProgrammer(uint16_t segment) {
    ASSERT_EQ(DmssGo(*packet_, segment), 1) << packet_->LastError();
    ASSERT_EQ(WaitForPort("Diag", kDownloadCom), kDownloadCom);
    ASSERT_TRUE(Reopen(kDownloadCom));
    DiagStatusPing(*packet_);
    std::array<uint8_t, CPacket::kHelloAreaSize> identifier{};
    size_t length = 0;
    ASSERT_EQ(StreamingHello(*packet_, identifier, length), 1) << packet_->LastError();
    ASSERT_GT(length, 0u);
    ASSERT_EQ(StreamingNop(*packet_), 1) << packet_->LastError();
  }

  // From normal firmware to a programmer that has taken the security mode and partition table.
  void EnterProgrammer() {
    ASSERT_NO_FATAL_FAILURE(SwitchToBootDownloader());
    const uint16_t segment = LoadProgrammer();
    ASSERT_NO_FATAL_FAILURE(JumpToProgrammer(segment));
    ASSERT_EQ(StreamingSecurityMode(*packet_, 1), 1) << packet_->LastError();
    ASSERT_EQ(StreamingPartitionTable(*packet_, true, PackageFile("partition.mbn")), 1)
        << packet_->LastError();
  }

  // Open-multi-image with the partition name and its zero byte as the payload.
  int OpenPartition(const std::string& name) {
    std::vector<uint8_t> payload(name.begin(), name.end());
    payload.push_back(0);
    return StreamingOpenMultiImage(*packet_, 0x0E, payload);
  }

  VirtualClock clock_;
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<sim::SimulatedPortList> ports_;
  std::unique_ptr<CPacket> packet_;
};

}  // namespace tandor::testing
