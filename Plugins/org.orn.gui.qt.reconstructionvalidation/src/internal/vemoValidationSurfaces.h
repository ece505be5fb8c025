#ifndef vemoValidationSurfaces_h
#define vemoValidationSurfaces_h

#include <string>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace vemo
{
/** Reads a reference surface from an STL file. Throws itk::ExceptionObject
 * with the reader's message when the file cannot be read or holds no cells. */
vtkSmartPointer<vtkPolyData> LoadReferenceSurface(const std::string & path);

/** Triangulates reconstructed points with VTK's 2D Delaunay triangulation
 * (default settings: in the x-y plane, no alpha, no tolerance change). The
 * surface holds the given points with their indices; the points must be finite. */
vtkSmartPointer<vtkPolyData> TriangulateReconstruction(vtkPoints * points);

/** Writes a surface as an STL file. Throws itk::ExceptionObject on failure. */
void SaveSurface(vtkPolyData * surface, const std::string & path);
} // namespace vemo

#endif
