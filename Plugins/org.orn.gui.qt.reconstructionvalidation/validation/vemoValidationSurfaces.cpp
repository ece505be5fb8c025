/*
 * Loads the reference surface, triangulates reconstructed points into a surface and writes
 * surfaces, each through the framework's readers, writers or the planar Delaunay triangulation.
 */
#include "vemoValidationSurfaces.h"

#include "vemoPlanarDelaunayTriangulation.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoValidationDataLoading.h"

namespace vemo
{
Surface::Pointer
LoadReferenceSurface(const std::string & path)
{
  Surface::Pointer surface = LoadValidationData<Surface>(path, "surface");
  vtkPolyData * polyData = surface->GetVtkPolyData(0);
  // LoadValidationData already throws when the file holds no surface. This check adds surfaces
  // that load but have no cells at time step 0.
  if (polyData == nullptr || polyData->GetNumberOfCells() == 0)
  {
    vemoGenericExceptionMacro(<< "Cannot read the surface " << path << ": no triangles");
  }
  return surface;
}

vtkSmartPointer<vtkPolyData>
TriangulateReconstruction(vtkPoints * points)
{
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  // The triangles index these same points.
  surface->SetPoints(points);
  surface->SetPolys(PlanarDelaunayTriangulation::Triangulate(points));
  return surface;
}

void
SaveSurface(const Surface * surface, const std::string & path)
{
  auto writer = SurfaceVtkWriter::New();
  writer->SetInput(surface);
  writer->SetFileName(path);
  writer->Update();
}
} // namespace vemo
