#ifndef vemoTumourDistanceColouring_h
#define vemoTumourDistanceColouring_h

#include <limits>

#include "vemoPointColouringProperty.h"
#include "vemoTumourDistanceMap.h"

namespace vemo
{
/** The drawn cutting surface coloured by its distance to the tumour while it
 * is placed: a "point colouring" node property (PointColouringProperty) that
 * measures each drawn point with a TumourDistanceMap (TumourDistanceMap::Measure)
 * and colours it in the bands against the safety margin
 * (TumourDistanceMap::Colour: red below the margin, yellow up to 5 mm more,
 * green beyond). Measuring looks values up in the map's precomputed distances,
 * so the colours follow a dragged point at the speed of the drag.
 *
 * Takes the map (shared, read only: a map does not change once made; assigning
 * the property shares it) and the margin in mm. Without a map it colours
 * nothing. GetSmallest() gives the smallest distance of the mesh coloured
 * last (+infinity before). */
class TumourDistanceColouring : public PointColouringProperty
{
public:
  vemoClassMacro(TumourDistanceColouring, PointColouringProperty);
  vemoNewMacro(Self);

  void
  SetMap(const TumourDistanceMap * map);
  const TumourDistanceMap *
  GetMap() const
  {
    return m_Map;
  }
  void
  SetMarginMm(double marginMm);
  double
  GetMarginMm() const
  {
    return m_MarginMm;
  }
  double
  GetSmallest() const
  {
    return m_Smallest;
  }

  void
  Colour(vtkPolyData * mesh) const override;

  std::string
  GetValueAsString() const override;

protected:
  TumourDistanceColouring() = default;
  ~TumourDistanceColouring() override = default;
  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;

private:
  TumourDistanceMap::ConstPointer m_Map;
  double m_MarginMm = 10.0;
  mutable double m_Smallest = std::numeric_limits<double>::infinity();
};
} // namespace vemo

#endif
