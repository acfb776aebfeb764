// The state file the two halves of the Wine bridge share: what one writes the other reads back,
// and a file that is cut short or malformed is never taken for a state.
#include "bridge_state.h"

#include <gtest/gtest.h>

namespace tandor::sim {
namespace {

const BridgeState kTwoPorts{.generation = 12,
                            .ports = {{.com = 7, .name = "TELNOVA Mobile Diag Interface (COM7)"},
                                      {.com = 8, .name = "Qualcomm HS-USB QDLoader 9008 (COM8)"}},
                            .exit = false};

TEST(BridgeState, ReadsBackWhatWasWritten) {
  for (const BridgeState& state :
       {kTwoPorts, BridgeState{.generation = 1, .ports = {}, .exit = false},
        BridgeState{.generation = 99, .ports = {}, .exit = true}}) {
    EXPECT_EQ(ParseBridgeState(FormatBridgeState(state)), state);
  }
}

TEST(BridgeState, KeepsNamesWithSpacesAndCyrillicLetters) {
  const BridgeState state{.generation = 3,
                          .ports = {{.com = 12, .name = "Порт диагностики (COM12)"}}};
  EXPECT_EQ(ParseBridgeState(FormatBridgeState(state)), state);
}

TEST(BridgeState, RefusesCutOrMalformedFiles) {
  const std::string whole = FormatBridgeState(kTwoPorts);
  const std::string cases[] = {
      "",
      whole.substr(0, whole.size() - 1),  // the last line break missing: cut short
      "tandor-wine-ports 2\ngeneration 1\n",
      "tandor-wine-ports 1\n",
      "tandor-wine-ports 1\ngeneration x\n",
      "tandor-wine-ports 1\ngeneration 1\nport 7\n",
      "tandor-wine-ports 1\ngeneration 1\nport 0 Zero (COM0)\n",
      "tandor-wine-ports 1\ngeneration 1\nport 256 Big (COM256)\n",
      "tandor-wine-ports 1\ngeneration 1\nport 7 A (COM7)\nport 7 B (COM7)\n",
      "tandor-wine-ports 1\ngeneration 1\nsomething else\n",
  };
  for (const std::string& text : cases)
    EXPECT_EQ(ParseBridgeState(text), std::nullopt) << text;
}

TEST(BridgeState, AcknowledgementCarriesItsGeneration) {
  EXPECT_EQ(ParseApplied(FormatApplied(41)), std::optional<uint64_t>(41));
  EXPECT_EQ(ParseApplied("applied 41"), std::nullopt);
  EXPECT_EQ(ParseApplied("applied \n"), std::nullopt);
  EXPECT_EQ(AppliedFileOf("C:\\bridge\\ports.txt"), "C:\\bridge\\ports.txt.applied");
}

}  // namespace
}  // namespace tandor::sim
