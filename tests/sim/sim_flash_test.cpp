// The flashing path from the device side: boot downloader (DMSS, Sahara), flash programmer with
// framed and raw high-speed writes, the EFS wipe, the reset into the new firmware, the link model
// and the faults of a flashing run. Every request is written out from its wire layout.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_flash_fixture.h"

namespace tandor::sim::testing {
namespace {

// Starts from normal firmware and switches to the boot downloader. Every write here is refused, so
// when go is sent nothing has been loaded yet.
TEST_F(SimFlash, BootDownloaderAnswersNoOpParametersAndRefusesBadWrites) {
  Start(FlashState());
  ToBootDownloader();
  // The no-op goes out as hand-written bytes with its CRC already in place, not through Flagged,
  // so the device's deframer is checked against fixed bytes; the single reply must be the ACK 02.
  EXPECT_EQ(OnlyReply(Send(Bytes{0x7E, 0x06, 0x4E, 0x95, 0x7E})), Bytes{0x02});
  const Bytes parameters = Flagged(Bytes{0x07});
  ASSERT_EQ(parameters.size(), 10u);
  EXPECT_EQ(parameters[0], 0x08);
  // The big-endian field at offset 3 of the 10-byte 0x08 reply must be 1024. That is the block
  // limit ToProgrammer respects when it splits its 1025-byte programmer into 1024 + 1.
  EXPECT_EQ(*ReadBe(parameters, 3, 4), 1024u);
  // Length field not matching the data, and more than 1024 bytes: NAK 3 and NAK 5.
  Bytes mismatched{0x0F, 0x41, 0x70, 0x00, 0x00, 0x00, 0x04, 0xAA};
  // The length field 00 04 declares four bytes but only one follows, which gives NAK code 3. The
  // next write has a matching length of 1025, over the 1024 limit, which gives code 5.
  EXPECT_EQ(Flagged(mismatched), (Bytes{0x03, 0x00, 0x03}));
  EXPECT_EQ(DmssWrite(kProgrammerBase, Bytes(1025, 0)), (Bytes{0x03, 0x00, 0x05}));
  // Go before anything was written.
  EXPECT_EQ(Flagged(Bytes{0x05, 0x41, 0x70, 0x00, 0x00}), (Bytes{0x03, 0x00, 0x07}));
  // A command code the boot downloader does not know gets NAK code 6.
  EXPECT_EQ(Flagged(Bytes{0x42}), (Bytes{0x03, 0x00, 0x06}));
}

// nak_dmss_write counts writes from 1, so the value 2 hits the second write. The retry of the same
// address then gets 02, so the fault fires once.
TEST_F(SimFlash, NakFaultHitsTheChosenDmssWrite) {
  SimulationOptions options;
  options.faults.nak_dmss_write = 2;
  Start(FlashState(), options);
  ToBootDownloader();
  EXPECT_EQ(DmssWrite(kProgrammerBase, Bytes(16, 1)), Bytes{0x02});
  EXPECT_EQ(DmssWrite(kProgrammerBase + 16, Bytes(16, 1)), (Bytes{0x03, 0x00, 0x07}));
  EXPECT_EQ(DmssWrite(kProgrammerBase + 16, Bytes(16, 1)), Bytes{0x02});
}

TEST_F(SimFlash, WholeUpgradeWipesTheCalibrationAndBootsTheNewVersion) {
  Start(FlashState());
  ToProgrammer();
  EXPECT_FALSE(identifier_.empty());
  EXPECT_EQ(PortName(), "Qualcomm HS-USB Diagnostics 9008 (COM8)");
  // 0x17 with argument 01 must come back as 0x18 carrying the same byte.
  EXPECT_EQ(Flagged(Bytes{0x17, 0x01}), (Bytes{0x18, 0x01}));

  // A different table is refused without the override flag and taken with it.
  Bytes table{0x19, 0x00};
  PutBytes(table, Pattern(576, 9));
  EXPECT_EQ(Flagged(table), (Bytes{0x1A, 0x01}));
  // Byte 1 is the override flag. With 0x00 the reply status is 01, a refusal. After the flag is
  // set to 0x01, the same 576 bytes are taken with status 00, and the snapshot later holds them
  // without the two header bytes.
  table[1] = 0x01;
  EXPECT_EQ(Flagged(table), (Bytes{0x1A, 0x00}));

  const Bytes efs = Pattern(0x20000 + 5, 1);  // a full block and a 5-byte tail
  OpenImage("EFS2");
  // ChecksumDownload sends the 0x20000-byte block, then the 5-byte tail. Each is acknowledged with
  // an 0x08 reply carrying the end offset: first 0x20000, then 0x20005.
  ChecksumDownload(efs);
  // 0x15 closes the open image; status 00 in the 0x16 reply means the close was accepted.
  EXPECT_EQ(Flagged(Bytes{0x15}), (Bytes{0x16, 0x00}));

  // RPM by framed stream writes of 1024 bytes, each answered with its address.
  const Bytes rpm = Pattern(2048, 5);
  OpenImage("RPM");
  // Each write is 0x07, a 4-byte little-endian offset and 1024 data bytes. The ack echoes the
  // start offset, so the second ack carries 1024. CHECKSUMDL instead reports where a block ends.
  for (uint32_t offset : {0u, 1024u}) {
    Bytes write{0x07};
    PutLe(write, offset, 4);
    write.insert(write.end(), rpm.begin() + offset, rpm.begin() + offset + 1024);
    Bytes ack{0x08};
    PutLe(ack, offset, 4);
    EXPECT_EQ(Flagged(write), ack);
  }
  EXPECT_EQ(Flagged(Bytes{0x15}), (Bytes{0x16, 0x00}));

  // The snapshot is taken before the 0x0B reset. The wipe checked below has therefore already
  // happened while the programmer is still running.
  DeviceState state = device_->Snapshot();
  EXPECT_EQ(state.partitions.at("EFS2").data, efs);
  EXPECT_EQ(state.partitions.at("RPM").data, rpm);
  EXPECT_EQ(state.partition_table, Bytes(table.begin() + 2, table.end()));
  // Factory-blank: no calibration left, only the read-only IMEI and the silent item.
  EXPECT_FALSE(state.nv_items.contains(2845));
  EXPECT_FALSE(state.nv_items.contains(22));
  EXPECT_TRUE(state.nv_items.contains(550));
  EXPECT_TRUE(state.efs_files.empty());
  EXPECT_TRUE(state.wifi_cal_files.empty());
  EXPECT_EQ(MacText(state.wifi_mac), "000000000000");

  // 0x0B is answered with 0x0C. Both upgrade partitions were written, so the device comes back as
  // normal firmware on COM7.
  EXPECT_EQ(Flagged(Bytes{0x0B}), Bytes{0x0C});
  ASSERT_GE(WaitForPort("TELNOVA Mobile Diag Interface (COM7)"), 0);
  ASSERT_TRUE(OpenCom(7));
  const Bytes versions = Diag(Bytes{0x39});
  // The size check keeps offset 1 + 8 * 31 = 249 inside the reply before the text there is read as
  // the new version.
  ASSERT_GT(versions.size(), 1u + 8 * 31);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(versions.data()) + 1 + 8 * 31),
            "TELNOVA_RU_RW45PLUSV1.0.0B06");
  state = device_->Snapshot();
  for (const char* phase : {"normal", "switch-to-downloader", "boot-downloader", "programmer-load",
                            "go", "programmer", "hello", "security-mode", "partition-table",
                            "open:EFS2", "image:EFS2", "close:EFS2", "reset", "rebooting"}) {
    // Each phase only has to appear somewhere in the log; order is not checked, and RPM's open and
    // close phases are not among those required.
    EXPECT_NE(std::ranges::find(state.phase_log, phase), state.phase_log.end()) << phase;
  }
}

// Only RPM is opened and closed, and EFS2 is never written. After the reset the device therefore
// keeps the old version B05 instead of B06.
TEST_F(SimFlash, ResetWithoutEveryImageKeepsTheOldVersion) {
  Start(FlashState());
  ToProgrammer();
  OpenImage("RPM");
  EXPECT_EQ(Flagged(Bytes{0x15}), (Bytes{0x16, 0x00}));
  EXPECT_EQ(Flagged(Bytes{0x0B}), Bytes{0x0C});
  ASSERT_GE(WaitForPort("Diag Interface"), 0);
  EXPECT_EQ(device_->Snapshot().versions[8], "TELNOVA_RU_RW45PLUSV1.0.0B05");
}

// A device-side NV copy is started in normal firmware. The test then flashes with an unchanged
// partition table and writes EFS2, and item 2845 must still hold the data captured after the copy.
TEST_F(SimFlash, DeviceSideNvCopySurvivesTheWipeWhileTheLayoutIsKept) {
  Start(FlashState());
  ASSERT_TRUE(OpenCom(7));
  Bytes batch{0x4B, 0xF0, 0x00, 0x00, 0x00};
  PutLe(batch, 1, 2);
  PutLe(batch, 2845, 4);
  // The batch is 4B F0 00 00 00, a 2-byte count of 1, then item 2845 as a 4-byte id padded with
  // 346 bytes of 0xFF. The id and padding together take 350 bytes.
  batch.insert(batch.end(), 350 - 4, 0xFF);
  Diag(batch);
  // Polls until byte 5 of the status reply is no longer 5. at() throws on a reply shorter than 6
  // bytes, which fails the test instead of reading past the end.
  while (Diag(Bytes{0x4B, 0xF0, 0x01, 0x00}).at(5) == 5) {
  }
  // Captured after the copy finishes, so it is the value the wipe must leave in place.
  const Bytes kept = device_->Snapshot().nv_items.at(2845).data;
  device_->CurrentPort();
  ASSERT_EQ(Diag(Bytes{0x3A}), Bytes{0x3A});
  ASSERT_GE(WaitForPort("QDLoader"), 0);
  ASSERT_TRUE(OpenCom(8));
  ASSERT_EQ(DmssWrite(kProgrammerBase, Bytes(64, 1)), Bytes{0x02});
  // Go follows a single 64-byte block, which is enough to reach the programmer.
  ASSERT_EQ(Flagged(Bytes{0x05, 0x41, 0x70, 0x00, 0x00}), Bytes{0x02});
  ASSERT_GE(WaitForPort("Diagnostics"), 0);
  ASSERT_TRUE(OpenCom(8));
  // The hello is sent for its effect; its reply is not checked.
  Flagged(HostHello());
  Bytes same_table{0x19, 0x00};
  PutBytes(same_table, device_->Snapshot().partition_table);
  // The table is the device's own, so it is taken with flag 00 and status 00, unlike the different
  // table in the full upgrade.
  EXPECT_EQ(Flagged(same_table), (Bytes{0x1A, 0x00}));
  OpenImage("EFS2");
  // A 100-byte image fits one checksum block, so ChecksumDownload expects exactly two replies for
  // it.
  ChecksumDownload(Pattern(100, 2));
  const DeviceState state = device_->Snapshot();
  EXPECT_EQ(state.nv_items.at(2845).data, kept);
  EXPECT_FALSE(state.nv_items.contains(2846));
}

// checksum_block = 1 selects the second 128 KiB block, here the 64-byte tail, so blocks count from
// 0. checksum_wrong_times = 2 makes the first two sends of that block fail and the third succeed.
TEST_F(SimFlash, ChecksumMismatchFaultAsksForTheSameBlockAgain) {
  SimulationOptions options;
  options.faults.checksum_partition = "SYSTEM";
  options.faults.checksum_block = 1;
  options.faults.checksum_wrong_times = 2;
  Start(FlashState(), options);
  ToProgrammer();
  OpenImage("SYSTEM");
  const Bytes image = Pattern(0x20000 + 64, 4);
  ASSERT_EQ(Bodies(StartRaw(0x28, static_cast<uint32_t>(image.size()))).size(), 1u);
  const Bytes first(image.begin(), image.begin() + 0x20000);
  EXPECT_EQ(Bodies(SendRawBlock(first, Checksum32(first))).at(0), (Bytes{0x29, 0x00, 0x01, 0, 0}));
  const Bytes tail(image.begin() + 0x20000, image.end());
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A mismatch gives status 00 in the 0x29 reply with no address reply. It is followed by a
    // fresh 29 01 ready reply, which asks for the same block again.
    EXPECT_EQ(Bodies(SendRawBlock(tail, Checksum32(tail))),
              (std::vector<Bytes>{{0x29, 0x00, 0x00, 0, 0}, {0x29, 0x01, 0, 0, 0}}))
        << attempt;
  }
  EXPECT_EQ(Bodies(SendRawBlock(tail, Checksum32(tail))).at(0), (Bytes{0x29, 0x00, 0x01, 0, 0}));
  // Only the accepted send of the tail is stored; the retries leave no duplicate data in the
  // partition.
  EXPECT_EQ(device_->Snapshot().partitions.at("SYSTEM").data, image);
}

TEST_F(SimFlash, WrongChecksumFromTheHostIsAMismatchToo) {
  Start(FlashState());
  ToProgrammer();
  OpenImage("DSP1");
  StartRaw(0x28, 8);
  // Eight 0x01 bytes sum to 0x01010101 * 2 = 0x02020202 under Checksum32. The four zero bytes
  // therefore mismatch with no fault configured.
  EXPECT_EQ(Bodies(SendRawBlock(Bytes(8, 1), Bytes{0, 0, 0, 0})).at(0),
            (Bytes{0x29, 0x00, 0x00, 0, 0}));
}

TEST_F(SimFlash, HighSpeedTransferChecksEachChunkWithCrc16) {
  Start(FlashState());
  ToProgrammer();
  OpenImage("BOOT");
  const Bytes image = Pattern(300000, 6);  // under one 32 MiB chunk: reported every 128 KiB
  ASSERT_EQ(Bodies(StartRaw(0x1D, static_cast<uint32_t>(image.size()))),
            (std::vector<Bytes>{{0x1E, 0x01, 0, 0, 0}}));
  Bytes crc;
  // The whole 300000-byte image is one chunk. Its CRC-16 goes little-endian after all of it, in a
  // single raw write.
  PutLe(crc, Crc16(image), 2);
  const auto bodies = Bodies(SendRawBlock(image, crc));
  // Progress comes at 0x20000 (131072) and 0x40000 (262144), then a final report at 300000, the
  // end of data. Together with the leading 1E 00 01 that makes four bodies.
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[0], (Bytes{0x1E, 0x00, 0x01, 0, 0}));
  EXPECT_EQ(*ReadLe(bodies[1], 1, 4), 0x20000u);
  EXPECT_EQ(*ReadLe(bodies[2], 1, 4), 0x40000u);
  EXPECT_EQ(*ReadLe(bodies[3], 1, 4), 300000u);
  EXPECT_EQ(Flagged(Bytes{0x15}), (Bytes{0x16, 0x00}));
  EXPECT_EQ(device_->Snapshot().partitions.at("BOOT").data, image);
}

TEST_F(SimFlash, CommandsOutOfSequenceGetError15) {
  Start(FlashState());
  ToProgrammer();
  Bytes write{0x07};
  PutLe(write, 0, 4);
  write.push_back(1);
  // Write 0x07 and close 0x15 sent with no image open both get 0x0D with code 15 in a 4-byte
  // little-endian field.
  EXPECT_EQ(Flagged(write), (Bytes{0x0D, 15, 0, 0, 0}));
  EXPECT_EQ(Flagged(Bytes{0x15}), (Bytes{0x0D, 15, 0, 0, 0}));
}

TEST_F(SimFlash, LinkModelMakesTransfersTakeTheirTime) {
  SimulationOptions options;
  options.link.bandwidth_bytes_per_s = 1'000'000;
  options.link.latency_us = 2000;
  Start(FlashState(), options);
  ToProgrammer();
  OpenImage("USERDATA");
  StartRaw(0x28, 0x20000);
  Bytes raw = Pattern(0x20000, 2);
  // The block plus its 4-byte checksum is 131076 bytes, written in one call after a purge, as
  // SendRawBlock does.
  PutBytes(raw, Checksum32(std::span(raw).first(0x20000)));
  port_->Purge(kPurgeAll);
  const uint64_t start = clock_.NowMs();
  ASSERT_EQ(port_->Write(raw), raw.size());
  EXPECT_EQ(clock_.NowMs() - start, 131u);  // 131076 bytes at 1 MB/s: 131.076 ms
  // Advances the clock 1 ms at a time until a reply is queued. The 132 ms transfer time rounded
  // up, plus the 2 ms latency, puts the earliest reply at 134 ms after start.
  while (port_->QueuedInput() == 0)
    clock_.Pause(1);
  EXPECT_GE(clock_.NowMs() - start, 132u + 2u);
}

TEST_F(SimFlash, SaharaLoaderServesTheProgrammerAndStartsIt) {
  DeviceState state = FlashState();
  state.mode = DeviceMode::kBootDownloader;
  state.boot_protocol = BootProtocol::kSahara;
  state.sahara_mode = 0;
  state.sahara_image_size = 5000;
  Start(state);
  ASSERT_TRUE(OpenCom(8));  // opening the port makes the loader say hello
  const Bytes hello = Collect(50);
  // The unasked hello is 48 bytes: command 1 at offset 0, version 2 at offset 8, and the mode, 0
  // here, at offset 20.
  ASSERT_EQ(hello.size(), 48u);
  EXPECT_EQ(*ReadLe(hello, 0, 4), 1u);
  EXPECT_EQ(*ReadLe(hello, 8, 4), 2u);
  EXPECT_EQ(*ReadLe(hello, 20, 4), 0u);

  Bytes response;
  for (uint32_t word : {2u, 48u, 2u, 1u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
    PutLe(response, word, 4);
  Bytes request = Send(response, 50);
  uint32_t served = 0;
  // Each 20-byte command-3 request asks for a given length at offset served. Each answer is
  // exactly that many 0x5A bytes, so the offsets must run contiguously from 0 and add up to the
  // 5000-byte image size.
  while (request.size() == 20 && *ReadLe(request, 0, 4) == 3) {
    EXPECT_EQ(*ReadLe(request, 8, 4), 13u);  // image id of a mode-0 hello
    EXPECT_EQ(*ReadLe(request, 12, 4), served);
    const uint32_t length = *ReadLe(request, 16, 4);
    served += length;
    request = Send(Bytes(length, 0x5A), 50);
  }
  EXPECT_EQ(served, 5000u);
  ASSERT_EQ(request.size(), 16u);
  EXPECT_EQ(*ReadLe(request, 0, 4), 4u);
  // The 16-byte command-4 message that ends the reads must carry 0 in its word at offset 12.
  EXPECT_EQ(*ReadLe(request, 12, 4), 0u);
  const Bytes done = Send(Bytes{5, 0, 0, 0, 8, 0, 0, 0}, 50);
  ASSERT_EQ(done.size(), 12u);
  // Command 5 with length 8 must get a 12-byte command-6 reply.
  EXPECT_EQ(*ReadLe(done, 0, 4), 6u);
  // The programmer answers on the handle the host already holds; nothing re-enumerates.
  clock_.Pause(5000);
  // After 5 s the programmer answers the hello on COM8 under the loader's name, and no reboot
  // phase is logged.
  EXPECT_EQ(Flagged(HostHello()).at(0), 0x02);
  EXPECT_EQ(PortName(), "Qualcomm HS-USB QDLoader 9008 (COM8)");
  EXPECT_FALSE(WentThrough(device_->Snapshot(), "rebooting"));
}

// The same DMSS load and go run once with programmer_reenumerates true and once with it false.
TEST_F(SimFlash, DmssGoStartsTheProgrammerOnANewPortOrOnTheOpenOne) {
  struct Case {
    bool reenumerates;
    const char* port;
  };
  const Case cases[] = {
      {.reenumerates = true, .port = "Qualcomm HS-USB Diagnostics 9008 (COM8)"},
      {.reenumerates = false, .port = "Qualcomm HS-USB QDLoader 9008 (COM8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reenumerates);
    DeviceState state = FlashState();
    state.programmer_reenumerates = c.reenumerates;
    Start(state);
    ASSERT_NO_FATAL_FAILURE(ToBootDownloader());
    ASSERT_EQ(DmssWrite(kProgrammerBase, Bytes(64, 1)), Bytes{0x02});
    ASSERT_EQ(Flagged(Bytes{0x05, 0x41, 0x70, 0x00, 0x00}), Bytes{0x02});
    // The handle opened on the boot downloader lives on only without re-enumeration; while the
    // programmer starts nothing answers on it.
    const Bytes nop = FlaggedFrame(Bytes{0x09, 0x55});
    if (!c.reenumerates) {
      EXPECT_TRUE(Send(nop, 100).empty());
    }
    clock_.Pause(2000);
    EXPECT_EQ(PortName(), c.port);
    // With re-enumeration the old handle is dead, so Write returns 0 and COM8 must be opened
    // again. Without it, the same handle takes the no-op.
    EXPECT_EQ(port_->Write(nop), c.reenumerates ? 0u : nop.size());
    if (c.reenumerates) {
      ASSERT_TRUE(OpenCom(8));
      ASSERT_EQ(port_->Write(nop), nop.size());
    }
    // OnlyReply also shows that the no-op sent while the programmer was starting was dropped, not
    // answered late.
    EXPECT_EQ(OnlyReply(Collect(100)), (Bytes{0x0A, 0x55}));
  }
}

}  // namespace
}  // namespace tandor::sim::testing
