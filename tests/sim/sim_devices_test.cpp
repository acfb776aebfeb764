// Several simulated devices made from one state: their identities, calibration and COM numbers,
// the in-process port list and serial ports over all of them, and each device's independence.
#include <gtest/gtest.h>

#include <set>

#include "com_numbering.h"
#include "device_identity.h"
#include "sim_fixture.h"
#include "simulated_device_set.h"
#include "tmp_dir.h"

namespace tandor::sim::testing {
namespace {

// The NV items that carry the identity; every other item is calibration.
const std::set<uint16_t> kIdentityItems = {22, 447, 550, 4678};

std::vector<DeviceState> Derive(const DeviceState& base, int count, int first_com = 0) {
  std::vector<DeviceState> states;
  std::string error;
  EXPECT_TRUE(DeriveDeviceStates(base, count, first_com, states, error)) << error;
  return states;
}

bool LuhnValid(const std::string& digits) {
  int sum = 0;
  for (size_t k = 0; k < digits.size(); ++k) {
    int value = digits[digits.size() - 1 - k] - '0';
    if (k % 2 == 1) value = value * 2 > 9 ? value * 2 - 9 : value * 2;
    sum += value;
  }
  return !digits.empty() && sum % 10 == 0;
}

// Bytes of the calibration stores at which two devices agree, and how many were compared: the
// NV items' values (up to the last non-zero byte of the base's), EFS files, calibration files.
struct Agreement {
  size_t same = 0;
  size_t compared = 0;
  void Add(const Bytes& a, const Bytes& b, size_t size) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < size; ++i)
      same += a[i] == b[i];
    compared += size;
  }
};

Agreement CalibrationAgreement(const DeviceState& base, const DeviceState& a,
                               const DeviceState& b) {
  Agreement agreement;
  for (const auto& [id, item] : base.nv_items) {
    if (kIdentityItems.contains(id)) continue;
    const auto last =
        std::find_if(item.data.rbegin(), item.data.rend(), [](uint8_t x) { return x != 0; });
    agreement.Add(a.nv_items.at(id).data, b.nv_items.at(id).data,
                  static_cast<size_t>(item.data.rend() - last));
  }
  for (const auto& [path, file] : base.efs_files)
    agreement.Add(a.efs_files.at(path).data, b.efs_files.at(path).data, file.data.size());
  for (size_t i = 0; i < base.wifi_cal_files.size(); ++i)
    agreement.Add(a.wifi_cal_files[i], b.wifi_cal_files[i], base.wifi_cal_files[i].size());
  return agreement;
}

TEST(SimDevices, EachDeviceHasItsOwnIdentityCalibrationAndComNumbers) {
  const DeviceState base = SampleState();
  const std::vector<DeviceState> states = Derive(base, kMaxDevices);
  ASSERT_EQ(states.size(), 8u);
  EXPECT_EQ(DeviceStateJson(states[0]), DeviceStateJson(base));  // the first is the state itself
  // The second device's numbers, written out from the rules.
  EXPECT_EQ(ImeiText(states[1]), "312345678901259");
  EXPECT_EQ(BarcodeText(states[1]), "TN2612RW45A0012347");
  EXPECT_EQ(MacText(states[1].wifi_mac), "0016A1B2C3D6");
  EXPECT_EQ(states[1].esn, base.esn + 2);
  EXPECT_EQ(HexEncode(std::span(states[1].nv_items.at(447).data).first(6)), "d6c3b2a11600");
  EXPECT_EQ(HexEncode(std::span(states[1].nv_items.at(4678).data).first(6)), "0016a1b2c3d6");

  std::set<std::string> imeis, serials, macs;
  std::set<uint32_t> esns;
  std::set<int> coms;
  for (const DeviceState& state : states) {
    const std::string imei = ImeiText(state);
    EXPECT_TRUE(LuhnValid(imei)) << imei;
    EXPECT_EQ(imei.substr(0, 8), ImeiText(base).substr(0, 8));  // the type code stays
    imeis.insert(imei);
    serials.insert(BarcodeText(state));
    macs.insert(MacText(state.wifi_mac));
    esns.insert(state.esn);
    for (int com : ComNumbers(state.ports))
      EXPECT_TRUE(coms.insert(com).second) << "COM" << com << " twice";
    EXPECT_EQ(state.versions, base.versions);
    EXPECT_EQ(state.partition_table, base.partition_table);
  }
  EXPECT_EQ(imeis.size(), 8u);
  EXPECT_EQ(serials.size(), 8u);
  EXPECT_EQ(macs.size(), 8u);
  EXPECT_EQ(esns.size(), 8u);
  EXPECT_EQ(coms, (std::set<int>{7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}));

  for (size_t a = 0; a < states.size(); ++a) {
    for (size_t b = a + 1; b < states.size(); ++b) {
      const Agreement agreement = CalibrationAgreement(base, states[a], states[b]);
      EXPECT_GT(agreement.compared, 10000u);
      EXPECT_EQ(agreement.same, 0u) << "devices " << a + 1 << " and " << b + 1;
    }
  }
  // The same state and number give the same device, every time.
  EXPECT_EQ(DeviceStateJson(Derive(base, 3)[2]), DeviceStateJson(states[2]));
}

TEST(SimDevices, ComNumbersNeverMeetWhateverTheStatesNumbers) {
  struct Case {
    int diag, download, first_com;
    int second_diag, second_download;  // device 2's numbers
  };
  const Case cases[] = {
      {7, 8, 0, 9, 10},  {8, 7, 0, 10, 9},   {5, 12, 0, 13, 20},
      {9, 9, 0, 10, 10}, {7, 8, 20, 22, 23}, {12, 5, 3, 18, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.diag << "/" << c.download << " from " << c.first_com);
    DeviceState base = SampleState();
    base.ports.diag_com = c.diag;
    base.ports.download_com = c.download;
    const std::vector<DeviceState> states = Derive(base, kMaxDevices, c.first_com);
    ASSERT_EQ(states.size(), 8u);
    EXPECT_EQ(states[1].ports.diag_com, c.second_diag);
    EXPECT_EQ(states[1].ports.download_com, c.second_download);
    EXPECT_EQ(std::min(states[0].ports.diag_com, states[0].ports.download_com),
              c.first_com > 0 ? c.first_com : std::min(c.diag, c.download));
    std::set<int> coms;
    for (const DeviceState& state : states) {
      for (int com : ComNumbers(state.ports))
        EXPECT_TRUE(coms.insert(com).second) << "COM" << com << " twice";
    }
  }
  std::vector<DeviceState> states;
  std::string error;
  EXPECT_FALSE(DeriveDeviceStates(SampleState(), 0, 0, states, error));
  EXPECT_FALSE(DeriveDeviceStates(SampleState(), 9, 0, states, error));
  EXPECT_FALSE(DeriveDeviceStates(SampleState(), 4, 250, states, error));  // COM256, COM257
  EXPECT_NE(error.find("device 4"), std::string::npos) << error;
  EXPECT_TRUE(states.empty());
}

// Runs with other first numbers, as several processes on one registry have, never repeat an
// identity: the device on a number is the same whichever run it belongs to.
TEST(SimDevices, IdentityGoesWithTheComNumber) {
  const DeviceState base = SampleState();
  const std::vector<DeviceState> first_run = Derive(base, 2);
  const std::vector<DeviceState> second_run = Derive(base, 2, 11);
  const std::vector<DeviceState> one_run = Derive(base, 4);
  EXPECT_EQ(DeviceStateJson(second_run[0]), DeviceStateJson(one_run[2]));
  EXPECT_EQ(DeviceStateJson(second_run[1]), DeviceStateJson(one_run[3]));
  EXPECT_NE(ImeiText(second_run[0]), ImeiText(first_run[0]));
}

class SimDeviceSet : public ::testing::Test {
 protected:
  void Start(int count) {
    states_ = Derive(SampleState(), count);
    set_ = std::make_unique<SimulatedDeviceSet>(clock_, states_);
  }
  std::vector<std::string> ListedNames() {
    std::vector<PortInfo> ports;
    EXPECT_TRUE(SimulatedPortList(set_->devices()).Enumerate(ports));
    std::vector<std::string> names;
    for (const PortInfo& port : ports)
      names.push_back(port.name);
    return names;
  }
  std::unique_ptr<SerialPort> Open(int com) {
    auto port = MakeSimulatedSerialPort(set_->devices(), clock_);
    EXPECT_TRUE(port->Open(com)) << "COM" << com;
    return port;
  }
  // The one good reply body to `frame` within 200 ms on the virtual clock (each read waits on the
  // clock, at most its timeout; a port that is not open reads nothing at once).
  Bytes Ask(SerialPort& port, const Bytes& frame) {
    port.Purge(kPurgeAll);
    EXPECT_EQ(port.Write(frame), frame.size());
    Bytes received;
    uint8_t buffer[1024];
    const uint64_t end = clock_.NowMs() + 200;
    for (int read = 0; read < 200 && clock_.NowMs() < end; ++read) {
      const size_t count = port.Read(buffer);
      received.insert(received.end(), buffer, buffer + count);
    }
    return SimFixture::OnlyReply(received);
  }
  Bytes Esn(SerialPort& port) { return Ask(port, DiagFrame(Bytes{0x01})); }
  static Bytes EsnReply(const DeviceState& state) {
    Bytes reply{0x01};
    PutLe(reply, state.esn, 4);
    return reply;
  }
  // Advances the clock until the listed names are `names` (at most a minute).
  bool WaitForNames(const std::vector<std::string>& names) {
    for (int step = 0; step < 6000; ++step, clock_.Pause(10)) {
      if (ListedNames() == names) return true;
    }
    return false;
  }

  VirtualClock clock_;
  std::vector<DeviceState> states_;
  std::unique_ptr<SimulatedDeviceSet> set_;
};

TEST_F(SimDeviceSet, PortListAndSerialPortsReachEveryDeviceByItsNumber) {
  Start(3);
  ASSERT_EQ(set_->size(), 3u);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"TELNOVA Mobile Diag Interface (COM7)",
                                                     "TELNOVA Mobile Diag Interface (COM9)",
                                                     "TELNOVA Mobile Diag Interface (COM11)"}));
  for (size_t index = 1; index <= 3; ++index) {
    SCOPED_TRACE(index);
    const auto port = Open(states_[index - 1].ports.diag_com);
    EXPECT_EQ(Esn(*port), EsnReply(states_[index - 1]));
  }
  EXPECT_FALSE(MakeSimulatedSerialPort(set_->devices(), clock_)->Open(8));  // nobody shows COM8

  // Device 2 re-enumerates in the boot downloader under its own download number; device 3 is
  // pulled out; device 1 stays as it was.
  const auto device1 = Open(7);
  const auto device2 = Open(9);
  EXPECT_EQ(Ask(*device2, DiagFrame(Bytes{0x3A})), Bytes{0x3A});
  set_->device(3).Unplug();
  ASSERT_TRUE(WaitForNames(
      {"TELNOVA Mobile Diag Interface (COM7)", "Qualcomm HS-USB QDLoader 9008 (COM10)"}));
  EXPECT_EQ(Ask(*Open(10), FlaggedFrame(Bytes{0x06})), Bytes{0x02});
  EXPECT_EQ(Esn(*device1), EsnReply(states_[0]));  // its handle lived through it all
}

TEST_F(SimDeviceSet, OneDevicesRunLeavesTheOthersDumpAsItWas) {
  Start(2);
  const std::string first_before = DeviceDumpJson(set_->device(1).Snapshot());
  const std::string second_before = DeviceDumpJson(set_->device(2).Snapshot());
  {
    const auto port = Open(9);
    Bytes write{0x27};
    PutLe(write, 23, 2);
    Bytes value(128, 0x5A);
    PutBytes(write, value);
    PutLe(write, 0, 2);
    const Bytes reply = Ask(*port, DiagFrame(write));
    ASSERT_EQ(reply.size(), 133u);
    EXPECT_EQ(ReadLe(reply, 131, 2), 0u);
    EXPECT_EQ(Ask(*port, DiagFrame(Bytes{0x3A})), Bytes{0x3A});
  }
  set_->device(2).Unplug();
  clock_.Pause(60000);
  set_->device(2).Plug();
  clock_.Pause(60000);

  EXPECT_EQ(DeviceDumpJson(set_->device(1).Snapshot()), first_before);
  const DeviceState second = set_->device(2).Snapshot();
  EXPECT_NE(DeviceDumpJson(second), second_before);
  EXPECT_EQ(second.nv_items.at(23).data, Bytes(128, 0x5A));
  EXPECT_TRUE(WentThrough(second, "unplugged"));

  // The dump of a run with several devices, read back in order.
  tandor::testing::TmpDir dir;
  const std::string path = (dir.path() / "dump.json").string();
  ASSERT_TRUE(WriteTextFile(path, DeviceDumpsJson({set_->device(1).Snapshot(), second})));
  std::vector<DeviceState> dumped;
  std::string error;
  ASSERT_TRUE(LoadDeviceStates(path, dumped, error)) << error;
  ASSERT_EQ(dumped.size(), 2u);
  EXPECT_EQ(dumped[0].wifi_mac, states_[0].wifi_mac);
  EXPECT_EQ(dumped[1].wifi_mac, states_[1].wifi_mac);
  EXPECT_EQ(dumped[0].nv_items.at(23).data, states_[0].nv_items.at(23).data);
  EXPECT_EQ(dumped[1].nv_items.at(23).data, Bytes(128, 0x5A));
  // A lone device's dump, an object, reads as one.
  ASSERT_TRUE(WriteTextFile(path, DeviceDumpJson(second)));
  ASSERT_TRUE(LoadDeviceStates(path, dumped, error)) << error;
  ASSERT_EQ(dumped.size(), 1u);
  EXPECT_EQ(dumped[0].wifi_mac, states_[1].wifi_mac);
}

}  // namespace
}  // namespace tandor::sim::testing
