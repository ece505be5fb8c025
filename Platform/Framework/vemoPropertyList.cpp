/*
 * Stores named property objects in a name-ordered map and reports change through the itk modified
 * time. Set, add and concatenate all end in ReplaceProperty or DeleteProperty, which with Clear
 * are the only code here that changes the map and calls Modified; SetProperty first offers the
 * value to the existing object through AssignProperty. The typed getters share GetTypedValue,
 * which looks the name up and casts to the requested property class.
 */
#include "vemoPropertyList.h"

#include <algorithm>

#include "vemoProperties.h"

namespace vemo
{
namespace
{
template<typename TProperty, typename TValue>
bool
GetTypedValue(const PropertyList & list, const std::string & name, TValue & value)
{
  // A property of another class counts as absent: an IntProperty read through GetDoubleProperty
  // gives false and leaves value untouched.
  const auto * property = dynamic_cast<const TProperty *>(list.GetProperty(name));
  if (property == nullptr)
  {
    return false;
  }
  value = property->GetValue();
  return true;
}
} // namespace

BaseProperty *
PropertyList::GetProperty(const std::string & name) const
{
  const auto it = m_Properties.find(name);
  return it == m_Properties.end() ? nullptr : it->second.GetPointer();
}

void
PropertyList::SetProperty(const std::string & name, BaseProperty * property)
{
  if (property == nullptr)
  {
    this->DeleteProperty(name);
    return;
  }
  const auto it = m_Properties.find(name);
  // With no entry, or when AssignProperty returns false, the given object is stored itself; on
  // success Modified is not called here, and GetMTime still sees the change through the property's
  // own time.
  if (it != m_Properties.end() && it->second->AssignProperty(*property))
  {
    return;
  }
  this->ReplaceProperty(name, property);
}

void
PropertyList::ReplaceProperty(const std::string & name, BaseProperty * property)
{
  if (property == nullptr)
  {
    this->DeleteProperty(name);
    return;
  }
  // For a new name operator[] inserts a null slot, which differs from property, so it is stored
  // and Modified fires; storing the same object again changes nothing.
  auto & slot = m_Properties[name];
  if (slot.GetPointer() != property)
  {
    slot = property;
    this->Modified();
  }
}

bool
PropertyList::AddProperty(const std::string & name, BaseProperty * property, bool overwrite)
{
  if (property == nullptr)
  {
    return false;
  }
  if (m_Properties.count(name) != 0)
  {
    if (!overwrite)
    {
      return false;
    }
    this->SetProperty(name, property);
    return true;
  }
  this->ReplaceProperty(name, property);
  return true;
}

bool
PropertyList::DeleteProperty(const std::string & name)
{
  if (m_Properties.erase(name) == 0)
  {
    return false;
  }
  this->Modified();
  return true;
}

void
PropertyList::Clear()
{
  if (!m_Properties.empty())
  {
    m_Properties.clear();
    this->Modified();
  }
}

void
PropertyList::ConcatenatePropertyList(const PropertyList * other, bool replace)
{
  // Concatenating a list with itself would add nothing.
  if (other == nullptr || other == this)
  {
    return;
  }
  for (const auto & entry : other->m_Properties)
  {
    if (replace || m_Properties.count(entry.first) == 0)
    {
      // Stores the other list's objects themselves, so both lists share them and later value
      // changes show in both.
      this->ReplaceProperty(entry.first, entry.second);
    }
  }
}

bool
PropertyList::GetBoolProperty(const std::string & name, bool & value) const
{
  return GetTypedValue<BoolProperty>(*this, name, value);
}

bool
PropertyList::GetIntProperty(const std::string & name, int & value) const
{
  return GetTypedValue<IntProperty>(*this, name, value);
}

bool
PropertyList::GetFloatProperty(const std::string & name, float & value) const
{
  return GetTypedValue<FloatProperty>(*this, name, value);
}

bool
PropertyList::GetDoubleProperty(const std::string & name, double & value) const
{
  return GetTypedValue<DoubleProperty>(*this, name, value);
}

bool
PropertyList::GetStringProperty(const std::string & name, std::string & value) const
{
  return GetTypedValue<StringProperty>(*this, name, value);
}

itk::ModifiedTimeType
PropertyList::GetMTime() const
{
  // Taking the maximum over the properties makes the list newer whenever a value is assigned
  // inside one of them.
  itk::ModifiedTimeType time = Superclass::GetMTime();
  for (const auto & entry : m_Properties)
  {
    time = std::max(time, entry.second->GetMTime());
  }
  return time;
}

itk::LightObject::Pointer
PropertyList::InternalClone() const
{
  Pointer clone = New();
  for (const auto & entry : m_Properties)
  {
    // Each property is cloned, so the clone shares no property objects with this list.
    clone->m_Properties[entry.first] = entry.second->Clone();
  }
  return clone.GetPointer();
}
} // namespace vemo
