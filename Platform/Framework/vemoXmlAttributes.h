#ifndef vemoXmlAttributes_h
#define vemoXmlAttributes_h

#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace vemo
{
/** Number attributes of XML files, independent of the process's locale.
 *
 * Reals are written in the shortest form that reads back to exactly the same
 * double ("0.1", "127.5", "0.80000001192092896" for the float 0.8), so no
 * precision is lost as it would be with the XML library's six-decimal form.
 * Reading requires the whole attribute text to be one number. */
std::string
FormatReal(double value);
void
SetRealAttribute(TiXmlElement & element, const char * name, double value);
/** True when the attribute exists and is a real (the value is left alone otherwise). */
bool
GetRealAttribute(const TiXmlElement & element, const char * name, double & value);
/** True when the attribute exists and is a decimal integer that fits an int. */
bool
GetIntAttribute(const TiXmlElement & element, const char * name, int & value);

/** The deepest nesting of elements in an XML text, counted from its tags.
 * Comments, CDATA sections, declarations and processing instructions are
 * skipped as the XML parser skips them, so the count is never below the
 * depth to which the parser recurses (one call per level): texts deeper than
 * the reader's limit are refused before they are parsed. */
int
XmlNestingDepth(const std::string & text);

/** Parses an XML file into the document. Refuses, with the reason in
 * `problem`: a path that is no regular file (a FIFO, a device, a folder),
 * which is never opened; a file that cannot be read; elements nested deeper
 * than `maximumNesting`; and malformed XML ("malformed XML (description at
 * line N)"). Line ends are read as the XML library reads them from files. */
bool
LoadXmlFile(const std::string & path, TiXmlDocument & document, int maximumNesting, std::string & problem);
} // namespace vemo

#endif
