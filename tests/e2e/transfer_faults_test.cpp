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
  // Restarts the device with the given faults, sets every image of the main list to one transfer
  // method, and runs DownloadBody on the request's channel, returning its result. StartDevice
  // replaces service_, so the messages and the method must be set after it, each time.
  bool RunBody(SimulationOptions options, int32_t method) {
    StartDevice(SampleState(), std::move(options));
    UseKeyNamingMessages(service_->messages(), work_.path());
    for (ImageEntry& entry : service_->config().ITEM_DOWNLOAD_FILElIST)
      entry.dlType = method;
    // The package files are checked before the body runs.
    EXPECT_TRUE(service_->CheckPackageFiles(0));
    PortRecord record = Request(OperationMode::kDownload);
    return DownloadBody(service_->Channel(record.channel), record,
                        service_->config().ITEM_DOWNLOAD_FILElIST);
  }
  // True only if a hint report carries exactly this text.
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
  // Both address faults, a missing address and a wrong one, are expected to end with this same
  // hint.
  const std::string lost_addresses = "[ID_HINT_THREAD]0: [ID_ERROR_ADRESSRSP]";
  const Case cases[] = {
      {.fault = "no-address=DSP2:1",
       .method = transfer_method::kChecksumDl,
       .hint = lost_addresses.c_str()},
      {.fault = "wrong-address=DSP2:1",
       .method = transfer_method::kChecksumDl,
       .hint = lost_addresses.c_str()},
      {.fault = "checksum-status=DSP2:1:1",
       .method = transfer_method::kChecksumDl,
       .hint = "[ID_ERROR_NORESPONSE]"},
      {.fault = "short-write=DSP2:1:1", .method = transfer_method::kChecksumDl, .hint = ""},
      {.fault = "short-write=DSP2:1:2",
       .method = transfer_method::kChecksumDl,
       .hint = "[ID_ERROR_HSSENDDATA]"},
      {.fault = "disconnect=image:DSP2:200000",
       .method = transfer_method::kChecksumDl,
       .hint = "[ID_ERROR_HSSENDDATA]"},
      {.fault = "no-address=DSP2:0",
       .method = transfer_method::kHighSpeedMdm,
       .hint = lost_addresses.c_str()},
      {.fault = "checksum-status=DSP2:0:1",
       .method = transfer_method::kHighSpeedMdm,
       .hint = "[ID_ERROR_NORESPONSE]"},
      {.fault = "short-write=DSP2:0:2",
       .method = transfer_method::kHighSpeedMdm,
       .hint = "[ID_ERROR_HSSENDDATA]"},
      {.fault = "disconnect=image:DSP2:200000",
       .method = transfer_method::kHighSpeedMdm,
       .hint = "[ID_ERROR_HSSENDDATA]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " method " + std::to_string(c.method));
    SimulationOptions options;
    ASSERT_TRUE(sim::AddFault(options.faults, c.fault));
    // An empty hint marks the case the transfer absorbs: short-write=DSP2:1:1 with the checksum
    // method, where the body must succeed and DSP2 must hold the package's dsp2.mbn bytes.
    const bool succeeds = std::string(c.hint).empty();
    EXPECT_EQ(RunBody(options, c.method), succeeds);
    const sim::DeviceState state = device_->Snapshot();
    if (succeeds) {
      EXPECT_TRUE(state.partitions.at("DSP2").data == PackageFile("dsp2.mbn"));
      continue;
    }
    EXPECT_TRUE(Hinted(c.hint)) << ::testing::PrintToString(sink_.Texts(ReportKind::kHint));
    EXPECT_EQ(service_->LastErrorCode(), service_error::kImages);
    // Whichever step failed, the image's own failure line is logged and the error code is kImages.
    EXPECT_TRUE(sink_.Logged("[ID_ERROR_DOWNSDPFILE] download is fail dsp2..."));
    // A failed transfer leaves the DSP2 partition marked incomplete on the device.
    EXPECT_FALSE(state.partitions.at("DSP2").complete);
  }
}

}  // namespace
}  // namespace tandor::testing
