// The download service as the program builds it, on the simulated device in process: the shipped
// download.xml with the package folder pointed at the build's package and the NV folder at a
// temporary folder, the simulator's port list and serial ports, one virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "e2e_fixture.h"
#include "recording_sink.h"
#include "service/download_service.h"

namespace tandor::testing {

class ServiceTest : public ::testing::Test {
 protected:
  static constexpr int kDiagCom = 7;

  void SetUp() override { StartDevice(SampleState()); }

  // A new device from `state`, and a new service over it with the shipped configuration.
  void StartDevice(DeviceState state, SimulationOptions options = {}) {
    service_.reset();
    ports_.reset();
    device_ = std::make_unique<SimulatedDevice>(clock_, std::move(state), std::move(options));
    ports_ = std::make_unique<sim::SimulatedPortList>(*device_);
    service_ = std::make_unique<CDownloadService>(ServiceEnvironment{
        clock_, *ports_, [this] { return sim::MakeSimulatedSerialPort(*device_, clock_); }});
    service_->SetReportSink(&sink_);
    LoadShippedConfig();
  }

  // download.xml as start-up leaves it: both paths rewritten, then loaded by the service.
  void LoadShippedConfig() {
    const auto xml = work_.path() / "download.xml";
    std::filesystem::copy_file(kDownloadXml, xml,
                               std::filesystem::copy_options::overwrite_existing);
    XmlDoc doc;
    ASSERT_TRUE(doc.Load(xml.string()) && doc.FindElem("DOWNLOADBL") && doc.IntoElem());
    ASSERT_TRUE(doc.FindElem("ITEM_VERSIONFILE_PATH") && doc.SetData(kPackageDir.string()));
    ASSERT_TRUE(doc.FindElem("ITEM_NVFILE_PATH") && doc.SetData(BackupFolder()));
    ASSERT_TRUE(doc.Save(xml.string()));
    ASSERT_EQ(service_->config().Load(xml.string()), 1) << service_->config().LoadError();
  }

  // The backup folder as a folder text of the request: it ends with the separator.
  std::string BackupFolder() const { return (backup_.path() / "").string(); }

  PortRecord Request(OperationMode mode) const {
    PortRecord record;
    record.port = kDiagCom;
    record.mode = static_cast<int32_t>(mode);
    record.work_folder = (work_.path() / "").string();
    record.backup_folder = BackupFolder();
    return record;
  }

  VirtualClock clock_;
  TmpDir work_;
  TmpDir backup_;
  RecordingSink sink_;
  std::unique_ptr<SimulatedDevice> device_;
  std::unique_ptr<sim::SimulatedPortList> ports_;
  std::unique_ptr<CDownloadService> service_;
};

}  // namespace tandor::testing
