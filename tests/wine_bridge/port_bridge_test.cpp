// The Linux half of the Wine bridge: the simulator's port registry mirrored into a Wine prefix's
// dosdevices folder and handed to the agent as a new generation of the state file, on every
// change and only then.
#include "port_bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tmp_dir.h"

namespace tandor::sim {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder holding a registry folder of symlinks named after ports,
// a prefix's dosdevices folder and the path of the state file, and the bridge is built over those
// three paths.
class PortBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(registry_);
    fs::create_directories(dosdevices_);
  }

  // A port is published as a symlink in the registry, named by its friendly name and pointing at
  // its pseudo-terminal.
  void Publish(const std::string& name, const std::string& target) {
    fs::create_symlink(target, registry_ / name);
  }
  void Unpublish(const std::string& name) { fs::remove(registry_ / name); }
  // Empty when no link exists under that device name.
  std::string LinkOf(const std::string& device) const {
    std::error_code error;
    const fs::path target = fs::read_symlink(dosdevices_ / device, error);
    return error ? std::string() : target.string();
  }
  BridgeState HandedOver() const {
    std::ifstream in(state_file_);
    std::stringstream text;
    text << in.rdbuf();
    // A missing or unparsable state file reads as a default BridgeState, so the comparisons fail
    // instead of throwing.
    return ParseBridgeState(text.str()).value_or(BridgeState{});
  }

  // Members are initialised in declaration order, so dir_ must come before the paths built from
  // it, and bridge_ must come last.
  testing::TmpDir dir_;
  fs::path registry_ = dir_.path() / "registry";
  fs::path dosdevices_ = dir_.path() / "prefix" / "dosdevices";
  std::string state_file_ = (dir_.path() / "ports.txt").string();
  PortBridge bridge_{registry_.string(), dosdevices_.string(), state_file_};
};

TEST_F(PortBridgeTest, PublishedPortsBecomeComLinksAndNamesOfOneGeneration) {
  Publish("TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/4");
  Publish("Qualcomm HS-USB QDLoader 9008 (COM8)", "/dev/pts/5");
  // A name without a (COMn) suffix gets no link and is not handed over, as the expectations below
  // show.
  Publish("not a port", "/dev/pts/6");

  // Sync returns true when it has written a new generation of the state file.
  ASSERT_TRUE(bridge_.Sync());

  EXPECT_EQ(LinkOf("com7"), "/dev/pts/4");
  EXPECT_EQ(LinkOf("com8"), "/dev/pts/5");
  const BridgeState expected{.generation = 1,
                             .ports = {{.com = 7, .name = "TELNOVA Mobile Diag Interface (COM7)"},
                                       {.com = 8, .name = "Qualcomm HS-USB QDLoader 9008 (COM8)"}}};
  EXPECT_EQ(HandedOver(), expected);
}

TEST_F(PortBridgeTest, WritesAGenerationOnlyWhenThePortsChange) {
  Publish("TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/4");
  ASSERT_TRUE(bridge_.Sync());
  // Nothing changed, so no new generation is written.
  EXPECT_FALSE(bridge_.Sync());
  EXPECT_EQ(bridge_.generation(), 1u);

  // Re-enumerated under the same number on a new pseudo-terminal, then under a new name.
  Unpublish("TELNOVA Mobile Diag Interface (COM7)");
  Publish("TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/9");
  // The same name on a new target counts as a change and becomes generation 2.
  ASSERT_TRUE(bridge_.Sync());
  EXPECT_EQ(LinkOf("com7"), "/dev/pts/9");
  Unpublish("TELNOVA Mobile Diag Interface (COM7)");
  Publish("Qualcomm HS-USB Diagnostics 9008 (COM7)", "/dev/pts/9");
  // The rename becomes generation 3.
  ASSERT_TRUE(bridge_.Sync());

  EXPECT_EQ(bridge_.generation(), 3u);
  EXPECT_EQ(
      HandedOver().ports,
      (std::vector<BridgePort>{{.com = 7, .name = "Qualcomm HS-USB Diagnostics 9008 (COM7)"}}));
}

TEST_F(PortBridgeTest, PortThatLeavesLosesItsLinkButOtherLinksStay) {
  // A link made outside the bridge, which must survive its syncs.
  fs::create_symlink("/dev/ttyS0", dosdevices_ / "com1");
  Publish("TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/4");
  ASSERT_TRUE(bridge_.Sync());

  Unpublish("TELNOVA Mobile Diag Interface (COM7)");
  ASSERT_TRUE(bridge_.Sync());

  // symlink_status is used so that a dangling link would still count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dosdevices_ / "com7")));
  EXPECT_EQ(LinkOf("com1"), "/dev/ttyS0");
  EXPECT_TRUE(HandedOver().ports.empty());
  EXPECT_EQ(HandedOver().generation, 2u);
}

TEST_F(PortBridgeTest, APortWhoseLinkCannotBeMadeIsNotHandedOverAndIsTriedAgain) {
  // A folder in the way of the link's temporary name: the link cannot be made.
  const fs::path blocker = dosdevices_ / "com7.part";
  fs::create_directories(blocker / "inside");
  Publish("TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/4");
  // Sync still writes a generation, but the port whose link failed is left out of it.
  ASSERT_TRUE(bridge_.Sync());
  EXPECT_TRUE(HandedOver().ports.empty());
  EXPECT_FALSE(bridge_.Sync());  // nothing new for the agent while it keeps failing

  fs::remove_all(blocker);
  // Once the blocker is gone, the same port is tried again and this time handed over.
  ASSERT_TRUE(bridge_.Sync());
  EXPECT_EQ(LinkOf("com7"), "/dev/pts/4");
  EXPECT_EQ(HandedOver().ports,
            (std::vector<BridgePort>{{.com = 7, .name = "TELNOVA Mobile Diag Interface (COM7)"}}));
}

TEST_F(PortBridgeTest, ClearRemovesEveryLinkAndCanTellTheAgentToEnd) {
  Publish("TELNOVA Mobile Diag Interface (COM7)", "/dev/pts/4");
  ASSERT_TRUE(bridge_.Sync());

  // Clear returns the generation it wrote: here 2, with the exit flag set.
  EXPECT_EQ(bridge_.Clear(true), 2u);

  EXPECT_FALSE(fs::exists(fs::symlink_status(dosdevices_ / "com7")));
  EXPECT_EQ(HandedOver(), (BridgeState{.generation = 2, .ports = {}, .exit = true}));
}

TEST_F(PortBridgeTest, AppliedGenerationIsReadFromTheAgentsAcknowledgement) {
  // Before the agent has acknowledged anything there is no file, which gives nullopt.
  EXPECT_EQ(bridge_.AppliedGeneration(), std::nullopt);
  // The acknowledgement sits next to the state file, under the name that AppliedFileOf derives
  // from it.
  ASSERT_TRUE(ReplaceFile(AppliedFileOf(state_file_), FormatApplied(5)));
  EXPECT_EQ(bridge_.AppliedGeneration(), std::optional<uint64_t>(5));
}

}  // namespace
}  // namespace tandor::sim
