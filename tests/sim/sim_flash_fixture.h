// The flashing path driven from the host side: normal firmware to boot downloader, the programmer
// loaded by DMSS and started, images written framed or by the raw high-speed transfers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "link/crc16.h"
#include "sim_fixture.h"

namespace tandor::sim::testing {

inline constexpr uint32_t kProgrammerBase = 0x41700000;

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
  return bytes;
}

inline Bytes Checksum32(std::span<const uint8_t> block) {
  uint32_t sum = 0;
  for (size_t i = 0; i < block.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4 && i + k < block.size(); ++k)
      word |= uint32_t(block[i + k]) << (8 * k);
    sum += word;
  }
  Bytes out;
  PutLe(out, sum, 4);
  return out;
}

class SimFlash : public SimFixture {
 public:
  DeviceState FlashState() {
    DeviceState state = SampleState();
    state.upgrade_partitions = {"EFS2", "RPM"};
    return state;
  }

  // Normal firmware -> 0x3A -> boot downloader on COM8.
  void ToBootDownloader() {
    ASSERT_TRUE(OpenCom(7));
    ASSERT_EQ(Diag(Bytes{0x3A}), Bytes{0x3A});
    ASSERT_GE(WaitForPort("QDLoader 9008 (COM8)"), 0);
    ASSERT_TRUE(OpenCom(8));
  }

  Bytes DmssWrite(uint32_t address, const Bytes& data) {
    Bytes request{0x0F};
    PutBe(request, address, 4);
    PutBe(request, static_cast<uint32_t>(data.size()), 2);
    PutBytes(request, data);
    return Flagged(request);
  }

  // Loads a 1025-byte programmer in blocks of 1024 and 1, then go.
  void ToProgrammer() {
    ToBootDownloader();
    const Bytes programmer = Pattern(1025, 3);
    ASSERT_EQ(DmssWrite(kProgrammerBase, Bytes(programmer.begin(), programmer.begin() + 1024)),
              Bytes{0x02});
    ASSERT_EQ(DmssWrite(kProgrammerBase + 1024, Bytes{programmer.back()}), Bytes{0x02});
    ASSERT_EQ(Flagged(Bytes{0x05, 0x41, 0x70, 0x00, 0x00}), Bytes{0x02});
    ASSERT_GE(WaitForPort("Diagnostics 9008 (COM8)"), 0);
    ASSERT_TRUE(OpenCom(8));
    const Bytes reply = Flagged(HostHello());
    ASSERT_GE(reply.size(), 45u);
    ASSERT_EQ(reply[0], 0x02);
    identifier_ = std::string(reply.begin() + 44, reply.begin() + 44 + reply[43]);
  }

  void OpenImage(const std::string& name) {
    Bytes request{0x1B, 0x0E};
    request.insert(request.end(), name.begin(), name.end());
    request.push_back(0);
    ASSERT_EQ(Flagged(request), (Bytes{0x1C, 0x00}));
  }

  // Start request of a raw transfer: code, 01 00 00 00, total length big-endian, 01.
  std::vector<Reply> StartRaw(uint8_t code, uint32_t total) {
    Bytes request{code, 0x01, 0x00, 0x00, 0x00};
    PutBe(request, total, 4);
    request.push_back(0x01);
    return SplitReplies(Send(FlaggedFrame(request)));
  }

  // One raw block with its trailer, as the host writes it after a purge.
  std::vector<Reply> SendRawBlock(const Bytes& block, const Bytes& trailer) {
    Bytes raw = block;
    PutBytes(raw, trailer);
    return SplitReplies(Send(raw, 500));
  }

  static std::vector<Bytes> Bodies(const std::vector<Reply>& replies) {
    std::vector<Bytes> bodies;
    for (const Reply& reply : replies) {
      EXPECT_TRUE(reply.crc_ok);
      bodies.push_back(reply.body);
    }
    return bodies;
  }

  // Writes `image` with CHECKSUMDL: 128 KiB blocks, each with its additive checksum.
  void ChecksumDownload(const Bytes& image) {
    ASSERT_EQ(Bodies(StartRaw(0x28, static_cast<uint32_t>(image.size()))),
              (std::vector<Bytes>{{0x29, 0x01, 0, 0, 0}}));
    for (size_t offset = 0; offset < image.size(); offset += 0x20000) {
      const size_t size = std::min<size_t>(0x20000, image.size() - offset);
      const Bytes block(image.begin() + offset, image.begin() + offset + size);
      const auto bodies = Bodies(SendRawBlock(block, Checksum32(block)));
      ASSERT_GE(bodies.size(), 2u);
      EXPECT_EQ(bodies[0], (Bytes{0x29, 0x00, 0x01, 0, 0}));
      Bytes address{0x08};
      PutLe(address, static_cast<uint32_t>(offset + size), 4);
      EXPECT_EQ(bodies[1], address);
      const bool last = offset + size == image.size();
      EXPECT_EQ(bodies.size(), last ? 2u : 3u);
    }
  }

  // Streaming hello: code, host magic, version, compatible version, feature bits.
  static Bytes HostHello() {
    Bytes hello{0x01};
    const std::string magic = "QCOM fast download protocol host";
    hello.insert(hello.end(), magic.begin(), magic.end());
    hello.insert(hello.end(), {0x02, 0x02, 0x03});
    return hello;
  }

  std::string identifier_;
};

}  // namespace tandor::sim::testing
