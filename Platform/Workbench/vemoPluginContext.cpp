/*
 * Holds one plug-in's name, library path and manifest, all set together by Initialize, and
 * forwards type registry and data storage requests to the framework that made it.
 */
#include "vemoPluginContext.h"

#include "vemoPluginFramework.h"

namespace vemo
{
void
PluginContext::Initialize(PluginFramework * framework,
                          const std::string & symbolicName,
                          const std::string & libraryPath,
                          const PluginManifest * manifest)
{
  m_Framework = framework;
  m_SymbolicName = symbolicName;
  m_LibraryPath = libraryPath;
  m_Manifest = manifest;
  this->Modified();
}

ExtensionTypeRegistry *
PluginContext::GetExtensionTypeRegistry() const
{
  // Both forwarding getters give null until Initialize has supplied a framework.
  return m_Framework ? m_Framework->GetExtensionTypeRegistry() : nullptr;
}

DataStorage *
PluginContext::GetDataStorage() const
{
  return m_Framework ? m_Framework->GetDataStorage() : nullptr;
}

void
PluginContext::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "SymbolicName: " << m_SymbolicName << "\n";
  os << indent << "LibraryPath: " << m_LibraryPath << "\n";
}
} // namespace vemo
