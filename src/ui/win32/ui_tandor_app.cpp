/*
 * The constructor builds the download service from the platform's clock, port list, serial-port
 * factory and package manifest. InitInstance hands the service, the state and the launcher to a
 * dialog on its stack, runs it modally and keeps its exit code for wWinMain.
 */
#include "ui/win32/ui_tandor_app.h"

#include <commctrl.h>

#include "package/package_manifest.h"
#include "platform/clock.h"
#include "platform/debug_out.h"
#include "platform/launcher.h"
#include "platform/system_ports.h"
#include "ui/win32/ui_tandor_dlg.h"

namespace tandor::win32ui {

CUITandorApp::CUITandorApp(HINSTANCE instance, const LaunchOptions& options)
    : instance_(instance),
      options_(options),
      service_(ServiceEnvironment{DefaultClock(), SystemPortList(),
                                  [] { return CreateSystemSerialPort(); },
                                  ProgramPackageManifest()}) {}

bool CUITandorApp::InitInstance() {
  if (options_.autotest_update) SetDebugOutVerbose(true);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = 0xFF;  // every class of the common controls
  ::InitCommonControlsEx(&controls);

  CUITandorDlg dialog(instance_, AppContext{service_, state_, SystemLauncher()}, options_);
  dialog.DoModal();
  exit_code_ = dialog.ExitCode();
  // Returns false whatever the dialog's outcome; the result travels only through exit_code_.
  return false;
}

}  // namespace tandor::win32ui
