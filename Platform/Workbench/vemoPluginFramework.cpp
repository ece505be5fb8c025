/*
 * Loads plug-in libraries through QPluginLoader, starts their activators in requirement order and
 * stops them in reverse. Install checks a library's Qt metadata, symbolic name, manifest resource
 * and activator before keeping a Plugin record in m_Plugins, which owns it. Start walks each
 * record's required plug-ins depth first, failing missing requirements and cycles. StartOne gives
 * each activator a fresh context, records the extension types it registered and feeds its
 * plugin.xml to the extension registry. m_StartOrder points into m_Plugins in start order for
 * Stop, which unregisters those types again.
 */
#include "vemoPluginFramework.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

#include <algorithm>
#include <exception>

#include "vemoExceptionText.h"
#include "vemoLogger.h"
#include "vemoPluginActivatorInterface.h"

namespace vemo
{
// One installed plug-in. The loader owns the library and the activator it gives, context is
// non-null only while the plug-in runs, and pluginXml stays empty when the library has no
// plugin.xml resource.
struct PluginFramework::Plugin
{
  PluginInfo info;
  std::unique_ptr<QPluginLoader> loader;
  PluginActivatorInterface * activator = nullptr;
  PluginContext::Pointer context;
  std::string pluginXml;
  /** Extension types that appeared while the plug-in started. */
  std::vector<std::string> registeredTypes;
};

namespace
{
bool
ReadResource(const QString & path, std::string & text)
{
  // Resources compiled into a plug-in library are found only once it is loaded, which is why
  // Install reads them after load().
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
  {
    return false;
  }
  text = file.readAll().toStdString();
  return true;
}

std::string
ErrorText(const std::exception & error)
{
  if (const auto * itkError = dynamic_cast<const itk::ExceptionObject *>(&error))
  {
    return ExceptionText(*itkError);
  }
  return error.what();
}
} // namespace

PluginFramework::PluginFramework()
  : m_TypeRegistry(ExtensionTypeRegistry::GetInstance())
  , m_ExtensionRegistry(ExtensionRegistry::New())
{
  // The extension registry creates views through the same type registry that the activators
  // register into.
  m_ExtensionRegistry->SetExtensionTypeRegistry(m_TypeRegistry);
}

PluginFramework::~PluginFramework()
{
  // Running activators stop, and their types are unregistered, before the Plugin records and their
  // loaders are destroyed.
  this->Stop();
}

std::string
PluginFramework::SymbolicNameFromLibraryFileName(const std::string & fileName)
{
  // For example "/opt/p/libvemo_ui_views.so" loses its folder, "lib" and ".so" and gives
  // "vemo.ui.views"; a name that is only ".so" keeps its suffix.
  std::string name = QFileInfo(QString::fromStdString(fileName)).fileName().toStdString();
  if (name.compare(0, 3, "lib") == 0)
  {
    name.erase(0, 3);
  }
  const std::string suffix = ".so";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
  {
    name.erase(name.size() - suffix.size());
  }
  std::replace(name.begin(), name.end(), '_', '.');
  return name;
}

unsigned int
PluginFramework::InstallFolder(const std::string & folder)
{
  const QDir directory(QString::fromStdString(folder));
  if (!directory.exists())
  {
    ornlog_error << "Plug-in folder \"" << folder << "\" does not exist";
    return 0;
  }
  unsigned int installed = 0;
  // Only readable files matching lib*.so are taken, in name order, and that order becomes the
  // install order that Start walks.
  const auto files = directory.entryInfoList({ "lib*.so" }, QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo & file : files)
  {
    // Plug-ins may sit beside ordinary libraries (a build tree's library folder); those are no plug-ins at all.
    if (QPluginLoader(file.absoluteFilePath()).metaData().isEmpty())
    {
      continue;
    }
    if (this->Install(file.absoluteFilePath().toStdString()))
    {
      ++installed;
    }
  }
  return installed;
}

bool
PluginFramework::Install(const std::string & libraryPath)
{
  const auto refuse = [&libraryPath](const std::string & reason)
  {
    ornlog_error << "Plug-in library \"" << libraryPath << "\" is not loaded: " << reason;
    return false;
  };
  const QFileInfo file(QString::fromStdString(libraryPath));
  if (!file.isFile())
  {
    return refuse("the file does not exist");
  }
  auto plugin = std::make_unique<Plugin>();
  plugin->info.libraryPath = file.absoluteFilePath().toStdString();
  plugin->loader = std::make_unique<QPluginLoader>(file.absoluteFilePath());

  const QJsonObject metaData = plugin->loader->metaData();
  if (metaData.isEmpty())
  {
    return refuse("it is not a plug-in library (no Qt plug-in entry point)");
  }
  // Q_PLUGIN_METADATA stores the interface id under "IID" and its JSON file under "MetaData"; an
  // optional SymbolicName there takes precedence over the file-name rule.
  const QString iid = metaData.value("IID").toString();
  if (iid != QLatin1String(vemoPluginActivatorInterface_iid))
  {
    return refuse("its entry point gives \"" + iid.toStdString() + "\", not a plug-in activator");
  }
  std::string symbolicName = metaData.value("MetaData").toObject().value("SymbolicName").toString().toStdString();
  if (symbolicName.empty())
  {
    symbolicName = SymbolicNameFromLibraryFileName(libraryPath);
  }
  if (!PluginManifest::IsValidSymbolicName(symbolicName))
  {
    return refuse("\"" + symbolicName + "\" is not a valid symbolic name");
  }
  // Symbolic names stay unique among installed plug-ins, which Find relies on when it returns the
  // first match.
  if (const Plugin * other = this->Find(symbolicName))
  {
    return refuse("plug-in " + symbolicName + " is already installed from \"" + other->info.libraryPath + "\"");
  }
  plugin->info.symbolicName = symbolicName;

  // Every check before this reads metadata only; from here on, a refusal must unload the library
  // again.
  if (!plugin->loader->load())
  {
    return refuse(plugin->loader->errorString().toStdString());
  }
  const auto refuseAndUnload = [&plugin, &refuse](const std::string & reason)
  {
    plugin->loader->unload();
    return refuse(reason);
  };

  const QString prefix = ":/" + QString::fromStdString(symbolicName) + "/";
  std::string manifestText;
  if (!ReadResource(prefix + "META-INF/MANIFEST.MF", manifestText))
  {
    return refuseAndUnload("it has no manifest resource " + (prefix + "META-INF/MANIFEST.MF").toStdString());
  }
  auto manifest = PluginManifest::New();
  try
  {
    manifest->Parse(manifestText);
  }
  catch (const itk::ExceptionObject & error)
  {
    return refuseAndUnload("its manifest is broken: " + ExceptionText(error));
  }
  // The manifest must name the same plug-in, since its resources were looked up under this name.
  if (manifest->GetSymbolicName() != symbolicName)
  {
    return refuseAndUnload("its manifest names the plug-in \"" + manifest->GetSymbolicName() + "\", not \"" +
                           symbolicName + "\"");
  }
  plugin->info.manifest = manifest.GetPointer();
  // plugin.xml is optional: a missing resource leaves the text empty, and StartOne then adds no
  // extensions.
  ReadResource(prefix + "plugin.xml", plugin->pluginXml);

  // instance() creates the entry point's root object, which the loader owns.
  plugin->activator = qobject_cast<PluginActivatorInterface *>(plugin->loader->instance());
  if (!plugin->activator)
  {
    return refuseAndUnload("its entry point gives no plug-in activator");
  }
  ornlog_info << "Plug-in " << symbolicName << " installed from \"" << plugin->info.libraryPath << "\"";
  // Only a library that passed every check gets a record; on each refusal above, the unique_ptr
  // deletes the record and its loader.
  m_Plugins.push_back(std::move(plugin));
  this->Modified();
  return true;
}

PluginFramework::Plugin *
PluginFramework::Find(const std::string & symbolicName) const
{
  for (const auto & plugin : m_Plugins)
  {
    if (plugin->info.symbolicName == symbolicName)
    {
      return plugin.get();
    }
  }
  return nullptr;
}

void
PluginFramework::Fail(Plugin & plugin, const std::string & problem)
{
  plugin.info.state = State::Failed;
  plugin.info.problem = problem;
  ornlog_error << "Plug-in " << plugin.info.symbolicName << " is not started: " << problem;
}

void
PluginFramework::Start()
{
  for (const auto & plugin : m_Plugins)
  {
    // A plug-in that could not start before gets another chance (a requirement may have been installed since).
    if (plugin->info.state == State::Failed)
    {
      // This reset matters because StartWithRequirements skips Failed plug-ins; Active ones stay
      // skipped, so a repeated Start only starts what is not running.
      plugin->info.state = State::Installed;
      plugin->info.problem.clear();
    }
  }
  for (const auto & plugin : m_Plugins)
  {
    // A fresh path for each root holds the chain of plug-ins being started at the moment, for
    // cycle detection.
    std::vector<Plugin *> path;
    this->StartWithRequirements(*plugin, path);
  }
  this->Modified();
}

void
PluginFramework::StartWithRequirements(Plugin & plugin, std::vector<Plugin *> & path)
{
  if (plugin.info.state == State::Active || plugin.info.state == State::Failed)
  {
    return;
  }
  const auto onPath = std::find(path.begin(), path.end(), &plugin);
  if (onPath != path.end())
  {
    // Example: A requires B and B requires A. Starting A pushes A, then B, then meets A again with
    // path [A, B], so the text is "A -> B -> A" and both fail. B's loop then breaks on its own
    // Failed state, A's does too, and neither starts.
    std::string cycle;
    for (auto member = onPath; member != path.end(); ++member)
    {
      cycle += (*member)->info.symbolicName + " -> ";
    }
    cycle += plugin.info.symbolicName;
    for (auto member = onPath; member != path.end(); ++member)
    {
      this->Fail(**member, "its requirements form a cycle (" + cycle + ")");
    }
    return;
  }

  path.push_back(&plugin);
  for (const std::string & required : plugin.info.manifest->GetRequiredPlugins())
  {
    Plugin * requirement = this->Find(required);
    if (!requirement)
    {
      this->Fail(plugin, "it requires " + required + ", which is not installed");
      break;
    }
    this->StartWithRequirements(*requirement, path);
    // A cycle found deeper may already have failed this plug-in; its other requirements and its
    // own start are then not tried.
    if (plugin.info.state == State::Failed)
    {
      break;
    }
    // A requirement that failed, because its start threw or its own requirement is missing, leaves
    // this plug-in failed too.
    if (requirement->info.state != State::Active)
    {
      this->Fail(plugin, "it requires " + required + ", which is not running");
      break;
    }
  }
  path.pop_back();
  if (plugin.info.state != State::Failed)
  {
    // Reached only when every requirement is Active, so a plug-in starts after all it requires.
    this->StartOne(plugin);
  }
}

void
PluginFramework::StartOne(Plugin & plugin)
{
  const std::string & name = plugin.info.symbolicName;
  // Each start gets a new context, which the activator may keep until stop().
  plugin.context = PluginContext::New();
  plugin.context->Initialize(this, name, plugin.info.libraryPath, plugin.info.manifest);
  const std::vector<std::string> typesBefore = m_TypeRegistry->GetTypeNames();
  std::string failure;
  try
  {
    plugin.activator->start(plugin.context);
  }
  catch (const std::exception & error)
  {
    failure = ErrorText(error);
  }
  catch (...)
  {
    failure = "an unknown exception";
  }
  const std::vector<std::string> typesAfter = m_TypeRegistry->GetTypeNames();
  plugin.registeredTypes.clear();
  // Both lists come from a std::map and are therefore sorted, as set_difference needs. For
  // example, before {a_X} and after {a_X, b_View} give registeredTypes {b_View}.
  std::set_difference(typesAfter.begin(),
                      typesAfter.end(),
                      typesBefore.begin(),
                      typesBefore.end(),
                      std::back_inserter(plugin.registeredTypes));
  if (!failure.empty())
  {
    // A failed start takes back the types it had registered, so none of them outlives a plug-in
    // that is not running.
    for (const std::string & type : plugin.registeredTypes)
    {
      m_TypeRegistry->UnregisterType(type);
    }
    plugin.registeredTypes.clear();
    plugin.context = nullptr;
    this->Fail(plugin, "its start failed: " + failure);
    return;
  }
  plugin.info.state = State::Active;
  // Appended after all its requirements, so walking m_StartOrder backwards stops dependents before
  // what they require.
  m_StartOrder.push_back(&plugin);
  ornlog_info << "Plug-in " << name << " started";

  if (!plugin.pluginXml.empty())
  {
    try
    {
      m_ExtensionRegistry->AddPluginXml(name, plugin.pluginXml);
    }
    catch (const itk::ExceptionObject & error)
    {
      // A bad plugin.xml only loses the extensions; the plug-in stays Active.
      ornlog_error << "The extensions of plug-in " << name << " are not available: " << ExceptionText(error);
    }
  }
}

void
PluginFramework::Stop()
{
  for (auto current = m_StartOrder.rbegin(); current != m_StartOrder.rend(); ++current)
  {
    Plugin & plugin = **current;
    try
    {
      plugin.activator->stop(plugin.context);
    }
    catch (const std::exception & error)
    {
      ornlog_error << "Plug-in " << plugin.info.symbolicName << " failed to stop: " << ErrorText(error);
    }
    catch (...)
    {
      ornlog_error << "Plug-in " << plugin.info.symbolicName << " failed to stop: an unknown exception";
    }
    // Extensions and types are removed only after stop(), so the activator can still use them
    // while stopping.
    m_ExtensionRegistry->RemovePlugin(plugin.info.symbolicName);
    for (const std::string & type : plugin.registeredTypes)
    {
      m_TypeRegistry->UnregisterType(type);
    }
    plugin.registeredTypes.clear();
    plugin.context = nullptr;
    // Stopped is neither Active nor Failed, so a later Start runs the plug-in again.
    plugin.info.state = State::Stopped;
    ornlog_info << "Plug-in " << plugin.info.symbolicName << " stopped";
  }
  if (!m_StartOrder.empty())
  {
    m_StartOrder.clear();
    this->Modified();
  }
}

std::vector<PluginFramework::PluginInfo>
PluginFramework::GetPlugins() const
{
  std::vector<PluginInfo> plugins;
  for (const auto & plugin : m_Plugins)
  {
    // These are copies that do not follow later state changes, whereas GetPlugin points at the
    // live record.
    plugins.push_back(plugin->info);
  }
  return plugins;
}

const PluginFramework::PluginInfo *
PluginFramework::GetPlugin(const std::string & symbolicName) const
{
  const Plugin * plugin = this->Find(symbolicName);
  return plugin ? &plugin->info : nullptr;
}

std::vector<std::string>
PluginFramework::GetActivePlugins() const
{
  std::vector<std::string> names;
  for (const Plugin * plugin : m_StartOrder)
  {
    names.push_back(plugin->info.symbolicName);
  }
  return names;
}

void
PluginFramework::SetExtensionTypeRegistry(ExtensionTypeRegistry * registry)
{
  // The types in registeredTypes belong to the current registry, and Stop unregisters them there,
  // so the registry may only change while nothing runs.
  if (!m_StartOrder.empty())
  {
    vemoExceptionMacro(<< "The extension type registry cannot be replaced while plug-ins run");
  }
  // Null brings back the process-wide registry.
  m_TypeRegistry = registry ? registry : ExtensionTypeRegistry::GetInstance();
  m_ExtensionRegistry->SetExtensionTypeRegistry(m_TypeRegistry);
  this->Modified();
}

void
PluginFramework::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  for (const auto & plugin : m_Plugins)
  {
    os << indent << "Plugin: " << plugin->info.symbolicName << " (" << plugin->info.libraryPath << ")\n";
  }
}
} // namespace vemo
