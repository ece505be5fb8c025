#ifndef vemoBaseProperty_h
#define vemoBaseProperty_h

#include <string>

#include "vemoMacros.h"

namespace vemo
{
/** Base of all node properties.
 *
 * A property is a reference-counted value. Two properties are equal when they
 * are of the same class and their values compare equal. Changing the value
 * marks the property modified, so a property list (and the node holding it)
 * sees the change in its modified time. Properties may be shared by several
 * nodes.
 *
 * Share or copy, for every property class: AssignProperty() always copies.
 * Afterwards the two properties are equal and independent: changing either
 * later, an object of its value in place included (a lookup table
 * recoloured, a material edited), does not reach the other. A value that is
 * a reference itself (SmartPointerProperty: which object is designated) is
 * copied as that reference. Assigning an equal value changes nothing and
 * does not mark the property modified. Sharing an object between properties
 * is always explicit: hand the same object to each property's setter
 * (LookupTableProperty::SetLookupTable, VesselTreeLookupTableProperty::SetValue).
 * Clone() is a new property of the same class assigned from this one, so it
 * follows the same rule. PropertyList::SetProperty assigns into a property
 * the list already holds under that name: the node keeps its own copy. */
class BaseProperty : public itk::Object
{
public:
  vemoClassMacro(BaseProperty, itk::Object);

  /** Human-readable form of the value. */
  virtual std::string
  GetValueAsString() const;

  /** Same class and equal value. */
  bool
  operator==(const BaseProperty & other) const;
  bool
  operator!=(const BaseProperty & other) const
  {
    return !(*this == other);
  }

  /** Copies the value of a property of the same class (see the class
   * comment: a copy, never a share); returns false (and changes nothing) for
   * a property of another class. */
  bool
  AssignProperty(const BaseProperty & other);

  /** A new property of the same class with the same value. */
  Pointer
  Clone() const;

protected:
  BaseProperty() = default;
  ~BaseProperty() override = default;

  /** Called with a property of exactly the same class. */
  virtual bool
  IsEqual(const BaseProperty & other) const = 0;
  /** Called with a property of exactly the same class; copies its value so
   * that afterwards IsEqual(other) holds and no object of the value is
   * shared (unless the value is a reference). */
  virtual bool
  Assign(const BaseProperty & other) = 0;

  /** Default clone: a new instance of the same class that takes over the value. */
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  BaseProperty(const BaseProperty &) = delete;
  BaseProperty &
  operator=(const BaseProperty &) = delete;
};
} // namespace vemo

#endif
