#ifndef vemoPointOperation_h
#define vemoPointOperation_h

#include "vemoOperation.h"
#include "vemoTypes.h"

namespace vemo
{
/** Operation codes of point sets. */
enum PointOperationType : OperationType
{
  OpINSERT = 200,
  OpMOVE = 300,
  OpREMOVE = 400,
  OpSELECTPOINT = 700,
  OpDESELECTPOINT = 800
};

/** A point operation: insert, move, remove, select or deselect the point with
 * the given index at a time step. For insertion, an index below 0 means the
 * smallest free index; `selected` is the new point's selection. */
class PointOperation : public Operation
{
public:
  PointOperation(OperationType type,
                 const Point3D & point,
                 int index = -1,
                 bool selected = true,
                 unsigned int timeStep = 0)
    : Operation(type)
    , m_Point(point)
    , m_Index(index)
    , m_Selected(selected)
    , m_TimeStep(timeStep)
  {
  }

  const Point3D &
  GetPoint() const
  {
    return m_Point;
  }
  int
  GetIndex() const
  {
    return m_Index;
  }
  bool
  GetSelected() const
  {
    return m_Selected;
  }
  unsigned int
  GetTimeStep() const
  {
    return m_TimeStep;
  }

private:
  Point3D m_Point;
  int m_Index;
  bool m_Selected;
  unsigned int m_TimeStep;
};
} // namespace vemo

#endif
