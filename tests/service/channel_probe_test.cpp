// Probing against scripted replies: firmware too old for the version query, the growth of the
// flag lists, and Sahara hellos the probe must not take.
#include <cstring>

#include "service/channel_probe.h"
#include "service_phase_fixture.h"

namespace tandor::testing {
namespace {

// The probe treats this reply to the 0x39 request as a refusal, both in ProbeChannel and in
// DetectPhoneMode.
const Step kVersionsRefused = {{0x39}, {0x13, 0x39}};
const Step kEsnAnswered = {{0x01}, {0x01, 0x78, 0x56, 0x34, 0x12}};

// The block holds 31-byte text fields after one leading byte, so field k starts at 1 + 31 * k; for
// k = 8 that is byte 249. strnlen stops at 31, so a field without a zero ends at its own bound.
std::string VersionString(const VersionBlock& block, size_t k) {
  const char* text = reinterpret_cast<const char*>(block.data()) + 1 + 31 * k;
  return std::string(text, strnlen(text, 31));
}

TEST_F(PhaseTest, OldFirmwareThatRefusesTheVersionQueryIsFoundByItsEsn) {
  // ProbeChannel is scripted for two rounds of the refused version request followed by the
  // answered ESN request, in that order.
  Script(*port_, {kVersionsRefused, kEsnAnswered, kVersionsRefused, kEsnAnswered});
  std::string summary;
  EXPECT_TRUE(ProbeChannel(service_->Channel(0), 7, summary));
  EXPECT_EQ(port_->opened_com_number(), 7);
  // A phone found by its ESN alone gets neither the boot flag nor the programmer flag; only the
  // probed flag is set.
  EXPECT_EQ(service_->modes().BootModeFlags().Get(0), 0);
  EXPECT_EQ(service_->modes().ProgrammerModeFlags().Get(0), 0);
  EXPECT_EQ(service_->modes().ProbedFlags().Get(0), 1);
  EXPECT_EQ(summary, ":;:;:;:");  // no message texts, no version strings

  Script(*port_, {kVersionsRefused, kEsnAnswered});
  VersionBlock block{};
  EXPECT_TRUE(DetectPhoneMode(service_->Channel(0), block));
  // After the refusal, field 1 carries the refusal text in place of a version string.
  EXPECT_EQ(VersionString(block, 1), "SW not support 0x39");
  ExpectScriptFollowed();
}

TEST_F(PhaseTest, NormalModeDeviceThatAnswersNothingIsNoPhone) {
  OpenChannel0();
  Script(*port_, {{{0x39}, {}}, {{0x01}, {}}});
  VersionBlock block{};
  EXPECT_FALSE(DetectPhoneMode(service_->Channel(0), block));
  // With neither request answered, detection fails and field 8 holds the no-phone text.
  EXPECT_EQ(VersionString(block, 8), "No Phone...");
  ExpectScriptFollowed();
}

TEST_F(PhaseTest, ProbeOfAChannelBeyondTheListsGrowsEachListUpToIt) {
  // Channel 1's entry is set first so that the last check can show that growing a list keeps an
  // existing flag.
  service_->Channel(1).modes().GrowTo(1);
  service_->Channel(1).SetModes(true, false);
  channel_ports_.at(5)->SetOpenResult(false);
  std::string summary = "left over";
  // Opening the port fails, so nothing is sent. Even so, the summary is cleared and every list
  // still grows.
  EXPECT_FALSE(ProbeChannel(service_->Channel(5), 9, summary));
  EXPECT_EQ(summary, "");
  for (const auto* list :
       {&service_->modes().BootModeFlags(), &service_->modes().ProgrammerModeFlags(),
        &service_->modes().ProbedFlags()}) {
    // Channel 5 needs indices 0 to 5, so each list ends with six entries, and the new ones from
    // index 2 on are zero.
    EXPECT_EQ(list->size(), 6u);
    for (size_t i = 2; i < 6; ++i)
      EXPECT_EQ(list->Get(i), 0);
  }
  EXPECT_EQ(service_->modes().BootModeFlags().Get(1), 1);
}

TEST_F(PhaseTest, SaharaHelloOfAnotherVersionOrModeIsNotTakenAndTheFallbackRuns) {
  struct Case {
    uint32_t version;
    uint32_t mode;
  };
  const Case cases[] = {
      {.version = 1, .mode = 0},
      {.version = 2, .mode = 1},
      {.version = 2, .mode = 3},
  };
  for (const Case c : cases) {
    SCOPED_TRACE(::testing::Message() << "version " << c.version << " mode " << c.mode);
    service_->config().ITEM_DL_armprg_type_Sahara = 1;
    // The flag is cleared each round so that one left by the previous case cannot skip the probe.
    service_->Channel(0).modes().SetProbed(0, false);
    // Six 32-bit words plus 24 zero bytes make 48 bytes, the 0x30 carried in the second word. Only
    // the version and mode words change from case to case.
    port_->Deliver(Join({LeBytes32(1), LeBytes32(0x30), LeBytes32(c.version), LeBytes32(1),
                         LeBytes32(0x400), LeBytes32(c.mode), Bytes(24, 0)}));
    // The fallback: versions, ESN, then the streaming hello, none answered.
    Script(*port_, {{{0x39}, {}}, {{0x01}, {}}});
    port_->ExpectSilence({});
    std::string summary;
    EXPECT_FALSE(ProbeChannel(service_->Channel(0), 8, summary));
    EXPECT_EQ(service_->modes().BootModeFlags().Get(0), 0);
    EXPECT_EQ((service_->modes().SaharaImagePending(0) ? 1 : 0), 0);
    // With the hello not taken, no boot flag, no pending Sahara image and no raised DTR may
    // remain.
    EXPECT_FALSE(port_->dtr_raised());
    ExpectScriptFollowed();
  }
}

}  // namespace
}  // namespace tandor::testing
