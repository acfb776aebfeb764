// The simulated device under a raw CHECKSUMDL image transfer: how fast the simulator itself takes
// data (no link model), and how close a transfer comes to the link's speed on the virtual clock
// when a link model is set (counter "link_efficiency": ideal time / simulated time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "in_process_transport.h"
#include "link/crc16.h"
#include "link/hdlc.h"
#include "simulated_device.h"

namespace tandor::sim {
namespace {

Bytes FlaggedFrame(const Bytes& body) {
  Bytes checked = body;
  PutLe(checked, Crc16(body), 2);
  Bytes frame(HdlcEscapedCapacity(checked.size()) + 2);
  frame[0] = 0x7E;
  const size_t size = HdlcEscape(checked, std::span(frame).subspan(1));
  frame[1 + size] = 0x7E;
  frame.resize(size + 2);
  return frame;
}

// Host side of one CHECKSUMDL image: start request, then per 128 KiB block wait for the ready
// frame, write block and checksum, wait for the result and the address report.
class ChecksumTransfer {
 public:
  ChecksumTransfer(VirtualClock& clock, const LinkModel& link) : clock_(clock) {
    DeviceState state;
    state.mode = DeviceMode::kProgrammer;
    const int com = state.ports.download_com;
    SimulationOptions options;
    options.link = link;
    device_ = std::make_unique<SimulatedDevice>(clock_, std::move(state), options);
    port_ = std::make_unique<SimulatedSerialPort>(*device_, clock_);
    port_->Open(com);
    // Hello: 0x01, the 32-character magic, version 2, compatible version 2, feature bits 3.
    static constexpr char kHello[] = "\x01QCOM fast download protocol host\x02\x02\x03";
    const Bytes hello(kHello, kHello + sizeof(kHello) - 1);
    Exchange(FlaggedFrame(hello));
    Exchange(FlaggedFrame(Bytes{0x1B, 0x0E, 'S', 'Y', 'S', 'T', 'E', 'M', 0}));
  }

  // Writes `image`; false when the device did not answer as expected.
  bool Run(const Bytes& image) {
    Bytes start{0x28, 0x01, 0, 0, 0};
    PutBe(start, static_cast<uint32_t>(image.size()), 4);
    start.push_back(0x01);
    if (Exchange(FlaggedFrame(start)) == 0) return false;  // the first ready frame
    for (size_t offset = 0; offset < image.size(); offset += 0x20000) {
      const size_t size = std::min<size_t>(0x20000, image.size() - offset);
      Bytes raw(image.begin() + offset, image.begin() + offset + size);
      uint32_t sum = 0;
      for (size_t i = 0; i < size; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4 && i + k < size; ++k)
          word |= uint32_t(raw[i + k]) << (8 * k);
        sum += word;
      }
      PutLe(raw, sum, 4);
      // Result and address report, then the next block's ready frame.
      const bool last = offset + size == image.size();
      if (Exchange(raw, last ? 2 : 3) == 0) return false;
    }
    return true;
  }

 private:
  // Writes and reads until `frames` reply frames (two flags each) arrived; the bytes read, or 0
  // when they did not come within 100 reads.
  size_t Exchange(const Bytes& bytes, int frames = 1) {
    port_->Purge(kPurgeAll);
    port_->Write(bytes);
    uint8_t buffer[1024];
    size_t total = 0;
    int flags = 0;
    for (int read = 0; read < 100 && flags < 2 * frames; ++read) {
      const size_t count = port_->Read(std::span(buffer));
      flags += static_cast<int>(std::count(buffer, buffer + count, 0x7E));
      total += count;
    }
    return flags >= 2 * frames ? total : 0;
  }

  VirtualClock& clock_;
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<SimulatedSerialPort> port_;
};

Bytes Image(size_t size) {
  Bytes image(size);
  for (size_t i = 0; i < size; ++i)
    image[i] = static_cast<uint8_t>(i * 13 + (i >> 11));
  return image;
}

void BM_SimChecksumDownload(benchmark::State& state) {
  const Bytes image = Image(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    VirtualClock clock;
    ChecksumTransfer transfer(clock, LinkModel{});
    if (!transfer.Run(image)) state.SkipWithError("the device did not answer");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SimChecksumDownload)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

void BM_SimChecksumDownloadOnLink(benchmark::State& state) {
  const Bytes image = Image(static_cast<size_t>(state.range(0)));
  const LinkModel link{static_cast<uint64_t>(state.range(1)), 1000};
  double efficiency = 0;
  for (auto _ : state) {
    VirtualClock clock;
    ChecksumTransfer transfer(clock, link);
    const uint64_t start = clock.NowMs();
    if (!transfer.Run(image)) state.SkipWithError("the device did not answer");
    const double simulated_ms = static_cast<double>(clock.NowMs() - start);
    efficiency = static_cast<double>(link.TransferUs(image.size())) / 1000.0 / simulated_ms;
  }
  state.counters["link_efficiency"] = efficiency;
}
BENCHMARK(BM_SimChecksumDownloadOnLink)
    ->Args({4 << 20, 40'000'000})
    ->Args({4 << 20, 1'000'000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tandor::sim

BENCHMARK_MAIN();
