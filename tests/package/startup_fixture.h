// Start-up into a work folder with a fake package carrying the shipped configuration.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "app/startup.h"
#include "config/xml_doc.h"
#include "package_test_support.h"
#include "platform/testing/scripted_serial_port.h"
#include "recording_sink.h"
#include "service/download_service.h"
#include "tmp_dir.h"

namespace tandor::testing {

// The shipped configuration, whose images the fake package provides under their names.
inline const std::string kConfiguration =
    ReadText(std::filesystem::path(TANDOR_FIRMWARE_DIR) / "download.xml");

// The configuration's element text, read back from the file.
inline std::string KeyInFile(const std::string& path, const char* key) {
  XmlDoc doc;
  if (!doc.Load(path) || !doc.FindElem("DOWNLOADBL") || !doc.IntoElem() || !doc.FindElem(key)) {
    return "<missing>";
  }
  return doc.GetData();
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest()
      : service_(ServiceEnvironment{clock_, ports_,
                                    [this] {
                                      return std::unique_ptr<SerialPort>(
                                          std::make_unique<ScriptedSerialPort>(clock_));
                                    }}),
        resources_(FakeResources::Package(kConfiguration)),
        work_(FolderText(dir_.path() / "TandorUpdate")) {}

  int32_t Prepare(const std::string& folder) {
    return PrepareWorkspace(&sink_, folder, service_, state_, resources_);
  }

  VirtualClock clock_;
  FixedPortList ports_;
  CDownloadService service_;
  RecordingSink sink_;
  AppState state_;
  FakeResources resources_;
  TmpDir dir_;
  std::string work_;
};

}  // namespace tandor::testing
