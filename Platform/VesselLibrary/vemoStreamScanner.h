#ifndef vemoStreamScanner_h
#define vemoStreamScanner_h

#include <istream>
#include <streambuf>
#include <string>

namespace vemo
{
/** Reads the tokens of the tree stream straight from an input stream's buffer.
 *
 * White space is the "C" locale's (space, tab, line feed, vertical tab, form
 * feed, carriage return), whatever locale the stream has. The scanner keeps no
 * state of its own besides the stream, so readers that share a stream can take
 * turns. Nothing is read past the token asked for. */
class StreamScanner
{
public:
  using traits = std::char_traits<char>;

  explicit StreamScanner(std::istream & is)
    : m_Stream(is)
    , m_Buffer(is.rdbuf())
  {
  }

  static bool
  isSpace(int c)
  {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
  }

  /** Skips white space; the next character (not consumed), or EOF. */
  int
  skipSpace()
  {
    if (!m_Buffer)
    {
      m_AtEnd = true;
      return traits::eof();
    }
    int c = m_Buffer->sgetc();
    while (c != traits::eof() && isSpace(c))
    {
      c = m_Buffer->snextc();
    }
    if (c == traits::eof())
    {
      m_AtEnd = true;
    }
    return c;
  }

  /** The next character that is not white space, consumed; EOF at the end. */
  int
  nextNonSpace()
  {
    const int c = skipSpace();
    if (c != traits::eof())
    {
      m_Buffer->sbumpc();
    }
    return c;
  }

  /** Reads one white-space delimited word into buffer (not terminated).
   * Returns its length; 0 when the stream ends first; -1 when the word is
   * longer than capacity (the characters read so far are consumed). */
  int
  readWord(char * buffer, int capacity)
  {
    int c = skipSpace();
    int length = 0;
    while (c != traits::eof() && !isSpace(c))
    {
      if (length == capacity)
      {
        return -1;
      }
      buffer[length++] = static_cast<char>(c);
      c = m_Buffer->snextc();
    }
    if (c == traits::eof())
    {
      m_AtEnd = true;
    }
    return length;
  }

  /** Byte offset of the read position, or -1 when the stream cannot tell. */
  long long
  position() const
  {
    if (!m_Buffer)
    {
      return -1;
    }
    return static_cast<long long>(m_Buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in));
  }

  /** Marks the stream failed (and at its end when the end was reached). */
  void
  setFailed()
  {
    m_Stream.setstate(m_AtEnd ? (std::ios_base::failbit | std::ios_base::eofbit) : std::ios_base::failbit);
  }

  /** After a successful read: marks the end of the stream when it was reached. */
  void
  finish()
  {
    if (m_AtEnd)
    {
      m_Stream.setstate(std::ios_base::eofbit);
    }
  }

private:
  std::istream & m_Stream;
  std::streambuf * m_Buffer;
  bool m_AtEnd = false;
};
} // namespace vemo

#endif
