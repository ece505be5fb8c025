/*
 * Finds a property class's serializer by appending "Serializer"; null when the factory makes none.
 */
#include "vemoBasePropertySerializer.h"

namespace vemo
{
BasePropertySerializer::Pointer
BasePropertySerializer::CreateSerializer(const std::string & propertyClassName)
{
  const std::string serializerName = propertyClassName + "Serializer";
  itk::LightObject::Pointer made = itk::ObjectFactoryBase::CreateInstance(serializerName.c_str());
  return dynamic_cast<BasePropertySerializer *>(made.GetPointer());
}
} // namespace vemo
