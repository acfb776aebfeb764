/* Ids of the main dialog's template and its controls, as plain macros so that the Windows
   resource compiler reads the very numbers the C++ code uses. C++ code names them through
   dialog_controls.h; only the resource script uses these macros directly. */
#pragma once

#define TANDOR_IDD_MAIN_DIALOG 102

#define TANDOR_IDC_COMPATIBILITY 1000
#define TANDOR_IDC_STEPS_HEADING 1001
#define TANDOR_IDC_STEP1 1002
#define TANDOR_IDC_STEP2 1003
#define TANDOR_IDC_STEP3 1004
#define TANDOR_IDC_STEP4 1005
#define TANDOR_IDC_PROGRESS_BAR 1006
#define TANDOR_IDC_WARNING1 1007
#define TANDOR_IDC_WARNING2 1008
#define TANDOR_IDC_WARNING3 1009
#define TANDOR_IDC_WARNING4 1010
#define TANDOR_IDC_DURATION 1011
#define TANDOR_IDC_PORT_LABEL 1012
#define TANDOR_IDC_PORT 1013
#define TANDOR_IDC_VERSION_LABEL 1014
#define TANDOR_IDC_VERSION 1015
#define TANDOR_IDC_STATUS 1016
#define TANDOR_IDC_PROGRESS_LABEL 1017
#define TANDOR_IDC_PERCENT 1018
#define TANDOR_IDC_LANGUAGE_BUTTON 1020
#define TANDOR_IDC_UPDATE_BUTTON 1021
/* A picture control showing bitmap 130; hidden in the template and never shown. */
#define TANDOR_IDC_PICTURE 130
