#ifndef vemoExtensionTypeRegistry_h
#define vemoExtensionTypeRegistry_h

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vemoMacros.h"

class QObject;

namespace vemo
{
/** Classes that plug-ins contribute, by name: a constructor function that
 * makes a new object and a destructor function that deletes it (objects made
 * in a plug-in library are deleted by that library's code).
 *
 * Activators register their view classes as "<symbolic name>_<ClassName>";
 * the extension registry creates views through it. Takes non-empty names with
 * both functions; refuses (false and a log line) an empty name, a missing
 * function and a name that is already registered. GUI thread only. */
class ExtensionTypeRegistry : public itk::Object
{
public:
  vemoClassMacro(ExtensionTypeRegistry, itk::Object);
  vemoNewMacro(Self);

  using Constructor = std::function<QObject *()>;
  using Destructor = std::function<void(QObject *)>;

  /** The process-wide registry, used by a plug-in framework unless it is given another. */
  static ExtensionTypeRegistry *
  GetInstance();

  bool
  RegisterType(const std::string & name, Constructor constructor, Destructor destructor);
  /** Names that are not registered are ignored. */
  void
  UnregisterType(const std::string & name);
  bool
  HasType(const std::string & name) const;
  /** Registered names, sorted. */
  std::vector<std::string>
  GetTypeNames() const;

  /** A new object of the type, or null for an unknown name or a constructor
   * that gives null or throws (logged). */
  QObject *
  Create(const std::string & name) const;
  /** The type's destructor function, or an empty function for an unknown name.
   * Callers keep a copy to delete what they created even after the type is
   * unregistered. */
  Destructor
  GetDestructor(const std::string & name) const;

protected:
  ExtensionTypeRegistry() = default;
  ~ExtensionTypeRegistry() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  struct Type
  {
    Constructor constructor;
    Destructor destructor;
  };
  std::map<std::string, Type> m_Types;
};
} // namespace vemo

#endif
