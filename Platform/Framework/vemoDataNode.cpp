/*
 * Holds one data object together with a global property list and per-renderer property lists, plus
 * one mapper per slot and an interactor. A property lookup for a renderer checks that renderer's
 * list first and then the global list. The typed getters cast the property they find and leave the
 * caller's value untouched when the cast fails. Every setter goes through GetPropertyList, so
 * setting a property for a renderer creates that renderer's list. GetMTime combines the node's own
 * modified time with the times of all its property lists and of its data.
 */
#include "vemoDataNode.h"

#include <algorithm>

#include "vemoColorProperty.h"
#include "vemoProperties.h"

namespace vemo
{
namespace
{
// Takes the property from GetProperty, with its renderer fall-back, and writes `value` only when
// that property is a TProperty. A property of another class under the same name returns false,
// just like a missing one: for example, "opacity" stored as a DoubleProperty makes
// GetFloatProperty return false.
template<typename TProperty, typename TValue>
bool
GetValue(const DataNode & node, const std::string & name, TValue & value, const BaseRenderer * renderer)
{
  const auto * property = dynamic_cast<const TProperty *>(node.GetProperty(name, renderer));
  if (property == nullptr)
  {
    return false;
  }
  value = property->GetValue();
  return true;
}
} // namespace

DataNode::DataNode()
  : m_PropertyList(PropertyList::New())
{
}

void
DataNode::SetData(BaseData * data)
{
  // Pointers are compared so that setting the same data again does not advance the modified time.
  if (m_Data.GetPointer() != data)
  {
    m_Data = data;
    this->Modified();
  }
}

PropertyList *
DataNode::GetPropertyList(const BaseRenderer * renderer) const
{
  if (renderer == nullptr)
  {
    return m_PropertyList;
  }
  // operator[] inserts a null entry for a renderer seen for the first time, and that entry is then
  // filled with a new list. Because the map is mutable, even a const call creates the list, and
  // the new list then shows up in GetRendererPropertyLists and in GetMTime.
  auto & list = m_RendererProperties[renderer];
  if (list.IsNull())
  {
    list = PropertyList::New();
  }
  return list;
}

PropertyList *
DataNode::GetRendererPropertyList(const BaseRenderer * renderer) const
{
  // find is used instead of operator[] so that a read-only lookup never creates a list.
  const auto it = m_RendererProperties.find(renderer);
  return it == m_RendererProperties.end() ? nullptr : it->second.GetPointer();
}

BaseProperty *
DataNode::GetProperty(const std::string & name, const BaseRenderer * renderer) const
{
  // A property in the renderer's list hides the global property of the same name. A name missing
  // from the renderer's list, or a renderer with no list yet, falls through to the global list.
  if (renderer != nullptr)
  {
    if (const PropertyList * list = this->GetRendererPropertyList(renderer))
    {
      if (BaseProperty * property = list->GetProperty(name))
      {
        return property;
      }
    }
  }
  return m_PropertyList->GetProperty(name);
}

void
DataNode::SetProperty(const std::string & name, BaseProperty * property, const BaseRenderer * renderer)
{
  // With a renderer, the property goes only into that renderer's list (creating the list if
  // needed), so the global value stays in effect for every other renderer.
  this->GetPropertyList(renderer)->SetProperty(name, property);
}

void
DataNode::ReplaceProperty(const std::string & name, BaseProperty * property, const BaseRenderer * renderer)
{
  this->GetPropertyList(renderer)->ReplaceProperty(name, property);
}

bool
DataNode::AddProperty(const std::string & name, BaseProperty * property, const BaseRenderer * renderer, bool overwrite)
{
  return this->GetPropertyList(renderer)->AddProperty(name, property, overwrite);
}

bool
DataNode::GetBoolProperty(const std::string & name, bool & value, const BaseRenderer * renderer) const
{
  return GetValue<BoolProperty>(*this, name, value, renderer);
}

bool
DataNode::GetIntProperty(const std::string & name, int & value, const BaseRenderer * renderer) const
{
  return GetValue<IntProperty>(*this, name, value, renderer);
}

bool
DataNode::GetFloatProperty(const std::string & name, float & value, const BaseRenderer * renderer) const
{
  return GetValue<FloatProperty>(*this, name, value, renderer);
}

bool
DataNode::GetDoubleProperty(const std::string & name, double & value, const BaseRenderer * renderer) const
{
  return GetValue<DoubleProperty>(*this, name, value, renderer);
}

bool
DataNode::GetStringProperty(const std::string & name, std::string & value, const BaseRenderer * renderer) const
{
  return GetValue<StringProperty>(*this, name, value, renderer);
}

bool
DataNode::GetColor(float rgb[3], const BaseRenderer * renderer, const std::string & name) const
{
  // Uses the same lookup and cast as GetValue, but copies the first three floats of the colour
  // into `rgb`.
  const auto * property = dynamic_cast<const ColorProperty *>(this->GetProperty(name, renderer));
  if (property == nullptr)
  {
    return false;
  }
  std::copy_n(property->GetColor().GetDataPointer(), 3, rgb);
  return true;
}

bool
DataNode::GetOpacity(float & opacity, const BaseRenderer * renderer, const std::string & name) const
{
  return this->GetFloatProperty(name, opacity, renderer);
}

bool
DataNode::GetVisibility(bool & visible, const BaseRenderer * renderer, const std::string & name) const
{
  return this->GetBoolProperty(name, visible, renderer);
}

bool
DataNode::IsVisible(const BaseRenderer * renderer, const std::string & name, bool defaultIsOn) const
{
  // The default is set first because GetVisibility leaves `visible` untouched when the property is
  // missing. For example, with no "visible" property and defaultIsOn false, the result is false.
  bool visible = defaultIsOn;
  this->GetVisibility(visible, renderer, name);
  return visible;
}

std::string
DataNode::GetName() const
{
  // No renderer is passed, so only the global list is searched, and the default text survives when
  // the property is missing or is not a StringProperty.
  std::string name = "No Name!";
  this->GetStringProperty("name", name);
  return name;
}

void
DataNode::SetBoolProperty(const std::string & name, bool value, const BaseRenderer * renderer)
{
  this->SetProperty(name, BoolProperty::New(value), renderer);
}

void
DataNode::SetIntProperty(const std::string & name, int value, const BaseRenderer * renderer)
{
  this->SetProperty(name, IntProperty::New(value), renderer);
}

void
DataNode::SetFloatProperty(const std::string & name, float value, const BaseRenderer * renderer)
{
  this->SetProperty(name, FloatProperty::New(value), renderer);
}

void
DataNode::SetDoubleProperty(const std::string & name, double value, const BaseRenderer * renderer)
{
  this->SetProperty(name, DoubleProperty::New(value), renderer);
}

void
DataNode::SetStringProperty(const std::string & name, const std::string & value, const BaseRenderer * renderer)
{
  this->SetProperty(name, StringProperty::New(value), renderer);
}

void
DataNode::SetColor(float red, float green, float blue, const BaseRenderer * renderer, const std::string & name)
{
  this->SetProperty(name, ColorProperty::New(red, green, blue), renderer);
}

itk::Object *
DataNode::GetMapper(MapperSlotId slot) const
{
  const auto it = m_Mappers.find(slot);
  return it == m_Mappers.end() ? nullptr : it->second.GetPointer();
}

void
DataNode::SetMapper(MapperSlotId slot, itk::Object * mapper)
{
  // operator[] creates a null entry for an unused slot. SetMapper(slot, nullptr) on such a slot
  // leaves that null entry and does not call Modified, and GetMapper still returns null for it.
  auto & entry = m_Mappers[slot];
  if (entry.GetPointer() != mapper)
  {
    entry = mapper;
    this->Modified();
  }
}

void
DataNode::SetInteractor(itk::Object * interactor)
{
  if (m_Interactor.GetPointer() != interactor)
  {
    m_Interactor = interactor;
    this->Modified();
  }
}

itk::ModifiedTimeType
DataNode::GetMTime() const
{
  // Mappers and the interactor are not read here; they count only through the Modified calls in
  // their setters. For example, if the node's own time is 100 and a renderer list was changed at
  // 120, the result is 120.
  itk::ModifiedTimeType time = std::max(Superclass::GetMTime(), m_PropertyList->GetMTime());
  for (const auto & entry : m_RendererProperties)
  {
    time = std::max(time, entry.second->GetMTime());
  }
  if (m_Data.IsNotNull())
  {
    time = std::max(time, m_Data->GetMTime());
  }
  return time;
}
} // namespace vemo
