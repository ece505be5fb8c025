#ifndef vemoPluginContext_h
#define vemoPluginContext_h

#include <string>

#include "vemoMacros.h"
#include "vemoPluginManifest.h"

namespace vemo
{
class PluginFramework;
class ExtensionTypeRegistry;
class DataStorage;

/** What a running plug-in is given by the framework that started it: its own
 * symbolic name, manifest and library path, the framework, the framework's
 * extension type registry (where the activator registers its view classes)
 * and the workbench's data storage (null when the host has none).
 *
 * Made by the plug-in framework for one plug-in; valid from start() to the end
 * of stop(). Holds the framework by plain pointer (the framework owns it). */
class PluginContext : public itk::Object
{
public:
  vemoClassMacro(PluginContext, itk::Object);
  vemoNewMacro(Self);

  const std::string &
  GetSymbolicName() const
  {
    return m_SymbolicName;
  }
  const std::string &
  GetLibraryPath() const
  {
    return m_LibraryPath;
  }
  const PluginManifest *
  GetManifest() const
  {
    return m_Manifest;
  }
  PluginFramework *
  GetPluginFramework() const
  {
    return m_Framework;
  }
  /** The framework's extension type registry. */
  ExtensionTypeRegistry *
  GetExtensionTypeRegistry() const;
  /** The framework's data storage, or null. */
  DataStorage *
  GetDataStorage() const;

  /** Set by the framework before start(). */
  void
  Initialize(PluginFramework * framework,
             const std::string & symbolicName,
             const std::string & libraryPath,
             const PluginManifest * manifest);

protected:
  PluginContext() = default;
  ~PluginContext() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  PluginFramework * m_Framework = nullptr;
  std::string m_SymbolicName;
  std::string m_LibraryPath;
  PluginManifest::ConstPointer m_Manifest;
};
} // namespace vemo

#endif
