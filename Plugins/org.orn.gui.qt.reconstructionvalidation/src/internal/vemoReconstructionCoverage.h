#ifndef vemoReconstructionCoverage_h
#define vemoReconstructionCoverage_h

#include <vtkPoints.h>

namespace vemo
{
/** Coverage in percent: the share of the CT coverage points that are the
 * closest coverage point of at least one reconstructed point lying less than
 * 100 mm from it, computed in single precision. An empty CT point set gives 0. */
float CheckCover(vtkPoints * ctDecimated, vtkPoints * reconstruction);
} // namespace vemo

#endif
