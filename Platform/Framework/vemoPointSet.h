#ifndef vemoPointSet_h
#define vemoPointSet_h

#include <map>
#include <vector>

#include "vemoBaseData.h"
#include "vemoOperationActor.h"
#include "vemoPointOperation.h"

namespace vemo
{
/** Points in world coordinates, per time step an ordered map from point
 * index to position and selection flag.
 *
 * Executes point operations (200 insert, 300 move, 400 remove, 700 select,
 * 800 deselect). The geometry of each time step is the identity with the
 * points' bounds as box. */
class PointSet
  : public BaseData
  , public OperationActor
{
public:
  vemoClassMacro(PointSet, BaseData);
  vemoNewMacro(Self);

  using PointIdentifier = int;
  struct PointData
  {
    Point3D position;
    bool selected = false;
  };
  using PointMap = std::map<PointIdentifier, PointData>;

  /** Number of points at step t (0 outside the time steps). */
  int
  GetSize(unsigned int t = 0) const;
  /** The points of step t in index order (an empty map outside the time steps). */
  const PointMap &
  GetPointMap(unsigned int t = 0) const;
  /** The positions of step t in index order. */
  std::vector<Point3D>
  GetPositions(unsigned int t = 0) const;

  /** Stores the point under the index (a negative index is refused), growing
   * the time steps as needed. An existing point keeps its selection. */
  void
  InsertPoint(PointIdentifier id, const Point3D & point, unsigned int t = 0);
  void
  SetPoint(PointIdentifier id, const Point3D & point, unsigned int t = 0)
  {
    this->InsertPoint(id, point, t);
  }
  /** Throws itk::ExceptionObject when there is no such point. */
  Point3D
  GetPoint(PointIdentifier id, unsigned int t = 0) const;
  bool
  GetPointIfExists(PointIdentifier id, Point3D & point, unsigned int t = 0) const;
  bool
  IndexExists(PointIdentifier id, unsigned int t = 0) const;
  bool
  RemovePoint(PointIdentifier id, unsigned int t = 0);
  /** The smallest index not in use at step t. */
  PointIdentifier
  GetFreeIndex(unsigned int t = 0) const;

  bool
  GetSelectInfo(PointIdentifier id, unsigned int t = 0) const;
  /** Ignored for a missing point. */
  void
  SetSelectInfo(PointIdentifier id, bool selected, unsigned int t = 0);
  /** The first selected point's index, -1 when none is selected. */
  PointIdentifier
  SearchSelectedPoint(unsigned int t = 0) const;
  int
  GetNumberOfSelected(unsigned int t = 0) const;
  /** The index of the point nearest to `point` whose distance is at most
   * `distance`; -1 when there is none. */
  PointIdentifier
  SearchPoint(const Point3D & point, ScalarType distance, unsigned int t = 0) const;

  /** Executes a PointOperation; other operations and unknown codes give a
   * warning and change nothing, as do move, select and deselect of a missing
   * point. */
  void
  ExecuteOperation(Operation * operation) override;

  void
  Expand(unsigned int timeSteps) override;
  bool
  IsEmpty(unsigned int t) const override;
  using Superclass::IsEmpty;
  /** Shares nothing: takes a copy of the other point set's points and geometry. */
  void
  Graft(const itk::DataObject * data) override;

protected:
  PointSet();
  ~PointSet() override = default;
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  void
  PointsChanged(unsigned int t);

  std::vector<PointMap> m_Points;
};
} // namespace vemo

#endif
