// GetPrivateProfileStringW behind ReadProfileString, on INI files the test writes.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/wide_text.h"
#include "tmp_dir.h"

namespace tandor {
namespace {

// The section every case reads unless it tests another, spelled as the file spells it.
constexpr char kSection[] = "Download_String_Table";

// Each test gets a fresh temporary folder with a messages.ini whose entries test case, spacing,
// empty and quoted values, and a same-named key in another section.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_.path() / "messages.ini").string();
    // Written in binary so the CRLF line ends and trailing spaces reach the file exactly as shown;
    // the first line starting with ';' is an INI comment.
    std::ofstream(path_, std::ios::binary) << "; message texts\r\n"
                                              "[Other]\r\n"
                                              "ID_HINT_START=wrong section\r\n"
                                              "[Download_String_Table]\r\n"
                                              "ID_HINT_START=Start download\r\n"
                                              "id_error_resetsdp = Reset failed, Since %s  \r\n"
                                              "ID_HINT_EMPTY=\r\n"
                                              "ID_HINT_QUOTED=\"quoted text\"\r\n";
  }

  testing::TmpDir dir_;
  std::string path_;
};

TEST_F(ProfileTest, ReadsValuesWithTheRulesOfTheSystemCall) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // The key is matched in any case too, the spaces around '=' and after the value are dropped,
  // quotes around a value are removed, and the [Other] section's value is never taken for the same
  // key.
  const Case cases[] = {
      {.section = kSection, .key = "ID_HINT_START", .expected = "Start download"},
      // The section name in any case.
      {.section = "download_string_table",
       .key = "ID_ERROR_RESETSDP",
       .expected = "Reset failed, Since %s"},
      // An empty value is not the default.
      {.section = kSection, .key = "ID_HINT_EMPTY", .expected = ""},
      {.section = kSection, .key = "ID_HINT_QUOTED", .expected = "quoted text"},
      {.section = kSection, .key = "ID_HINT_MISSING", .expected = "default"},
      {.section = "Missing", .key = "ID_HINT_START", .expected = "default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadProfileString(path_, c.section, c.key, "default", 1024), c.expected)
        << c.section << "/" << c.key;
  }
}

TEST_F(ProfileTest, BufferCutsLongValues) {
  // The size counts the terminator: 6 leaves room for the five characters "Start", 1 leaves room
  // for none, and 0 gives an empty string rather than a failure.
  EXPECT_EQ(ReadProfileString(path_, kSection, "ID_HINT_START", "", 6), "Start");
  EXPECT_EQ(ReadProfileString(path_, kSection, "ID_HINT_START", "", 1), "");
  EXPECT_EQ(ReadProfileString(path_, kSection, "ID_HINT_START", "", 0), "");
}

TEST_F(ProfileTest, MissingFileGivesTheDefault) {
  const std::string missing = (dir_.path() / "none.ini").string();
  // A missing file is not an error; the default comes back, even when it is empty.
  EXPECT_EQ(ReadProfileString(missing, kSection, "ID_HINT_START", "", 1024), "");
  EXPECT_EQ(ReadProfileString(missing, kSection, "ID_HINT_START", "fallback", 1024), "fallback");
}

// A bare file name means the current folder, not the Windows folder the system call would use.
TEST_F(ProfileTest, RelativePathIsTakenFromTheCurrentFolder) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder is switched only for the read and restored before the check, so the later
  // tests keep their own folder.
  std::filesystem::current_path(dir_.path());
  const std::string value = ReadProfileString("messages.ini", kSection, "ID_HINT_START", "", 64);
  std::filesystem::current_path(before);
  EXPECT_EQ(value, "Start download");
}

// A UTF-16 file (with its byte order mark) carries texts in any script.
TEST_F(ProfileTest, ReadsUnicodeFiles) {
  // On Windows wchar_t is 16 bits, so writing the wide string byte for byte gives a UTF-16LE file
  // that starts with its byte order mark.
  const std::wstring text = L"\xFEFF[Download_String_Table]\r\nID_HINT_START=Загрузка\r\n";
  const std::string path = (dir_.path() / "ru.ini").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(text.data()),
             static_cast<std::streamsize>(text.size() * sizeof(wchar_t)));
  // The value read from the UTF-16 file comes back as UTF-8.
  EXPECT_EQ(ReadProfileString(path, kSection, "ID_HINT_START", "", 64),
            win32::Utf8FromWide(L"Загрузка"));
}

}  // namespace
}  // namespace tandor
