#ifndef vemoErrorOf_h
#define vemoErrorOf_h

#include <functional>
#include <string>

#include <itkMacro.h>

namespace vemo
{
/** Test helper: the description of the framework error that `function`
 * throws, or "(no exception)". */
inline std::string
ErrorOf(const std::function<void()> & function)
{
  try
  {
    function();
  }
  catch (const itk::ExceptionObject & exception)
  {
    return exception.GetDescription();
  }
  return "(no exception)";
}
} // namespace vemo

#endif
