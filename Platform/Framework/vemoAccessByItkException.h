#ifndef vemoAccessByItkException_h
#define vemoAccessByItkException_h

#include <itkMacro.h>

namespace vemo
{
/** Thrown when an image cannot be accessed as an ITK image of one of the
 * requested pixel types and dimensions. */
class AccessByItkException : public itk::ExceptionObject
{
public:
  using itk::ExceptionObject::ExceptionObject;
  ~AccessByItkException() noexcept override = default;
  const char *
  GetNameOfClass() const override
  {
    return "AccessByItkException";
  }
};
} // namespace vemo

#endif
