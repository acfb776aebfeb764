// The device pulled out and put back in at run time, and a device absent at the start.
#include <gtest/gtest.h>

#include <functional>

#include "sim_flash_fixture.h"

namespace tandor::sim::testing {
namespace {

constexpr char kDiagPort[] = "TELNOVA Mobile Diag Interface (COM7)";
constexpr char kLoaderPort[] = "Qualcomm HS-USB QDLoader 9008 (COM8)";

class SimPlug : public SimFlash {
 protected:
  std::vector<PortInfo> ListedPorts() {
    std::vector<PortInfo> ports;
    // A fresh port list over the same device, so it shows the plug state at the moment of the
    // call.
    SimulatedPortList(*device_).Enumerate(ports);
    return ports;
  }
  // Pulls the device out, checks it is gone for good while out, and puts it back in.
  void Replug() {
    device_->Unplug();
    EXPECT_FALSE(device_->plugged());
    EXPECT_TRUE(ListedPorts().empty());
    // Sixty simulated seconds with no port show that an unplugged device never comes back on its
    // own.
    clock_.Pause(60000);
    EXPECT_TRUE(ListedPorts().empty());
    device_->Plug();
    EXPECT_TRUE(device_->plugged());
  }
};

TEST_F(SimPlug, UnplugKillsTheOpenHandleAndThePortComesBackAfterThePlug) {
  StartSample();
  ASSERT_TRUE(OpenCom(7));
  EXPECT_EQ(Diag(Bytes{0x01}).at(0), 0x01);
  device_->Unplug();
  device_->Unplug();  // already out: nothing more happens
  // Unplugging kills the fixture's open handle, so writes return 0, and a new port object cannot
  // open COM7 either.
  EXPECT_EQ(port_->Write(DiagFrame(Bytes{0x01})), 0u);
  EXPECT_FALSE(SimulatedSerialPort(*device_, clock_).Open(7));
  Replug();
  device_->Plug();            // already in
  EXPECT_EQ(PortName(), "");  // the firmware is still starting
  EXPECT_GT(WaitForPort(kDiagPort), 0);
  EXPECT_EQ(port_->Write(DiagFrame(Bytes{0x01})), 0u);  // the old handle stays dead
  ASSERT_TRUE(OpenCom(7));
  EXPECT_EQ(Diag(Bytes{0x01}).at(0), 0x01);
  const DeviceState state = device_->Snapshot();
  // The log records the unplug and ends back in normal firmware.
  EXPECT_TRUE(WentThrough(state, "unplugged"));
  EXPECT_EQ(state.phase_log.back(), "normal");
}

// Each case runs a step, pulls the device out and plugs it back. Mid-image it returns in the boot
// downloader; after both upgrade partitions it runs B06; otherwise it runs the old B05. A null
// version is not checked.
TEST_F(SimPlug, PowerUpModeFollowsWhatTheDeviceWasDoingWhenPulledOut) {
  struct Case {
    const char* what;
    std::function<void()> before_unplug;
    const char* port;
    const char* version;
  };
  const Case cases[] = {
      {.what = "normal firmware",
       .before_unplug = [] {},
       .port = kDiagPort,
       .version = "TELNOVA_RU_RW45PLUSV1.0.0B05"},
      {.what = "switching to the boot downloader",
       .before_unplug =
           [this] {
             ASSERT_TRUE(OpenCom(7));
             ASSERT_EQ(Diag(Bytes{0x3A}), Bytes{0x3A});
           },
       .port = kDiagPort,
       .version = "TELNOVA_RU_RW45PLUSV1.0.0B05"},
      {.what = "in the middle of an image",
       .before_unplug =
           [this] {
             ASSERT_NO_FATAL_FAILURE(ToProgrammer());
             ASSERT_NO_FATAL_FAILURE(OpenImage("SYSTEM"));
             StartRaw(0x28, 0x40000);
             // Only 1000 of the declared 0x40000 bytes are written, so the image is unfinished at
             // the unplug.
             ASSERT_EQ(port_->Write(Pattern(1000, 1)), 1000u);
           },
       .port = kLoaderPort,
       .version = nullptr},
      {.what = "every upgrade partition written, before the reset",
       .before_unplug =
           [this] {
             ASSERT_NO_FATAL_FAILURE(ToProgrammer());
             for (const char* partition : {"EFS2", "RPM"}) {
               ASSERT_NO_FATAL_FAILURE(OpenImage(partition));
               ChecksumDownload(Pattern(300, 2));
               ASSERT_EQ(Flagged(Bytes{0x15}), (Bytes{0x16, 0x00}));
             }
           },
       .port = kDiagPort,
       .version = "TELNOVA_RU_RW45PLUSV1.0.0B06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(FlashState());
    ASSERT_NO_FATAL_FAILURE(c.before_unplug());
    ASSERT_NO_FATAL_FAILURE(Replug());
    ASSERT_GE(WaitForPort(c.port), 0);
    EXPECT_EQ(PortName(), c.port);
    if (c.version != nullptr) {
      EXPECT_EQ(device_->Snapshot().versions[8], c.version);
    }
  }
}

// With start_unplugged no port appears even after 60 s. After Plug, the mode in the state picks
// the port, and only the boot downloader answers 0x06 with 02.
TEST_F(SimPlug, DeviceAbsentAtTheStartComesUpAsItsStateSaysWhenPluggedIn) {
  for (const DeviceMode mode : {DeviceMode::kNormal, DeviceMode::kBootDownloader}) {
    SCOPED_TRACE(ModeName(mode));
    DeviceState state = SampleState();
    state.mode = mode;
    SimulationOptions options;
    options.start_unplugged = true;
    Start(std::move(state), options);
    EXPECT_FALSE(device_->plugged());
    clock_.Pause(60000);
    EXPECT_TRUE(ListedPorts().empty());
    device_->Plug();
    ASSERT_GE(WaitForPort(mode == DeviceMode::kNormal ? kDiagPort : kLoaderPort), 0);
    ASSERT_TRUE(OpenCom(ComNumberSuffix(PortName())));
    EXPECT_EQ(Flagged(Bytes{0x06}) == Bytes{0x02}, mode == DeviceMode::kBootDownloader);
  }
}

}  // namespace
}  // namespace tandor::sim::testing
