// Drives a SimulatedDevice the way a host does, on a VirtualClock: request frames written out by
// hand from the wire layouts (only the CRC and the escaping come from the link layer's
// primitives), replies taken apart and CRC-checked here.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "in_process_transport.h"
#include "link/crc16.h"
#include "link/hdlc.h"
#include "simulated_device.h"
#include "state_json.h"

namespace tandor::sim::testing {

inline Bytes Escaped(const Bytes& body) {
  Bytes checked = body;
  PutLe(checked, Crc16(body), 2);
  Bytes out(HdlcEscapedCapacity(checked.size()));
  out.resize(HdlcEscape(checked, out));
  return out;
}

// DIAG: body, CRC, 0x7E. DMSS and streaming: 0x7E in front as well.
inline Bytes DiagFrame(const Bytes& body) {
  Bytes frame = Escaped(body);
  frame.push_back(0x7E);
  return frame;
}
inline Bytes FlaggedFrame(const Bytes& body) {
  Bytes frame{0x7E};
  PutBytes(frame, Escaped(body));
  frame.push_back(0x7E);
  return frame;
}

struct Reply {
  Bytes body;  // without CRC
  bool crc_ok = false;
};

// Splits received bytes into frames at each 0x7E; empty frames (leading flags) are skipped.
inline std::vector<Reply> SplitReplies(const Bytes& received) {
  std::vector<Reply> replies;
  Bytes pending;
  for (uint8_t byte : received) {
    if (byte != 0x7E) {
      pending.push_back(byte);
      continue;
    }
    if (pending.empty()) continue;
    Bytes body(pending.size());
    body.resize(HdlcUnescape(pending, body));
    pending.clear();
    Reply reply{body, Crc16Valid(body)};
    if (reply.crc_ok) reply.body.resize(reply.body.size() - 2);
    replies.push_back(std::move(reply));
  }
  return replies;
}

// The sample state shipped with the simulator.
inline DeviceState SampleState() {
  DeviceState state;
  std::string error;
  EXPECT_TRUE(LoadDeviceState(TANDOR_SIM_SAMPLE_STATE, state, error)) << error;
  return state;
}

// Whether the device's phase log holds `phase`.
inline bool WentThrough(const DeviceState& state, const std::string& phase) {
  return std::ranges::find(state.phase_log, phase) != state.phase_log.end();
}

class SimFixture : public ::testing::Test {
 public:
  void Start(DeviceState state, SimulationOptions options = {}) {
    device_ = std::make_unique<SimulatedDevice>(clock_, std::move(state), std::move(options));
    port_ = std::make_unique<SimulatedSerialPort>(*device_, clock_);
  }
  void StartSample(SimulationOptions options = {}) { Start(SampleState(), std::move(options)); }

  bool OpenCom(int com) { return port_->Open(com); }

  // Writes `frame` and collects what arrives within `window_ms` on the virtual clock.
  Bytes Send(const Bytes& frame, uint32_t window_ms = 200) {
    port_->Purge(kPurgeAll);
    EXPECT_EQ(port_->Write(frame), frame.size());
    return Collect(window_ms);
  }
  Bytes Collect(uint32_t window_ms) {
    Bytes received;
    const uint64_t end = clock_.NowMs() + window_ms;
    uint8_t buffer[4096];
    while (clock_.NowMs() < end) {
      const size_t count = port_->Read(buffer);
      received.insert(received.end(), buffer, buffer + count);
    }
    return received;
  }
  // The one CRC-valid reply body to `request`, sent in DIAG framing.
  Bytes Diag(const Bytes& request) { return OnlyReply(Send(DiagFrame(request))); }
  Bytes Flagged(const Bytes& request) { return OnlyReply(Send(FlaggedFrame(request))); }

  static Bytes OnlyReply(const Bytes& received) {
    const auto replies = SplitReplies(received);
    if (replies.size() != 1 || !replies[0].crc_ok) {
      ADD_FAILURE() << "expected one good reply, got " << replies.size() << " frames";
      return {};
    }
    return replies[0].body;
  }

  std::string PortName() {
    const auto port = device_->CurrentPort();
    return port ? port->name : "";
  }
  // Advances the clock until the device shows a port whose name contains `text` (at most
  // `limit_ms`); returns the time it took, or -1.
  int64_t WaitForPort(const std::string& text, uint32_t limit_ms = 60000) {
    const uint64_t start = clock_.NowMs();
    while (clock_.NowMs() - start <= limit_ms) {
      if (PortName().find(text) != std::string::npos) return int64_t(clock_.NowMs() - start);
      clock_.Pause(10);
    }
    return -1;
  }

  VirtualClock clock_;
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<SimulatedSerialPort> port_;
};

}  // namespace tandor::sim::testing
