/*
 * Size and signedness come from dispatching to the pixel type's C++ type; the name comes from a
 * switch over the eight codes.
 */
#include "vemoPixelType.h"

namespace vemo
{
std::size_t
PixelType::GetSize() const
{
  return DispatchPixelType(*this, [](auto value) { return sizeof(value); });
}

bool
PixelType::IsSigned() const
{
  // Casting -1 to an unsigned type wraps to its maximum, so the test is true only for signed
  // integers and floating types.
  return DispatchPixelType(*this, [](auto value) { return static_cast<decltype(value)>(-1) < 0; });
}

std::string
PixelType::GetTypeAsString() const
{
  switch (m_Type)
  {
    case Char:
      return "char";
    case UChar:
      return "unsigned char";
    case Short:
      return "short";
    case UShort:
      return "unsigned short";
    case Int:
      return "int";
    case UInt:
      return "unsigned int";
    case Float:
      return "float";
    case Double:
      return "double";
  }
  return "unknown";
}
} // namespace vemo
