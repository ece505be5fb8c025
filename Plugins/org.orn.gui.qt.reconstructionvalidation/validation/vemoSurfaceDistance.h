#ifndef vemoSurfaceDistance_h
#define vemoSurfaceDistance_h

#include <vector>

#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace vemo
{
/** Distance statistics of a dataset's points to the reference surface. */
struct DistanceStatistics
{
  double mean = 0.0;
  double sd = 0.0;  ///< population SD, single precision widened
  double rms = 0.0; ///< single precision widened
  double median = 0.0;
  double max = 0.0;
  double min = 0.0;
};

/** Squared distance of every point to the closest point on the surface's
 * triangles, in point order. Throws itk::ExceptionObject when the surface has
 * no usable triangle. */
std::vector<double>
SquaredDistancesToSurface(vtkPolyData * surface, vtkPoints * points);

/** Statistics of the distances d_i = sqrtf(q_i) of the given squared distances
 * q_i (at least one). The minimum is the smallest distance, however large. */
DistanceStatistics
ComputeDistanceStatistics(const std::vector<double> & squaredDistances);
} // namespace vemo

#endif
