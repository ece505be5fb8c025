#ifndef vemoPointLocator_h
#define vemoPointLocator_h

#include <vector>

#include <vtkSmartPointer.h>

#include "vemoMacros.h"
#include "vemoPointSet.h"

class vtkStaticPointLocator;
class vtkPoints;

namespace vemo
{
/** Finds the point of a fixed point cloud nearest to a query position
 * (a uniform bin grid over the points). */
class PointLocator : public itk::Object
{
public:
  vemoClassMacro(PointLocator, itk::Object);
  vemoNewMacro(Self);

  using IdType = int;
  using DistanceType = ScalarType;

  /** The points of step t of a point set; ids are the point set's indices. */
  void
  SetPoints(const PointSet * pointSet, unsigned int t = 0);
  /** VTK points; ids are their positions in the list. */
  void
  SetPoints(vtkPoints * points);
  void
  SetPoints(const std::vector<Point3D> & points);

  /** The id of the nearest point, -1 when the locator has no points. */
  IdType
  FindClosestPoint(const Point3D & point) const;
  /** The id of the nearest point and its Euclidean distance from `point`.
   * False (id -1, distance unchanged) when the locator has no points. */
  bool
  FindClosestPointAndDistance(const Point3D & point, IdType * id, DistanceType * distance) const;

  std::size_t
  GetNumberOfPoints() const
  {
    return m_Ids.size();
  }

protected:
  PointLocator();
  ~PointLocator() override;

private:
  void
  Build(vtkPoints * points, std::vector<IdType> ids);

  vtkSmartPointer<vtkStaticPointLocator> m_Locator;
  vtkSmartPointer<vtkPoints> m_Points;
  std::vector<IdType> m_Ids;
};
} // namespace vemo

#endif
