#include "platform/launcher.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/win32/wide_text.h"

namespace tandor {
namespace {

class ShellProgram final : public StartedProgram {
 public:
  // `process`: the handle to wait on; null when the start yielded none.
  explicit ShellProgram(HANDLE process) : process_(process) {}
  ~ShellProgram() override {
    if (process_ != nullptr) ::CloseHandle(process_);
  }
  ShellProgram(const ShellProgram&) = delete;
  ShellProgram& operator=(const ShellProgram&) = delete;

  bool HasEnded() override {
    // A handle that cannot be waited on would never report an end.
    return process_ == nullptr || ::WaitForSingleObject(process_, 0) != WAIT_TIMEOUT;
  }

 private:
  HANDLE process_;
};

class ShellLauncher final : public Launcher {
 public:
  std::unique_ptr<StartedProgram> StartToWait(const std::string& program,
                                              const std::string& parameters) override {
    const std::wstring file = win32::WideFromUtf8(program);
    const std::wstring arguments = win32::WideFromUtf8(parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // No error box on failure: a program that cannot be started is not reported, and a box would
    // hold the calling thread until someone closes it.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = arguments.c_str();
    info.lpDirectory = L"";
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) return nullptr;
    // A document opened by a running program yields no process handle; nothing to wait for.
    return std::make_unique<ShellProgram>(info.hProcess);
  }

  bool Start(const std::string& program) override {
    const std::wstring file = win32::WideFromUtf8(program);
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, L"", SW_SHOWNORMAL);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(result) > 32;
  }

  bool RunsWindowsPrograms() const override { return true; }
};

}  // namespace

Launcher& SystemLauncher() {
  static ShellLauncher launcher;
  return launcher;
}

}  // namespace tandor
