#ifndef vemoPointColouringProperty_h
#define vemoPointColouringProperty_h

#include <vtkPolyData.h>

#include "vemoBaseProperty.h"

namespace vemo
{
/** A node property ("point colouring") through which code above the framework
 * colours the mesh a mapper draws for a node by its points' positions,
 * without the framework knowing the rule: Geometry2DDataVtkMapper3D calls
 * Colour() on the mesh it draws for a 2D geometry whenever it builds the mesh
 * anew (the geometry changed, for example while a point of a cutting surface
 * is dragged) or the property changed, and draws the mesh's active scalars.
 *
 * Subclasses give the rule: Colour() adds an RGB unsigned-char point array
 * and makes it the active scalars; it must not throw. Without the property
 * the mapper draws the node's colours as before. */
class PointColouringProperty : public BaseProperty
{
public:
  vemoClassMacro(PointColouringProperty, BaseProperty);

  /** The property name mappers look for. */
  static constexpr const char * Name = "point colouring";

  virtual void
  Colour(vtkPolyData * mesh) const = 0;

protected:
  PointColouringProperty() = default;
  ~PointColouringProperty() override = default;
};
} // namespace vemo

#endif
