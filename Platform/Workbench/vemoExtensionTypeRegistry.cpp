/*
 * Keeps named pairs of constructor and destructor functions in a name-sorted map, refusing
 * incomplete or repeated registrations. It makes objects by name, turning a missing type, a null
 * result or a std::exception from the constructor into null plus a log line.
 */
#include "vemoExtensionTypeRegistry.h"

#include <exception>

#include "vemoLogger.h"

namespace vemo
{
ExtensionTypeRegistry *
ExtensionTypeRegistry::GetInstance()
{
  // A function-local static is made once, on the first call, and kept until the process ends, so
  // every caller shares one registry.
  static const Pointer instance = New();
  return instance;
}

bool
ExtensionTypeRegistry::RegisterType(const std::string & name, Constructor constructor, Destructor destructor)
{
  if (name.empty() || !constructor || !destructor)
  {
    ornlog_error << "Extension type \"" << name
                 << "\" is not registered: it needs a name, a constructor and a destructor";
    return false;
  }
  // An existing name keeps its first functions; the second registration only gets false.
  if (m_Types.count(name) != 0)
  {
    ornlog_error << "Extension type \"" << name << "\" is not registered again: the name is already registered";
    return false;
  }
  m_Types[name] = Type{ std::move(constructor), std::move(destructor) };
  this->Modified();
  return true;
}

void
ExtensionTypeRegistry::UnregisterType(const std::string & name)
{
  if (m_Types.erase(name) != 0)
  {
    this->Modified();
  }
}

bool
ExtensionTypeRegistry::HasType(const std::string & name) const
{
  return m_Types.count(name) != 0;
}

std::vector<std::string>
ExtensionTypeRegistry::GetTypeNames() const
{
  std::vector<std::string> names;
  // The map iterates in key order, so the names come out sorted; the plug-in framework relies on
  // that when it compares two such lists with std::set_difference.
  for (const auto & type : m_Types)
  {
    names.push_back(type.first);
  }
  return names;
}

QObject *
ExtensionTypeRegistry::Create(const std::string & name) const
{
  const auto found = m_Types.find(name);
  if (found == m_Types.end())
  {
    ornlog_error << "No extension type \"" << name << "\" is registered";
    return nullptr;
  }
  try
  {
    QObject * object = found->second.constructor();
    if (!object)
    {
      ornlog_error << "The constructor of extension type \"" << name << "\" gave no object";
    }
    return object;
  }
  catch (const std::exception & error)
  {
    ornlog_error << "The constructor of extension type \"" << name << "\" failed: " << error.what();
  }
  return nullptr;
}

ExtensionTypeRegistry::Destructor
ExtensionTypeRegistry::GetDestructor(const std::string & name) const
{
  const auto found = m_Types.find(name);
  // A copy of the function is returned, so a caller can still delete its objects after
  // UnregisterType has erased the entry.
  return found == m_Types.end() ? Destructor() : found->second.destructor;
}

void
ExtensionTypeRegistry::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  for (const auto & type : m_Types)
  {
    os << indent << "Type: " << type.first << "\n";
  }
}
} // namespace vemo
