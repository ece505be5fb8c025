#ifndef vemoPluginFramework_h
#define vemoPluginFramework_h

#include <memory>
#include <string>
#include <vector>

#include "vemoDataStorage.h"
#include "vemoExtensionRegistry.h"
#include "vemoExtensionTypeRegistry.h"
#include "vemoMacros.h"
#include "vemoPluginContext.h"
#include "vemoPluginManifest.h"

class QPluginLoader;

namespace vemo
{
class PluginActivatorInterface;

/** Loads plug-in libraries, starts them in the order their requirements ask
 * for and stops them in reverse.
 *
 * A plug-in library is a Qt plug-in (Q_PLUGIN_METADATA with IID
 * vemoPluginActivatorInterface_iid) whose instance is the plug-in's activator.
 * Its symbolic name is the "SymbolicName" entry of the plug-in's metadata JSON
 * when there is one, else the library's file name without "lib" and ".so"
 * with every "_" read as "." (liborg_example_views.so -> org.example.views).
 * Under that name the library carries Qt resources: ":/<symbolic
 * name>/META-INF/MANIFEST.MF" (required; its Plugin-SymbolicName must be the
 * same name) and ":/<symbolic name>/plugin.xml" (optional; its extensions go
 * to the extension registry once the plug-in runs).
 *
 * Install refuses, with one error line in the framework log, a library that
 * is missing, cannot be loaded, is not such a Qt plug-in, has no or a broken
 * manifest, a symbolic name that is already installed or no activator; the
 * framework keeps working with the others. Start starts every installed
 * plug-in after the plug-ins it requires (Require-Plugin); a plug-in whose
 * requirement is not installed or not running, whose requirements form a
 * cycle, or whose start throws, is not started (one error line each). A
 * broken plugin.xml is logged and leaves the plug-in running without
 * extensions. Stop (also run on destruction) calls stop in reverse start
 * order and removes the plug-in's extensions and the extension types it
 * registered while starting. Libraries stay loaded until the process ends.
 * GUI thread only. */
class PluginFramework : public itk::Object
{
public:
  vemoClassMacro(PluginFramework, itk::Object);
  vemoNewMacro(Self);

  enum class State
  {
    Installed,
    Active,
    /** Installed but not started: a requirement is missing, cyclic or failed, or start threw. */
    Failed,
    /** Stopped after it was active. */
    Stopped
  };

  /** What the framework knows about an installed plug-in. */
  struct PluginInfo
  {
    std::string symbolicName;
    std::string libraryPath;
    State state = State::Installed;
    /** Why the plug-in is not running (state Failed). */
    std::string problem;
    PluginManifest::ConstPointer manifest;
  };

  /** Installs every "lib*.so" of the folder that is a Qt plug-in, in
   * file-name order (other libraries are skipped without a word); returns the
   * number installed. A missing folder is logged. */
  unsigned int
  InstallFolder(const std::string & folder);
  /** Installs one plug-in library; false (logged) when it is refused. */
  bool
  Install(const std::string & libraryPath);

  /** Starts every installed plug-in that is not running. */
  void
  Start();
  /** Stops the running plug-ins in reverse start order. */
  void
  Stop();

  /** The installed plug-ins, in install order. */
  std::vector<PluginInfo>
  GetPlugins() const;
  /** The plug-in's state and problem; null when it is not installed. */
  const PluginInfo *
  GetPlugin(const std::string & symbolicName) const;
  /** Symbolic names of the running plug-ins in the order they were started. */
  std::vector<std::string>
  GetActivePlugins() const;

  /** The symbolic name the framework uses for a library without a name in its metadata. */
  static std::string
  SymbolicNameFromLibraryFileName(const std::string & fileName);

  ExtensionTypeRegistry *
  GetExtensionTypeRegistry() const
  {
    return m_TypeRegistry;
  }
  /** Replaces the type registry (the process-wide one by default) while no plug-in runs. */
  void
  SetExtensionTypeRegistry(ExtensionTypeRegistry * registry);
  ExtensionRegistry *
  GetExtensionRegistry() const
  {
    return m_ExtensionRegistry;
  }
  /** The workbench's data storage handed to plug-ins through their context. */
  itkSetObjectMacro(DataStorage, DataStorage);
  itkGetModifiableObjectMacro(DataStorage, DataStorage);

protected:
  PluginFramework();
  ~PluginFramework() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  struct Plugin;

  Plugin *
  Find(const std::string & symbolicName) const;
  void
  StartWithRequirements(Plugin & plugin, std::vector<Plugin *> & path);
  void
  StartOne(Plugin & plugin);
  void
  Fail(Plugin & plugin, const std::string & problem);

  std::vector<std::unique_ptr<Plugin>> m_Plugins;
  std::vector<Plugin *> m_StartOrder;
  ExtensionTypeRegistry::Pointer m_TypeRegistry;
  ExtensionRegistry::Pointer m_ExtensionRegistry;
  DataStorage::Pointer m_DataStorage;
};
} // namespace vemo

#endif
