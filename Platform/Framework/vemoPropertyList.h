#ifndef vemoPropertyList_h
#define vemoPropertyList_h

#include <map>
#include <string>

#include "vemoBaseProperty.h"

namespace vemo
{
/** Named properties, ordered by name (byte-wise comparison of the names).
 *
 * SetProperty keeps an existing property object of the same class and copies
 * the new value into it, so that a property shared by several lists changes
 * everywhere; ReplaceProperty always stores the given object itself. */
class PropertyList : public itk::Object
{
public:
  vemoClassMacro(PropertyList, itk::Object);
  vemoNewMacro(Self);

  using PropertyMap = std::map<std::string, BaseProperty::Pointer>;

  /** The property of that name, or null. */
  BaseProperty *
  GetProperty(const std::string & name) const;

  /** Stores the value: into the existing property when it has the same class,
   * else by storing the given object. A null property removes the entry. */
  void
  SetProperty(const std::string & name, BaseProperty * property);
  /** Stores the given object itself (sharing it), replacing any existing one.
   * A null property removes the entry. */
  void
  ReplaceProperty(const std::string & name, BaseProperty * property);
  /** Stores the given object only when the name is not yet taken (or when
   * overwrite is set, then as SetProperty). Returns whether it was stored. */
  bool
  AddProperty(const std::string & name, BaseProperty * property, bool overwrite = false);
  /** Returns whether a property was removed. */
  bool
  DeleteProperty(const std::string & name);

  const PropertyMap &
  GetMap() const
  {
    return m_Properties;
  }
  bool
  IsEmpty() const
  {
    return m_Properties.empty();
  }
  std::size_t
  GetNumberOfProperties() const
  {
    return m_Properties.size();
  }
  void
  Clear();

  /** Adds the other list's property objects; existing names are kept unless
   * replace is set. */
  void
  ConcatenatePropertyList(const PropertyList * other, bool replace = false);

  /** Typed access: true when a property of that name and class exists. */
  bool
  GetBoolProperty(const std::string & name, bool & value) const;
  bool
  GetIntProperty(const std::string & name, int & value) const;
  bool
  GetFloatProperty(const std::string & name, float & value) const;
  bool
  GetDoubleProperty(const std::string & name, double & value) const;
  bool
  GetStringProperty(const std::string & name, std::string & value) const;

  /** The latest of the list's own and its properties' modified times. */
  itk::ModifiedTimeType
  GetMTime() const override;

protected:
  PropertyList() = default;
  ~PropertyList() override = default;
  /** A list holding clones of the properties. */
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  PropertyMap m_Properties;
};
} // namespace vemo

#endif
