#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace tandor {
namespace {

TEST(OsError, DescribesTheCallAndTheSystemsTextForItsCode) {
  const std::string text = OsError{"CreateFileW", ERROR_FILE_NOT_FOUND}.Describe();
  EXPECT_EQ(text.rfind("CreateFileW failed: ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 4), " (2)") << text;
  // The system's text stands between them, without its line break.
  EXPECT_GT(text.size(), std::string("CreateFileW failed:  (2)").size()) << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(OsError{}.Describe(), "no error");
}

}  // namespace
}  // namespace tandor
