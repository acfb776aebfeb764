// TandorUpdate.exe: upgrades the firmware of the Mobile WiFi device, keeping its calibration
// data. One modal dialog; see ui_tandor_dlg.h. The command line is for tests only
// (launch_options.h).
#include <windows.h>

#include "ui/win32/launch_options.h"
#include "ui/win32/ui_tandor_app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  tandor::win32ui::CUITandorApp app(instance,
                                    tandor::win32ui::ParseLaunchOptions(::GetCommandLineW()));
  app.InitInstance();
  return app.ExitCode();
}
