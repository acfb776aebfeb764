// TandorUpdate.exe's main dialog as the user meets it, with no device attached: started as a
// child process under a display (under Wine: Xvfb and a virtual desktop, see wine-gui-run.sh),
// inspected through the Win32 API from outside: the title, every control of the template with
// its kind, state and Russian text, the progress bar, the warnings' colour in a screenshot (kept
// as an artefact), Enter and Escape, a second copy, and the close.
//
// The tests share one running program and run in the order written; the last one closes it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/dialog_controls.h"
#include "app/startup.h"
#include "app/ui_strings.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/wine.h"
#include "program_window.h"

namespace tandor::testing {
namespace {

namespace control = dialog_control;
namespace fs = std::filesystem;

// kStartMs bounds how long a started copy may take to show a window; kReactMs bounds the reaction
// to a posted message or state change.
constexpr DWORD kStartMs = 60000;
constexpr DWORD kReactMs = 20000;

// Each kind selects both the window class and the style bits the control must carry.
enum class Kind { kText, kPicture, kPushButton, kProgressBar };

// Controls are expected visible and enabled unless a case says otherwise; text is kept in UTF-8
// and compared after conversion from the window's wide text.
struct ExpectedControl {
  int id;
  Kind kind;
  bool visible = true;
  bool enabled = true;
  std::string text;  // UTF-8
};

// The Russian half of a text pair.
std::string Russian(int english_id) {
  return std::string(PairText(english_id, kLanguageRussian));
}

// The dialog after its first watcher cycle without a device: searching, nothing found.
std::vector<ExpectedControl> ExpectedControls() {
  // Port and version are empty and the percent reads 0% because no device was found; the language
  // button is hidden and disabled, though a later test still posts it a click.
  return {
      {.id = control::kCompatibility,
       .kind = Kind::kText,
       .text = Russian(ui_text::kCompatibility)},
      {.id = control::kStepsHeading, .kind = Kind::kText, .text = Russian(ui_text::kStepsHeading)},
      {.id = control::kStep1, .kind = Kind::kText, .text = Russian(ui_text::kStep1)},
      {.id = control::kStep2, .kind = Kind::kText, .text = Russian(ui_text::kStep2)},
      {.id = control::kStep3, .kind = Kind::kText, .text = Russian(ui_text::kStep3)},
      {.id = control::kStep4, .kind = Kind::kText, .text = Russian(ui_text::kStep4)},
      {.id = control::kWarning1, .kind = Kind::kText, .text = Russian(ui_text::kWarning1)},
      {.id = control::kWarning2, .kind = Kind::kText, .text = Russian(ui_text::kWarning2)},
      {.id = control::kWarning3, .kind = Kind::kText, .text = Russian(ui_text::kWarning3)},
      {.id = control::kWarning4, .kind = Kind::kText, .text = Russian(ui_text::kWarning4)},
      {.id = control::kDuration, .kind = Kind::kText, .text = Russian(ui_text::kDuration)},
      {.id = control::kPortLabel, .kind = Kind::kText, .text = Russian(ui_text::kPortLabel)},
      {.id = control::kPort, .kind = Kind::kText, .text = ""},
      {.id = control::kVersionLabel, .kind = Kind::kText, .text = Russian(ui_text::kVersionLabel)},
      {.id = control::kVersion, .kind = Kind::kText, .text = ""},
      {.id = control::kStatus, .kind = Kind::kText, .text = Russian(ui_text::kSearching)},
      {.id = control::kProgressLabel,
       .kind = Kind::kText,
       .text = Russian(ui_text::kProgressLabel)},
      {.id = control::kPercent, .kind = Kind::kText, .text = "0%"},
      {.id = control::kProgressBar, .kind = Kind::kProgressBar, .text = ""},
      {.id = control::kUpdateButton,
       .kind = Kind::kPushButton,
       .enabled = false,
       .text = Russian(ui_text::kUpdateButton)},
      {.id = control::kLanguageButton,
       .kind = Kind::kPushButton,
       .visible = false,
       .enabled = false,
       .text = std::string(UiString(ui_text::kEnglishName))},
      {.id = control::kPicture, .kind = Kind::kPicture, .visible = false, .text = ""},
  };
}

// Text and picture are both static controls and differ only in style; the final return is reached
// only for a value outside the enumeration.
std::wstring ExpectedClass(Kind kind) {
  switch (kind) {
    case Kind::kText:
    case Kind::kPicture:
      return L"Static";
    case Kind::kPushButton:
      return L"Button";
    case Kind::kProgressBar:
      return PROGRESS_CLASSW;
  }
  return {};
}

// For a push button either the plain or the default style is accepted, since the template may make
// it the default button; no style bits are checked for the progress bar.
bool HasKindStyle(Kind kind, LONG style) {
  switch (kind) {
    case Kind::kText:
      return (style & SS_TYPEMASK) == SS_LEFT;
    case Kind::kPicture:
      return (style & SS_TYPEMASK) == SS_BITMAP;
    case Kind::kPushButton:
      return (style & BS_TYPEMASK) == BS_PUSHBUTTON || (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    case Kind::kProgressBar:
      return true;
  }
  return false;
}

std::wstring Wide(std::string_view text) {
  return win32::WideFromUtf8(text);
}

// Resolved against the test's current folder, so the child receives a full path.
std::wstring ProgramPath() {
  return fs::absolute(TANDOR_UPDATE_EXE).wstring();
}

// The file inside the program's work folder under the system's temporary folder; the buffer holds
// MAX_PATH + 1 characters, the most GetTempPathW is given.
fs::path WorkFolderFile(const char* name) {
  wchar_t temp[MAX_PATH + 1] = {};
  ::GetTempPathW(MAX_PATH + 1, temp);
  return fs::path(temp) / kWorkFolderName / name;
}

class MainDialogTest : public ::testing::Test {
 protected:
  // Under Wine with no DISPLAY, the reason is stored and every test skips instead of failing.
  // Otherwise the one program shared by all tests is started and its window titled with the
  // window-title string is awaited; if none shows, dialog_ stays null and each test's SetUp fails.
  static void SetUpTestSuite() {
    wchar_t display[256] = {};
    if (RunningUnderWine() && ::GetEnvironmentVariableW(L"DISPLAY", display, 256) == 0) {
      skip_reason_ = "no display: run under Xvfb through wine-gui-run.sh";
      return;
    }
    program_ = std::make_unique<ChildProgram>(ProgramPath(), L"");
    const std::wstring title = Wide(UiString(ui_text::kWindowTitle));
    dialog_ = WaitForWindow(
        program_->id(), [&title](HWND window) { return WindowText(window) == title; }, kStartMs);
  }
  // Releasing the program after the last test; by then the close test has normally ended it.
  static void TearDownTestSuite() { program_.reset(); }

  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_NE(dialog_, nullptr) << "TandorUpdate.exe showed no window titled as string 183";
    ASSERT_TRUE(::IsWindow(dialog_)) << "the dialog has gone";
  }

  static HWND Item(int id) { return ::GetDlgItem(dialog_, id); }
  static std::wstring ItemText(int id) { return WindowText(Item(id)); }
  // The first watcher cycle without a device ends with "Searching…".
  static bool WaitForSearching() {
    const std::wstring searching = Wide(Russian(ui_text::kSearching));
    // The status text is compared with the Russian searching text until they match or kReactMs
    // runs out.
    return WaitUntil([&searching] { return ItemText(control::kStatus) == searching; }, kReactMs);
  }

  // Static inline so that suite setup and every test share one program and one dialog handle.
  static inline std::string skip_reason_;
  static inline std::unique_ptr<ChildProgram> program_;
  static inline HWND dialog_ = nullptr;
};

TEST_F(MainDialogTest, OpensAsADialogUnderTheWindowTitleString) {
  EXPECT_EQ(WindowText(dialog_), Wide(UiString(ui_text::kWindowTitle)));
  // #32770 is the system's dialog class, so the window comes from a dialog template and not a
  // class of the program's own.
  EXPECT_EQ(ClassName(dialog_), L"#32770");
}

TEST_F(MainDialogTest, EveryControlOfTheTemplateHasItsKindStateAndRussianText) {
  // The expected list describes the state after the first cycle, so the test waits for it before
  // checking.
  ASSERT_TRUE(WaitForSearching()) << "status: " << win32::Utf8FromWide(ItemText(control::kStatus));
  for (const ExpectedControl& expected : ExpectedControls()) {
    SCOPED_TRACE(expected.id);
    const HWND item = Item(expected.id);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ClassName(item), ExpectedClass(expected.kind));
    EXPECT_TRUE(HasKindStyle(expected.kind, ::GetWindowLongW(item, GWL_STYLE)));
    EXPECT_EQ(::IsWindowVisible(item) != FALSE, expected.visible);
    EXPECT_EQ(::IsWindowEnabled(item) != FALSE, expected.enabled);
    if (expected.kind == Kind::kPicture) {
      // The picture is hidden and has no text; a nonzero STM_GETIMAGE result shows a bitmap is set
      // on it.
      EXPECT_NE(::SendMessageW(item, STM_GETIMAGE, IMAGE_BITMAP, 0), 0) << "no bitmap";
    } else {
      EXPECT_EQ(win32::Utf8FromWide(WindowText(item)), expected.text);
    }
  }
}

TEST_F(MainDialogTest, ProgressBarRangesFromZeroToHundredAndStandsAtZero) {
  const HWND bar = Item(control::kProgressBar);
  // PBM_GETRANGE with TRUE returns the low limit and with FALSE the high one, so the range must be
  // 0 to 100.
  EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
}

// The colour is the one thing only the pixels show. The screenshot is kept for the CI.
TEST_F(MainDialogTest, ScreenshotShowsTheWarningsInTheirColour) {
  ASSERT_TRUE(WaitForSearching());
  ::RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ::SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, nullptr);
  RECT area{};
  ASSERT_TRUE(::GetWindowRect(dialog_, &area));
  const std::optional<Capture> capture = CaptureScreen(area);
  ASSERT_TRUE(capture.has_value());
  const fs::path shot = fs::path(TANDOR_ARTIFACT_DIR) / "main_dialog.bmp";
  fs::create_directories(shot.parent_path());
  EXPECT_TRUE(SaveBitmap(*capture, shot.wstring())) << shot.string();

  // Text pixels at or near red 0xFF, green 0x28, blue 0x00 (smoothing blends their edges).
  const auto warning_red = [](uint32_t pixel) {
    // A pixel is read as 0x00RRGGBB. Example: 0xFF2800 gives red 0xFF, green 0x28, blue 0x00, and
    // 0xFF is greater than 0x28 + 0x60 = 0x88, so it counts; gray 0x808080 fails the red test.
    const uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return red >= 0xC0 && green <= 0x90 && blue <= 0x70 && red > green + 0x60;
  };
  const auto rect_of = [](int id) {
    RECT rect{};
    ::GetWindowRect(Item(id), &rect);
    return rect;
  };
  // The loop needs the four warning ids to be consecutive.
  for (int id = control::kWarning1; id <= control::kWarning4; ++id) {
    EXPECT_GT(capture->Count(rect_of(id), warning_red), 10) << "warning " << id;
  }
  // Heading and duration text serve as controls, so a red tint over the whole window would fail
  // here.
  EXPECT_EQ(capture->Count(rect_of(control::kStepsHeading), warning_red), 0);
  EXPECT_EQ(capture->Count(rect_of(control::kDuration), warning_red), 0);
}

// The dialog handles posted messages in order. A click of the (hidden) language button posted
// after the keys switches the texts to English once the keys have been handled; a second one
// switches them back.
TEST_F(MainDialogTest, EnterAndEscapeLeaveTheDialogOpen) {
  // The button's handle goes in lParam, as a real click's notification carries it; a posted
  // message reaches the dialog even though the button is hidden and disabled.
  const auto post_language_click = [] {
    ::PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(control::kLanguageButton, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Item(control::kLanguageButton)));
  };
  // Returns a predicate for WaitUntil that compares the first step's text with the chosen
  // language.
  const auto step1_reads = [](uint8_t language) {
    const std::wstring text = Wide(PairText(ui_text::kStep1, language));
    return [text] { return ItemText(control::kStep1) == text; };
  };
  // Each key goes to the dialog and to one of its controls; a dialog that closed on either key
  // would be gone before the posted click was handled.
  for (WPARAM key : {VK_RETURN, VK_ESCAPE}) {
    ::PostMessageW(dialog_, WM_KEYDOWN, key, 1);
    ::PostMessageW(Item(control::kStep1), WM_KEYDOWN, key, 1);
  }
  post_language_click();

  // Since posted messages are handled in order, the English text shows all four keys were handled
  // first; the visibility and running checks then show none closed the dialog.
  ASSERT_TRUE(WaitUntil(step1_reads(kLanguageEnglish), kReactMs));
  EXPECT_TRUE(::IsWindowVisible(dialog_));
  EXPECT_TRUE(program_->running());
  EXPECT_EQ(ItemText(control::kUpdateButton),
            Wide(PairText(ui_text::kUpdateButton, kLanguageEnglish)));

  // The second click puts the texts back into Russian for the tests that follow on the same
  // dialog.
  post_language_click();
  ASSERT_TRUE(WaitUntil(step1_reads(kLanguageRussian), kReactMs));
}

TEST_F(MainDialogTest, SecondCopyIsRefusedWithItsMessageAndTouchesNoFile) {
  const fs::path configuration = WorkFolderFile("download.xml");
  ASSERT_TRUE(fs::exists(configuration));
  // Its write time is kept so the check after the second copy exits can show that copy left the
  // file untouched.
  const fs::file_time_type written = fs::last_write_time(configuration);

  ChildProgram second(ProgramPath(), L"");
  ASSERT_TRUE(second.running());
  // The search covers only the second copy's process, so the first copy's dialog, of the same
  // class, cannot match.
  const HWND box = WaitForWindow(
      second.id(), [](HWND window) { return ClassName(window) == L"#32770"; }, kStartMs);
  ASSERT_NE(box, nullptr) << "the second copy showed no message box";
  EXPECT_EQ(WindowText(box), L"TandorUpdate");
  // A message box's text is the static control 0xFFFF.
  EXPECT_EQ(WindowText(::GetDlgItem(box, 0xFFFF)),
            L"The program has been running. Cannot open it again!");
  ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

  // After OK the second copy must exit with code 0 while the first keeps running and showing its
  // dialog.
  EXPECT_EQ(second.WaitForExit(kReactMs), std::optional<DWORD>(0));
  EXPECT_EQ(fs::last_write_time(configuration), written);
  EXPECT_TRUE(program_->running());
  EXPECT_TRUE(::IsWindowVisible(dialog_));
}

// Runs last and ends the shared program; a close without a device must give exit code 0 within
// kReactMs.
TEST_F(MainDialogTest, CloseWithoutDeviceEndsTheProgramWithExitCodeZero) {
  ::PostMessageW(dialog_, WM_CLOSE, 0, 0);
  EXPECT_EQ(program_->WaitForExit(kReactMs), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace tandor::testing
