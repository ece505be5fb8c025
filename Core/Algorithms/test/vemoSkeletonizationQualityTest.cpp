// How close trees rebuilt from vessel masks come to independent reference
// trees: the real portal vein masks of the shared example case (1 mm and
// 0.5 mm voxels) against the centre lines of the case's vessel graph, and the
// phantom's vessel masks against the phantom's true trees. Every tree goes
// through the planning step that the hosts use, with its defaults.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPlanningSteps.h"
#include "vemoRealLiverCase.h"
#include "vemoVesselTreeComparison.h"

namespace vemo
{
namespace
{
struct Inputs
{
  Image::Pointer mask;
  VesselTreeHandle reference;
  /** The part of the reference that the mask can show, when that is less than
   * all of it: how much of the reference the tree covers is measured on it. */
  VesselTreeHandle resolvedReference;
};

struct QualityCase
{
  const char * name;
  std::function<bool(Inputs &)> load; // false: the data is absent
};

const PhantomCase &
CachedPhantom(PhantomSize size)
{
  static std::map<PhantomSize, PhantomCase> cache;
  auto found = cache.find(size);
  if (found == cache.end())
  {
    PhantomParameters parameters;
    parameters.size = size;
    found = cache.emplace(size, LiverPhantom::Generate(parameters)).first;
  }
  return found->second;
}

bool
RealCase(const char * maskName, Inputs & inputs)
{
  if (!RealLiverCase::Has(maskName) || !RealLiverCase::Has("portal.vtp"))
  {
    return false;
  }
  inputs.mask = RealLiverCase::ReadImage(maskName);
  inputs.reference = RealLiverCase::ReadPortalTree();
  return true;
}

/** The phantom's true tree; with `resolvedOnly`, coverage counts only the
 * vessels at least one (smallest) voxel edge thick: thinner ones fall between
 * the voxel centres and are not in the mask, or only in pieces. The vessels
 * kept form a subtree, as diameters never grow from a vessel to its children. */
bool
PhantomCaseOf(PhantomSize size, bool portal, bool resolvedOnly, Inputs & inputs)
{
  const PhantomCase & phantom = CachedPhantom(size);
  const PhantomTree & tree = portal ? phantom.portal : phantom.hepatic;
  inputs.mask = PhantomData::ToImage(phantom.volume, portal ? phantom.volume.portalMask : phantom.volume.hepaticMask);
  inputs.reference = PhantomData::ToVesselTree(tree);
  if (resolvedOnly)
  {
    const double voxel = *std::min_element(phantom.volume.spacing.begin(), phantom.volume.spacing.end());
    PhantomTree resolved;
    std::copy_if(tree.vessels.begin(),
                 tree.vessels.end(),
                 std::back_inserter(resolved.vessels),
                 [voxel](const PhantomVessel & v) { return v.samples.front().diameter >= voxel; });
    inputs.resolvedReference = PhantomData::ToVesselTree(resolved);
  }
  return true;
}

class SkeletonizationQuality : public testing::TestWithParam<QualityCase>
{
};

TEST_P(SkeletonizationQuality, RebuiltTreeFollowsTheReference)
{
  Inputs inputs;
  if (!GetParam().load(inputs))
  {
    GTEST_SKIP() << "no shared example data at " << RealLiverCase::Path("");
  }
  const auto tree = PlanningSteps::TreeFromMask(inputs.mask, PlanningSteps::SkeletonizationOptions{});
  auto comparison = VesselTreeComparison::New();
  comparison->SetTree(tree->GetVesselTreeData(0));
  comparison->SetReference(inputs.reference);
  comparison->SetMask(inputs.mask);
  comparison->Compute();
  const auto f = comparison->GetFigures();
  RecordProperty("figures", f.ToText());
  EXPECT_GE(f.samplesInMask, 0.97) << f.ToText();
  EXPECT_GE(f.samplesNearReference, 0.90) << f.ToText();
  EXPECT_LE(f.medianDiameterError, 1.5) << f.ToText();
  EXPECT_LE(f.largestChildOffset, 2.0) << f.ToText();
  if (inputs.resolvedReference)
  {
    comparison->SetReference(inputs.resolvedReference);
    comparison->Compute();
    RecordProperty("resolved", comparison->GetFigures().ToText());
  }
  EXPECT_GE(comparison->GetFigures().referenceNearTree, 0.85) << comparison->GetFigures().ToText();
}

INSTANTIATE_TEST_SUITE_P(
  Masks,
  SkeletonizationQuality,
  testing::Values(QualityCase{ "RealPortal1mm", [](Inputs & in) { return RealCase("portal_mask.nii.gz", in); } },
                  QualityCase{ "RealPortal05mm", [](Inputs & in) { return RealCase("portal_mask_05.nii.gz", in); } },
                  QualityCase{ "PhantomLargePortal",
                               [](Inputs & in) { return PhantomCaseOf(PhantomSize::Large, true, false, in); } },
                  QualityCase{ "PhantomLargeHepatic",
                               [](Inputs & in) { return PhantomCaseOf(PhantomSize::Large, false, false, in); } },
                  QualityCase{ "PhantomMediumPortal",
                               [](Inputs & in) { return PhantomCaseOf(PhantomSize::Medium, true, true, in); } },
                  QualityCase{ "PhantomMediumHepatic",
                               [](Inputs & in) { return PhantomCaseOf(PhantomSize::Medium, false, true, in); } }),
  [](const testing::TestParamInfo<QualityCase> & info) { return std::string(info.param.name); });
} // namespace
} // namespace vemo
