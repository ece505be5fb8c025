/*
 * Checks a planning result against its inputs and returns either a ready sentence naming the
 * problem or an empty string. ForEachInside walks the first volume of an image voxel by voxel and
 * passes each voxel above 0 to a callback. CountInside and ShareOfOrganCovered are built on it;
 * the latter maps each organ voxel into the mask's grid through world coordinates. MarginProblem
 * and VesselMaskProblem compare these measures with the class thresholds, ResectionProblem sums
 * the label volumes of a descriptor, and Percent formats every share in the messages.
 */
#include "vemoPlanningPlausibility.h"

#include <cmath>
#include <cstdio>

namespace vemo
{
namespace
{
// Rounds to a whole percent, so a share of 0.934 gives "93 %".
std::string
Percent(double share)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.0f %%", share * 100.0);
  return text;
}

/** Calls `inside(index)` for every voxel above 0 of the image's first volume. */
template<class TFunction>
void
ForEachInside(const Image * image, TFunction && inside)
{
  // A missing, uninitialized or dataless image visits no voxel, so counts built on it come out as
  // 0.
  if (image == nullptr || !image->IsInitialized() || image->GetData() == nullptr)
  {
    return;
  }
  const unsigned int nx = image->GetDimension(0);
  const unsigned int ny = image->GetDimension(1);
  const unsigned int nz = image->GetDimension(2);
  // The lambda's argument serves only to name the voxel type T. The running offset assumes that
  // volume 0 stores x fastest, then y, then z.
  DispatchPixelType(image->GetPixelType(),
                    [&](auto zero)
                    {
                      using T = decltype(zero);
                      const T * voxels = static_cast<const T *>(image->GetVolumeData(0));
                      std::size_t offset = 0;
                      for (unsigned int z = 0; z < nz; ++z)
                      {
                        for (unsigned int y = 0; y < ny; ++y)
                        {
                          for (unsigned int x = 0; x < nx; ++x, ++offset)
                          {
                            if (voxels[offset] > T(0))
                            {
                              inside(x, y, z);
                            }
                          }
                        }
                      }
                    });
}
} // namespace

std::size_t
PlanningPlausibility::CountInside(const Image * mask)
{
  std::size_t count = 0;
  ForEachInside(mask, [&count](unsigned int, unsigned int, unsigned int) { ++count; });
  return count;
}

double
PlanningPlausibility::ShareOfOrganCovered(const Image * organ, const Image * mask)
{
  if (mask == nullptr || !mask->IsInitialized() || mask->GetData() == nullptr)
  {
    return 0.0;
  }
  // A null organ is caught here; an uninitialized organ visits nothing below, which leaves total
  // at 0 and the share at 0.
  const Geometry3D * organGeometry = organ ? organ->GetGeometry() : nullptr;
  const Geometry3D * maskGeometry = mask->GetGeometry();
  if (organGeometry == nullptr || maskGeometry == nullptr)
  {
    return 0.0;
  }
  std::size_t total = 0;
  std::size_t covered = 0;
  ForEachInside(organ,
                [&](unsigned int x, unsigned int y, unsigned int z)
                {
                  ++total;
                  Index3D index;
                  index[0] = x;
                  index[1] = y;
                  index[2] = z;
                  Point3D world;
                  organGeometry->IndexToWorld(index, world);
                  ContinuousIndex3D continuous;
                  // Going through world coordinates lets the organ and mask grids differ in
                  // origin, spacing and direction.
                  maskGeometry->WorldToIndex(world, continuous);
                  Index3D at;
                  for (int i = 0; i < 3; ++i)
                  {
                    // std::lround picks the nearest mask voxel and rounds halves away from zero,
                    // so 4.5 becomes 5. An organ voxel that lands outside the mask's grid counts
                    // as uncovered.
                    at[i] = static_cast<Index3D::IndexValueType>(std::lround(continuous[i]));
                  }
                  if (mask->IsIndexInside(at) && mask->GetPixelValueByIndex(at) > 0.0)
                  {
                    ++covered;
                  }
                });
  // For example, 950 covered voxels out of 1000 organ voxels give 0.95.
  return total > 0 ? static_cast<double>(covered) / static_cast<double>(total) : 0.0;
}

std::string
PlanningPlausibility::MarginProblem(const Image * organ, const Image * margin)
{
  // The test is strictly greater, so a share of exactly 0.9 gives no message.
  const double share = ShareOfOrganCovered(organ, margin);
  if (share > MaximalMarginShareOfOrgan)
  {
    return "the safety margin covers " + Percent(share) + " of the organ; was the organ chosen as the margin?";
  }
  return std::string();
}

std::string
PlanningPlausibility::ResectionProblem(const ResectionProposalDescriptorProperty * descriptor)
{
  if (descriptor == nullptr)
  {
    return std::string();
  }
  double all = 0.0;
  double resected = 0.0;
  // The share is taken of all labels' summed volume, whatever their type, and not of the organ
  // image.
  for (const auto & label : descriptor->GetLabelDesriptorSet())
  {
    all += label.volume;
    if (label.resectionType == ResectionProposalDescriptorProperty::ResectedPart)
    {
      resected += label.volume;
    }
  }
  // An empty descriptor or zero total volume gives 0, and so no message.
  const double share = all > 0.0 ? resected / all : 0.0;
  if (share > MaximalResectedShare)
  {
    return "the proposal resects " + Percent(share) + " of the organ";
  }
  return std::string();
}

std::string
PlanningPlausibility::VesselMaskProblem(const Image * mask, bool isOrganMask, const Image * organ)
{
  if (isOrganMask)
  {
    return "the vessel mask is the organ mask";
  }
  // An empty organ leaves nothing to compare against, so no message is given.
  const std::size_t organVoxels = CountInside(organ);
  if (organVoxels == 0)
  {
    return std::string();
  }
  // Compared by volume: the vessels lie within the organ and fill a small part of it.
  const auto spacing = [](const Image * image)
  {
    const auto s = image->GetGeometry()->GetSpacing();
    // The product of the spacings is one voxel's volume; std::abs removes the sign of a negative
    // spacing.
    return std::abs(s[0] * s[1] * s[2]);
  };
  // For example, 960 mask voxels of 0.5 mm cubes make 120 mm³; against 200 organ voxels of 1 mm
  // cubes (200 mm³) the share is 0.6.
  const double share = CountInside(mask) * spacing(mask) / (organVoxels * spacing(organ));
  // Unlike the other checks, reaching the threshold exactly already counts as a problem.
  if (share >= MaximalVesselShareOfOrgan)
  {
    return "the vessel mask fills " + Percent(share) + " of the organ's volume; is it the organ?";
  }
  return std::string();
}
} // namespace vemo
