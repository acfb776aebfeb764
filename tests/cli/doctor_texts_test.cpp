// The texts of `doctor`: every finding has its words in both languages, a problem says how to fix
// it, and the values go in as they are.
#include "cli/doctor_texts.h"

#include <gtest/gtest.h>

namespace tandor::cli {
namespace {

// These are the language values the text functions take: 1 for English, 0 for Russian.
constexpr uint8_t kEnglish = 1;
constexpr uint8_t kRussian = 0;

// Cases are walked by number from 0 to kRoomUnknown, so a case numbered after kRoomUnknown is not
// checked.
TEST(DoctorTextsTest, EveryCaseIsWordedInBothLanguagesAndEveryProblemSaysHowToFixIt) {
  // A check that could not be made may say what would make it; a finding that is fine says
  // nothing more.
  for (int i = 0; i <= static_cast<int>(SetupCase::kRoomUnknown); ++i) {
    // Only `what` and `subject` are set, so each text must also read in full with every other
    // field at its default.
    const SetupFinding finding{.what = static_cast<SetupCase>(i), .subject = "S"};
    for (const uint8_t language : {kEnglish, kRussian}) {
      EXPECT_FALSE(DoctorFindingText(finding, language).empty()) << i;
      // Only kProblem requires a fix and only kOk forbids one. Any other status, such as a check
      // that could not be made, may have a fix or not.
      if (finding.status() == SetupStatus::kProblem) {
        EXPECT_FALSE(DoctorFixText(finding, language).empty()) << i;
      }
      if (finding.status() == SetupStatus::kOk) {
        EXPECT_TRUE(DoctorFixText(finding, language).empty()) << i;
      }
      // A '{' left in the text means a placeholder was not filled.
      EXPECT_EQ(DoctorFindingText(finding, language).find('{'), std::string::npos) << i;
      EXPECT_EQ(DoctorFixText(finding, language).find('{'), std::string::npos) << i;
    }
  }
  for (int i = 0; i <= static_cast<int>(SetupItem::kFreeSpace); ++i) {
    EXPECT_FALSE(DoctorItemText(static_cast<SetupItem>(i), kEnglish).empty()) << i;
    EXPECT_FALSE(DoctorItemText(static_cast<SetupItem>(i), kRussian).empty()) << i;
  }
}

TEST(DoctorTextsTest, TheFindingsValuesAreFilledInOnce) {
  // The path itself contains "{group}". The expected text keeps it literally while the group's own
  // place gets "dialout", showing that values are substituted once and not expanded again.
  const SetupFinding port{.item = SetupItem::kDevicePort,
                          .what = SetupCase::kPortNeedsGroup,
                          .subject = "COM100",
                          .path = "/dev/{group}",
                          .group = "dialout"};
  EXPECT_EQ(DoctorFindingText(port, kEnglish),
            "you may not read and write COM100 (/dev/{group}); the group dialout may.");
  EXPECT_NE(DoctorFixText(port, kEnglish).find("sudo usermod -aG dialout $USER"),
            std::string::npos);
  EXPECT_NE(DoctorFixText(port, kEnglish).find("sudo cmake --install on the build folder"),
            std::string::npos);

  // needed_bytes is 49 << 20, which is 49 MiB. available_bytes is 5 << 19, which is 5 × 512 KiB =
  // 2.5 MiB. Both are shown with one decimal.
  const SetupFinding room{.item = SetupItem::kFreeSpace,
                          .what = SetupCase::kRoomShort,
                          .subject = "/run/user/1000/TandorUpdate/",
                          .needed_bytes = uint64_t{49} << 20,
                          .available_bytes = uint64_t{5} << 19};
  EXPECT_EQ(DoctorFindingText(room, kEnglish),
            "/run/user/1000/TandorUpdate/: 2.5 MiB free, but the package and the backups need "
            "49.0 MiB.");
  // The Russian text shows the same numbers with a decimal point and "МиБ" as the unit.
  EXPECT_EQ(DoctorFindingText(room, kRussian),
            "/run/user/1000/TandorUpdate/: свободно 2.5 МиБ, а пакету и резервным копиям нужно "
            "49.0 МиБ.");
}

TEST(DoctorTextsTest, SizesAreShownInTheirUnitAndTheSummaryCountsTheProblems) {
  // 3 << 30 bytes is exactly 3 GiB, shown in the largest fitting unit with one decimal.
  EXPECT_EQ(ByteSizeText(uint64_t{3} << 30, kEnglish), "3.0 GiB");
  // Zero problems gives its own sentence rather than "Problems found: 0".
  EXPECT_EQ(DoctorSummaryText(0, kEnglish), "Everything the tool needs is in place.");
  EXPECT_EQ(DoctorSummaryText(2, kEnglish),
            "Problems found: 2. Fix them and run tandor-update doctor again.");
}

}  // namespace
}  // namespace tandor::cli
