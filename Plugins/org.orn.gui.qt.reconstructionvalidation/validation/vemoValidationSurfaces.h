#ifndef vemoValidationSurfaces_h
#define vemoValidationSurfaces_h

#include <string>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "vemoSurface.h"

namespace vemo
{
/** Reads a reference surface through the framework's surface loading. Throws
 * itk::ExceptionObject naming the file when it cannot be read or holds no
 * cells. */
Surface::Pointer
LoadReferenceSurface(const std::string & path);

/** Triangulates reconstructed points by their Delaunay triangulation in the
 * x-y plane (PlanarDelaunayTriangulation): the triangles VTK's 2D Delaunay
 * filter gives with its default settings for points in general position.
 * The surface holds the given points with their indices. */
vtkSmartPointer<vtkPolyData>
TriangulateReconstruction(vtkPoints * points);

/** Writes a surface through the framework's surface writer (the extension
 * chooses the format, ".stl" for STL). Throws itk::ExceptionObject on failure. */
void
SaveSurface(const Surface * surface, const std::string & path);
} // namespace vemo

#endif
