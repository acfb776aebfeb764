/*
 * Checks the charset alias table and the name lookup built on it. Each row must hold a two-digit
 * name length, a five-digit non-zero code page and a name that no other row repeats.
 * CharsetToCodePage must map the common names whatever their ASCII letter case, and give 0 for
 * unknown, empty or padded names.
 */
#include "config/charset_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace tandor {
namespace {

TEST(CharsetTable, EveryRowIsWellFormedAndNamedOnce) {
  std::set<std::string> names;
  for (const std::string_view row : CharsetAliasRows()) {
    ASSERT_GE(row.size(), 8u) << row;
    // The first two characters give the name's length in decimal. A row whose length field is 5
    // must therefore be 12 characters: 2 for the length, 5 for the code page and 5 for the name.
    const size_t length = std::stoul(std::string(row.substr(0, 2)));
    EXPECT_EQ(row.size(), 7 + length) << row;
    EXPECT_GT(std::stoul(std::string(row.substr(2, 5))), 0u) << row;
    EXPECT_TRUE(names.insert(std::string(row.substr(7))).second) << "twice: " << row;
  }
  EXPECT_GE(names.size(), 300u);
}

TEST(CharsetTable, MapsTheTellingNamesIgnoringAsciiCase) {
  const struct {
    const char* name;
    unsigned code_page;
  } cases[] = {
      {"utf-8", 65001},   {"UTF-8", 65001},
      {"utf-7", 65000},   {"utf-16", 1200},
      {"unicode", 1200},  {"UCS-2", 1200},
      {"utf-16be", 1201}, {"unicodeFFFE", 1201},
      {"utf-32", 12000},  {"us-ascii", 20127},
      {"ascii", 20127},   {"iso-8859-1", 28591},
      {"Latin1", 28591},  {"Windows-1251", 1251},
      {"koi8-r", 20866},  {"gb2312", 936},
      {"GBK", 936},       {"gb18030", 54936},
      {"big5", 950},      {"Shift_JIS", 932},
      {"euc-kr", 51949},  {"iso-2022-jp", 50220},
      {"cp65001", 65001}, {"iso_646.irv:1991", 20127},
      {"no-such-set", 0}, {"", 0},
      {"utf-8 ", 0},
  };
  // A trailing space or an empty name gives 0, just as an unknown name does, so 0 is the not-found
  // result.
  for (const auto& c : cases)
    EXPECT_EQ(CharsetToCodePage(c.name), c.code_page) << c.name;
}

}  // namespace
}  // namespace tandor
