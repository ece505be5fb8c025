/*
 * Keeps the view descriptors declared in plug-ins' plugin.xml text and makes view parts from them
 * through an ExtensionTypeRegistry. AddPluginXml streams the XML and gathers the views of the
 * views extension point into a local list. It appends them only after every check passes, so a
 * refused file adds nothing. RemovePlugin drops one plug-in's views, and each real change calls
 * Modified. CreateView looks up a descriptor, has the type registry build the object, checks that
 * it is a ViewPart, and returns it with that type's destructor as deleter.
 */
#include "vemoExtensionRegistry.h"

#include <QXmlStreamReader>
#include <QtGlobal>

#include <algorithm>

#include "vemoLogger.h"
#include "vemoViewPart.h"

namespace vemo
{
namespace
{
/** A relative path that stays inside the folder it is relative to. */
bool
IsContainedRelativePath(const QString & path)
{
  // Refuses empty paths, absolute paths, paths starting with ':' and any path containing a
  // backslash.
  if (path.isEmpty() || path.startsWith('/') || path.startsWith(':') || path.contains('\\'))
  {
    return false;
  }
  // Every segment must be a real name, so "a//b", "./a", "a/../b" and a trailing '/' all fail.
  // "icons/view.png" passes and "../x.png" does not.
  for (const QString & part : path.split('/'))
  {
    if (part.isEmpty() || part == "." || part == "..")
    {
      return false;
    }
  }
  return true;
}
} // namespace

// Starts with the process-wide type registry instance; SetExtensionTypeRegistry can replace it.
ExtensionRegistry::ExtensionRegistry()
  : m_TypeRegistry(ExtensionTypeRegistry::GetInstance())
{
}

void
ExtensionRegistry::AddPluginXml(const std::string & pluginSymbolicName, const std::string & xmlText)
{
  QXmlStreamReader reader(QByteArray::fromStdString(xmlText));
  bool hasInstruction = false;
  bool hasRoot = false;
  std::vector<ViewDescriptor> views;
  // Depth of the element being read: 1 root, 2 extension, 3 contribution.
  int depth = 0;
  bool inViewsExtension = false;
  while (!reader.atEnd())
  {
    const auto token = reader.readNext();
    // The processing instruction may appear anywhere in the document; it only has to match the
    // target checked here.
    if (token == QXmlStreamReader::ProcessingInstruction && reader.processingInstructionTarget() == "Kiwaframe")
    {
      hasInstruction = true;
    }
    else if (token == QXmlStreamReader::StartElement)
    {
      ++depth;
      const auto attributes = reader.attributes();
      if (depth == 1)
      {
        if (reader.name() != QLatin1String("plugin"))
        {
          vemoExceptionMacro(<< "The plugin.xml of " << pluginSymbolicName << " has the root element \""
                             << reader.name().toString().toStdString() << "\" instead of \"plugin\"");
        }
        hasRoot = true;
      }
      else if (depth == 2)
      {
        // Reset at every depth-2 element, so view elements count only under an extension whose
        // point equals ViewsExtensionPoint. Elements deeper than 3 are never read as views.
        inViewsExtension = reader.name() == QLatin1String("extension") &&
                           attributes.value("point") == QLatin1String(ViewsExtensionPoint);
      }
      else if (depth == 3 && inViewsExtension && reader.name() == QLatin1String("view"))
      {
        ViewDescriptor view;
        view.id = attributes.value("id").toString().toStdString();
        view.name = attributes.value("name").toString().toStdString();
        view.className = attributes.value("class").toString().toStdString();
        view.pluginSymbolicName = pluginSymbolicName;
        const QString icon = attributes.value("icon").toString();
        if (view.id.empty() || view.className.empty())
        {
          vemoExceptionMacro(<< "The plugin.xml of " << pluginSymbolicName << " has a view without id or class (line "
                             << reader.lineNumber() << ")");
        }
        if (!icon.isEmpty())
        {
          if (!IsContainedRelativePath(icon))
          {
            vemoExceptionMacro(<< "The plugin.xml of " << pluginSymbolicName << " names the icon \""
                               << icon.toStdString() << "\", which is outside the plug-in's resources");
          }
          // The icon is mapped into the plug-in's Qt resources; for plug-in "org.a" and icon
          // "icons/v.png" the result is ":/org.a/icons/v.png".
          view.iconPath = ":/" + pluginSymbolicName + "/" + icon.toStdString();
        }
        const auto sameId = [&view](const ViewDescriptor & other) { return other.id == view.id; };
        // The id must be new both among views already registered and among the views earlier in
        // this same file.
        if (this->FindView(view.id) || std::any_of(views.begin(), views.end(), sameId))
        {
          vemoExceptionMacro(<< "The plugin.xml of " << pluginSymbolicName << " declares the view id \"" << view.id
                             << "\", which is already taken");
        }
        views.push_back(view);
      }
    }
    else if (token == QXmlStreamReader::EndElement)
    {
      --depth;
    }
  }
  // The reader stops at its first error, so views read before a malformed spot may already have
  // thrown their own exceptions. Nothing is appended in either case.
  if (reader.hasError())
  {
    vemoExceptionMacro(<< "The plugin.xml of " << pluginSymbolicName << " is not well-formed XML (line "
                       << reader.lineNumber() << "): " << reader.errorString().toStdString());
  }
  if (!hasInstruction)
  {
    vemoExceptionMacro(<< "The plugin.xml of " << pluginSymbolicName << " has no Kiwaframe processing instruction");
  }
  if (!hasRoot)
  {
    vemoExceptionMacro(<< "The plugin.xml of " << pluginSymbolicName << " has no plugin element");
  }
  m_Views.insert(m_Views.end(), views.begin(), views.end());
  this->Modified();
}

void
ExtensionRegistry::RemovePlugin(const std::string & pluginSymbolicName)
{
  // Modified is called only if something was removed, so an unknown plug-in name changes nothing.
  const auto before = m_Views.size();
  m_Views.erase(std::remove_if(m_Views.begin(),
                               m_Views.end(),
                               [&pluginSymbolicName](const ViewDescriptor & view)
                               { return view.pluginSymbolicName == pluginSymbolicName; }),
                m_Views.end());
  if (m_Views.size() != before)
  {
    this->Modified();
  }
}

const ViewDescriptor *
ExtensionRegistry::FindView(const std::string & viewId) const
{
  // A linear search that returns the first match. The pointer refers into m_Views, which
  // AddPluginXml and RemovePlugin change.
  for (const ViewDescriptor & view : m_Views)
  {
    if (view.id == viewId)
    {
      return &view;
    }
  }
  return nullptr;
}

ExtensionRegistry::ViewPartPointer
ExtensionRegistry::CreateView(const std::string & viewId) const
{
  const ViewDescriptor * descriptor = this->FindView(viewId);
  if (!descriptor)
  {
    ornlog_error << "No view with id \"" << viewId << "\" is declared by a running plug-in";
    // A failed lookup still returns a pointer with a callable no-op deleter, so callers can treat
    // every result the same way.
    return ViewPartPointer(nullptr, [](ViewPart *) {});
  }
  return this->CreateView(*descriptor);
}

ExtensionRegistry::ViewPartPointer
ExtensionRegistry::CreateView(const ViewDescriptor & descriptor) const
{
  const std::string typeName = descriptor.GetTypeName();
  // With no type registry, or no destructor for the type, no object is created.
  ExtensionTypeRegistry::Destructor destructor =
    m_TypeRegistry ? m_TypeRegistry->GetDestructor(typeName) : ExtensionTypeRegistry::Destructor();
  QObject * object = destructor ? m_TypeRegistry->Create(typeName) : nullptr;
  if (!object)
  {
    ornlog_error << "View \"" << descriptor.id << "\" is not created: no type \"" << typeName << "\" makes it";
    return ViewPartPointer(nullptr, [](ViewPart *) {});
  }
  auto * view = qobject_cast<ViewPart *>(object);
  if (!view)
  {
    ornlog_error << "View \"" << descriptor.id << "\" is not created: type \"" << typeName
                 << "\" does not make a view part";
    // The object is not handed out, so it is freed here with its own type's destructor.
    destructor(object);
    return ViewPartPointer(nullptr, [](ViewPart *) {});
  }
  view->SetViewDescriptor(descriptor);
  // The deleter holds its own copy of the destructor, so the view part is released the same way it
  // was made.
  return ViewPartPointer(view, [destructor](ViewPart * part) { destructor(part); });
}

void
ExtensionRegistry::SetExtensionTypeRegistry(ExtensionTypeRegistry * registry)
{
  // Setting the same registry again does not call Modified.
  if (m_TypeRegistry != registry)
  {
    m_TypeRegistry = registry;
    this->Modified();
  }
}

void
ExtensionRegistry::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  for (const ViewDescriptor & view : m_Views)
  {
    os << indent << "View: " << view.id << " (" << view.GetTypeName() << ")\n";
  }
}
} // namespace vemo
