#ifndef vemoVesselTreeToSmoothedVesselTreeFilter_h
#define vemoVesselTreeToSmoothedVesselTreeFilter_h

#include <vector>

#include <itkVector.h>

#include "vemoVesselTreeToVesselTreeFilter.h"

namespace vemo
{
/** Smooths the centre line and the diameter of every vessel along the vessel
 * with the binomial kernel (1 2 1) / 4, repeated NumberOfIterations times
 * (2 by default).
 *
 * Takes the tree of time step 0 of input 0 and gives a smoothed deep copy of
 * it; the input is never changed. The first and last sample of every vessel
 * keep their position and diameter, so vessels of one or two samples stay as
 * they are and vessels stay joined at their ends. The output takes over the
 * input's activation mode and picked vessel. Element values other than
 * position and diameter are copied unchanged.
 *
 * Refuses (a warning, no output tree) an update without input. */
class VesselTreeToSmoothedVesselTreeFilter : public VesselTreeToVesselTreeFilter
{
public:
  vemoClassMacro(VesselTreeToSmoothedVesselTreeFilter, VesselTreeToVesselTreeFilter);
  vemoNewMacro(Self);

  using PositionType = itk::Vector<float, 3>;

  itkSetMacro(NumberOfIterations, unsigned int);
  itkGetConstMacro(NumberOfIterations, unsigned int);

  /** One pass of the kernel over the interior values, computed from the
   * unsmoothed sequence; the first and last value stay. */
  static std::vector<PositionType>
  smoothGaussianPositions(const std::vector<PositionType> & positions);
  static std::vector<float>
  smoothGaussianDiameters(const std::vector<float> & diameters);

  /** One smoothing pass over every vessel of the tree, in place. */
  static void
  SmoothTree(const VesselTreeHandle & tree);

protected:
  VesselTreeToSmoothedVesselTreeFilter() = default;
  ~VesselTreeToSmoothedVesselTreeFilter() override = default;

  void
  GenerateOutputInformation() override;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  unsigned int m_NumberOfIterations = 2;
};
} // namespace vemo

#endif
