#ifndef vemoExtensionRegistry_h
#define vemoExtensionRegistry_h

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vemoExtensionTypeRegistry.h"
#include "vemoMacros.h"

namespace vemo
{
class ViewPart;

/** One view contributed to the views extension point. */
struct ViewDescriptor
{
  std::string id;
  std::string name;
  /** The class attribute; the view is created by the type registered as
   * "<plug-in symbolic name>_<class>". */
  std::string className;
  /** The icon as a Qt resource path inside the contributing plug-in
   * (":/<symbolic name>/<icon attribute>"), or empty. */
  std::string iconPath;
  std::string pluginSymbolicName;

  std::string
  GetTypeName() const
  {
    return pluginSymbolicName + "_" + className;
  }
};

/** The extensions that started plug-ins declare in their plugin.xml.
 *
 * Takes a plug-in's plugin.xml text: an XML document with the processing
 * instruction "Kiwaframe", a root element "plugin" and "extension" elements
 * whose attribute "point" names the extension point; the views extension point
 * ("org.kiwaframe.ui.views") holds "view" elements with the attributes id,
 * name, class and icon. Extensions of other points are skipped. Refuses the
 * whole document (itk::ExceptionObject, nothing added) when it is not
 * well-formed XML, lacks the processing instruction or the root element, has
 * a view without id or class, an id that is already taken, or an icon path
 * that leaves the plug-in's resources (absolute, "..").
 *
 * Gives the view descriptors in the order they were added, and creates views
 * through the extension type registry it is given (the process-wide one by
 * default). GUI thread only. */
class ExtensionRegistry : public itk::Object
{
public:
  vemoClassMacro(ExtensionRegistry, itk::Object);
  vemoNewMacro(Self);

  static constexpr const char * ViewsExtensionPoint = "org.kiwaframe.ui.views";

  /** A view made by the registry; deleting it runs the destructor function its
   * type was registered with. */
  using ViewPartPointer = std::unique_ptr<ViewPart, std::function<void(ViewPart *)>>;

  /** Adds the extensions of one plug-in. */
  void
  AddPluginXml(const std::string & pluginSymbolicName, const std::string & xmlText);
  /** Forgets the extensions of the plug-in. */
  void
  RemovePlugin(const std::string & pluginSymbolicName);

  const std::vector<ViewDescriptor> &
  GetViews() const
  {
    return m_Views;
  }
  /** The view descriptor with that id, or null. */
  const ViewDescriptor *
  FindView(const std::string & viewId) const;

  /** A new view for the descriptor with that id, with its descriptor set;
   * null (and a log line) for an unknown id, an unregistered type or a type
   * that does not make a view part. */
  ViewPartPointer
  CreateView(const std::string & viewId) const;
  ViewPartPointer
  CreateView(const ViewDescriptor & descriptor) const;

  void
  SetExtensionTypeRegistry(ExtensionTypeRegistry * registry);
  ExtensionTypeRegistry *
  GetExtensionTypeRegistry() const
  {
    return m_TypeRegistry;
  }

protected:
  ExtensionRegistry();
  ~ExtensionRegistry() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  std::vector<ViewDescriptor> m_Views;
  ExtensionTypeRegistry::Pointer m_TypeRegistry;
};
} // namespace vemo

#endif
