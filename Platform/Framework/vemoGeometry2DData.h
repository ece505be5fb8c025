#ifndef vemoGeometry2DData_h
#define vemoGeometry2DData_h

#include "vemoGeometry2D.h"
#include "vemoGeometryData.h"

namespace vemo
{
/** A data object holding a two-dimensional geometry (a plane or a curved
 * cutting surface). */
class Geometry2DData : public GeometryData
{
public:
  vemoClassMacro(Geometry2DData, GeometryData);
  vemoNewMacro(Self);

  /** Only 2D geometries are accepted: throws itk::ExceptionObject for another geometry. */
  void
  SetGeometry(Geometry3D * geometry) override;
  void
  SetGeometry2D(Geometry2D * geometry)
  {
    this->SetGeometry(geometry);
  }
  /** The 2D geometry of time step t, null when there is none. */
  Geometry2D *
  GetGeometry2D(int t = 0) const
  {
    return dynamic_cast<Geometry2D *>(this->GetGeometry(t));
  }
  /** True once a 2D geometry has been set. */
  bool
  IsInitialized() const override
  {
    return this->GetGeometry2D() != nullptr;
  }

protected:
  Geometry2DData() = default;
  ~Geometry2DData() override = default;
};
} // namespace vemo

#endif
