#ifndef vemoDataNode_h
#define vemoDataNode_h

#include <map>
#include <string>

#include "vemoBaseData.h"
#include "vemoPropertyList.h"

namespace vemo
{
class BaseRenderer;

/** An entry of the data storage: one data object with its display properties.
 *
 * The node owns its data and its property lists: one global list and one list
 * per renderer. Property look-ups for a renderer try that renderer's list
 * first and fall back to the global list; look-ups without a renderer use the
 * global list. Renderers are identified by address only (the node neither
 * owns nor dereferences them).
 *
 * The node also keeps one mapper per slot (2D, 3D) and an interactor. Their
 * classes belong to the rendering and interaction layers, so the node holds
 * them as plain ITK objects; those layers cast them back. */
class DataNode : public itk::Object
{
public:
  vemoClassMacro(DataNode, itk::Object);
  vemoNewMacro(Self);

  enum MapperSlotId
  {
    Standard2D = 1,
    Standard3D = 2
  };

  BaseData *
  GetData() const
  {
    return m_Data;
  }
  virtual void
  SetData(BaseData * data);

  /** The global list (renderer null) or the list of the renderer, made on
   * first use. */
  PropertyList *
  GetPropertyList(const BaseRenderer * renderer = nullptr) const;
  /** The renderer's list when it has been made, else null (no fall-back). */
  PropertyList *
  GetRendererPropertyList(const BaseRenderer * renderer) const;
  /** Renderers that have a list of their own, with their lists. */
  const std::map<const BaseRenderer *, PropertyList::Pointer> &
  GetRendererPropertyLists() const
  {
    return m_RendererProperties;
  }

  /** The renderer's property of that name, falling back to the global list. */
  BaseProperty *
  GetProperty(const std::string & name, const BaseRenderer * renderer = nullptr) const;
  /** See PropertyList::SetProperty (copies the value into an existing property of the same class). */
  void
  SetProperty(const std::string & name, BaseProperty * property, const BaseRenderer * renderer = nullptr);
  /** See PropertyList::ReplaceProperty (stores the object itself). */
  void
  ReplaceProperty(const std::string & name, BaseProperty * property, const BaseRenderer * renderer = nullptr);
  /** See PropertyList::AddProperty (does not overwrite unless asked). */
  bool
  AddProperty(const std::string & name,
              BaseProperty * property,
              const BaseRenderer * renderer = nullptr,
              bool overwrite = false);

  /** Typed getters: true when a property of that name and class exists (for
   * the renderer, falling back to the global list); the value is left alone
   * otherwise. */
  bool
  GetBoolProperty(const std::string & name, bool & value, const BaseRenderer * renderer = nullptr) const;
  bool
  GetIntProperty(const std::string & name, int & value, const BaseRenderer * renderer = nullptr) const;
  bool
  GetFloatProperty(const std::string & name, float & value, const BaseRenderer * renderer = nullptr) const;
  bool
  GetDoubleProperty(const std::string & name, double & value, const BaseRenderer * renderer = nullptr) const;
  bool
  GetStringProperty(const std::string & name, std::string & value, const BaseRenderer * renderer = nullptr) const;
  /** Colour property (three floats), "color" by default. */
  bool
  GetColor(float rgb[3], const BaseRenderer * renderer = nullptr, const std::string & name = "color") const;
  /** Float property "opacity" by default. */
  bool
  GetOpacity(float & opacity, const BaseRenderer * renderer = nullptr, const std::string & name = "opacity") const;
  /** Bool property "visible" by default. */
  bool
  GetVisibility(bool & visible, const BaseRenderer * renderer = nullptr, const std::string & name = "visible") const;
  /** The visibility, or defaultIsOn when the node has no such property. */
  bool
  IsVisible(const BaseRenderer * renderer, const std::string & name = "visible", bool defaultIsOn = true) const;
  /** The string property "name", or "No Name!" when there is none. */
  std::string
  GetName() const;

  void
  SetBoolProperty(const std::string & name, bool value, const BaseRenderer * renderer = nullptr);
  void
  SetIntProperty(const std::string & name, int value, const BaseRenderer * renderer = nullptr);
  void
  SetFloatProperty(const std::string & name, float value, const BaseRenderer * renderer = nullptr);
  void
  SetDoubleProperty(const std::string & name, double value, const BaseRenderer * renderer = nullptr);
  void
  SetStringProperty(const std::string & name, const std::string & value, const BaseRenderer * renderer = nullptr);
  void
  SetName(const std::string & name)
  {
    this->SetStringProperty("name", name);
  }
  void
  SetVisibility(bool visible, const BaseRenderer * renderer = nullptr, const std::string & name = "visible")
  {
    this->SetBoolProperty(name, visible, renderer);
  }
  void
  SetColor(float red,
           float green,
           float blue,
           const BaseRenderer * renderer = nullptr,
           const std::string & name = "color");
  void
  SetOpacity(float opacity, const BaseRenderer * renderer = nullptr, const std::string & name = "opacity")
  {
    this->SetFloatProperty(name, opacity, renderer);
  }

  itk::Object *
  GetMapper(MapperSlotId slot) const;
  void
  SetMapper(MapperSlotId slot, itk::Object * mapper);
  itk::Object *
  GetInteractor() const
  {
    return m_Interactor;
  }
  void
  SetInteractor(itk::Object * interactor);

  /** The latest of the node's own, its data's and its property lists' modified times. */
  itk::ModifiedTimeType
  GetMTime() const override;

protected:
  DataNode();
  ~DataNode() override = default;

private:
  BaseData::Pointer m_Data;
  PropertyList::Pointer m_PropertyList;
  mutable std::map<const BaseRenderer *, PropertyList::Pointer> m_RendererProperties;
  std::map<MapperSlotId, itk::Object::Pointer> m_Mappers;
  itk::Object::Pointer m_Interactor;
};
} // namespace vemo

#endif
