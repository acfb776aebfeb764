// The download service over scripted ports: every channel's port plays a script, the port list is
// fixed, and the clock is virtual and keeps a record of every pause, so that a test can see the
// waits a step makes. Message texts name their keys.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/device_fixture.h"
#include "message_texts.h"
#include "platform/testing/scripted_serial_port.h"
#include "recording_sink.h"
#include "service/download_service.h"
#include "tmp_dir.h"

namespace tandor::testing {

class PauseRecordingClock final : public Clock {
 public:
  uint32_t TickCount() override { return base_.TickCount(); }
  void Pause(uint32_t ms) override {
    pauses_.push_back(ms);
    base_.Pause(ms);
  }
  std::chrono::system_clock::time_point WallTime() override { return base_.WallTime(); }

  const std::vector<uint32_t>& pauses() const { return pauses_; }
  size_t Count(uint32_t ms) const { return std::ranges::count(pauses_, ms); }
  void ClearPauses() { pauses_.clear(); }

 private:
  VirtualClock base_;
  std::vector<uint32_t> pauses_;
};

class ScriptedServiceTest : public ::testing::Test {
 protected:
  static constexpr int kCom = 8;

  ScriptedServiceTest() { Rebuild(); }

  // A new service with fresh scripts (for the cases of a table); the package folder stays.
  void Rebuild() {
    service_.reset();
    scripted_.clear();
    sink_.Clear();
    clock_.ClearPauses();
    service_ = std::make_unique<CDownloadService>(
        ServiceEnvironment{clock_, ports_, [this] {
                             auto port = std::make_unique<ScriptedSerialPort>(clock_);
                             scripted_.push_back(port.get());
                             return port;
                           }});
    service_->SetReportSink(&sink_);
    UseKeyNamingMessages(service_->messages(), dir_.path());
    service_->config().ITEM_VERSIONFILE_PATH = dir_.path().string();
    // The scripts follow the design's fixed waits to the millisecond; the adaptive waits are
    // tested against the simulated device (tests/e2e).
    service_->config().ITEM_DESIGN_WAITS = 1;
    service_->Channel(0).packet().OpenPort(kCom);
  }

  ScriptedSerialPort& port() { return *scripted_.front(); }
  CPacket& packet() { return service_->Channel(0).packet(); }

  // A file of the package folder.
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return service_->config().ITEM_VERSIONFILE_PATH + "\\" + name;
  }

  void ExpectScriptFollowed() {
    EXPECT_TRUE(port().mismatches().empty()) << port().mismatches().front();
    EXPECT_TRUE(port().ScriptDone());
  }

  bool Hinted(const std::string& text) const {
    const auto hints = sink_.Texts(ReportKind::kHint);
    return std::ranges::find(hints, text) != hints.end();
  }

  PauseRecordingClock clock_;
  FixedPortList ports_;
  TmpDir dir_;
  RecordingSink sink_;
  std::vector<ScriptedSerialPort*> scripted_;
  std::unique_ptr<CDownloadService> service_;
};

// Bytes 0, 1, 2, ... of `size`, so that every block of a file differs.
inline Bytes CountingBytes(size_t size, uint8_t seed = 0) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

inline Bytes Le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// The programmer's block-written answer for `address`.
inline Bytes BlockWritten(uint32_t address) {
  return FlagFrame(Join({{0x08}, Le32(address)}));
}

}  // namespace tandor::testing
