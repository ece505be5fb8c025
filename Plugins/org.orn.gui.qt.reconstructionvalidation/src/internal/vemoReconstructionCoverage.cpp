#include "vemoReconstructionCoverage.h"

#include <cmath>
#include <vector>

#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

namespace vemo
{
namespace
{
/** Closest-point search over a fixed point set, reporting the index of the
 * closest point and its Euclidean distance. The one place that knows which
 * locator answers the coverage queries. */
class ClosestPointSearch
{
public:
  explicit ClosestPointSearch(vtkPoints * points)
  {
    m_Points->SetPoints(points);
    m_Locator->SetDataSet(m_Points);
    m_Locator->BuildLocator();
  }

  void FindClosestPointAndDistance(const double point[3], vtkIdType & id, double & distance)
  {
    id = m_Locator->FindClosestPoint(point);
    distance = id < 0 ? VTK_DOUBLE_MAX
                      : std::sqrt(vtkMath::Distance2BetweenPoints(point, m_Points->GetPoint(id)));
  }

private:
  vtkNew<vtkPolyData> m_Points;
  vtkNew<vtkStaticPointLocator> m_Locator;
};
} // namespace

float
CheckCover(vtkPoints * ctDecimated, vtkPoints * reconstruction)
{
  const vtkIdType m = ctDecimated ? ctDecimated->GetNumberOfPoints() : 0;
  if (m == 0)
  {
    return 0.0f;
  }
  std::vector<char> covered(static_cast<size_t>(m), 0);
  ClosestPointSearch search(ctDecimated);
  const vtkIdType n = reconstruction ? reconstruction->GetNumberOfPoints() : 0;
  for (vtkIdType i = 0; i < n; ++i)
  {
    double point[3];
    reconstruction->GetPoint(i, point);
    vtkIdType id = -1;
    double distance = 0.0;
    search.FindClosestPointAndDistance(point, id, distance);
    if (id >= 0 && id < m && distance < 100.0)
    {
      covered[static_cast<size_t>(id)] = 1;
    }
  }
  long flagged = 0;
  for (char flag : covered)
  {
    flagged += flag;
  }
  return static_cast<float>(flagged * 100) / static_cast<float>(m);
}
} // namespace vemo
