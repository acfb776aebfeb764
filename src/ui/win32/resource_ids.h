/* Resource ids of TandorUpdate.exe besides the dialog's (app/dialog_control_ids.h), as plain
   macros for the resource script and the C++ code alike. */
#pragma once

/* The program's icon: the first icon group of the file, so the shell shows it too. */
#define TANDOR_IDI_MAIN 128
/* The bitmap of the hidden picture control. */
#define TANDOR_IDB_BANNER 130
