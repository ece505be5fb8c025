/*
 * Writes one Vessel as a single line of space-separated tokens and parses such a line back. The
 * writer formats the record into a per-thread char buffer with std::to_chars and passes it to the
 * stream buffer in one sputn. RecordReader pulls tokens through StreamScanner in a fixed order:
 * keyword, id, two flags, three integer properties, the element list and the reduced element list.
 * A handle is assigned only when the whole record parses; otherwise the error text says which
 * token failed and the scanner is marked failed.
 */
#include "vemoVessel.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "vemoFloatText.h"
#include "vemoStreamScanner.h"

namespace vemo
{
// For example, i = 5 on a vessel with three elements throws "outside of 0..2".
VesselElement
Vessel::getElement(int i) const
{
  if (i < 0 || i >= getSize())
  {
    throw std::out_of_range("vessel element index " + std::to_string(i) + " outside of 0.." +
                            std::to_string(getSize() - 1));
  }
  return m_Elements[static_cast<std::size_t>(i)];
}

// Compares the content (id, properties and both element lists), not identity.
bool
Vessel::hasSameContent(const Vessel & other) const
{
  return m_Id == other.m_Id && m_Properties == other.m_Properties && m_Elements == other.m_Elements &&
         m_ReducedElements == other.m_ReducedElements;
}

namespace
{
// The record's first word; docs/vessel-tree-format.md describes the record.
constexpr char recordKeyword[] = "Vessel";
// sizeof counts the terminating NUL, so one is subtracted.
constexpr std::size_t recordKeywordLength = sizeof(recordKeyword) - 1;

// Longest token of any number written: a float in shortest form has at most
// 15 characters ("-1.17549435e-38"), an int32 11, a uint32 10.
constexpr std::size_t maxElementText = 4 * 16 + 11;

char *
writeNumber(char * p, char * end, float value)
{
  // to_chars without a format writes the shortest text that reads back to the same float.
  return std::to_chars(p, end, value).ptr;
}

template<class Int>
char *
writeNumber(char * p, char * end, Int value)
{
  return std::to_chars(p, end, value).ptr;
}

// Writes the count, then five tokens per element. There is no leading space, so the caller adds
// the separator before the list.
char *
writeElements(char * p, char * end, const VesselElementList & elements)
{
  p = writeNumber(p, end, static_cast<std::int32_t>(elements.size()));
  for (const VesselElement & e : elements)
  {
    *p++ = ' ';
    p = writeNumber(p, end, e.x);
    *p++ = ' ';
    p = writeNumber(p, end, e.y);
    *p++ = ' ';
    p = writeNumber(p, end, e.z);
    *p++ = ' ';
    p = writeNumber(p, end, e.diameter);
    *p++ = ' ';
    p = writeNumber(p, end, e.tag);
  }
  return p;
}

/** Reads the tokens of one record straight from the stream buffer. */
class RecordReader
{
public:
  RecordReader(std::istream & is, std::string & error)
    : m_Scanner(is)
    , m_Error(error)
  {
  }

  StreamScanner &
  scanner()
  {
    return m_Scanner;
  }

  bool
  word(const char * what)
  {
    // readWord returns 0 at the end of the stream and a negative length for a token that does not
    // fit in m_Token.
    m_Length = m_Scanner.readWord(m_Token, static_cast<int>(sizeof(m_Token)));
    if (m_Length == 0)
    {
      m_Error = std::string("the stream ends inside a vessel record; expected ") + what;
      return false;
    }
    if (m_Length < 0)
    {
      m_Error =
        std::string("vessel record: ") + what + " is longer than " + std::to_string(sizeof(m_Token)) + " characters";
      return false;
    }
    return true;
  }

  bool
  keyword()
  {
    if (!word("the word \"Vessel\""))
    {
      return false;
    }
    // Length and bytes must both match, so "Vesse" and "Vessels" are both rejected.
    if (static_cast<std::size_t>(m_Length) != recordKeywordLength ||
        std::memcmp(m_Token, recordKeyword, recordKeywordLength) != 0)
    {
      m_Error = "expected a vessel record starting with \"Vessel\", found \"" + token() + "\"";
      return false;
    }
    return true;
  }

  template<class Number>
  bool
  number(Number & value, const char * what)
  {
    if (!word(what))
    {
      return false;
    }
    std::from_chars_result result;
    if constexpr (std::is_same_v<Number, float>)
    {
      result = FloatText::Parse(m_Token, m_Token + m_Length, value);
    }
    else
    {
      result = std::from_chars(m_Token, m_Token + m_Length, value);
    }
    const auto [end, ec] = result;
    // The whole token must be consumed, so "12abc" is reported as bad, not read as 12.
    if (ec != std::errc() || end != m_Token + m_Length)
    {
      return bad(what);
    }
    return true;
  }

  bool
  flag(bool & value, const char * what)
  {
    if (!word(what))
    {
      return false;
    }
    // Only the single characters 0 and 1 are accepted.
    if (m_Length != 1 || (m_Token[0] != '0' && m_Token[0] != '1'))
    {
      return bad(what);
    }
    value = m_Token[0] == '1';
    return true;
  }

  bool
  elements(VesselElementList & list, const char * countName)
  {
    std::int32_t count = 0;
    if (!number(count, countName))
    {
      return false;
    }
    if (count < 0)
    {
      return bad(countName);
    }
    // A hostile count must not reserve memory the stream cannot fill.
    list.reserve(static_cast<std::size_t>(std::min<std::int32_t>(count, 4096)));
    // Stops at the first bad number, leaving a partly filled list; readTreeValue then discards the
    // vessel.
    for (std::int32_t i = 0; i < count; ++i)
    {
      VesselElement e;
      if (!number(e.x, "an element x") || !number(e.y, "an element y") || !number(e.z, "an element z") ||
          !number(e.diameter, "an element diameter") || !number(e.tag, "an element tag"))
      {
        return false;
      }
      list.add(e);
    }
    return true;
  }

private:
  std::string
  token() const
  {
    return std::string(m_Token, static_cast<std::size_t>(m_Length));
  }

  bool
  bad(const char * what)
  {
    m_Error = std::string("vessel record: bad ") + what + " \"" + token() + "\"";
    return false;
  }

  StreamScanner m_Scanner;
  std::string & m_Error;
  char m_Token[64];
  int m_Length = 0;
};
} // namespace

std::ostream &
operator<<(std::ostream & os, const ar<Vessel> & vessel)
{
  const std::ostream::sentry sentry(os);
  if (!sentry)
  {
    return os;
  }
  // A null handle writes nothing and sets failbit.
  if (!vessel)
  {
    os.setstate(std::ios_base::failbit);
    return os;
  }
  const Vessel & v = *vessel;
  const VesselProperties & p = v.getProperties();
  const std::size_t samples = v.getElementsList().size() + v.getReducedEelementsList().size();
  thread_local std::string buffer;
  // Each element needs at most maxElementText characters plus five spaces, and the fixed 128
  // leaves room for the keyword, id, flags, properties and counts. The buffer only grows, so later
  // calls on the same thread reuse it.
  buffer.resize(std::max(buffer.size(), 128 + samples * (maxElementText + 5)));
  char * const begin = buffer.data();
  char * const end = begin + buffer.size();
  char * o = begin;
  std::memcpy(o, recordKeyword, recordKeywordLength);
  o += recordKeywordLength;
  *o++ = ' ';
  o = writeNumber(o, end, static_cast<std::int32_t>(v.getId()));
  *o++ = ' ';
  *o++ = p.isVisible() ? '1' : '0';
  *o++ = ' ';
  *o++ = p.isActive() ? '1' : '0';
  *o++ = ' ';
  o = writeNumber(o, end, p.getBloodVesselType());
  *o++ = ' ';
  o = writeNumber(o, end, p.getSegment());
  *o++ = ' ';
  o = writeNumber(o, end, p.getResectionStatus());
  *o++ = ' ';
  o = writeElements(o, end, v.getElementsList());
  *o++ = ' ';
  o = writeElements(o, end, v.getReducedEelementsList());
  const auto length = static_cast<std::streamsize>(o - begin);
  // A short write sets badbit.
  if (os.rdbuf()->sputn(begin, length) != length)
  {
    os.setstate(std::ios_base::badbit);
  }
  return os;
}

bool
readTreeValue(std::istream & is, ar<Vessel> & vessel, std::string & error)
{
  // The second argument stops the sentry from skipping whitespace, so whitespace is left to the
  // scanner.
  const std::istream::sentry sentry(is, true);
  if (!sentry)
  {
    error = "the stream is not readable";
    return false;
  }
  RecordReader in(is, error);
  // The vessel is built in a unique_ptr, so a failed parse frees it and leaves the caller's handle
  // unchanged.
  auto v = std::make_unique<Vessel>();
  VesselProperties & p = v->getProperties();
  std::int32_t id = 0;
  std::int32_t type = 0;
  std::int32_t segment = 0;
  std::int32_t status = 0;
  // These defaults reach the vessel only if the whole record parses.
  bool visible = true;
  bool active = false;
  const bool ok = in.keyword() && in.number(id, "vessel id") && in.flag(visible, "visible flag") &&
                  in.flag(active, "active flag") && in.number(type, "blood vessel type") &&
                  in.number(segment, "segment") && in.number(status, "resection status") &&
                  in.elements(v->getElementsList(), "element count") &&
                  in.elements(v->getReducedEelementsList(), "reduced element count");
  if (!ok)
  {
    in.scanner().setFailed();
    return false;
  }
  v->setId(id);
  p.setVisible(visible);
  p.setActive(active);
  p.setBloodVesselType(type);
  p.setSegment(segment);
  p.setResectionStatus(status);
  in.scanner().finish();
  // Ownership passes to the ar handle only after parsing succeeded.
  vessel = v.release();
  return true;
}

std::istream &
operator>>(std::istream & is, ar<Vessel> & vessel)
{
  std::string error;
  // The error text is discarded, so users of >> see only the state of the stream.
  readTreeValue(is, vessel, error);
  return is;
}
} // namespace vemo
