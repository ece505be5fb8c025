#include <gtest/gtest.h>

#include "vemoUtf8Text.h"

// Text of any origin made well-formed UTF-8 for scene files, reports and
// pictures; expected bytes are spelled out from the UTF-8 and Latin-1 tables.
namespace vemo
{
namespace
{
TEST(Utf8Text, KeepsWellFormedSequencesAndReadsOtherBytesAsLatin1)
{
  const struct
  {
    const char * what;
    std::string in;
    std::string out;
  } cases[] = {
    { "ASCII", "DOE^JOHN", "DOE^JOHN" },
    { "empty", "", "" },
    { "UTF-8 umlaut", "M\xC3\xBCller", "M\xC3\xBCller" },
    { "UTF-8 of three and four bytes", "\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80" },
    { "Latin-1 umlaut and accent", "M\xFCller^Ren\xE9", "M\xC3\xBCller^Ren\xC3\xA9" },
    { "lead byte at the end", "A\xC3", "A\xC3\x83" },
    { "lead byte before ASCII", "\xC3(", "\xC3\x83(" },
    { "overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF" },
    { "surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80" },
    { "beyond U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80" },
    { "Latin-1 next to UTF-8", "\xE9\xC3\xA9", "\xC3\xA9\xC3\xA9" },
  };
  for (const auto & c : cases)
  {
    EXPECT_EQ(Utf8Text::Of(c.in), c.out) << c.what;
    EXPECT_EQ(Utf8Text::IsWellFormed(c.in), c.in == c.out) << c.what;
    EXPECT_TRUE(Utf8Text::IsWellFormed(c.out)) << c.what;
  }
}

TEST(Utf8Text, OneLineTurnsControlCharactersIntoSpacesAndTrims)
{
  const struct
  {
    std::string in;
    std::string out;
  } cases[] = {
    { "  DOE, JOHN  ", "DOE, JOHN" },
    { "A\tB\nC\rD", "A B C D" },
    { "\x1B$BX", "$BX" }, // the escape of a character-set switch
    { "A\xC2\x85"
      "B",
      "A B" }, // NEL (U+0085), a C1 control, in UTF-8
    { "A\x85"
      "B",
      "A B" },                        // the same as a Latin-1 byte
    { "M\xFCller", "M\xC3\xBCller" }, // other Latin-1 bytes are letters
    { "\x7F\x01", "" },
  };
  for (const auto & c : cases)
  {
    EXPECT_EQ(Utf8Text::OneLine(c.in), c.out) << c.in;
  }
}
} // namespace
} // namespace vemo
