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
 * (from the descriptor) and for a given volume. */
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

  double m_LiverDensity = 1.0;
  double m_MinimumLivermass = 0.008;
  double m_CorrectionFactor = 0.75;
  double m_RegressionFactor = 0.656;
  double m_RegressionIncercept = 87.629;
  ResectionProposalDescriptorProperty::Pointer m_RPDescriptor;
};
} // namespace vemo

#endif
