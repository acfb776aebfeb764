// Ids of the main dialog's template and controls, shared by the dialog model (which names the
// control each text belongs to) and the Windows dialog (which draws them). The numbers live in
// dialog_control_ids.h, which the resource script of the template includes too.
#pragma once

#include "app/dialog_control_ids.h"

namespace tandor {

inline constexpr int kMainDialogTemplate = TANDOR_IDD_MAIN_DIALOG;

namespace dialog_control {
// Static texts of the instructions.
inline constexpr int kCompatibility = TANDOR_IDC_COMPATIBILITY;
inline constexpr int kStepsHeading = TANDOR_IDC_STEPS_HEADING;
inline constexpr int kStep1 = TANDOR_IDC_STEP1;
inline constexpr int kStep2 = TANDOR_IDC_STEP2;
inline constexpr int kStep3 = TANDOR_IDC_STEP3;
inline constexpr int kStep4 = TANDOR_IDC_STEP4;
inline constexpr int kProgressBar = TANDOR_IDC_PROGRESS_BAR;  // range 0 to 100
inline constexpr int kWarning1 = TANDOR_IDC_WARNING1;  // the four warnings are drawn in colour
inline constexpr int kWarning2 = TANDOR_IDC_WARNING2;
inline constexpr int kWarning3 = TANDOR_IDC_WARNING3;
inline constexpr int kWarning4 = TANDOR_IDC_WARNING4;
inline constexpr int kDuration = TANDOR_IDC_DURATION;
inline constexpr int kPortLabel = TANDOR_IDC_PORT_LABEL;
inline constexpr int kPort = TANDOR_IDC_PORT;
inline constexpr int kVersionLabel = TANDOR_IDC_VERSION_LABEL;
inline constexpr int kVersion = TANDOR_IDC_VERSION;
inline constexpr int kStatus = TANDOR_IDC_STATUS;  // two lines
inline constexpr int kProgressLabel = TANDOR_IDC_PROGRESS_LABEL;
inline constexpr int kPercent = TANDOR_IDC_PERCENT;
// Hidden and disabled in the template.
inline constexpr int kLanguageButton = TANDOR_IDC_LANGUAGE_BUTTON;
inline constexpr int kUpdateButton = TANDOR_IDC_UPDATE_BUTTON;  // disabled in the template
inline constexpr int kPicture = TANDOR_IDC_PICTURE;  // bitmap 130, hidden in the template
}  // namespace dialog_control

}  // namespace tandor
