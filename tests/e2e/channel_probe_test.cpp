// How the probe classifies the simulated device in each of its modes, under both ways of loading
// the programmer.
#include "backup_restore_fixture.h"

namespace tandor::testing {
namespace {

// One probe case: how the simulated device is set up (mode, boot protocol, Sahara hello mode,
// version query support) and whether the service uses the Sahara configuration, then what channel
// 0 must show. A result of 0 means the probe returns true. The flags are the expected values of
// the boot, programmer and image-pending entries, and versions_in_summary asks for the sample
// device's versions in the summary.
struct ProbeCase {
  const char* name;
  sim::DeviceMode mode = sim::DeviceMode::kNormal;
  sim::BootProtocol boot_protocol = sim::BootProtocol::kDmss;
  uint32_t sahara_mode = 0;
  bool version_query = true;
  bool sahara_config = false;
  int32_t result = 0;
  int32_t boot = 0;
  int32_t programmer = 0;
  int32_t image_pending = 0;
  bool versions_in_summary = false;
};

// Unnamed fields keep their defaults, so each row names only what differs from a normal-mode DMSS
// device that answers the version query.
const ProbeCase kProbeCases[] = {
    {.name = "normal", .versions_in_summary = true},
    {.name = "old firmware", .version_query = false},
    {.name = "dmss boot", .mode = sim::DeviceMode::kBootDownloader, .boot = 1},
    {.name = "programmer", .mode = sim::DeviceMode::kProgrammer, .programmer = 1},
    // The Sahara loader takes no DMSS no-op, so the mode check after its hello finds nothing; the
    // flags still tell the repair what it found.
    {.name = "sahara hello mode 0",
     .mode = sim::DeviceMode::kBootDownloader,
     .boot_protocol = sim::BootProtocol::kSahara,
     .sahara_mode = 0,
     .sahara_config = true,
     .result = -1,
     .boot = 1,
     .image_pending = 1},
    {.name = "sahara hello mode 2",
     .mode = sim::DeviceMode::kBootDownloader,
     .boot_protocol = sim::BootProtocol::kSahara,
     .sahara_mode = 2,
     .sahara_config = true,
     .result = -1,
     .boot = 1},
    {.name = "sahara configuration, normal device",
     .sahara_config = true,
     .versions_in_summary = true},
    {.name = "sahara configuration, programmer",
     .mode = sim::DeviceMode::kProgrammer,
     .sahara_config = true,
     .programmer = 1},
};

TEST_F(BackupRestoreTest, ProbeClassifiesEveryModeOfTheDevice) {
  for (const ProbeCase& c : kProbeCases) {
    SCOPED_TRACE(c.name);
    DeviceState state = SampleState();
    state.mode = c.mode;
    state.boot_protocol = c.boot_protocol;
    state.sahara_mode = c.sahara_mode;
    state.supports_version_query = c.version_query;
    // The diagnostic port is probed only in normal mode; the boot downloader and the programmer
    // are reached on the download port.
    const int com =
        c.mode == sim::DeviceMode::kNormal ? state.ports.diag_com : state.ports.download_com;
    ASSERT_NO_FATAL_FAILURE(Restart(state));
    // Set after Restart, on the service the probe then uses.
    service_->config().ITEM_DL_armprg_type_Sahara = c.sahara_config ? 1 : 0;
    std::string summary;
    EXPECT_EQ(ProbeChannel(service_->Channel(0), com, summary), c.result == 0);
    EXPECT_EQ(service_->modes().BootModeFlags().Get(0), c.boot);
    EXPECT_EQ(service_->modes().ProgrammerModeFlags().Get(0), c.programmer);
    EXPECT_EQ((service_->modes().SaharaImagePending(0) ? 1 : 0), c.image_pending);
    // The probed flag is 1 exactly when the probe succeeds, even though a failed Sahara probe
    // still sets the boot flag.
    EXPECT_EQ(service_->modes().ProbedFlags().Get(0), c.result == 0 ? 1 : 0);
    // A failed probe leaves the summary empty. A successful one without the versions (old
    // firmware, or a programmer) still gives all four hint keys, each with an empty value.
    if (c.result != 0) {
      EXPECT_EQ(summary, "");
    } else if (c.versions_in_summary) {
      EXPECT_EQ(
          summary,
          "[ID_HINT_SW_OUTER]:RW45PLUS_V1.0.0B05;[ID_HINT_PC_OUTER]:RW45PLUS_HW_V1.0;"
          "[ID_HINT_MAC_OUTER]:0016A1B2C3D4;[ID_HINT_INTEGRATE]:TELNOVA_RU_RW45PLUSV1.0.0B05");
    } else {
      EXPECT_EQ(summary,
                "[ID_HINT_SW_OUTER]:;[ID_HINT_PC_OUTER]:;[ID_HINT_MAC_OUTER]:;"
                "[ID_HINT_INTEGRATE]:");
    }
  }
}

TEST_F(BackupRestoreTest, LaterProbeOfTheChannelKeepsTheModeItFound) {
  DeviceState state = SampleState();
  state.mode = sim::DeviceMode::kBootDownloader;
  ASSERT_NO_FATAL_FAILURE(Restart(state));
  std::string summary;
  ASSERT_TRUE(ProbeChannel(service_->Channel(0), state.ports.download_com, summary));
  // The port stays open: the second probe only checks the device in the mode found.
  EXPECT_TRUE(ProbeChannel(service_->Channel(0), 0, summary));
  // The boot-mode flag set by the first probe survives the second, which was given no port number.
  EXPECT_EQ(service_->modes().BootModeFlags().Get(0), 1);
}

}  // namespace
}  // namespace tandor::testing
