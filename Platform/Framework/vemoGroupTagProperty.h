#ifndef vemoGroupTagProperty_h
#define vemoGroupTagProperty_h

#include "vemoBaseProperty.h"

namespace vemo
{
/** A value-less tag: a node belongs to the group named by the property's key.
 * All group tags are equal. */
class GroupTagProperty : public BaseProperty
{
public:
  vemoClassMacro(GroupTagProperty, BaseProperty);
  vemoNewMacro(Self);

  std::string
  GetValueAsString() const override
  {
    return "";
  }

protected:
  GroupTagProperty() = default;
  ~GroupTagProperty() override = default;
  bool
  IsEqual(const BaseProperty &) const override
  {
    return true;
  }
  bool
  Assign(const BaseProperty &) override
  {
    return true;
  }
};
} // namespace vemo

#endif
