/*
 * Converts arbitrary bytes into well-formed UTF-8 by keeping each valid sequence and re-encoding
 * every other byte as its Latin-1 character, then builds single-line and markup-escaped variants
 * on top of that. SequenceAt is the only decoder: IsWellFormed walks it to the end, Of uses it to
 * decide byte by byte, and OneLine decodes Of's output again to find control characters.
 */
#include "vemoUtf8Text.h"

namespace vemo
{
namespace
{
/** The length of the well-formed UTF-8 sequence at `at` and its code point,
 * or 0 when the bytes there are none. */
std::size_t
SequenceAt(const std::string & text, std::size_t at, char32_t & codePoint)
{
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80)
  {
    codePoint = lead;
    return 1;
  }
  // C0 and C1 are not accepted as leads because any two-byte form starting with them encodes a
  // value below U+0080, which is overlong.
  if (lead >= 0xC2 && lead <= 0xDF)
  {
    length = 2;
    codePoint = lead & 0x1F;
    minimum = 0x80;
  }
  else if (lead >= 0xE0 && lead <= 0xEF)
  {
    length = 3;
    codePoint = lead & 0x0F;
    minimum = 0x800;
  }
  else if (lead >= 0xF0 && lead <= 0xF4)
  {
    length = 4;
    codePoint = lead & 0x07;
    minimum = 0x10000;
  }
  else
  {
    return 0;
  }
  if (at + length > text.size())
  {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i)
  {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80)
    {
      return 0;
    }
    // Example: C3 BC starts at 0x03, then (0x03 << 6) | 0x3C = 0xFC, which is U+00FC.
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF that F4
  // leads can reach, and UTF-16 surrogates.
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
  {
    return 0;
  }
  return length;
}

void
AppendLatin1(std::string & out, unsigned char byte)
{
  if (byte < 0x80)
  {
    out += static_cast<char>(byte);
  }
  else
  {
    // Two-byte encoding of U+0080 to U+00FF: 0xFC becomes C3 BC, the same bytes a well-formed
    // input would have.
    out += static_cast<char>(0xC0 | (byte >> 6));
    out += static_cast<char>(0x80 | (byte & 0x3F));
  }
}
} // namespace

bool
Utf8Text::IsWellFormed(const std::string & bytes)
{
  for (std::size_t at = 0; at < bytes.size();)
  {
    char32_t codePoint = 0;
    const std::size_t length = SequenceAt(bytes, at, codePoint);
    if (length == 0)
    {
      return false;
    }
    at += length;
  }
  return true;
}

std::string
Utf8Text::Of(const std::string & bytes)
{
  if (IsWellFormed(bytes))
  {
    return bytes;
  }
  std::string out;
  // Each byte grows to at most two, so half again is an estimate between the two extremes.
  out.reserve(bytes.size() + bytes.size() / 2);
  for (std::size_t at = 0; at < bytes.size();)
  {
    char32_t codePoint = 0;
    const std::size_t length = SequenceAt(bytes, at, codePoint);
    if (length == 0)
    {
      AppendLatin1(out, static_cast<unsigned char>(bytes[at]));
      ++at;
    }
    else
    {
      out.append(bytes, at, length);
      at += length;
    }
  }
  return out;
}

std::string
Utf8Text::OneLine(const std::string & bytes)
{
  const std::string text = Of(bytes);
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();)
  {
    char32_t codePoint = 0;
    const std::size_t length = SequenceAt(text, at, codePoint);
    // Of's output is well-formed (the Latin-1 fallbacks are valid two-byte sequences), so length
    // is never 0 here and the loop always advances.
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F))
    {
      out += ' ';
    }
    else
    {
      out.append(text, at, length);
    }
    at += length;
  }
  const auto first = out.find_first_not_of(' ');
  if (first == std::string::npos)
  {
    return std::string();
  }
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string
Utf8Text::EscapeMarkup(const std::string & bytes)
{
  std::string escaped;
  for (const char c : Of(bytes))
  {
    // Only ASCII controls are replaced; the bytes of multi-byte sequences are all 0x80 or higher
    // and pass through unchanged, as does 0x7F.
    if (static_cast<unsigned char>(c) < 0x20)
    {
      escaped += ' ';
      continue;
    }
    switch (c)
    {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}
} // namespace vemo
