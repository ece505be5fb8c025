#ifndef vemoXmlAttributes_h
#define vemoXmlAttributes_h

#include <string>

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
} // namespace vemo

#endif
