// Faults aimed at one step of a raw transfer, on the simulated device: each ends the image (and so
// the download body) with the step's own text, or is absorbed where the transfer has a remedy.
#include <algorithm>

#include "message_texts.h"
#include "service/image_list.h"
#include "service/image_transfer.h"
#include "service_fixture.h"

namespace tandor::testing {
namespace {

class TransferFaults : public ServiceTest {
 protected:
  bool RunBody(SimulationOptions options, int32_t method) {
    StartDevice(SampleState(), std::move(options));
    UseKeyNamingMessages(service_->messages(), work_.path());
    for (ImageEntry& entry : service_->config().ITEM_DOWNLOAD_FILElIST)
      entry.dlType = method;
    EXPECT_TRUE(service_->CheckPackageFiles(0));
    PortRecord record = Request(OperationMode::kDownload);
    return DownloadBody(service_->Channel(record.channel), record,
                        service_->config().ITEM_DOWNLOAD_FILElIST);
  }
  bool Hinted(const std::string& text) const {
    const auto hints = sink_.Texts(ReportKind::kHint);
    return std::ranges::find(hints, text) != hints.end();
  }
};

TEST_F(TransferFaults, EachStepFaultEndsTheImageWithItsTextOrIsAbsorbed) {
  struct Case {
    const char* fault;
    int32_t method;
    const char* hint;  // empty: the body succeeds
  };
  const std::string lost_addresses = "[ID_HINT_THREAD]0: [ID_ERROR_ADRESSRSP]";
  for (const Case& c : {
           Case{"no-address=DSP2:1", transfer_method::kChecksumDl, lost_addresses.c_str()},
           Case{"wrong-address=DSP2:1", transfer_method::kChecksumDl, lost_addresses.c_str()},
           Case{"checksum-status=DSP2:1:1", transfer_method::kChecksumDl, "[ID_ERROR_NORESPONSE]"},
           Case{"short-write=DSP2:1:1", transfer_method::kChecksumDl, ""},
           Case{"short-write=DSP2:1:2", transfer_method::kChecksumDl, "[ID_ERROR_HSSENDDATA]"},
           Case{"disconnect=image:DSP2:200000", transfer_method::kChecksumDl,
                "[ID_ERROR_HSSENDDATA]"},
           Case{"no-address=DSP2:0", transfer_method::kHighSpeedMdm, lost_addresses.c_str()},
           Case{"checksum-status=DSP2:0:1", transfer_method::kHighSpeedMdm,
                "[ID_ERROR_NORESPONSE]"},
           Case{"short-write=DSP2:0:2", transfer_method::kHighSpeedMdm, "[ID_ERROR_HSSENDDATA]"},
           Case{"disconnect=image:DSP2:200000", transfer_method::kHighSpeedMdm,
                "[ID_ERROR_HSSENDDATA]"},
       }) {
    SCOPED_TRACE(std::string(c.fault) + " method " + std::to_string(c.method));
    SimulationOptions options;
    ASSERT_TRUE(sim::AddFault(options.faults, c.fault));
    const bool succeeds = std::string(c.hint).empty();
    EXPECT_EQ(RunBody(options, c.method), succeeds);
    const sim::DeviceState state = device_->Snapshot();
    if (succeeds) {
      EXPECT_TRUE(state.partitions.at("DSP2").data == PackageFile("dsp2.mbn"));
      continue;
    }
    EXPECT_TRUE(Hinted(c.hint)) << ::testing::PrintToString(sink_.Texts(ReportKind::kHint));
    EXPECT_EQ(service_->LastErrorCode(), 10);
    EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNSDPFILE] download is fail dsp2..."));
    EXPECT_FALSE(state.partitions.at("DSP2").complete);
  }
}

}  // namespace
}  // namespace tandor::testing
