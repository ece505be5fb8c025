/*
 * Turns the label volumes of a resection proposal descriptor into volumetry figures. A volume is
 * taken either for one label or summed over all labels of a resection type. Each figure then
 * applies the correction factor, the regression line or the body-weight formula to it. Every label
 * volume is checked to be finite and non-negative before any volume from a set descriptor is used,
 * and every figure is checked again. Bad volumes or constants therefore end in an exception rather
 * than a silent NaN or infinity.
 */
#include "vemoResectionVolumetry.h"

#include <cmath>

namespace vemo
{
namespace
{
bool
IsNonNegativeNumber(double value)
{
  return std::isfinite(value) && value >= 0.0;
}
} // namespace

void
ResectionVolumetry::CheckDescriptorVolumes() const
{
  // Each volume can be finite while the sum is not: two labels of 1e308 ml add up to infinity,
  // which the check after the loop catches.
  double total = 0.0;
  for (const auto & descriptor : m_RPDescriptor->GetLabelDesriptorSet())
  {
    if (!IsNonNegativeNumber(descriptor.volume))
    {
      vemoExceptionMacro(<< "the volume of label " << descriptor.label << " (" << descriptor.name << ") is "
                         << descriptor.volume << " ml; volumes must be finite and not negative");
    }
    total += descriptor.volume;
  }
  if (!std::isfinite(total))
  {
    vemoExceptionMacro(<< "the label volumes add up to more than a double holds; they cannot be volumes in ml");
  }
}

double
ResectionVolumetry::CheckedFigure(const char * figure, double volume, double value) const
{
  // The volume is checked before the result so that the message tells a bad input from bad
  // constants. For example, corrected volume 2 of 10 ml with factor 1 and intercept -50 is -40 and
  // fails the second check.
  if (!IsNonNegativeNumber(volume))
  {
    vemoExceptionMacro(<< "no " << figure << " for a volume of " << volume
                       << " ml; volumes must be finite and not negative");
  }
  if (!IsNonNegativeNumber(value))
  {
    vemoExceptionMacro(<< "the " << figure << " for " << volume << " ml is " << value
                       << ", not a finite non-negative number; check the volume and the constants");
  }
  return value;
}

double
ResectionVolumetry::GetVolume(ResectionType type) const
{
  if (m_RPDescriptor.IsNull())
  {
    throw 1;
  }
  this->CheckDescriptorVolumes();
  // Labels are summed by resection type; when no label has that type, the result is 0.
  double volume = 0.0;
  for (const auto & descriptor : m_RPDescriptor->GetLabelDesriptorSet())
  {
    if (descriptor.resectionType == static_cast<int>(type))
    {
      volume += descriptor.volume;
    }
  }
  return volume;
}

double
ResectionVolumetry::GetCorrectedVolume1(ResectionType type) const
{
  return this->GetCorrectedVolume1(this->GetVolume(type));
}

double
ResectionVolumetry::GetCorrectedVolume2(ResectionType type) const
{
  return this->GetCorrectedVolume2(this->GetVolume(type));
}

double
ResectionVolumetry::GetMaxBodyWeight(ResectionType type) const
{
  return this->GetMaxBodyWeight(this->GetVolume(type));
}

double
ResectionVolumetry::GetMaxBodyWeightCorrected1(ResectionType type) const
{
  return this->GetMaxBodyWeightCorrected1(this->GetVolume(type));
}

double
ResectionVolumetry::GetMaxBodyWeightCorrected2(ResectionType type) const
{
  return this->GetMaxBodyWeightCorrected2(this->GetVolume(type));
}

const ResectionProposalDescriptorProperty &
ResectionVolumetry::DescriptorForLabels() const
{
  if (m_RPDescriptor.IsNull())
  {
    vemoExceptionMacro(<< "no resection proposal descriptor set: label volumes are unknown");
  }
  return *m_RPDescriptor;
}

double
ResectionVolumetry::GetVolume(int label) const
{
  const ResectionProposalDescriptorProperty & descriptor = this->DescriptorForLabels();
  // The label's own volume is read first, but the check covers every label, so one bad volume
  // elsewhere makes this call throw too.
  const double volume = descriptor.GetVolume(label);
  this->CheckDescriptorVolumes();
  return volume;
}

double
ResectionVolumetry::GetCorrectedVolume1(int label) const
{
  return this->GetCorrectedVolume1(this->GetVolume(label));
}

double
ResectionVolumetry::GetCorrectedVolume2(int label) const
{
  return this->GetCorrectedVolume2(this->GetVolume(label));
}

double
ResectionVolumetry::GetMaxBodyWeight(int label) const
{
  return this->GetMaxBodyWeight(this->GetVolume(label));
}

double
ResectionVolumetry::GetMaxBodyWeightCorrected1(int label) const
{
  return this->GetMaxBodyWeightCorrected1(this->GetVolume(label));
}

double
ResectionVolumetry::GetMaxBodyWeightCorrected2(int label) const
{
  return this->GetMaxBodyWeightCorrected2(this->GetVolume(label));
}

double
ResectionVolumetry::GetCorrectedVolume1(double volume) const
{
  return this->CheckedFigure("corrected volume 1", volume, volume * m_CorrectionFactor);
}

double
ResectionVolumetry::GetCorrectedVolume2(double volume) const
{
  // The regression line: volume 500, factor 0.9 and intercept 20 give 500 * 0.9 + 20 = 470.
  return this->CheckedFigure("corrected volume 2", volume, volume * m_RegressionFactor + m_RegressionIncercept);
}

double
ResectionVolumetry::GetMaxBodyWeight(double volume) const
{
  // Evaluated left to right: volume 800, m_MinimumLivermass 8 and m_LiverDensity 1050 give 800 / 8
  // * 1050 / 1000 = 105. A zero m_MinimumLivermass gives infinity or NaN, which CheckedFigure
  // turns into an exception.
  return this->CheckedFigure("maximal body weight", volume, volume / m_MinimumLivermass * m_LiverDensity / 1000);
}

double
ResectionVolumetry::GetMaxBodyWeightCorrected1(double volume) const
{
  return this->CheckedFigure("maximal body weight corrected 1",
                             volume,
                             volume * m_CorrectionFactor / m_MinimumLivermass * m_LiverDensity / 1000);
}

double
ResectionVolumetry::GetMaxBodyWeightCorrected2(double volume) const
{
  // The regression-corrected volume replaces the raw one in the body-weight formula. For example,
  // 500 ml with factor 0.9, intercept 20, m_MinimumLivermass 8 and m_LiverDensity 1000 gives 470 /
  // 8 * 1000 / 1000 = 58.75.
  return this->CheckedFigure("maximal body weight corrected 2",
                             volume,
                             (volume * m_RegressionFactor + m_RegressionIncercept) / m_MinimumLivermass *
                               m_LiverDensity / 1000);
}

void
ResectionVolumetry::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "LiverDensity: " << m_LiverDensity << "\n"
     << indent << "MinimumLivermass: " << m_MinimumLivermass << "\n"
     << indent << "CorrectionFactor: " << m_CorrectionFactor << "\n"
     << indent << "RegressionFactor: " << m_RegressionFactor << "\n"
     << indent << "RegressionIncercept: " << m_RegressionIncercept << "\n"
     << indent << "RPDescriptor: " << m_RPDescriptor.GetPointer() << "\n";
}
} // namespace vemo
