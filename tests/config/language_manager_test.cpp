/*
 * Tests CLanguageManager, which reads KEY=value lines from the [Download_String_Table] section of
 * the file given to SetMessageFile. Keys match regardless of case, spaces around = are trimmed,
 * and values are cut to 1023 characters. A missing key, a missing file or no file set gives an
 * empty text. A path of 260 characters or more is refused and leaves the previous file in place.
 */
#include "config/language_manager.h"

#include <gtest/gtest.h>

#include "xml_test_support.h"

namespace tandor::testing {
namespace {

TEST(CLanguageManager, ReadsKeysOfTheMessageSection) {
  TmpDir dir;
  const auto file = dir.path() / "messages.ini";
  WriteBytes(file,
             "[Other]\nID_HINT_START=wrong section\n"
             "[Download_String_Table]\n"
             "ID_HINT_START = Start download: %s\n"
             "ID_ERROR_RESETSDP=\n"
             "id_error_porterr=Port error\n"
             "ID_HINT_LONG=" +
                 std::string(1500, 'x') + "\n");
  CLanguageManager messages;
  EXPECT_EQ(messages.GetText("ID_HINT_START"), "");  // no file set yet
  ASSERT_TRUE(messages.SetMessageFile(file.string()));
  EXPECT_EQ(messages.GetText("ID_HINT_START"), "Start download: %s");
  EXPECT_EQ(messages.GetText("ID_ERROR_RESETSDP"), "");  // present, empty value
  EXPECT_EQ(messages.GetText("ID_ERROR_PORTERR"), "Port error");
  EXPECT_EQ(messages.GetText("ID_ERROR_MISSING"), "");
  // The file holds 1500 characters here, but only 1023 come back.
  EXPECT_EQ(messages.GetText("ID_HINT_LONG"), std::string(1023, 'x'));
}

TEST(CLanguageManager, AMissingFileGivesEmptyTextsAndALongPathIsRefused) {
  TmpDir dir;
  CLanguageManager messages;
  // A file that does not exist is still accepted; its texts just read empty.
  ASSERT_TRUE(messages.SetMessageFile((dir.path() / "none.ini").string()));
  EXPECT_EQ(messages.GetText("ID_HINT_START"), "");
  EXPECT_FALSE(messages.SetMessageFile(std::string(260, 'p')));
  EXPECT_EQ(messages.MessageFile(), (dir.path() / "none.ini").string());
  EXPECT_TRUE(messages.SetMessageFile(std::string(259, 'p')));
}

}  // namespace
}  // namespace tandor::testing
