#ifndef vemoUtf8Text_h
#define vemoUtf8Text_h

#include <string>

namespace vemo
{
/** Text made fit for files and pictures that expect UTF-8 (XML scene files,
 * HTML reports, drawn text).
 *
 * Takes bytes of any origin: names read from DICOM files are often Latin-1
 * (character set ISO_IR 100), and an XML parser stumbles over such a byte
 * inside an attribute, losing the rest of the file. Gives the same text with
 * every well-formed UTF-8 sequence kept and every other byte taken as the
 * Latin-1 character of that value (so "M\xFCller" becomes "Müller"). Overlong
 * forms, surrogates and code points beyond U+10FFFF are not well-formed.
 * Refuses nothing. */
class Utf8Text
{
public:
  /** The text as well-formed UTF-8 (see the class description). */
  static std::string
  Of(const std::string & bytes);

  /** True when the text is well-formed UTF-8 already. */
  static bool
  IsWellFormed(const std::string & bytes);

  /** Of(), with the control characters (below U+0020, U+007F to U+009F)
   * turned into spaces and leading and trailing spaces dropped: one line
   * for a caption or a report's header. */
  static std::string
  OneLine(const std::string & bytes);

  /** Of(), fit for XML and HTML text and attributes: the control characters
   * below U+0020 (which XML does not allow) as spaces, and & < > " ' as
   * character references. */
  static std::string
  EscapeMarkup(const std::string & bytes);
};
} // namespace vemo

#endif
