/*
 * Checks the printf-style Format, SubstituteText, which fills only the first %s, and the port-name
 * helpers that read a COM number from a trailing "(COMn)" and sort names by it.
 */
#include "platform/text_format.h"

#include <gtest/gtest.h>

#include "platform/port_list.h"

namespace tandor {
namespace {

TEST(TextFormat, FormatExpandsPrintfFormats) {
  EXPECT_EQ(Format("%s%d: %s", "Item", 550, "ok"), "Item550: ok");
  EXPECT_EQ(Format("%08d", 42), "00000042");
  EXPECT_EQ(Format("COM%d", 12), "COM12");
  // A 5000-character result shows the output is not cut at some smaller buffer size.
  EXPECT_EQ(Format("%s", std::string(5000, 'x').c_str()).size(), 5000u);
  EXPECT_EQ(Format("%s", ""), "");
}

TEST(TextFormat, SubstituteTextReplacesOnlyTheFirstMarker) {
  EXPECT_EQ(SubstituteText("Read NV fail, Since %s", "Bad command"),
            "Read NV fail, Since Bad command");
  // The inserted text is not scanned again, and the later %s and %d stay as written.
  EXPECT_EQ(SubstituteText("%s and %s, 100%d", "a%sb"), "a%sb and %s, 100%d");
  EXPECT_EQ(SubstituteText("no marker", "x"), "no marker");
}

TEST(PortNames, ComNumberComesFromTheTrailingParenthesis) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {{"TELNOVA Mobile Diag Interface (COM7)", 7},
                        {"Qualcomm HS-USB QDLoader 9008 (COM12)", 12},
                        {"Port (COM)", 0},
                        {"Port (COM7) extra", 0},
                        {"Port COM7", 0},
                        {"Port (COMx)", 0},
                        {"Port (COM4096)", 4096},
                        {"Port (COM4097)", 0},  // above any number the system gives
                        {"Port (COM99999999999)", 0},
                        {"", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ComNumberSuffix(c.name), c.number) << c.name;
}

TEST(PortNames, ComNumberOrderCountsAsAPersonDoes) {
  // Numbers compare as integers, so COM7 sorts before COM11 although the names would sort the
  // other way.
  EXPECT_TRUE(ComNumberOrder("B (COM7)", "A (COM11)"));
  EXPECT_FALSE(ComNumberOrder("A (COM11)", "B (COM7)"));
  EXPECT_TRUE(ComNumberOrder("A (COM7)", "B (COM7)"));       // same number: by name
  EXPECT_TRUE(ComNumberOrder("Z (COM900)", "A no number"));  // unnumbered last
  EXPECT_FALSE(ComNumberOrder("A no number", "Z (COM900)"));
  // Equal names give false, as a strict ordering for sorting requires.
  EXPECT_FALSE(ComNumberOrder("A (COM7)", "A (COM7)"));
}

}  // namespace
}  // namespace tandor
