// The command line's own texts: both languages of each, and the next step after a failed update.
#include <gtest/gtest.h>

#include "cli/cli_texts.h"
#include "service/download_service.h"

namespace tandor::cli {
namespace {

TEST(CliTextsTest, EveryTextHasAnEnglishAndARussianVersion) {
  for (int id = 0; id <= static_cast<int>(CliText::kLogDataBack); ++id) {
    const auto text = static_cast<CliText>(id);
    EXPECT_FALSE(Text(text, 1).empty()) << id;
    EXPECT_FALSE(Text(text, 0).empty()) << id;
  }
}

TEST(CliTextsTest, FailedUpdateSendsToRestoreOnlyWhenTheNewFirmwareRunsAlready) {
  // Switch, programmer load, jump, images: the device is out of its firmware.
  for (const int32_t code : {service_error::kDownloadModeSwitch, service_error::kProgrammerLoad,
                             service_error::kProgrammerJump, service_error::kImages})
    EXPECT_EQ(NextStepAfterFailedUpdate(code), CliText::kUpdateFailedHint) << code;
  // The reset after every image was written (the device may boot the new firmware), the NV
  // restore, the MAC or the calibration files after the reset.
  for (const int32_t code :
       {service_error::kReset, service_error::kNvRestore, service_error::kRestoreWrites})
    EXPECT_EQ(NextStepAfterFailedUpdate(code), CliText::kUpdateRestoreHint) << code;
  EXPECT_NE(Text(CliText::kUpdateRestoreHint, 1, {"/w/SaveNV", "/w/SaveNV"})
                .find("`tandor-update restore /w/SaveNV`"),
            std::string::npos);
}

}  // namespace
}  // namespace tandor::cli
