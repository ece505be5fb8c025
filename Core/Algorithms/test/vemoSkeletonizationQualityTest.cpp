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
struct QualityCase
{
  const char * name;
  std::function<bool(Image::Pointer &, VesselTreeHandle &)> load; // false: data absent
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
RealCase(const char * maskName, Image::Pointer & mask, VesselTreeHandle & reference)
{
  if (!RealLiverCase::Has(maskName) || !RealLiverCase::Has("portal.vtp"))
  {
    return false;
  }
  mask = RealLiverCase::ReadImage(maskName);
  reference = RealLiverCase::ReadPortalTree();
  return true;
}

bool
PhantomCaseOf(PhantomSize size, bool portal, Image::Pointer & mask, VesselTreeHandle & reference)
{
  const PhantomCase & phantom = CachedPhantom(size);
  mask = PhantomData::ToImage(phantom.volume, portal ? phantom.volume.portalMask : phantom.volume.hepaticMask);
  reference = PhantomData::ToVesselTree(portal ? phantom.portal : phantom.hepatic);
  return true;
}

class SkeletonizationQuality : public testing::TestWithParam<QualityCase>
{};

TEST_P(SkeletonizationQuality, RebuiltTreeFollowsTheReference)
{
  Image::Pointer mask;
  VesselTreeHandle reference;
  if (!GetParam().load(mask, reference))
  {
    GTEST_SKIP() << "no shared example data at " << RealLiverCase::Path("");
  }
  const auto tree = PlanningSteps::TreeFromMask(mask, PlanningSteps::SkeletonizationOptions{});
  auto comparison = VesselTreeComparison::New();
  comparison->SetTree(tree->GetVesselTreeData(0));
  comparison->SetReference(reference);
  comparison->SetMask(mask);
  comparison->Compute();
  const auto & f = comparison->GetFigures();
  RecordProperty("figures", f.ToText());
  EXPECT_GE(f.samplesInMask, 0.97) << f.ToText();
  EXPECT_GE(f.samplesNearReference, 0.90) << f.ToText();
  EXPECT_GE(f.referenceNearTree, 0.85) << f.ToText();
  EXPECT_LE(f.medianDiameterError, 1.5) << f.ToText();
  EXPECT_LE(f.largestChildOffset, 2.0) << f.ToText();
}

INSTANTIATE_TEST_SUITE_P(
  Masks,
  SkeletonizationQuality,
  testing::Values(
    QualityCase{ "RealPortal1mm", [](auto & m, auto & r) { return RealCase("portal_mask.nii.gz", m, r); } },
    QualityCase{ "RealPortal05mm", [](auto & m, auto & r) { return RealCase("portal_mask_05.nii.gz", m, r); } },
    QualityCase{ "PhantomMediumPortal", [](auto & m, auto & r) { return PhantomCaseOf(PhantomSize::Medium, true, m, r); } },
    QualityCase{ "PhantomMediumHepatic",
                 [](auto & m, auto & r) { return PhantomCaseOf(PhantomSize::Medium, false, m, r); } },
    QualityCase{ "PhantomLargePortal", [](auto & m, auto & r) { return PhantomCaseOf(PhantomSize::Large, true, m, r); } }),
  [](const testing::TestParamInfo<QualityCase> & info) { return std::string(info.param.name); });
} // namespace
} // namespace vemo
