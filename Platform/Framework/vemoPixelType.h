#ifndef vemoPixelType_h
#define vemoPixelType_h

#include <cstddef>
#include <string>

namespace vemo
{
/** The scalar voxel type of an image: one of eight C++ types. */
class PixelType
{
public:
  enum ComponentType
  {
    Char,
    UChar,
    Short,
    UShort,
    Int,
    UInt,
    Float,
    Double
  };

  constexpr PixelType(ComponentType type = UChar)
    : m_Type(type)
  {
  }

  ComponentType
  GetComponentType() const
  {
    return m_Type;
  }
  /** Bytes per voxel. */
  std::size_t
  GetSize() const;
  unsigned int
  GetBitsPerComponent() const
  {
    return static_cast<unsigned int>(this->GetSize() * 8);
  }
  bool
  IsInteger() const
  {
    return m_Type != Float && m_Type != Double;
  }
  bool
  IsSigned() const;
  /** The C++ name: "char", "unsigned char", "short", "unsigned short",
   * "int", "unsigned int", "float", "double". */
  std::string
  GetTypeAsString() const;

  bool
  operator==(const PixelType & other) const
  {
    return m_Type == other.m_Type;
  }
  bool
  operator!=(const PixelType & other) const
  {
    return m_Type != other.m_Type;
  }

private:
  ComponentType m_Type;
};

/** The pixel type of a C++ scalar type (only the eight types compile). */
template<typename T>
constexpr PixelType
MakePixelType();

template<>
constexpr PixelType
MakePixelType<char>()
{
  return PixelType(PixelType::Char);
}
template<>
constexpr PixelType
MakePixelType<unsigned char>()
{
  return PixelType(PixelType::UChar);
}
template<>
constexpr PixelType
MakePixelType<short>()
{
  return PixelType(PixelType::Short);
}
template<>
constexpr PixelType
MakePixelType<unsigned short>()
{
  return PixelType(PixelType::UShort);
}
template<>
constexpr PixelType
MakePixelType<int>()
{
  return PixelType(PixelType::Int);
}
template<>
constexpr PixelType
MakePixelType<unsigned int>()
{
  return PixelType(PixelType::UInt);
}
template<>
constexpr PixelType
MakePixelType<float>()
{
  return PixelType(PixelType::Float);
}
template<>
constexpr PixelType
MakePixelType<double>()
{
  return PixelType(PixelType::Double);
}

/** Calls `function(T{})` with a value of the C++ type of `type`. */
template<typename TFunction>
decltype(auto)
DispatchPixelType(const PixelType & type, TFunction && function)
{
  switch (type.GetComponentType())
  {
    case PixelType::Char:
      return function(static_cast<char>(0));
    case PixelType::UChar:
      return function(static_cast<unsigned char>(0));
    case PixelType::Short:
      return function(static_cast<short>(0));
    case PixelType::UShort:
      return function(static_cast<unsigned short>(0));
    case PixelType::Int:
      return function(static_cast<int>(0));
    case PixelType::UInt:
      return function(static_cast<unsigned int>(0));
    case PixelType::Float:
      return function(static_cast<float>(0));
    case PixelType::Double:
    default:
      return function(static_cast<double>(0));
  }
}
} // namespace vemo

#endif
