// Ids of the main dialog's template and controls, shared by the dialog model (which names the
// control each text belongs to) and the Windows dialog (which draws them).
#pragma once

namespace tandor {

inline constexpr int kMainDialogTemplate = 102;

namespace dialog_control {
inline constexpr int kCompatibility = 1000;  // static texts of the instructions
inline constexpr int kStepsHeading = 1001;
inline constexpr int kStep1 = 1002;
inline constexpr int kStep2 = 1003;
inline constexpr int kStep3 = 1004;
inline constexpr int kStep4 = 1005;
inline constexpr int kProgressBar = 1006;  // range 0 to 100
inline constexpr int kWarning1 = 1007;     // the four warnings are drawn in colour
inline constexpr int kWarning2 = 1008;
inline constexpr int kWarning3 = 1009;
inline constexpr int kWarning4 = 1010;
inline constexpr int kDuration = 1011;
inline constexpr int kPortLabel = 1012;
inline constexpr int kPort = 1013;
inline constexpr int kVersionLabel = 1014;
inline constexpr int kVersion = 1015;
inline constexpr int kStatus = 1016;  // two lines
inline constexpr int kProgressLabel = 1017;
inline constexpr int kPercent = 1018;
inline constexpr int kLanguageButton = 1020;  // hidden and disabled in the template
inline constexpr int kUpdateButton = 1021;    // disabled in the template
}  // namespace dialog_control

}  // namespace tandor
