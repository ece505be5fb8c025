#ifndef vemoSurfaceBasedVesselTreeMapper3D_h
#define vemoSurfaceBasedVesselTreeMapper3D_h

#include <cstdint>
#include <map>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "vemoSurface.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

class vtkCleanPolyData;
class vtkPolyDataNormals;

namespace vemo
{
/** Draws a given vessel surface (for instance the surface of a vessel
 * segmentation) in place of the tubes of YetAnotherVesselTreeMapper3D, with
 * the same colouring by the node's vessel tree lookup table and the same
 * per-vessel visibility.
 *
 * Takes the node's VesselTreeData and an input surface (time step 0). Every
 * triangle of the triangulated surface is given the id of the vessel whose
 * tube point (or, without tubed surface, centre-line point) is nearest to the
 * triangle's centroid; all vessels take part in this assignment, hidden ones
 * included, so that it does not depend on what is hidden when it runs. The
 * assignment is made again only when the input surface changed; hiding or
 * showing vessels only filters the triangles. "Render skeleton" draws the
 * centre lines as the base class does.
 *
 * Without an input surface, or with a tree without vessels to draw, the
 * surface is empty and a warning says why. */
class SurfaceBasedVesselTreeMapper3D : public YetAnotherVesselTreeMapper3D
{
public:
  vemoClassMacro(SurfaceBasedVesselTreeMapper3D, YetAnotherVesselTreeMapper3D);
  vemoNewMacro(Self);

  /** The surface to show (a reference is held). */
  virtual void
  SetInputSurface(Surface * surface);
  virtual Surface *
  GetInputSurface() const;
  /** True (the default): triangles go to the nearest tube point; false: to
   * the nearest centre-line point. */
  virtual void
  SetUseTubedSurface(bool useTubedSurface);
  virtual bool
  GetUseTubedSurface() const;

  /** The input surface exists and its poly data of time step 0 has points. */
  virtual bool
  InputSurfaceAvailable() const;
  /** The triangle assignment exists and is newer than the input surface. */
  virtual bool
  PreprocessedSurfaceAvailable() const;
  /** The skeleton exists and has points and cells. */
  virtual bool
  SkeletonAvailable() const;

  /** Triangulates the input surface and assigns every triangle to a vessel;
   * false (with a warning) when that was not possible for every cell. */
  virtual bool
  PreprocessSurface();
  /** The triangles of visible vessels, each point carrying its vessel's id. */
  void
  BuildSkeletonSurface() override;

  /** Vessel id of every triangle of the triangulated input surface. */
  const std::map<std::int64_t, int> &
  GetTriangleMap() const
  {
    return m_TriangleMap;
  }
  vtkPolyData *
  GetPreprocessedSurface() const
  {
    return m_PreprocessedSurface;
  }

protected:
  SurfaceBasedVesselTreeMapper3D();
  ~SurfaceBasedVesselTreeMapper3D() override;

  /** True while an input surface waits for its triangle assignment. */
  bool
  IsSkeletonSurfaceOutOfDate() const override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  Surface::Pointer m_InputSurface;
  std::map<std::int64_t, int> m_TriangleMap;
  itk::TimeStamp m_TriangleMapTime;
  /** The input poly data and its VTK modification time at the assignment,
   * so that changes made to the poly data itself are noticed as well. */
  const vtkPolyData * m_AssignedPolyData = nullptr;
  vtkMTimeType m_AssignedPolyDataTime = 0;
  vtkSmartPointer<vtkPolyData> m_PreprocessedSurface;
  vtkSmartPointer<vtkPolyData> m_OutputPolyData;
  vtkSmartPointer<vtkPolyDataNormals> m_NormalsFilter;
  vtkSmartPointer<vtkCleanPolyData> m_CleanFilter;
  bool m_UseTubedSurface = true;
};
} // namespace vemo

#endif
