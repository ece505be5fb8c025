/*
 * Lets a GeometryData hold only Geometry2D geometries: null is ignored and any other geometry
 * class throws.
 */
#include "vemoGeometry2DData.h"

namespace vemo
{
void
Geometry2DData::SetGeometry(Geometry3D * geometry)
{
  if (geometry == nullptr)
  {
    return;
  }
  if (dynamic_cast<Geometry2D *>(geometry) == nullptr)
  {
    vemoExceptionMacro(<< "a Geometry2DData holds 2D geometries only, not a " << geometry->GetNameOfClass());
  }
  Superclass::SetGeometry(geometry);
}
} // namespace vemo
