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

/** ExceptionText() of an error about a file, led by "<fileName>: " unless
 * the text already names the file (most readers and writers do). */
std::string
ExceptionTextNamingFile(const itk::ExceptionObject & error, const std::string & fileName);
} // namespace vemo

#endif
