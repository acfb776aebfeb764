// Host cost per byte of the work on every image byte: the CRC, HDLC escaping and building a
// 1024-byte block frame, taking replies apart, and CHECKSUMDL's additive checksum (against a copy
// of the same block: memory speed), on random data and on the all-flag worst case.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "link/crc16.h"
#include "link/hdlc.h"
#include "link/packet.h"
#include "platform/testing/scripted_serial_port.h"
#include "service/raw_transfer.h"
#include "service/transfer_checksums.h"

namespace tandor {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes RandomBytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(generator());
  return bytes;
}

Bytes BlockData(bool worst_case) {
  return worst_case ? Bytes(1024, 0x7E) : RandomBytes(1024, 1024);
}

// A streaming write body, as the command set builds it: code, address, data.
class StreamWriteCodec final : public ProtocolCodec {
 public:
  explicit StreamWriteCodec(Bytes data) : data_(std::move(data)) {}
  bool BuildRequest(CPacket& packet, uint8_t) const override {
    const uint8_t header[] = {0x07, 0x00, 0x10, 0x00, 0x00};
    return packet.AppendRequest(header) && packet.AppendRequest(data_);
  }
  bool ParseResponse(CPacket&) const override { return true; }

 private:
  Bytes data_;
};

struct PacketBench {
  explicit PacketBench(const ProtocolCodec* codec = nullptr)
      : packet(std::make_unique<ScriptedSerialPort>(clock), clock,
               CommandSet{codec, codec, codec}) {}
  VirtualClock clock;
  CPacket packet;
};

// 1 MiB of random bytes, or of the worst case for the framing (every byte a flag).
Bytes TestData(bool worst_case, size_t size = 1 << 20) {
  return worst_case ? Bytes(size, 0x7E) : RandomBytes(size, 7);
}

const char* DataLabel(const benchmark::State& state) {
  return state.range(0) != 0 ? "all 0x7E" : "random";
}

void BM_Crc16(benchmark::State& state) {
  const Bytes data = TestData(state.range(0) != 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc16(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
  state.SetLabel(DataLabel(state));
}
BENCHMARK(BM_Crc16)->Arg(0)->Arg(1);

void BM_HdlcEscape(benchmark::State& state) {
  const Bytes data = TestData(state.range(0) != 0);
  Bytes out(HdlcEscapedCapacity(data.size()));
  for (auto _ : state)
    benchmark::DoNotOptimize(HdlcEscape(data, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
  state.SetLabel(DataLabel(state));
}
BENCHMARK(BM_HdlcEscape)->Arg(0)->Arg(1);

// MB/s of escaped input.
void BM_HdlcUnescape(benchmark::State& state) {
  const Bytes data = TestData(state.range(0) != 0);
  Bytes escaped(HdlcEscapedCapacity(data.size()));
  escaped.resize(HdlcEscape(data, escaped));
  Bytes out(data.size());
  for (auto _ : state)
    benchmark::DoNotOptimize(HdlcUnescape(escaped, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * escaped.size());
  state.SetLabel(DataLabel(state));
}
BENCHMARK(BM_HdlcUnescape)->Arg(0)->Arg(1);

// CHECKSUMDL's check over one 128 KiB block as the transfer holds it.
void BM_AdditiveChecksum(benchmark::State& state) {
  const Bytes data = TestData(state.range(0) != 0, kChecksumBlockBytes);
  for (auto _ : state)
    benchmark::DoNotOptimize(AdditiveChecksum32(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
  state.SetLabel(DataLabel(state));
}
BENCHMARK(BM_AdditiveChecksum)->Arg(0)->Arg(1);

// Memory speed for the same block: a copy of it.
void BM_CopyBlock(benchmark::State& state) {
  const Bytes data = TestData(false, kChecksumBlockBytes);
  Bytes copy(data.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), data.data(), data.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
}
BENCHMARK(BM_CopyBlock);

void BM_BuildFrame(benchmark::State& state) {
  const Bytes data = BlockData(state.range(0) != 0);
  StreamWriteCodec codec(data);
  PacketBench bench(&codec);
  bench.packet.SetMode(PacketMode::kStreaming);
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.packet.BuildFrame(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
  state.SetLabel(state.range(0) != 0 ? "all 0x7E" : "random");
}
BENCHMARK(BM_BuildFrame)->Arg(0)->Arg(1);

void BM_BuildStreamWriteFrame(benchmark::State& state) {
  const Bytes data = BlockData(state.range(0) != 0);
  PacketBench bench;
  for (auto _ : state)
    benchmark::DoNotOptimize(bench.packet.BuildStreamWriteFrame(data, 0x1000));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.size());
  state.SetLabel(state.range(0) != 0 ? "all 0x7E" : "random");
}
BENCHMARK(BM_BuildStreamWriteFrame)->Arg(0)->Arg(1);

// A reply frame of `data` as the device would send it (at most 1024 bytes on the wire).
Bytes ReplyFrame(const Bytes& data) {
  PacketBench bench;
  bench.packet.BuildStreamWriteFrame(data, 0x1000);
  const auto frame = bench.packet.Request();
  return Bytes(frame.begin(), frame.end());
}

void BM_ParseFrame(benchmark::State& state) {
  // The largest block whose escaped frame still fits one 1024-byte read.
  const size_t payload = state.range(0) != 0 ? 500 : 1000;
  const Bytes data = state.range(0) != 0 ? Bytes(payload, 0x7E) : RandomBytes(payload, 3);
  const Bytes frame = ReplyFrame(data);
  StreamWriteCodec codec({});
  PacketBench bench(&codec);
  bench.packet.SetMode(PacketMode::kStreaming);
  for (auto _ : state) {
    bench.packet.Reader().LoadResponse(frame);
    benchmark::DoNotOptimize(bench.packet.ParseFrame());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
  state.SetLabel(state.range(0) != 0 ? "all 0x7E" : "random");
}
BENCHMARK(BM_ParseFrame)->Arg(0)->Arg(1);

void BM_UnframeRaw(benchmark::State& state) {
  const size_t payload = state.range(0) != 0 ? 500 : 1000;
  const Bytes data = state.range(0) != 0 ? Bytes(payload, 0x7E) : RandomBytes(payload, 5);
  const Bytes frame = ReplyFrame(data);
  PacketBench bench;
  for (auto _ : state) {
    bench.packet.Reader().LoadResponse(frame);
    benchmark::DoNotOptimize(bench.packet.Reader().UnframeRaw());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame.size());
  state.SetLabel(state.range(0) != 0 ? "all 0x7E" : "random");
}
BENCHMARK(BM_UnframeRaw)->Arg(0)->Arg(1);

}  // namespace
}  // namespace tandor

BENCHMARK_MAIN();
