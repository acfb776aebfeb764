// The simulator's own framing, fault texts and digest, against fixed vectors.
#include <gtest/gtest.h>

#include "device_framing.h"
#include "fault_plan.h"

namespace tandor::sim {
namespace {

// The two bytes after each body are its CRC, low byte first, and one 7E closes each frame; only
// the flagged form also opens with 7E.
TEST(SimFraming, RepliesCarryTheirCrcLowByteFirstAndOneClosingFlag) {
  // ESN reply 01 C3 B2 A1 80 (DIAG: no leading flag); DMSS ACK 02 (leading flag).
  EXPECT_EQ(BuildReplyFrame(Bytes{0x01, 0xC3, 0xB2, 0xA1, 0x80}, ReplyFraming::kDiag),
            (Bytes{0x01, 0xC3, 0xB2, 0xA1, 0x80, 0xF2, 0xD7, 0x7E}));
  EXPECT_EQ(BuildReplyFrame(Bytes{0x02}, ReplyFraming::kFlagged),
            (Bytes{0x7E, 0x02, 0x6A, 0xD3, 0x7E}));
}

TEST(SimFraming, FlagAndEscapeBytesInABodyAreEscaped) {
  const Bytes frame = BuildReplyFrame(Bytes{0x7E, 0x7D}, ReplyFraming::kDiag);
  ASSERT_GE(frame.size(), 5u);
  // 7E and 7D in the body each become 7D followed by the byte XOR 0x20: 7D 5E, then 7D 5D. The
  // count of one shows the closing flag is the only 7E left.
  EXPECT_EQ((Bytes(frame.begin(), frame.begin() + 4)), (Bytes{0x7D, 0x5E, 0x7D, 0x5D}));
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0x7E), 1);
}

TEST(SimFraming, CorruptedReplyFailsItsCheck) {
  RequestDeframer deframer;
  RequestDeframer::Frame frame;
  bool closed = false;
  // The third argument asks for a corrupted frame. The deframer still closes it on the final flag
  // but marks crc_ok false.
  for (uint8_t byte : BuildReplyFrame(Bytes{0x0C}, ReplyFraming::kDiag, true))
    closed = deframer.Push(byte, frame);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(frame.crc_ok);
}

TEST(SimFraming, DeframerTakesLeadingFlagsAndEscapesAndChecksTheCrc) {
  // 7E 06 4E 95 7E: the DMSS no-op, written out by hand; then a DIAG 0x0C with flags doubled.
  const Bytes stream{0x7E, 0x06, 0x4E, 0x95, 0x7E, 0x7E, 0x0C, 0x14,
                     0x3A, 0x7E, 0x7E, 0x0C, 0x14, 0x3B, 0x7E};
  RequestDeframer deframer;
  std::vector<RequestDeframer::Frame> frames;
  for (uint8_t byte : stream) {
    RequestDeframer::Frame frame;
    if (deframer.Push(byte, frame)) frames.push_back(frame);
  }
  // Doubled 7E bytes between frames open no empty frame, so the 15 bytes give three frames. The
  // third frame's last CRC byte is 3B instead of 3A, so only its check fails.
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_TRUE(frames[0].crc_ok);
  EXPECT_EQ(frames[0].body, Bytes{0x06});
  EXPECT_TRUE(frames[1].crc_ok);
  EXPECT_EQ(frames[1].body, Bytes{0x0C});
  EXPECT_FALSE(frames[2].crc_ok);
}

// Each text is name=value, with numbers split on colons. For disconnect and checksum-status the
// name part may hold a colon itself, as in image:SYSTEM and 0:SBL1; the trailing numbers are taken
// from the end.
TEST(SimFaultPlan, ParsesEveryKindAndRefusesBadText) {
  FaultPlan plan;
  ASSERT_TRUE(AddFault(plan, "corrupt-crc=normal"));
  ASSERT_TRUE(AddFault(plan, "drop-reply=security-mode"));
  ASSERT_TRUE(AddFault(plan, "silent-from=reset"));
  ASSERT_TRUE(AddFault(plan, "nak-dmss-write=3"));
  ASSERT_TRUE(AddFault(plan, "checksum-wrong=SYSTEM:2:1"));
  ASSERT_TRUE(AddFault(plan, "refuse-nv-write=447"));
  ASSERT_TRUE(AddFault(plan, "disconnect=image:SYSTEM:65536"));
  ASSERT_TRUE(AddFault(plan, "checksum-status=0:SBL1:3:1"));
  ASSERT_TRUE(AddFault(plan, "no-address=APPS:4"));
  ASSERT_TRUE(AddFault(plan, "wrong-address=DSP2:0"));
  ASSERT_TRUE(AddFault(plan, "short-write=SYSTEM:7:2"));
  ASSERT_TRUE(AddFault(plan, "nv-backup-fails=3:1011:7"));
  ASSERT_TRUE(AddFault(plan, "split-replies=programmer-load"));
  EXPECT_EQ(plan.corrupt_crc_in, "normal");
  EXPECT_EQ(plan.drop_reply_in, "security-mode");
  EXPECT_EQ(plan.silent_from, "reset");
  EXPECT_EQ(plan.nak_dmss_write, 3u);
  EXPECT_EQ(plan.checksum_partition, "SYSTEM");
  EXPECT_EQ(plan.checksum_block, 2u);
  EXPECT_EQ(plan.checksum_wrong_times, 1u);
  EXPECT_EQ(plan.refuse_nv_write, 447);
  EXPECT_EQ(plan.disconnect_in, "image:SYSTEM");
  EXPECT_EQ(plan.disconnect_after_bytes, 65536u);
  EXPECT_EQ(plan.checksum_status_block, (RawBlock{"0:SBL1", 3}));
  EXPECT_EQ(plan.checksum_status, 1);
  EXPECT_EQ(plan.no_address_block, (RawBlock{"APPS", 4}));
  EXPECT_EQ(plan.wrong_address_block, (RawBlock{"DSP2", 0}));
  EXPECT_EQ(plan.short_write_block, (RawBlock{"SYSTEM", 7}));
  EXPECT_EQ(plan.short_write_times, 2u);
  ASSERT_TRUE(plan.nv_backup_failure.has_value());
  EXPECT_EQ(plan.nv_backup_failure->state, 3);
  EXPECT_EQ(plan.nv_backup_failure->value1, 1011u);
  EXPECT_EQ(plan.nv_backup_failure->value2, 7u);
  EXPECT_EQ(plan.split_replies_from, "programmer-load");
  FaultPlan state_only;
  // nv-backup-fails takes one to three numbers; given only the state, value1 stays empty.
  ASSERT_TRUE(AddFault(state_only, "nv-backup-fails=2"));
  EXPECT_FALSE(state_only.nv_backup_failure->value1.has_value());

  FaultPlan phase_only;
  // Without a byte count, the whole value is the phase and disconnect_after_bytes stays 0.
  ASSERT_TRUE(AddFault(phase_only, "disconnect=open:EFS2"));
  EXPECT_EQ(phase_only.disconnect_in, "open:EFS2");
  EXPECT_EQ(phase_only.disconnect_after_bytes, 0u);

  for (const char* bad :
       {"", "corrupt-crc", "corrupt-crc=", "melt=now", "nak-dmss-write=0", "nak-dmss-write=x",
        "checksum-wrong=SYSTEM:1:3", "checksum-wrong=:1:1", "refuse-nv-write=70000",
        "checksum-status=SYSTEM:1", "checksum-status=SYSTEM:1:256", "checksum-status=SYSTEM:1:0",
        "no-address=SYSTEM", "no-address=SYSTEM:x", "short-write=SYSTEM:0:0", "nv-backup-fails=0",
        "nv-backup-fails=5", "nv-backup-fails=1:2:3:4", "nv-backup-fails=x"}) {
    FaultPlan untouched;
    // A refused text must leave the plan untouched; corrupt_crc_in serves as the witness. Among
    // the bounds shown: nak-dmss-write 0, checksum-wrong times 3, checksum-status 0 and 256,
    // refuse-nv-write 70000, and nv-backup-fails state 0 or 5 are all refused.
    EXPECT_FALSE(AddFault(untouched, bad)) << bad;
    EXPECT_FALSE(untouched.corrupt_crc_in.has_value()) << bad;
  }
}

}  // namespace
}  // namespace tandor::sim
