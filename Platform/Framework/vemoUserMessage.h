#ifndef vemoUserMessage_h
#define vemoUserMessage_h

#include <exception>
#include <string>

namespace vemo
{
/** Turns what the libraries report (exceptions, log lines) into sentences a
 * clinician can read, for every host that shows messages to users.
 *
 * Takes an exception or a message text; gives one line of text: without the
 * "itk::ERROR" / "ITK ERROR" and "ERROR:" prefixes, the "ClassName(0x...)"
 * of the object that threw, any other memory address and source file
 * locations ("/src/x.cpp:83", "In x.cxx, line 83", "Core/IO/vemoX:52:"), a leading "ClassName: " of a log
 * line, with whitespace runs made one space, the first letter upper case and
 * a final full stop. Internal landmark indices, which count from 0
 * ("landmarks 0 and 7", "landmark 3"), become the point numbers the user
 * sees, counted from 1 ("points 1 and 8", "point 4"). Running out of memory
 * and unknown failures get sentences of their own. Never throws on any text
 * (an empty text gives an empty message). */
class UserMessage
{
public:
  /** The message of an exception (itk::ExceptionObject's description, or what()). */
  static std::string
  FromException(const std::exception & error);
  /** The message of an exception caught with `catch (...)`. */
  static std::string
  FromException(std::exception_ptr error);
  /** A message text made readable (see the class description). */
  static std::string
  FromText(const std::string & text);
};
} // namespace vemo

#endif
