// The parts of TandorUpdate.exe that need no dialog: a report's trip as WM_DOWNLOAD_REPORT from a
// worker thread to the window's thread, and the program's command line.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ui/win32/dialog_report_sink.h"
#include "ui/win32/launch_options.h"

namespace tandor::win32ui {
namespace {

// What the window's procedure took from each report message: the record as ReportFromMessage
// gives it, with the flag and the second record's text read while the sender still waits.
struct Received {
  ReportKind kind;
  std::string text;
  // Copied by value because the record's flag points at a local of the worker, which the worker
  // keeps alive only while it waits for delivery.
  std::optional<int32_t> flag;
  std::optional<std::string> second_text;
  // The id of the thread that ran the procedure; the test compares it with its own to show each
  // report crossed to the window's thread.
  DWORD thread;
};
// Filled by RecordingProc and cleared in SetUp; it is global because a window procedure receives
// no pointer to the test.
std::vector<Received> g_received;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Every other message, including the ones creation and destruction send, goes to the default
  // procedure.
  if (message != kWmDownloadReport) return ::DefWindowProcW(window, message, wparam, lparam);
  const std::optional<ReportRecord> report = ReportFromMessage(wparam, lparam);
  // A report message whose record cannot be read is answered with 0 and not recorded.
  if (!report) return 0;
  Received received{report->kind, report->text, std::nullopt, std::nullopt, ::GetCurrentThreadId()};
  if (report->flag != nullptr) received.flag = *report->flag;
  if (report->second != nullptr) received.second_text = report->second->text;
  g_received.push_back(received);
  return 0;
}

// The flag and second record are stored as the caller's pointers, so their targets must outlive
// the delivery.
ReportRecord Record(ReportKind kind, std::string text, const int32_t* flag = nullptr,
                    const ReportRecord* second = nullptr) {
  ReportRecord record;
  record.kind = kind;
  record.text = std::move(text);
  record.flag = flag;
  record.second = second;
  return record;
}

class ReportMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = RecordingProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"TandorReportTest";
    ::RegisterClassW(&window_class);
    // HWND_MESSAGE gives a message-only window: never shown, but it has a procedure and belongs to
    // this thread, which is all the sink needs.
    window_ = ::CreateWindowExW(0, L"TandorReportTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
    ASSERT_NE(window_, nullptr);
    sink_.Attach(window_);
  }
  void TearDown() override {
    // Detaching before the window is destroyed leaves the sink no handle to a window that is gone.
    sink_.Attach(nullptr);
    ::DestroyWindow(window_);
  }

  // Runs `send` on a worker thread while this thread pumps messages, as the dialog's does.
  template <typename Send>
  void FromWorker(Send send) {
    // Manual-reset and unsignalled; the worker sets it once send has returned.
    const HANDLE finished = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
      send();
      ::SetEvent(finished);
    });
    // The wait returns WAIT_OBJECT_0 + 1 while messages are queued, and the inner loop drains
    // them; it stops once the event is set or 5 s pass with neither. Without this pumping the
    // worker's deliveries, which wait for the window's thread, could not finish.
    while (::MsgWaitForMultipleObjects(1, &finished, FALSE, 5000, QS_ALLINPUT) ==
           WAIT_OBJECT_0 + 1) {
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&message);
    }
    // The loop can also end on the 5 s timeout, so joining here still waits for the worker to
    // finish before the event is closed.
    worker.join();
    ::CloseHandle(finished);
  }

  HWND window_ = nullptr;
  DialogReportSink sink_;
};

TEST_F(ReportMessageTest, ReportsFromAWorkerArriveOnTheWindowsThreadWithTheirFlagAndSecondRecord) {
  FromWorker([this] {
    const int32_t debugger_only = 1;
    const int32_t shown = 0;
    // Flags 1, 0 and none must arrive as 1, 0 and nullopt, so a missing flag stays distinct from a
    // zero one.
    sink_.Deliver(Record(ReportKind::kHint, "service hint", &debugger_only));
    sink_.Deliver(Record(ReportKind::kHint, "worker hint", &shown));
    sink_.Deliver(Record(ReportKind::kHint, "no flag"));
    const ReportRecord detail = Record(ReportKind::kLog, "why it failed");
    sink_.Deliver(Record(ReportKind::kResult, "", nullptr, &detail));
    // Pointers on any other kind are not part of the message.
    sink_.Deliver(Record(ReportKind::kLog, "log", &debugger_only));
  });

  // Five deliveries give five records, and every one of them must have been handled on this
  // thread.
  ASSERT_EQ(g_received.size(), 5u);
  for (const Received& received : g_received)
    EXPECT_EQ(received.thread, ::GetCurrentThreadId());
  EXPECT_EQ(g_received[0].flag, 1);
  EXPECT_EQ(g_received[1].flag, 0);
  EXPECT_EQ(g_received[2].flag, std::nullopt);
  EXPECT_EQ(g_received[3].kind, ReportKind::kResult);
  EXPECT_EQ(g_received[3].second_text, "why it failed");
  EXPECT_EQ(g_received[4].text, "log");
  // The log report carried a flag pointer, yet none arrives, matching the rule that pointers
  // travel only with some kinds.
  EXPECT_EQ(g_received[4].flag, std::nullopt);
}

TEST_F(ReportMessageTest, ADetachedSinkDropsReportsAndAMessageWithoutRecordIsNone) {
  // Detaching first means Deliver has no window to post to, so nothing may reach the procedure.
  sink_.Attach(nullptr);
  sink_.Deliver(Record(ReportKind::kLog, "dropped"));
  EXPECT_TRUE(g_received.empty());
  // A message with no record yields nullopt, the case RecordingProc skips.
  EXPECT_EQ(ReportFromMessage(0, 0), std::nullopt);
}

struct LaunchCase {
  const wchar_t* command_line;
  bool autotest_update;
};

class LaunchOptionsTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchOptionsTest, OnlyTheExactSwitchAfterTheProgramNameTurnsTheTestRunOn) {
  EXPECT_EQ(ParseLaunchOptions(GetParam().command_line).autotest_update,
            GetParam().autotest_update);
}

// A quoted path with spaces is one word; the switch counts anywhere after it, but not with extra
// letters, not inside a quoted argument, and never as the first word.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LaunchOptionsTest,
    ::testing::Values(
        LaunchCase{.command_line = L"TandorUpdate.exe", .autotest_update = false},
        LaunchCase{.command_line = L"\"C:\\Program Files\\T\\TandorUpdate.exe\" /autotest-update",
                   .autotest_update = true},
        LaunchCase{.command_line = L"TandorUpdate.exe extra /autotest-update more",
                   .autotest_update = true},
        LaunchCase{.command_line = L"TandorUpdate.exe /autotest-updates", .autotest_update = false},
        LaunchCase{.command_line = L"TandorUpdate.exe \"/autotest-update x\"",
                   .autotest_update = false},
        // The program's own name is never the switch.
        LaunchCase{.command_line = L"/autotest-update", .autotest_update = false}));

}  // namespace
}  // namespace tandor::win32ui
