/*
 * Reads a Geometry3D as a surface: index axes 0 and 1, scaled by their spacings, give positions in
 * millimetres on the surface, and index axis 2, scaled by its spacing, gives the height. Map,
 * HeightAbove and CreateSurfaceMesh all go through the inherited WorldToIndex and IndexToWorld, so
 * any change to the index-to-world transform moves all of them together.
 */
#include "vemoGeometry2D.h"

#include <algorithm>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace vemo
{
void
Geometry2D::Map(const Point3D & world, Point2D & onSurface) const
{
  ContinuousIndex3D index;
  this->WorldToIndex(world, index);
  const Vector3D spacing = this->GetSpacing();
  // Index times spacing gives millimetres along the axis: with spacing 0.5, an index of 4 maps to
  // 2 mm.
  onSurface[0] = index[0] * spacing[0];
  onSurface[1] = index[1] * spacing[1];
}

void
Geometry2D::Map(const Point2D & onSurface, Point3D & world) const
{
  const Vector3D spacing = this->GetSpacing();
  ContinuousIndex3D index;
  index[0] = onSurface[0] / spacing[0];
  index[1] = onSurface[1] / spacing[1];
  // Height zero puts the result on the surface itself.
  index[2] = 0.0;
  this->IndexToWorld(index, world);
}

bool
Geometry2D::IsAbove(const Point3D & world) const
{
  return this->HeightAbove(world) > 0.0;
}

ScalarType
Geometry2D::HeightAbove(const Point3D & world) const
{
  ContinuousIndex3D index;
  this->WorldToIndex(world, index);
  // Spacing is the length of matrix column 2, so a move of t mm along the unit up axis changes the
  // index by t/spacing, and this product returns t.
  return index[2] * this->GetSpacing()[2];
}

Vector3D
Geometry2D::GetUpVector() const
{
  const Matrix3D direction = this->GetDirection();
  Vector3D up;
  for (unsigned int r = 0; r < 3; ++r)
  {
    // Column 2 of the direction matrix, whose columns GetDirection divides to unit length.
    up[r] = direction[r][2];
  }
  return up;
}

vtkSmartPointer<vtkPolyData>
Geometry2D::CreateSurfaceMesh(unsigned int xResolution, unsigned int yResolution) const
{
  // Clamped so that a zero resolution still gives one cell and the divisions below never divide by
  // zero.
  xResolution = std::max(1u, xResolution);
  yResolution = std::max(1u, yResolution);
  const BoundsArrayType bounds = this->GetBounds();
  const Vector3D spacing = this->GetSpacing();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(static_cast<vtkIdType>(xResolution + 1) * (yResolution + 1));
  vtkIdType id = 0;
  for (unsigned int j = 0; j <= yResolution; ++j)
  {
    for (unsigned int i = 0; i <= xResolution; ++i, ++id)
    {
      Point2D onSurface;
      // Bounds are in index units; interpolating from minimum to maximum and scaling by spacing
      // gives the millimetres Map expects. Example: bounds 0..10, resolution 2 and spacing 1 give
      // 0, 5 and 10 mm for i = 0, 1 and 2.
      onSurface[0] = (bounds[0] + (bounds[1] - bounds[0]) * i / xResolution) * spacing[0];
      onSurface[1] = (bounds[2] + (bounds[3] - bounds[2]) * j / yResolution) * spacing[1];
      Point3D world;
      this->Map(onSurface, world);
      points->SetPoint(id, world.GetDataPointer());
    }
  }
  // Counter-clockwise seen from above when axes 0, 1 and the up vector are
  // right-handed; the other way round otherwise.
  const Matrix3D direction = this->GetDirection();
  Vector3D axis0, axis1;
  for (unsigned int r = 0; r < 3; ++r)
  {
    axis0[r] = direction[r][0];
    axis1[r] = direction[r][1];
  }
  // The triple product (axis0 × axis1) · up is positive exactly when the three axes form a
  // right-handed frame.
  const bool rightHanded = itk::CrossProduct(axis0, axis1) * this->GetUpVector() > 0.0;
  auto quads = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType row = xResolution + 1;
  for (unsigned int j = 0; j < yResolution; ++j)
  {
    for (unsigned int i = 0; i < xResolution; ++i)
    {
      const vtkIdType a = j * row + i;
      // Points go row by row, xResolution+1 per row, so a, a+1, a+1+row, a+row walk one cell
      // counter-clockwise in index space. Swapping entries 1 and 3 reverses the order for a
      // left-handed frame.
      vtkIdType quad[4] = { a, a + 1, a + 1 + row, a + row };
      if (!rightHanded)
      {
        std::swap(quad[1], quad[3]);
      }
      quads->InsertNextCell(4, quad);
    }
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(quads);
  return mesh;
}
} // namespace vemo
