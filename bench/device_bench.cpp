// Cost of the command set's own work around the framing: building a 1024-byte DMSS write block
// from its command record, and decoding the largest version reply.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "device/command_set.h"
#include "device/diag_codec.h"
#include "device/dmss_codec.h"
#include "link/crc16.h"
#include "link/hdlc.h"
#include "link/packet.h"
#include "platform/testing/scripted_serial_port.h"

namespace tandor {
namespace {

struct PacketBench {
  PacketBench()
      : packet(std::make_unique<ScriptedSerialPort>(clock), clock, StandardCommandSet()) {}
  VirtualClock clock;
  CPacket packet;
};

void BM_DmssWriteBlockFrame(benchmark::State& state) {
  PacketBench bench;
  bench.packet.SetMode(PacketMode::kDmss);
  const auto record = bench.packet.CommandRecord();
  record[0] = dmss::kWriteBlock;
  record[dmss::kLengthOffset] = 0x00;
  record[dmss::kLengthOffset + 1] = 0x04;  // 1024 bytes
  for (size_t i = 0; i < 1024; ++i)
    record[dmss::kDataOffset + i] = static_cast<uint8_t>(i * 7);
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.packet.BuildFrame(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_DmssWriteBlockFrame);

// A nine-field version reply of 300 bytes on the wire.
std::vector<uint8_t> VersionFrame() {
  std::vector<uint8_t> body(297, 'v');
  body[0] = diag::kVersion;
  const uint16_t crc = Crc16(body);
  body.push_back(static_cast<uint8_t>(crc));
  body.push_back(static_cast<uint8_t>(crc >> 8));
  std::vector<uint8_t> frame(2 * body.size() + 1);
  frame.resize(HdlcEscape(body, frame));
  frame.push_back(kHdlcFlag);
  return frame;
}

void BM_VersionReplyDecode(benchmark::State& state) {
  PacketBench bench;
  bench.packet.SetMode(PacketMode::kDiag);
  const std::vector<uint8_t> frame = VersionFrame();
  for (auto _ : state) {
    bench.packet.Reader().LoadResponse(frame);
    benchmark::DoNotOptimize(bench.packet.ParseFrame());
  }
}
BENCHMARK(BM_VersionReplyDecode);

}  // namespace
}  // namespace tandor

BENCHMARK_MAIN();
