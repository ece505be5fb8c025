#include <gtest/gtest.h>

#include <filesystem>

#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include "vemoHostScene.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPlanningPlausibility.h"
#include "vemoPlanningRoles.h"
#include "vemoPlanningSteps.h"
#include "vemoPointSet.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeData.h"

// What a node is in a plan (the defaults of the hosts' fields rest on it),
// the checks that catch a result of a wrong input, and proposal surfaces that
// stay in place when the scene is saved.
namespace vemo
{
namespace
{
using Role = PlanningRoles::Role;

/** 20 x 20 x 20 voxels of the spacing, 1 inside the box [lo, hi] of x, y and z (hi of x given apart). */
Image::Pointer
Box(int lo, int hiX, int hi, double spacing = 1.0)
{
  auto image = TestImages::Make<unsigned char>(
    20,
    20,
    20,
    [=](int x, int y, int z) { return x >= lo && x <= hiX && y >= lo && y <= hi && z >= lo && z <= hi ? 1 : 0; });
  image->SetSpacing(TestImages::MakeVector(spacing, spacing, spacing));
  return image;
}

TEST(PlanningRoles, NamesMarksAndDataTellWhatANodeIs)
{
  const std::pair<const char *, Role> names[] = {
    { "liver", Role::Organ },
    { "Liver_Segmentation", Role::Organ },
    { "ORGAN", Role::Organ },
    { "tumor", Role::Tumour },
    { "Tumour 2", Role::Tumour },
    { "portal_mask", Role::VesselMask },
    { "hepatic veins", Role::VesselMask },
    { "Vessels", Role::VesselMask },
    { "safety margin (10 mm)", Role::Margin },
    { "tumor margin", Role::Margin },     // the margin of a tumour is a margin
    { "liver_portal", Role::VesselMask }, // the vessels of the liver are vessels
    { "supply areas (Portal vein by segment)", Role::SupplyAreas },
    { "CT abdomen", Role::None },
    { "", Role::None },
  };
  for (const auto & [name, role] : names)
  {
    EXPECT_EQ(PlanningRoles::FromName(name), role) << name;
  }

  HostScene::StartModule();
  auto storage = DataStorage::New();
  auto image = HostScene::Add(storage, Box(2, 17, 17), "liver");
  EXPECT_EQ(PlanningRoles::Of(image), Role::Organ) << "by its name";
  PlanningRoles::Mark(image, Role::Tumour);
  EXPECT_EQ(PlanningRoles::Of(image), Role::Tumour) << "the mark counts more than the name";
  std::string text;
  EXPECT_TRUE(image->GetStringProperty(PlanningRoles::PropertyName(), text));
  EXPECT_EQ(text, "tumour");
  PlanningRoles::Mark(image, Role::None);
  EXPECT_EQ(PlanningRoles::Of(image), Role::Organ) << "mark removed";
  EXPECT_EQ(PlanningRoles::Of(HostScene::Add(storage, VesselTreeData::New(), "liver tree")), Role::VesselTree);
  EXPECT_EQ(PlanningRoles::Of(HostScene::Add(storage, PointSet::New(), "tumour points")), Role::Landmarks);
  for (const Role role : { Role::Organ,
                           Role::Tumour,
                           Role::VesselMask,
                           Role::Margin,
                           Role::SupplyAreas,
                           Role::VesselTree,
                           Role::Proposal,
                           Role::Landmarks })
  {
    EXPECT_EQ(PlanningRoles::FromText(PlanningRoles::TextOf(role)), role) << PlanningRoles::TextOf(role);
  }
}

TEST(PlanningPlausibility, MarginsResectionsAndVesselMasksOfTheWrongInputAreNamed)
{
  // The organ: 16 x 16 x 16 voxels of 1 mm.
  const auto organ = Box(2, 17, 17);
  EXPECT_EQ(PlanningPlausibility::CountInside(organ), 16u * 16u * 16u);
  EXPECT_DOUBLE_EQ(PlanningPlausibility::ShareOfOrganCovered(organ, organ), 1.0);
  // Half the organ along x (x 2..9 of 2..17).
  EXPECT_DOUBLE_EQ(PlanningPlausibility::ShareOfOrganCovered(organ, Box(0, 9, 19)), 0.5);
  EXPECT_EQ(PlanningPlausibility::MarginProblem(organ, Box(0, 9, 19)), "");
  // 15 of 16 columns: 93.75 % covered.
  EXPECT_NE(PlanningPlausibility::MarginProblem(organ, Box(0, 16, 19)).find("covers 94 % of the organ"),
            std::string::npos)
    << PlanningPlausibility::MarginProblem(organ, Box(0, 16, 19));
  // The same world box on a grid of 2 mm voxels (0..19 mm covers every organ voxel centre).
  EXPECT_DOUBLE_EQ(PlanningPlausibility::ShareOfOrganCovered(organ, Box(0, 9, 9, 2.0)), 1.0);

  auto descriptor = ResectionProposalDescriptorProperty::New();
  auto label = [&descriptor](int value, int type, double volume)
  {
    ResectionProposalDescriptorProperty::LabelDescriptor d;
    d.label = value;
    d.resectionType = type;
    d.volume = volume;
    descriptor->AddLabelDescriptor(d);
  };
  label(1, ResectionProposalDescriptorProperty::ResectedPart, 900.0);
  label(2, ResectionProposalDescriptorProperty::RemainingPart, 100.0);
  EXPECT_EQ(PlanningPlausibility::ResectionProblem(descriptor), "") << "exactly 90 % is allowed";
  label(3, ResectionProposalDescriptorProperty::ResectedPart, 10.0);
  EXPECT_EQ(PlanningPlausibility::ResectionProblem(descriptor), "the proposal resects 90 % of the organ")
    << "910 of 1010 ml is more than 90 %";
  EXPECT_EQ(PlanningPlausibility::ResectionProblem(nullptr), "");

  EXPECT_EQ(PlanningPlausibility::VesselMaskProblem(Box(8, 9, 9), true, organ), "the vessel mask is the organ mask");
  EXPECT_EQ(PlanningPlausibility::VesselMaskProblem(Box(8, 9, 9), false, organ), "") << "8 voxels of 4096";
  EXPECT_NE(PlanningPlausibility::VesselMaskProblem(Box(2, 9, 17), false, organ).find("fills 50 %"), std::string::npos);
  EXPECT_EQ(PlanningPlausibility::VesselMaskProblem(Box(2, 9, 17), false, nullptr), "") << "no organ to compare with";
}

class ProposalSceneTest : public TemporaryDirectoryTest
{
};

TEST_F(ProposalSceneTest, ProposalSurfacesStayInPlaceWhenTheSceneIsSaved)
{
  HostScene::StartModule();
  const auto phantom = LiverPhantom::Generate(PhantomParameters{});
  const auto liver = PhantomData::ToImage(phantom.volume, phantom.volume.liver);
  auto tree = VesselTreeData::New();
  tree->SetVesselTreeData(PhantomData::ToVesselTree(phantom.portal), 0);
  const auto margin = PlanningSteps::SafetyMargin(PhantomData::ToImage(phantom.volume, phantom.volume.tumor), 10.0);
  auto storage = DataStorage::New();
  auto proposal =
    HostScene::AddProposal(storage, PlanningSteps::Propose("couinaud", liver, tree, margin), "plan", nullptr);
  // A save brings every node's data up to date; the surfaces' points are in
  // world coordinates and must stay drawn with an identity geometry.
  HostScene::Save(storage, Path("plan.rs"));
  const auto bounds = liver->GetGeometry()->GetWorldBounds();
  const auto parts = storage->GetDerivations(proposal);
  ASSERT_GT(parts->size(), 1u);
  for (const auto & part : *parts)
  {
    const auto * surface = dynamic_cast<const Surface *>(part->GetData());
    ASSERT_NE(surface, nullptr) << part->GetName();
    vtkNew<vtkMatrix4x4> matrix;
    surface->GetGeometry()->GetVtkMatrix(matrix);
    EXPECT_TRUE(matrix->IsIdentity()) << part->GetName();
    EXPECT_EQ(PlanningRoles::Of(part), Role::Proposal) << part->GetName();
    double box[6];
    surface->GetVtkPolyData()->GetBounds(box);
    for (int axis = 0; axis < 3; ++axis)
    {
      EXPECT_GE(box[2 * axis], bounds[2 * axis] - 1e-6) << part->GetName();
      EXPECT_LE(box[2 * axis + 1], bounds[2 * axis + 1] + 1e-6) << part->GetName();
    }
  }
}
} // namespace
} // namespace vemo
