#ifndef vemoGeometry2DDataVtkMapper3D_h
#define vemoGeometry2DDataVtkMapper3D_h

#include <vtkSmartPointer.h>

#include "vemoGeometry2DData.h"
#include "vemoVtkMapper.h"

class vtkActor;
class vtkAssembly;
class vtkPolyData;

namespace vemo
{
class DataStorage;

/** Draws the 2D geometry of a Geometry2DData (a flat or a curved cutting
 * plane) in 3D as a grid surface with, optionally, its normals.
 *
 * Node properties read: "xresolution" and "yresolution" (int, cells of the
 * grid, 10 when absent), "visible", "opacity", "color" (the surface colour
 * when "color two sides" is off), "color two sides" (bool: the upper side in
 * "front color", default blue, the lower in "back color", default red),
 * "invert normals" (bool: the sides swap), "draw normals 3D" (bool: line
 * glyphs along the normals, "front normal lenth (px)" and "back normal lenth
 * (px)" long in millimetres, in the front and back colours). The grid is
 * rebuilt when the geometry or the resolution changes; the points are world
 * coordinates, so the prop is not moved by the data's geometry.
 *
 * The data storage given with SetDataStorage is the one whose images may
 * texture the plane in hosts that draw slices on it; this mapper keeps it for
 * them (not referenced) and draws no texture itself. */
class Geometry2DDataVtkMapper3D : public VtkMapper
{
public:
  vemoClassMacro(Geometry2DDataVtkMapper3D, VtkMapper);
  vemoNewMacro(Self);

  /** The node's data as Geometry2DData, or null. */
  Geometry2DData *
  GetInput() const;

  void
  SetDataStorage(DataStorage * storage)
  {
    m_DataStorage = storage;
  }
  DataStorage *
  GetDataStorage() const
  {
    return m_DataStorage;
  }

  vtkProp *
  GetVtkProp(BaseRenderer * renderer) override;
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override;
  /** The grid lies in world coordinates: nothing to place. */
  void
  UpdateVtkTransform(BaseRenderer *) override
  {
  }

  /** The last grid built (world mm, with point normals), null before the first. */
  vtkPolyData *
  GetSurface() const;

protected:
  Geometry2DDataVtkMapper3D();
  ~Geometry2DDataVtkMapper3D() override;

private:
  void
  RebuildIfNeeded(const Geometry2D * geometry, int xResolution, int yResolution);

  DataStorage * m_DataStorage = nullptr;
  vtkSmartPointer<vtkAssembly> m_Assembly;
  vtkSmartPointer<vtkActor> m_SurfaceActor;
  vtkSmartPointer<vtkActor> m_FrontNormalsActor;
  vtkSmartPointer<vtkActor> m_BackNormalsActor;
  vtkSmartPointer<vtkPolyData> m_Surface;
  const Geometry2D * m_BuiltGeometry = nullptr;
  itk::ModifiedTimeType m_BuiltTime = 0;
  int m_BuiltResolution[2] = { 0, 0 };
  bool m_BuiltInverted = false;
  /** The mesh last coloured by a "point colouring" property, the property and its time then. */
  vtkPolyData * m_ColouredSurface = nullptr;
  const BaseProperty * m_Colouring = nullptr;
  itk::ModifiedTimeType m_ColouringTime = 0;
};
} // namespace vemo

#endif
