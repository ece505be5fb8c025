#ifndef vemoExceptionText_h
#define vemoExceptionText_h

#include <string>

#include <itkMacro.h>

namespace vemo
{
/** The message of a framework or ITK error for a user: its description
 * without the leading "itk::ERROR: Class(0x...): " (or "ITK ERROR: ...")
 * that object errors carry. */
std::string
ExceptionText(const itk::ExceptionObject & error);
} // namespace vemo

#endif
