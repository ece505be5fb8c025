/*
 * Builds a resection proposal by splitting the organ segmentation with a clipping geometry. The
 * setters mark the object modified only when the value actually changes. GenerateData checks the
 * organ image and the geometry. If a check fails, it clears the proposal and warns. Otherwise it
 * clips the organ with both sides labelled and publishes the output, naming each label as the
 * resected part, the remaining part or undefined.
 */
#include "vemoPlaneBasedRPG.h"

#include "vemoGeometryClipImageFilter.h"

namespace vemo
{
namespace
{
void
SetColor(ResectionProposalDescriptorProperty::LabelDescriptor & descriptor, float r, float g, float b)
{
  descriptor.r = r;
  descriptor.g = g;
  descriptor.b = b;
}
} // namespace

PlaneBasedRPG::PlaneBasedRPG()
{
  this->SetNumberOfRequiredInputs(1);
}

ResectionProposalDescriptorProperty *
PlaneBasedRPG::GetRPDescriptor()
{
  return Superclass::GetRPDescriptor();
}

void
PlaneBasedRPG::SetClippingGeometry(Geometry3D * geometry)
{
  // Compares pointers only, so setting the same geometry again does not mark the object modified,
  // even if the geometry's contents changed.
  if (m_ClippingGeometry.GetPointer() != geometry)
  {
    m_ClippingGeometry = geometry;
    this->Modified();
  }
}

Geometry3D *
PlaneBasedRPG::GetClippingGeometry() const
{
  return m_ClippingGeometry;
}

void
PlaneBasedRPG::SetInvertGeometry(bool invert)
{
  if (m_InvertGeometry != invert)
  {
    m_InvertGeometry = invert;
    this->Modified();
  }
}

bool
PlaneBasedRPG::GetInvertGeometry() const
{
  return m_InvertGeometry;
}

void
PlaneBasedRPG::GenerateData()
{
  const Image * organ = this->GetOrganSegmentation();
  const char * reason = nullptr;
  // The checks run in order, and only the first failing reason is reported.
  if (organ == nullptr || !organ->IsInitialized())
  {
    reason = "there is no organ segmentation";
  }
  else if (m_ClippingGeometry.IsNull())
  {
    reason = "there is no clipping geometry";
  }
  else if (organ->GetDimension() != 3)
  {
    reason = "the organ segmentation is not 3-dimensional";
  }
  else if (organ->GetPixelType() != MakePixelType<unsigned char>() && organ->GetNumberOfChannels() != 1)
  {
    reason = "the organ segmentation's voxels are neither unsigned 8-bit nor scalars";
  }
  if (reason != nullptr)
  {
    this->ClearResectionProposal();
    vemoWarningMacro(<< "no plane-based resection proposal: " << reason << "; the outputs are empty");
    return;
  }

  auto clip = GeometryClipImageFilter::New();
  clip->SetInput(organ);
  clip->SetClippingGeometry(m_ClippingGeometry);
  clip->AutoOutsideValueOn();
  clip->LabelBothSidesOn();
  clip->SetAutoOrientLabels(m_AutoOrientSides);
  // With automatic orientation, the invert flag picks the clipped side directly. Without it, the
  // flag is negated, so with neither set the part above the geometry is clipped.
  clip->SetClipPartAboveGeometry(m_AutoOrientSides ? m_InvertGeometry : !m_InvertGeometry);
  clip->Update();
  // Read after Update so the labels match the output just produced.
  const double resectedLabel = clip->GetAboveGeometryLabel();
  const double remainingLabel = clip->GetBelowGeometryLabel();

  this->PublishResectionProposal(clip->GetOutput(),
                                 [&](LabelDescriptor & descriptor)
                                 {
                                   // Descriptor labels are compared as doubles with the filter's
                                   // two labels. Any label matching neither becomes an undefined
                                   // part coloured grey.
                                   const double label = static_cast<double>(descriptor.label);
                                   if (label == resectedLabel)
                                   {
                                     descriptor.name = "Resected part";
                                     descriptor.resectionType = 3;
                                     SetColor(descriptor, 1.0f, 0.0f, 0.0f);
                                   }
                                   else if (label == remainingLabel)
                                   {
                                     descriptor.name = "Remaining part";
                                     descriptor.resectionType = 2;
                                     SetColor(descriptor, 0.0f, 0.0f, 1.0f);
                                   }
                                   else
                                   {
                                     descriptor.name = "undefined";
                                     descriptor.resectionType = 1;
                                     SetColor(descriptor, 0.5f, 0.5f, 0.5f);
                                   }
                                 });
}

void
PlaneBasedRPG::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  // Prints the geometry's address, not its contents.
  os << indent << "ClippingGeometry: " << m_ClippingGeometry.GetPointer() << "\n";
  os << indent << "InvertGeometry: " << m_InvertGeometry << "\n";
  os << indent << "AutoOrientSides: " << m_AutoOrientSides << "\n";
}
} // namespace vemo
