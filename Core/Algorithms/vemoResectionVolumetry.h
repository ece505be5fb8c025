#ifndef vemoResectionVolumetry_h
#define vemoResectionVolumetry_h

#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** Volumes of a resection proposal and the figures derived from them: the
 * volume of all labels of one resection type, that volume corrected by a
 * factor or by a linear regression, and the largest body weight (kg) such a
 * remnant supports at a minimal ratio of liver mass to body weight, for
 * volumes in millilitres and a density in g/ml.
 *
 * Each figure is available by resection type (from the descriptor), by label
 * (from the descriptor) and for a given volume.
 *
 * Refuses (itk::ExceptionObject naming the value) what no liver can have: a
 * descriptor whose label volumes are negative, not finite or add up beyond
 * the range of a double, a given volume that is negative or not finite, and
 * a figure that comes out negative or not finite (huge volumes, or constants
 * such as a minimum liver mass of 0 or a negative density). */
class ResectionVolumetry : public itk::Object
{
public:
  vemoClassMacro(ResectionVolumetry, itk::Object);
  vemoNewMacro(Self);

  using ResectionType = ResectionProposalDescriptorProperty::ResectionType;

  itkSetMacro(LiverDensity, double);
  itkGetConstMacro(LiverDensity, double);
  itkSetMacro(MinimumLivermass, double);
  itkGetConstMacro(MinimumLivermass, double);
  itkSetMacro(CorrectionFactor, double);
  itkGetConstMacro(CorrectionFactor, double);
  itkSetMacro(RegressionFactor, double);
  itkGetConstMacro(RegressionFactor, double);
  itkSetMacro(RegressionIncercept, double);
  itkGetConstMacro(RegressionIncercept, double);
  itkSetObjectMacro(RPDescriptor, ResectionProposalDescriptorProperty);
  itkGetModifiableObjectMacro(RPDescriptor, ResectionProposalDescriptorProperty);

  /** Sum of the volumes of the labels of that type. Without a descriptor
   * these throw an int of value 1. */
  double
  GetVolume(ResectionType type) const;
  double
  GetCorrectedVolume1(ResectionType type) const;
  double
  GetCorrectedVolume2(ResectionType type) const;
  double
  GetMaxBodyWeight(ResectionType type) const;
  double
  GetMaxBodyWeightCorrected1(ResectionType type) const;
  double
  GetMaxBodyWeightCorrected2(ResectionType type) const;

  /** The descriptor's volume of the label. Without a descriptor these throw
   * itk::ExceptionObject; an unknown label fails as the descriptor's lookup. */
  double
  GetVolume(int label) const;
  double
  GetCorrectedVolume1(int label) const;
  double
  GetCorrectedVolume2(int label) const;
  double
  GetMaxBodyWeight(int label) const;
  double
  GetMaxBodyWeightCorrected1(int label) const;
  double
  GetMaxBodyWeightCorrected2(int label) const;

  /** V * CorrectionFactor */
  double
  GetCorrectedVolume1(double volume) const;
  /** V * RegressionFactor + RegressionIncercept */
  double
  GetCorrectedVolume2(double volume) const;
  /** V / MinimumLivermass * LiverDensity / 1000 */
  double
  GetMaxBodyWeight(double volume) const;
  /** V * CorrectionFactor / MinimumLivermass * LiverDensity / 1000 */
  double
  GetMaxBodyWeightCorrected1(double volume) const;
  /** (V * RegressionFactor + RegressionIncercept) / MinimumLivermass * LiverDensity / 1000 */
  double
  GetMaxBodyWeightCorrected2(double volume) const;

protected:
  ResectionVolumetry() = default;
  ~ResectionVolumetry() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  const ResectionProposalDescriptorProperty &
  DescriptorForLabels() const;
  /** Throws unless every label volume is finite and not negative and their sum is finite. */
  void
  CheckDescriptorVolumes() const;
  /** The value of a figure of the volume; throws unless both are finite and not negative. */
  double
  CheckedFigure(const char * figure, double volume, double value) const;

  double m_LiverDensity = 1.0;
  double m_MinimumLivermass = 0.008;
  double m_CorrectionFactor = 0.75;
  double m_RegressionFactor = 0.656;
  double m_RegressionIncercept = 87.629;
  ResectionProposalDescriptorProperty::Pointer m_RPDescriptor;
};
} // namespace vemo

#endif
