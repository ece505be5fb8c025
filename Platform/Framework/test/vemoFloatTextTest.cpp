#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemoFloatText.h"

namespace vemo
{
namespace
{
std::uint32_t
BitsOf(float f)
{
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

/** Parses the text with FloatText and with std::from_chars; both start from
 * the same value, so a value left alone on failure is compared too. */
void
ExpectSameAsFromChars(const std::string & text)
{
  float fast = 12345.0f;
  float reference = 12345.0f;
  const char * first = text.data();
  const char * last = first + text.size();
  const auto fastResult = FloatText::Parse(first, last, fast);
  const auto referenceResult = std::from_chars(first, last, reference);
  EXPECT_EQ(fastResult.ptr - first, referenceResult.ptr - first) << '"' << text << '"';
  EXPECT_EQ(fastResult.ec, referenceResult.ec) << '"' << text << '"';
  EXPECT_EQ(BitsOf(fast), BitsOf(reference)) << '"' << text << "\": " << fast << " against " << reference;
}

// Values a correct rounding must give, worked out by hand (with exact
// fractions): around 2^24 the floats are 2 apart, so 16777217 lies exactly
// halfway between 16777216 and 16777218 and goes to the even significand;
// a decimal near such a halfway point goes to the nearer float even when it
// rounds to the halfway point as a double first.
TEST(FloatText, RoundsDecimalsNearHalfwayCorrectly)
{
  constexpr float step = 1.0f / 8388608.0f; // 2^-23, the float spacing above 1
  const struct
  {
    const char * text;
    float expected;
  } cases[] = { { "16777217", 16777216.0f },
                { "16777219", 16777220.0f },
                { "8388609.5", 8388610.0f },
                { "16777217.000000001", 16777218.0f },
                { "16777216.999999999", 16777216.0f },
                { "-16777217.000000001", -16777218.0f },
                // 1 + 15.5 step and 1 + 22.5 step are halfway points; these
                // 16-digit decimals lie 3.7e-17 below and 1.07e-16 above them
                // and round to them as doubles.
                { "1.000001847743988", 1.0f + 15.0f * step },
                { "1.000002682209015", 1.0f + 23.0f * step },
                { "1.00000005960464477539", 1.0f },
                { "0.1", 0.1f },
                { "-0", -0.0f },
                { "0e5", 0.0f } };
  for (const auto & c : cases)
  {
    float value = 0.0f;
    const auto result = FloatText::Parse(c.text, c.text + std::strlen(c.text), value);
    EXPECT_EQ(result.ec, std::errc()) << c.text;
    EXPECT_EQ(BitsOf(value), BitsOf(c.expected)) << c.text << ": " << value;
    ExpectSameAsFromChars(c.text);
  }
}

TEST(FloatText, OddSpellingsGiveWhatFromCharsGives)
{
  const char * const texts[] = { "",
                                 "-",
                                 "+1",
                                 ".5",
                                 "-.5",
                                 "5.",
                                 "1e",
                                 "1e+",
                                 "1E-3",
                                 "1e+0022",
                                 "1e00001",
                                 "1.5x",
                                 "1.5e3x",
                                 "1..5",
                                 "--1",
                                 " 1",
                                 "1 ",
                                 "0x1p3",
                                 "inf",
                                 "-Infinity",
                                 "nan",
                                 "nan(123)",
                                 "1e39",
                                 "-1e39",
                                 "1e-46",
                                 "1e-45",
                                 "1.17549435e-38",
                                 "3.4028235e+38",
                                 "3.4028236e+38",
                                 "9007199254740993",
                                 "9007199254740993e-22",
                                 "12345678901234567890",
                                 "1234567890123456789",
                                 "0.00000000000000000000000001",
                                 "00000000000000000001.5",
                                 "1e22",
                                 "1e23",
                                 "1e-22",
                                 "1e-23",
                                 "123456789e-30",
                                 "4294967295",
                                 "0.33333334",
                                 "-0.0e-0" };
  for (const char * text : texts)
  {
    ExpectSameAsFromChars(text);
  }
}

// Every float written in its shortest form, as the tree files hold them,
// and random decimals of up to 21 digits with every kind of exponent.
TEST(FloatText, RandomTextsGiveWhatFromCharsGives)
{
  std::mt19937 random(31);
  std::uniform_int_distribution<std::uint32_t> bits;
  char buffer[64];
  for (int i = 0; i < 200000; ++i)
  {
    const std::uint32_t b = bits(random);
    float f;
    std::memcpy(&f, &b, sizeof f);
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, f);
    ExpectSameAsFromChars(std::string(buffer, written.ptr));
    if (::testing::Test::HasFailure())
    {
      return;
    }
  }
  std::uniform_int_distribution<int> digitCount(1, 21);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> exponent(-45, 45);
  std::uniform_int_distribution<int> style(0, 7);
  for (int i = 0; i < 200000; ++i)
  {
    std::string text = style(random) == 0 ? "-" : "";
    const int n = digitCount(random);
    const int point = std::uniform_int_distribution<int>(0, n)(random);
    for (int d = 0; d < n; ++d)
    {
      if (d == point && d > 0)
      {
        text += '.';
      }
      text += static_cast<char>('0' + digit(random));
    }
    switch (style(random))
    {
      case 0:
      case 1:
        break;
      case 2:
        text += "e" + std::to_string(exponent(random));
        break;
      case 3:
        text += "E+" + std::to_string(std::abs(exponent(random)));
        break;
      default:
        text += "e" + std::to_string(exponent(random) / 3);
        break;
    }
    ExpectSameAsFromChars(text);
    if (::testing::Test::HasFailure())
    {
      return;
    }
  }
}

// Decimals of 16 digits next to the halfway points between floats: about
// one in five rounds to the halfway point as a double without being it.
TEST(FloatText, TextsNearHalfwayPointsGiveWhatFromCharsGives)
{
  std::mt19937 random(5);
  std::uniform_real_distribution<float> magnitude(-30.0f, 30.0f);
  std::uniform_int_distribution<int> offset(-1, 1);
  char buffer[64];
  for (int i = 0; i < 50000; ++i)
  {
    const float f = std::exp2(magnitude(random));
    const double halfway = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 2.0f * f))) / 2.0;
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, halfway, std::chars_format::scientific, 15);
    std::string text(buffer, written.ptr);
    if (i % 4 == 0)
    {
      char & last = text[text.find('e') - 1];
      last = static_cast<char>(std::clamp(last - '0' + offset(random), 0, 9) + '0');
    }
    ExpectSameAsFromChars(text);
    if (::testing::Test::HasFailure())
    {
      return;
    }
  }
}
} // namespace
} // namespace vemo
