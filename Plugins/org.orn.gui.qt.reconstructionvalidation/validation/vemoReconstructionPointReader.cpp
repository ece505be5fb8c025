#include "vemoReconstructionPointReader.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>
#include <system_error>
#include <vector>

#include "vemoEvaluationMask.h"
#include "vemoFloatText.h"
#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** The "C" locale for strtof_l, made once. */
locale_t
CLocale()
{
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
  return locale;
}

bool
IsSpace(char c)
{
  return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool
IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

/** Reads one float from text[position, end) the way `stream >> value` does
 * on a stream with the "C" locale: white space is skipped, then the longest
 * prefix of the form [sign] digits [. digits] [e [sign] digits] is taken (a
 * run of leading zeros counts once) and converted; text that does not convert
 * completely fails, and so does a value beyond the float range. `atEnd`
 * tells whether the text ended while skipping or reading, as the stream's
 * end-of-file flag would. Returns whether a number was read. */
bool
ExtractFloat(const char * text, std::size_t end, std::size_t & position, float & value, bool & atEnd)
{
  while (position < end && IsSpace(text[position]))
  {
    ++position;
  }
  if (position == end)
  {
    atEnd = true;
    return false;
  }
  char collected[128];
  std::string longCollected;
  std::size_t length = 0;
  const auto keep = [&](char c)
  {
    if (length < sizeof(collected) - 1)
    {
      collected[length] = c;
    }
    else
    {
      if (length == sizeof(collected) - 1)
      {
        longCollected.assign(collected, length);
      }
      longCollected += c;
    }
    ++length;
  };

  if (text[position] == '+' || text[position] == '-')
  {
    keep(text[position++]);
  }
  bool mantissa = false;
  while (position < end && text[position] == '0')
  {
    if (!mantissa)
    {
      keep('0');
      mantissa = true;
    }
    ++position;
  }
  bool point = false;
  bool exponent = false;
  while (position < end)
  {
    const char c = text[position];
    if (IsDigit(c))
    {
      keep(c);
      mantissa = true;
    }
    else if (c == '.' && !point && !exponent)
    {
      keep('.');
      point = true;
    }
    else if ((c == 'e' || c == 'E') && !exponent && mantissa)
    {
      keep('e');
      exponent = true;
      if (++position == end)
      {
        break;
      }
      if (text[position] != '+' && text[position] != '-')
      {
        continue;
      }
      keep(text[position]);
    }
    else
    {
      break;
    }
    ++position;
  }
  atEnd = position == end;

  const char * first = length < sizeof(collected) ? collected : longCollected.c_str();
  if (length < sizeof(collected))
  {
    collected[length] = '\0';
  }
  // FloatText gives from_chars's correctly rounded value, as strtof does; what it does
  // not take completely (a leading '+', a value out of range, a text that is
  // no number) is left to strtof itself.
  const auto [stop, error] = FloatText::Parse(first, first + length, value);
  if (error == std::errc() && stop == first + length)
  {
    return true;
  }
  char * sanity = nullptr;
  value = strtof_l(first, &sanity, CLocale());
  if (sanity == first || *sanity != '\0')
  {
    value = 0.0f;
    return false;
  }
  if (value == std::numeric_limits<float>::infinity() || value == -std::numeric_limits<float>::infinity())
  {
    return false;
  }
  return true;
}
} // namespace

vtkSmartPointer<vtkPoints>
ReadReconstructionPoints(std::istream & stream, const EvaluationMask & mask)
{
  // The whole text at once: parsing from memory is several times faster than
  // reading number by number from the stream.
  // Taken from the stream's buffer in blocks, not character by character.
  std::string text;
  if (std::streambuf * buffer = stream.rdbuf())
  {
    std::vector<char> block(1 << 16);
    std::streamsize got = 0;
    while ((got = buffer->sgetn(block.data(), static_cast<std::streamsize>(block.size()))) > 0)
    {
      text.append(block.data(), static_cast<std::size_t>(got));
    }
  }
  if (stream.bad())
  {
    vemoGenericExceptionMacro(<< "Reconstruction file could not be read");
  }
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  std::size_t position = 0;
  bool atEnd = false;
  for (long pointNumber = 1;; ++pointNumber)
  {
    float values[5];
    int count = 0;
    while (count < 5 && ExtractFloat(text.data(), text.size(), position, values[count], atEnd))
    {
      ++count;
    }
    if (count == 0 && atEnd)
    {
      break; // normal end of the file
    }
    if (count < 5)
    {
      if (atEnd)
      {
        vemoGenericExceptionMacro(<< "Reconstruction file ends inside point " << pointNumber);
      }
      vemoGenericExceptionMacro(<< "Reconstruction file holds an unreadable number in point " << pointNumber);
    }
    const float u = values[0], v = values[1], x = values[2], y = values[3], z = values[4];
    if ((x == 0.0f && y == 0.0f && z == 0.0f) || !mask.Keeps(u, v))
    {
      continue;
    }
    points->InsertNextPoint(x, y, z);
  }
  return points;
}
} // namespace vemo
