// The closing steps against scripted replies: a download-mode setting that never succeeds stops
// them before the autorun and the reset.
#include "service/after_download.h"
#include "service_phase_fixture.h"

namespace tandor::testing {
namespace {

TEST_F(PhaseTest, DownloadModeSettingThatFailsThreeTimesSendsNeitherAutorunNorReset) {
  OpenChannel0();
  // Each step expects this request and sends no reply, so every try fails with the cannot-receive
  // reason; three writes in all show that no autorun or reset request followed the third failure.
  const Step setting = {{0x4B, 0xAA, 0x00, 0x00, 0x00}, {}};
  Script(*port_, {setting, setting, setting});
  PortRecord record;
  EXPECT_FALSE(AfterDownload(service_->Channel(record.channel)));
  ExpectScriptFollowed();
  EXPECT_EQ(port_->writes().size(), 3u);
  const std::string reason =
      "Cannot Set Special DL mode , Since " + std::string(kTextCannotReceive);
  EXPECT_EQ(sink_.Texts(ReportKind::kLog),
            (std::vector<std::string>{"Enter AfterDownload:FuncEnableDLMode Function",
                                      "AfterDownload: 1 FuncEnableDLMode:" + reason,
                                      "AfterDownload: 2 FuncEnableDLMode:" + reason,
                                      "AfterDownload: 3 FuncEnableDLMode:" + reason}));
}

TEST_F(PhaseTest, RefusedResetStillTakesItsFiveSeconds) {
  OpenChannel0();
  // The first reset request gets its echo, the second no reply, and the call reports failure.
  Script(*port_, {{{0x29, 0x01, 0x00}, {0x29, 0x01, 0x00}}, {{0x29, 0x02, 0x00}, {}}});
  PortRecord record;
  const uint64_t start = clock_.NowMs();
  EXPECT_FALSE(ResetMobileDMP(service_->Channel(record.channel)));
  // The fake clock must still have moved by at least 5000 ms, so the wait is kept when the reset
  // is refused.
  EXPECT_GE(clock_.NowMs() - start, 5000u);
  ExpectScriptFollowed();
}

}  // namespace
}  // namespace tandor::testing
