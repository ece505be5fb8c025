#ifndef vemoReconstructionCoverage_h
#define vemoReconstructionCoverage_h

#include <vtkPoints.h>

#include "vemoPointSet.h"

namespace vemo
{
/** Coverage in percent: the share of the CT coverage points (time step 0)
 * that are the closest coverage point of at least one reconstructed point,
 * with a distance below 100 as the framework's point locator reports it;
 * computed in single precision. An empty or missing CT point set gives 0. */
float
CheckCover(const PointSet * ctDecimated, vtkPoints * reconstruction);
} // namespace vemo

#endif
