// A download service whose eight channels run on scripted ports, on a virtual clock, with a fixed
// port list and a recording sink: the phases' exact requests and their reactions to each reply.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "device/device_fixture.h"
#include "recording_sink.h"
#include "service/download_service.h"
#include "tmp_dir.h"

namespace tandor::testing {

struct Step {
  Bytes request;  // the DIAG body; framed by Script
  Bytes reply;    // the DIAG body; empty: silence
};

inline void Script(ScriptedSerialPort& port, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.reply.empty()) {
      port.ExpectSilence(DiagFrame(step.request));
    } else {
      port.Expect(DiagFrame(step.request), DiagFrame(step.reply));
    }
  }
}

inline Bytes LeBytes16(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

inline Bytes LeBytes32(uint32_t value) {
  return Join({LeBytes16(value), LeBytes16(value >> 16)});
}

class PhaseTest : public ::testing::Test {
 protected:
  PhaseTest() {
    service_ = std::make_unique<CDownloadService>(
        ServiceEnvironment{clock_, ports_, [this] {
                             auto port = std::make_unique<ScriptedSerialPort>(clock_);
                             channel_ports_.push_back(port.get());
                             return std::unique_ptr<SerialPort>(std::move(port));
                           }});
    service_->SetReportSink(&sink_);
    // The scripts follow the design's fixed waits to the millisecond; the adaptive waits are
    // tested against the simulated device (tests/e2e).
    service_->config().ITEM_DESIGN_WAITS = 1;
    port_ = channel_ports_.at(0);
  }

  // Channel 0's port opened, as the device watcher leaves it.
  void OpenChannel0() { ASSERT_EQ(service_->Channel(0).packet().OpenPort(3), 1); }

  void ExpectScriptFollowed() {
    EXPECT_TRUE(port_->mismatches().empty()) << port_->mismatches().front();
    EXPECT_TRUE(port_->ScriptDone());
  }

  // The folder text of a temporary folder (it ends with the separator).
  static std::string FolderText(const TmpDir& dir) { return (dir.path() / "").string(); }

  VirtualClock clock_;
  FixedPortList ports_;
  RecordingSink sink_;
  std::vector<ScriptedSerialPort*> channel_ports_;
  std::unique_ptr<CDownloadService> service_;
  ScriptedSerialPort* port_ = nullptr;
};

}  // namespace tandor::testing
