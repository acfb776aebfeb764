// Faults aimed at one command or one step of a transfer: the raw transfers' checksum replies,
// address reports and writes, a disconnect inside a raw block, the device-side NV backup job's
// failure states, and single replies of the NV restore.
#include <gtest/gtest.h>

#include <cerrno>

#include "sim_flash_fixture.h"

namespace tandor::sim::testing {
namespace {

struct RawMethod {
  const char* name;
  uint8_t start_code;
  uint8_t reply_code;
};
constexpr RawMethod kChecksumDl{"CHECKSUMDL", 0x28, 0x29};
constexpr RawMethod kHighSpeed{"HIGHSPEED_MDM", 0x1D, 0x1E};

// Two CHECKSUMDL blocks (a full one and a tail), or one HIGHSPEED_MDM chunk reported in three.
Bytes ImageFor(const RawMethod& method) {
  return Pattern(method.start_code == 0x28 ? 0x20000 + 5 : 300000, 7);
}
size_t BlockBytes(const RawMethod& method) {
  return method.start_code == 0x28 ? 0x20000 : 0x2000000;
}

class SimRawFault : public SimFlash {
 protected:
  void StartWith(const std::vector<std::string>& faults) {
    SimulationOptions options;
    for (const std::string& fault : faults)
      ASSERT_TRUE(AddFault(options.faults, fault)) << fault;
    Start(FlashState(), options);
    ASSERT_NO_FATAL_FAILURE(ToProgrammer());
    ASSERT_NO_FATAL_FAILURE(OpenImage("SYSTEM"));
  }

  // The start request; the device answers ready.
  void StartTransfer(const RawMethod& method, const Bytes& image) {
    ASSERT_EQ(Bodies(StartRaw(method.start_code, static_cast<uint32_t>(image.size()))),
              (std::vector<Bytes>{{method.reply_code, 0x01, 0, 0, 0}}));
  }

  // Block `index` of `image` with its check value, as the host writes it.
  static Bytes RawBlockBytes(const RawMethod& method, const Bytes& image, size_t index) {
    const size_t offset = index * BlockBytes(method);
    const size_t size = std::min(BlockBytes(method), image.size() - offset);
    Bytes raw(image.begin() + offset, image.begin() + offset + size);
    if (method.start_code == 0x28) {
      PutBytes(raw, Checksum32(raw));
    } else {
      PutLe(raw, Crc16(raw), 2);
    }
    return raw;
  }

  // The addresses of the block-written reports among `bodies`.
  static std::vector<uint32_t> Addresses(const std::vector<Bytes>& bodies) {
    std::vector<uint32_t> addresses;
    for (const Bytes& body : bodies)
      if (body.size() == 5 && body[0] == 0x08) addresses.push_back(*ReadLe(body, 1, 4));
    return addresses;
  }

  std::vector<Bytes> SendBlock(const RawMethod& method, const Bytes& image, size_t index) {
    return Bodies(SendRawBlock(RawBlockBytes(method, image, index), {}));
  }
};

TEST_F(SimRawFault, AddressFaultsWithholdOrMisstateTheReportsOfOneBlock) {
  struct Case {
    const RawMethod& method;
    const char* fault;
    std::vector<std::vector<uint32_t>> reports;  // per block
  };
  const Case cases[] = {
      {.method = kChecksumDl, .fault = "no-address=SYSTEM:1", .reports = {{0x20000}, {}}},
      {.method = kChecksumDl, .fault = "wrong-address=SYSTEM:0", .reports = {{0}, {0x20005}}},
      {.method = kChecksumDl, .fault = "wrong-address=SYSTEM:1", .reports = {{0x20000}, {0x20000}}},
      {.method = kHighSpeed, .fault = "no-address=SYSTEM:0", .reports = {{}}},
      {.method = kHighSpeed, .fault = "wrong-address=SYSTEM:0", .reports = {{0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method.name) + " " + c.fault);
    ASSERT_NO_FATAL_FAILURE(StartWith({c.fault}));
    const Bytes image = ImageFor(c.method);
    ASSERT_NO_FATAL_FAILURE(StartTransfer(c.method, image));
    for (size_t block = 0; block < c.reports.size(); ++block) {
      const std::vector<Bytes> bodies = SendBlock(c.method, image, block);
      ASSERT_FALSE(bodies.empty());
      EXPECT_EQ(bodies[0], (Bytes{c.method.reply_code, 0x00, 0x01, 0, 0})) << block;
      EXPECT_EQ(Addresses(bodies), c.reports[block]) << block;
    }
    // Only the reports are wrong: the data landed.
    EXPECT_EQ(device_->Snapshot().partitions.at("SYSTEM").data, image);
  }
}

TEST_F(SimRawFault, ChecksumStatusRefusesTheBlockOnceAndTheResendIsTaken) {
  for (const RawMethod& method : {kChecksumDl, kHighSpeed}) {
    SCOPED_TRACE(method.name);
    ASSERT_NO_FATAL_FAILURE(StartWith({"checksum-status=SYSTEM:0:1"}));
    const Bytes image = ImageFor(method);
    ASSERT_NO_FATAL_FAILURE(StartTransfer(method, image));
    // Status 1 instead of 0, then ready for the same block again.
    const Bytes refused{method.reply_code, 0x01, 0x00, 0, 0};
    EXPECT_EQ(SendBlock(method, image, 0), (std::vector<Bytes>{refused, refused}));
    EXPECT_TRUE(device_->Snapshot().partitions.at("SYSTEM").data.empty());
    EXPECT_EQ(SendBlock(method, image, 0).at(0), (Bytes{method.reply_code, 0x00, 0x01, 0, 0}));
  }
}

TEST_F(SimRawFault, ShortWriteTakesPartOfTheBlockAndTheRetryTheRestOrNothing) {
  struct Case {
    const RawMethod& method;
    const char* fault;
    size_t block;
    bool retry_taken;
  };
  const Case cases[] = {
      {.method = kChecksumDl, .fault = "short-write=SYSTEM:0:1", .block = 0, .retry_taken = true},
      {.method = kHighSpeed, .fault = "short-write=SYSTEM:0:1", .block = 0, .retry_taken = true},
      {.method = kChecksumDl, .fault = "short-write=SYSTEM:1:2", .block = 1, .retry_taken = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method.name) + " " + c.fault);
    ASSERT_NO_FATAL_FAILURE(StartWith({c.fault}));
    const Bytes image = ImageFor(c.method);
    ASSERT_NO_FATAL_FAILURE(StartTransfer(c.method, image));
    for (size_t block = 0; block < c.block; ++block)
      ASSERT_EQ(SendBlock(c.method, image, block).at(0).at(2), 0x01);  // taken whole
    const Bytes raw = RawBlockBytes(c.method, image, c.block);
    port_->Purge(kPurgeAll);
    const size_t first = port_->Write(raw);
    EXPECT_EQ(first, raw.size() / 2);
    EXPECT_EQ(port_->LastOsError().code, ETIMEDOUT);
    const uint64_t before = clock_.NowMs();
    const size_t second = port_->Write(std::span(raw).subspan(first));
    const uint64_t write_ms = clock_.NowMs() - before;
    EXPECT_EQ(second, c.retry_taken ? raw.size() - first : 0u);
    const auto replies = Bodies(SplitReplies(Collect(200)));
    if (c.retry_taken) {
      ASSERT_FALSE(replies.empty());
      EXPECT_EQ(replies[0], (Bytes{c.method.reply_code, 0x00, 0x01, 0, 0}));
      EXPECT_EQ(write_ms, 0u);  // no link model: a write the device takes returns at once
    } else {
      // A write the device does not take lasts its whole timeout; the port is still there.
      EXPECT_TRUE(replies.empty());
      EXPECT_GE(write_ms, 500u);
      EXPECT_EQ(PortName(), "Qualcomm HS-USB Diagnostics 9008 (COM8)");
    }
  }
}

TEST_F(SimRawFault, DisconnectInTheMiddleOfARawBlockCutsTheWriteOnThatByte) {
  constexpr size_t kCutAfter = 70001;  // not on a piece boundary of the device's receive loop
  for (const RawMethod& method : {kChecksumDl, kHighSpeed}) {
    SCOPED_TRACE(method.name);
    ASSERT_NO_FATAL_FAILURE(StartWith({"disconnect=image:SYSTEM:70001"}));
    const Bytes image = ImageFor(method);
    ASSERT_NO_FATAL_FAILURE(StartTransfer(method, image));
    port_->Purge(kPurgeAll);
    EXPECT_EQ(port_->Write(RawBlockBytes(method, image, 0)), kCutAfter);
    EXPECT_EQ(port_->LastOsError().code, EIO);
    EXPECT_EQ(PortName(), "");
    ASSERT_GE(WaitForPort("QDLoader 9008 (COM8)"), 0);
    ASSERT_TRUE(OpenCom(8));
    EXPECT_EQ(Flagged(Bytes{0x06}), Bytes{0x02});
    const DeviceState state = device_->Snapshot();
    EXPECT_FALSE(state.partitions.at("SYSTEM").complete);
    EXPECT_TRUE(state.partitions.at("SYSTEM").data.empty());  // the block never completed
    EXPECT_TRUE(WentThrough(state, "power-cut"));
  }
}

// Normal firmware: the 0xF0 job and the NV requests of a restore.
class SimNvFault : public SimFixture {
 protected:
  void StartWith(const std::string& fault) {
    SimulationOptions options;
    ASSERT_TRUE(AddFault(options.faults, fault)) << fault;
    StartSample(options);
    ASSERT_TRUE(OpenCom(7));
  }

  // One batch of ids for the device-side backup job, the last one (flag 0).
  Bytes BackupBatch(const std::vector<uint32_t>& ids) {
    Bytes request{0x4B, 0xF0, 0x00, 0x00, 0x00};
    PutLe(request, static_cast<uint32_t>(ids.size()), 2);
    Bytes block(200, 0xFF);
    for (size_t i = 0; i < ids.size(); ++i)
      for (size_t k = 0; k < 4; ++k)
        block[4 * i + k] = ByteOf(ids[i], k);
    PutBytes(request, block);
    request.resize(4 + 1 + 2 + 350, 0);
    return Diag(request);
  }

  // Polls the job until it is no longer busy; the final poll reply.
  Bytes PollJob() {
    Bytes reply;
    for (int poll = 0; poll < 10; ++poll) {
      reply = Diag(Bytes{0x4B, 0xF0, 0x01, 0x00});
      if (reply.size() < 14 || reply[5] != 5) break;
    }
    return reply;
  }

  static Bytes NvRequest(uint8_t code, uint16_t id, uint8_t fill) {
    Bytes request{code};
    PutLe(request, id, 2);
    request.insert(request.end(), kNvItemSize, fill);
    PutLe(request, 0, 2);
    return request;
  }
};

TEST_F(SimNvFault, DeviceNvBackupJobEndsInTheChosenFailureStateAndKeepsNoCopy) {
  struct Case {
    const char* fault;
    uint8_t state;
    uint32_t value1;
    uint32_t value2;
  };
  // Ids named: an RF item, an EFS item-file id and the barcode item.
  const Case cases[] = {
      {.fault = "nv-backup-fails=1", .state = 1, .value1 = 2845, .value2 = 0},
      {.fault = "nv-backup-fails=2", .state = 2, .value1 = 2, .value2 = 0},
      {.fault = "nv-backup-fails=3", .state = 3, .value1 = 2845, .value2 = 4},
      {.fault = "nv-backup-fails=3:1011:7", .state = 3, .value1 = 1011, .value2 = 7},
      {.fault = "nv-backup-fails=4", .state = 4, .value1 = 0, .value2 = 0},
      {.fault = "nv-backup-fails=9", .state = 9, .value1 = 0, .value2 = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(StartWith(c.fault));
    ASSERT_EQ(BackupBatch({2845, 20207, 22}).at(4), 0);
    const Bytes reply = PollJob();
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(reply[4], 0);
    EXPECT_EQ(reply[5], c.state);
    EXPECT_EQ(*ReadLe(reply, 6, 4), c.value1);
    EXPECT_EQ(*ReadLe(reply, 10, 4), c.value2);
    EXPECT_TRUE(device_->Snapshot().device_nv_backup.empty());
  }
}

TEST_F(SimNvFault, RestoreRepliesCanBeAimedAtByPhaseOrByItem) {
  enum Outcome { kGood, kDropped, kBadCrc };
  struct Request {
    uint8_t code;
    uint16_t id;
  };
  // What a backup reads and a restore then writes and reads back.
  const Request sequence[] = {{0x26, 22}, {0x26, 2845}, {0x27, 2845}, {0x27, 2846}, {0x26, 2846}};
  struct Case {
    const char* fault;
    std::vector<Outcome> outcomes;
  };
  const Case cases[] = {
      {.fault = "drop-reply=nv-restore", .outcomes = {kGood, kGood, kDropped, kGood, kGood}},
      {.fault = "corrupt-crc=nv-restore", .outcomes = {kGood, kGood, kBadCrc, kGood, kGood}},
      {.fault = "corrupt-crc=nv-write:2846", .outcomes = {kGood, kGood, kGood, kBadCrc, kGood}},
      {.fault = "drop-reply=nv-read:2846", .outcomes = {kGood, kGood, kGood, kGood, kDropped}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(StartWith(c.fault));
    for (size_t i = 0; i < std::size(sequence); ++i) {
      const auto replies =
          SplitReplies(Send(DiagFrame(NvRequest(sequence[i].code, sequence[i].id, 0x3C))));
      Outcome outcome = kDropped;
      if (!replies.empty()) outcome = replies[0].crc_ok ? kGood : kBadCrc;
      EXPECT_EQ(outcome, c.outcomes[i]) << i;
    }
  }
  // The phase begins at the first write of each boot of the firmware.
  Diag(Bytes{0x29, 0x02, 0x00});  // reset
  clock_.Pause(1000);
  ASSERT_EQ(PortName(), "");
  ASSERT_GE(WaitForPort("Diag Interface"), 0);
  ASSERT_TRUE(OpenCom(7));
  Diag(NvRequest(0x27, 2845, 0x11));
  const auto& log = device_->Snapshot().phase_log;
  EXPECT_EQ(std::ranges::count(log, "nv-restore"), 2);
}

}  // namespace
}  // namespace tandor::sim::testing
