/*
 * Merges several resection proposals on one organ segmentation into one unsigned 8-bit label
 * image. The image holds 0 outside the organ, label i + 1 where proposal i was the first to resect
 * a voxel, and n + 1 for the remaining organ. AddProposal and ClearProposals edit the list, and
 * each marks the filter modified. GenerateData checks its inputs, fills the organ with the remnant
 * label, lets the proposals claim voxels in list order, and then publishes the image. A callback
 * names and colours each label.
 */
#include "vemoCombinedResectionRPG.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <itkImageRegionConstIterator.h>

#include "vemoImageAccess.h"

namespace vemo
{
CombinedResectionRPG::CombinedResectionRPG()
{
  this->SetNumberOfRequiredInputs(1);
}

void
CombinedResectionRPG::AddProposal(const Image * labels,
                                  const ResectionProposalDescriptorProperty * descriptor,
                                  const std::string & name)
{
  Proposal proposal;
  proposal.labels = labels;
  proposal.descriptor = descriptor;
  // An explicit name wins; otherwise the descriptor's name is used, or an empty name when there is
  // no descriptor.
  proposal.name = !name.empty() || descriptor == nullptr ? name : descriptor->GetResectionProposalName();
  m_Proposals.push_back(proposal);
  this->Modified();
}

void
CombinedResectionRPG::ClearProposals()
{
  m_Proposals.clear();
  this->Modified();
}

bool
CombinedResectionRPG::SameGrid(const Image * a, const Image * b)
{
  if (a == nullptr || b == nullptr || !a->IsInitialized() || !b->IsInitialized() || a->GetDimension() != 3 ||
      b->GetDimension() != 3)
  {
    return false;
  }
  for (unsigned int d = 0; d < 3; ++d)
  {
    if (a->GetDimension(d) != b->GetDimension(d))
    {
      return false;
    }
  }
  const Vector3D spacing = a->GetGeometry(0)->GetSpacing();
  // Spacing (0.8, 0.8, 2) gives a tolerance of 0.0008, taken from a's spacing only.
  const double tolerance = 1e-3 * std::min({ spacing[0], spacing[1], spacing[2] });
  for (unsigned int corner = 0; corner < 8; ++corner)
  {
    ContinuousIndex3D index;
    for (unsigned int d = 0; d < 3; ++d)
    {
      // Bit d of corner picks the last or the first index on axis d; corner 5 (binary 101) is
      // (dim0 - 1, 0, dim2 - 1).
      index[d] = (corner & (1u << d)) ? a->GetDimension(d) - 1.0 : 0.0;
    }
    Point3D pa;
    Point3D pb;
    a->GetGeometry(0)->IndexToWorld(index, pa);
    b->GetGeometry(0)->IndexToWorld(index, pb);
    // Written as a negated <= so that a NaN distance also fails.
    if (!(pa.EuclideanDistanceTo(pb) <= tolerance))
    {
      return false;
    }
  }
  return true;
}

void
CombinedResectionRPG::GenerateData()
{
  const Image * organ = this->GetOrganSegmentation();
  std::string reason;
  if (organ == nullptr || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    reason = "there is no 3D organ segmentation";
  }
  else if (m_Proposals.empty())
  {
    reason = "there is no proposal to combine";
  }
  else if (m_Proposals.size() > 254)
  {
    // Labels 1..n and the remnant n + 1 must fit in one byte beside 0, so n + 1 ≤ 255.
    reason = "more than 254 proposals";
  }
  for (std::size_t i = 0; reason.empty() && i < m_Proposals.size(); ++i)
  {
    // A proposal without a descriptor is refused here too, under the grid message.
    if (m_Proposals[i].descriptor.IsNull() || !SameGrid(organ, m_Proposals[i].labels))
    {
      reason = "proposal " + std::to_string(i + 1) + " lies on another grid than the organ's";
    }
  }
  if (!reason.empty())
  {
    // Any refusal clears the outputs before warning.
    this->ClearResectionProposal();
    vemoWarningMacro(<< "no combined resection proposal: " << reason << "; the outputs are empty");
    return;
  }

  // With 3 proposals the remnant is 4.
  const auto remnant = static_cast<unsigned char>(m_Proposals.size() + 1);
  auto result = Image::New();
  result->Initialize(MakePixelType<unsigned char>(), 3, organ->GetDimensions());
  result->SetClonedGeometry(organ->GetGeometry(0));
  // out[n] follows the iterator over the largest region, which is the buffer's order. Because the
  // proposals lie on the same grid, the same n means the same voxel in every image.
  auto * out = static_cast<unsigned char *>(result->GetData());
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    organ,
    [&](auto * image)
    {
      using ImageType = std::remove_pointer_t<decltype(image)>;
      std::size_t n = 0;
      for (itk::ImageRegionConstIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
           ++it, ++n)
      {
        out[n] = it.Get() > 0 ? remnant : 0;
      }
    });
  // In the given order, each proposal claims the organ voxels it resects that
  // no earlier proposal claimed.
  for (std::size_t i = 0; i < m_Proposals.size(); ++i)
  {
    std::set<int> resected;
    for (const auto & d : m_Proposals[i].descriptor->GetLabelDesriptorSet())
    {
      if (d.resectionType == ResectionProposalDescriptorProperty::ResectedPart)
      {
        resected.insert(d.label);
      }
    }
    const auto label = static_cast<unsigned char>(i + 1);
    AccessFixedDimensionByItk<AllPixelTypes, 3>(
      m_Proposals[i].labels.GetPointer(),
      [&](auto * image)
      {
        using ImageType = std::remove_pointer_t<decltype(image)>;
        std::size_t n = 0;
        for (itk::ImageRegionConstIterator<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
             ++it, ++n)
        {
          // Only voxels still holding the remnant label can be claimed. A voxel resected by
          // proposals 1 and 2 keeps label 1, and voxels outside the organ stay 0.
          if (out[n] == remnant && resected.count(static_cast<int>(it.Get())) > 0)
          {
            out[n] = label;
          }
        }
      });
  }

  this->PublishResectionProposal(result,
                                 [&](LabelDescriptor & descriptor)
                                 {
                                   if (descriptor.label == remnant)
                                   {
                                     descriptor.name = "Remaining part";
                                     descriptor.resectionType = ResectionProposalDescriptorProperty::RemainingPart;
                                     descriptor.r = 0.0f;
                                     descriptor.g = 0.0f;
                                     descriptor.b = 1.0f;
                                     return;
                                   }
                                   // For label 0 the subtraction wraps to a huge index, but the
                                   // check below catches it, along with labels above n; those
                                   // become grey and "undefined".
                                   const std::size_t i = static_cast<std::size_t>(descriptor.label) - 1;
                                   if (descriptor.label < 1 || i >= m_Proposals.size())
                                   {
                                     descriptor.name = "undefined";
                                     descriptor.resectionType = ResectionProposalDescriptorProperty::Undefined;
                                     descriptor.r = descriptor.g = descriptor.b = 0.5f;
                                     return;
                                   }
                                   const Proposal & proposal = m_Proposals[i];
                                   // The name is "Resection 2", or "Resection 2: NAME" when the
                                   // proposal has a name.
                                   descriptor.name = "Resection " + std::to_string(i + 1) +
                                                     (proposal.name.empty() ? std::string() : ": " + proposal.name);
                                   descriptor.resectionType = ResectionProposalDescriptorProperty::ResectedPart;
                                   // Reds and oranges apart from each other, so that each
                                   // resection shows on its own.
                                   static const float palette[][3] = { { 1.0f, 0.0f, 0.0f },  { 1.0f, 0.55f, 0.0f },
                                                                       { 0.85f, 0.0f, 0.6f }, { 1.0f, 0.85f, 0.0f },
                                                                       { 0.6f, 0.2f, 0.1f },  { 1.0f, 0.5f, 0.6f } };
                                   // Colours repeat after six, so proposal 7 is red again, like
                                   // proposal 1.
                                   const float * colour = palette[i % 6];
                                   descriptor.r = colour[0];
                                   descriptor.g = colour[1];
                                   descriptor.b = colour[2];
                                 });
  // Named after publishing, which makes the descriptor that GetRPDescriptor returns.
  this->GetRPDescriptor()->SetResectionProposalName("Combined resection");
}
} // namespace vemo
