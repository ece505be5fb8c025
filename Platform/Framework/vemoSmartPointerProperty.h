#ifndef vemoSmartPointerProperty_h
#define vemoSmartPointerProperty_h

#include "vemoBaseProperty.h"

namespace vemo
{
/** Holds a counted reference to any ITK object: pointer parameters of
 * algorithms and links between nodes. Equal when both designate the same
 * object. Clones share the object. */
class SmartPointerProperty : public BaseProperty
{
public:
  vemoClassMacro(SmartPointerProperty, BaseProperty);
  vemoNewMacro(Self);
  static Pointer
  New(itk::Object * object);

  itk::Object *
  GetSmartPointer() const
  {
    return m_Object;
  }
  itk::Object *
  GetValue() const
  {
    return m_Object;
  }
  void
  SetSmartPointer(itk::Object * object);
  void
  SetValue(itk::Object * object)
  {
    this->SetSmartPointer(object);
  }

  /** The held object's class name and address, or "(null)". */
  std::string
  GetValueAsString() const override;

protected:
  SmartPointerProperty() = default;
  ~SmartPointerProperty() override = default;
  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;

private:
  itk::Object::Pointer m_Object;
};
} // namespace vemo

#endif
