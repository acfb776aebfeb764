// CUITandorApp: the application object of TandorUpdate.exe. It owns the process-wide objects
// (the clock, the download service, the application state) and shows the main dialog; the
// program ends when the dialog has closed.
#pragma once

#include <windows.h>

#include "app/app_state.h"
#include "service/download_service.h"
#include "ui/win32/launch_options.h"

namespace tandor::win32ui {

class CUITandorApp {
 public:
  CUITandorApp(HINSTANCE instance, const LaunchOptions& options);

  // Initialises the common controls, runs the main dialog modally and returns false, so that
  // the program ends when the dialog has closed.
  bool InitInstance();

  // What the program ends with (see CUITandorDlg::ExitCode).
  int ExitCode() const { return exit_code_; }

 private:
  HINSTANCE instance_;
  LaunchOptions options_;
  AppState state_;
  CDownloadService service_;
  int exit_code_ = 0;
};

}  // namespace tandor::win32ui
