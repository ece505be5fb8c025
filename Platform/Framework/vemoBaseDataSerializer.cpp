/*
 * Shared helpers of data serializers: finding a data class's serializer through ITK's object
 * factory, making a unique file-name start, and joining file names to the working directory.
 */
#include "vemoBaseDataSerializer.h"

#include "vemoUIDGenerator.h"

namespace vemo
{
BaseDataSerializer::Pointer
BaseDataSerializer::CreateSerializer(const std::string & dataClassName)
{
  const std::string serializerName = dataClassName + "Serializer";
  itk::LightObject::Pointer made = itk::ObjectFactoryBase::CreateInstance(serializerName.c_str());
  // Null when no factory makes that name or the object made is not a data serializer.
  return dynamic_cast<BaseDataSerializer *>(made.GetPointer());
}

std::string
BaseDataSerializer::GetUniqueFilename()
{
  UIDGenerator generator("", 16);
  return generator.GetUID();
}

std::string
BaseDataSerializer::GetFullPath(const std::string & fileName) const
{
  if (m_WorkingDirectory.empty())
  {
    return fileName;
  }
  const char last = m_WorkingDirectory.back();
  // Adds a separator only when one is missing: "scene" with "a.nrrd" gives "scene/a.nrrd", and
  // "scene/" gives the same.
  return (last == '/' || last == '\\') ? m_WorkingDirectory + fileName : m_WorkingDirectory + "/" + fileName;
}
} // namespace vemo
