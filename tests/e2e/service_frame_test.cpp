/*
 * Checks that Download refuses a bad request before any step runs: an unknown mode value, or a
 * channel of -1 or 8, returns -1 with the general error code.
 */
#include "service_fixture.h"

namespace tandor::testing {
namespace {

TEST_F(ServiceTest, UnknownModeFailsWithCodeOneBetweenEnterAndLeave) {
  PortRecord request = Request(OperationMode::kDownload);
  request.mode = 4;
  EXPECT_EQ(service_->Download(request), -1);
  EXPECT_EQ(service_->LastErrorCode(), service_error::kGeneral);
  // The unknown mode is still stored in ITEM_MODE, yet the log holds only Enter and Leave.
  EXPECT_EQ(service_->config().ITEM_MODE, 4);
  EXPECT_EQ(sink_.Texts(ReportKind::kLog),
            (std::vector<std::string>{"CDownloadService::Download Enter",
                                      "CDownloadService::Download Leave"}));
}

TEST_F(ServiceTest, ChannelOutsideTheEightIsRefusedBeforeAnyStep) {
  for (int channel : {-1, 8}) {
    PortRecord request = Request(OperationMode::kBackupOnly);
    request.channel = channel;
    EXPECT_EQ(service_->Download(request), -1) << channel;
    EXPECT_EQ(service_->LastErrorCode(), service_error::kGeneral) << channel;
  }
  // Two refused calls leave four log lines: one Enter and one Leave each.
  EXPECT_EQ(sink_.Texts(ReportKind::kLog).size(), 4u);
}

}  // namespace
}  // namespace tandor::testing
