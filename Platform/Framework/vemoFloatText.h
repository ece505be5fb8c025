#ifndef vemoFloatText_h
#define vemoFloatText_h

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace vemo
{
/** Reads a float from text with exactly the result of std::from_chars(first,
 * last, value) (general format, rounded to nearest): the same value, the same
 * end and the same error, for every text.
 *
 * Plain decimals that take the whole text ([-] digits [. digits] [e|E [+|-]
 * digits], at most 19 digits, a decimal exponent within 22 of the digits) are
 * converted here: the digits and the power of ten are exact doubles, so their
 * product or quotient is the decimal rounded once to a double, and rounding
 * that double to a float gives the float nearest to the decimal unless the
 * double lies exactly halfway between two floats (then the decimal may lie on
 * either side). That case and every other text go to std::from_chars. */
class FloatText
{
public:
  static std::from_chars_result
  Parse(const char * first, const char * last, float & value) noexcept
  {
    const char * p = first;
    const bool negative = p != last && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0;
    const char * const integerStart = p;
    for (; p != last && IsDigit(*p); ++p, ++count)
    {
      digits = count < 19 ? digits * 10 + static_cast<unsigned>(*p - '0') : digits;
    }
    if (p == integerStart)
    {
      return std::from_chars(first, last, value);
    }
    int fractionDigits = 0;
    if (p != last && *p == '.')
    {
      ++p;
      for (; p != last && IsDigit(*p); ++p, ++count, ++fractionDigits)
      {
        digits = count < 19 ? digits * 10 + static_cast<unsigned>(*p - '0') : digits;
      }
      if (fractionDigits == 0)
      {
        return std::from_chars(first, last, value);
      }
    }
    int exponent = 0;
    if (p != last && (*p == 'e' || *p == 'E'))
    {
      ++p;
      const bool negativeExponent = p != last && *p == '-';
      p += p != last && (*p == '-' || *p == '+') ? 1 : 0;
      const char * const exponentStart = p;
      for (; p != last && IsDigit(*p) && p - exponentStart < 4; ++p)
      {
        exponent = exponent * 10 + (*p - '0');
      }
      if (p == exponentStart)
      {
        return std::from_chars(first, last, value);
      }
      exponent = negativeExponent ? -exponent : exponent;
    }
    const int power = exponent - fractionDigits;
    if (p != last || count > 19 || digits > (std::uint64_t(1) << 53) || power < -22 || power > 22)
    {
      return std::from_chars(first, last, value);
    }
    static constexpr double powersOfTen[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    double rounded = static_cast<double>(digits);
    rounded = power < 0 ? rounded / powersOfTen[-power] : rounded * powersOfTen[power];
    // A float has 29 significand bits fewer than a double; halfway between two
    // floats those bits read 1000...0 (the range here holds normal floats only).
    std::uint64_t bits;
    std::memcpy(&bits, &rounded, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u)
    {
      return std::from_chars(first, last, value);
    }
    const float result = static_cast<float>(rounded);
    value = negative ? -result : result;
    return { last, std::errc() };
  }

private:
  static bool
  IsDigit(char c)
  {
    return static_cast<unsigned char>(c - '0') < 10;
  }
};
} // namespace vemo

#endif
