/*
 * Stores the description and ITK source version as strings; a null description becomes empty text
 * and a null version the linked ITK's version.
 */
#include "vemoIOFactory.h"

#include <itkVersion.h>

namespace vemo
{
IOFactory::IOFactory(const char * description, const char * sourceVersion)
  : m_Description(description != nullptr ? description : "")
  , m_SourceVersion(sourceVersion != nullptr ? sourceVersion : ITK_SOURCE_VERSION)
{
}

const char *
IOFactory::GetITKSourceVersion() const
{
  return m_SourceVersion.c_str();
}

const char *
IOFactory::GetDescription() const
{
  return m_Description.c_str();
}
} // namespace vemo
