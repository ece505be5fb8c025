#include <gtest/gtest.h>

#include <stdexcept>

#include <vtkFeatureEdges.h>
#include <vtkHausdorffDistancePointSetFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include "vemoGroupTagProperty.h"
#include "vemoHostScene.h"
#include "vemoLabeledImageToSurfaceFilter.h"
#include "vemoPlanningSceneParts.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSurface.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeTestTrees.h"

// Finding the liver, tumour, margin, trees and proposals of a planning scene,
// and the surfaces made for parts that the scene holds only as masks.
namespace vemo
{
namespace
{
/** A mask of 20 x 20 x 20 voxels of 2 x 1 x 1.5 mm, 1 inside the box of
 * voxels [lo, hi] along every axis. */
Image::Pointer
BoxMask(int lo, int hi)
{
  auto image = TestImages::Make<unsigned char>(
    20,
    20,
    20,
    [lo, hi](int x, int y, int z) { return x >= lo && x <= hi && y >= lo && y <= hi && z >= lo && z <= hi ? 1 : 0; });
  image->SetSpacing(TestImages::MakeVector(2.0, 1.0, 1.5));
  return image;
}

Surface::Pointer
Sphere()
{
  vtkNew<vtkSphereSource> source;
  source->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(source->GetOutput());
  return surface;
}

VesselTreeData::Pointer
TreeOfType(std::int32_t type, int vessels)
{
  std::vector<testtrees::VesselDescription> descriptions;
  for (int id = 1; id <= vessels; ++id)
  {
    descriptions.push_back({ id, id == 1 ? -1 : 0, type });
  }
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeTree(descriptions), 0);
  return data;
}

class PlanningScenePartsTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    storage = DataStorage::New();
    liverMask = HostScene::Add(storage, BoxMask(2, 15), "liver");
    liverMask->SetColor(0.8f, 0.4f, 0.3f);
    tumorMask = HostScene::Add(storage, BoxMask(5, 7), "Tumour 1");
    margin = HostScene::Add(storage, Sphere(), "safety margin (10 mm)");
    HostScene::Add(storage, BoxMask(0, 3), "supply areas by segment");
    portal = HostScene::Add(storage, TreeOfType(VesselClassification::VT_PortalVein, 3), "portal");
    hepatic = HostScene::Add(storage, TreeOfType(VesselClassification::VT_HepaticVein, 2), "hv");

    // A proposal whose part is named after the liver: it is the proposal's, not the organ.
    proposal = HostScene::Add(storage, BoxMask(2, 15), "Couinaud proposal");
    auto descriptor = ResectionProposalDescriptorProperty::New();
    proposal->SetProperty("ResectionProposalDescriptor", descriptor);
    auto fromProposal = DataStorage::SetOfObjects::New();
    fromProposal->push_back(proposal);
    remnant = HostScene::Add(storage, Sphere(), "Couinaud proposal liver remnant", fromProposal);
    HostScene::Add(storage, BoxMask(0, 1), "Couinaud proposal image", fromProposal);
  }

  DataStorage::Pointer storage;
  DataNode::Pointer liverMask, tumorMask, margin, portal, hepatic, proposal, remnant;
};

TEST_F(PlanningScenePartsTest, FindsThePartsAndMakesSurfacesOfMasks)
{
  const std::size_t before = storage->GetAll()->size();
  const auto parts = PlanningSceneParts::Find(storage);
  EXPECT_EQ(parts.liverMask, liverMask);
  EXPECT_EQ(parts.tumorMask, tumorMask);
  EXPECT_EQ(parts.marginSurface, margin);
  EXPECT_EQ(parts.marginMask, nullptr);
  EXPECT_EQ(parts.portalVeinTree, portal);
  EXPECT_EQ(parts.venousTree, hepatic);
  EXPECT_EQ(parts.arterialTree, nullptr);
  EXPECT_EQ(parts.bileDuctTree, nullptr);
  EXPECT_EQ(parts.trees.size(), 2u);
  // Liver and tumour surfaces are new nodes derived from their masks.
  EXPECT_EQ(storage->GetAll()->size(), before + 2);
  ASSERT_NE(parts.liverSurface, nullptr);
  ASSERT_NE(parts.tumorSurface, nullptr);
  const auto sources = storage->GetSources(parts.liverSurface);
  ASSERT_EQ(sources->size(), 1u);
  EXPECT_EQ(sources->ElementAt(0), liverMask);
  float rgb[3];
  ASSERT_TRUE(parts.liverSurface->GetColor(rgb));
  EXPECT_FLOAT_EQ(rgb[0], 0.8f);
  EXPECT_FLOAT_EQ(rgb[2], 0.3f);

  // The liver surface encloses voxels 2..15 of the mask: bounds of the voxel
  // centres, at most one voxel more on every side.
  auto * polyData = dynamic_cast<Surface *>(parts.liverSurface->GetData())->GetVtkPolyData();
  ASSERT_GT(polyData->GetNumberOfPoints(), 0);
  double bounds[6];
  polyData->GetBounds(bounds);
  const double spacing[3] = { 2.0, 1.0, 1.5 };
  for (int axis = 0; axis < 3; ++axis)
  {
    EXPECT_NEAR(bounds[2 * axis], 2 * spacing[axis], spacing[axis]) << "axis " << axis;
    EXPECT_NEAR(bounds[2 * axis + 1], 15 * spacing[axis], spacing[axis]) << "axis " << axis;
  }

  ASSERT_EQ(parts.proposals.size(), 1u);
  const auto * found = parts.FindProposal("Couinaud proposal");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->node, proposal);
  ASSERT_EQ(found->parts.size(), 1u); // the surface, not the image
  EXPECT_EQ(found->parts[0], remnant);
  EXPECT_NE(dynamic_cast<GroupTagProperty *>(remnant->GetProperty("Couinaud proposal")), nullptr);
  EXPECT_EQ(parts.FindProposal("other"), nullptr);
}

// The organ's surface has far fewer triangles than the full smoothed surface
// of its mask, stays closed, and lies within a quarter of the smallest voxel
// spacing of it (this small ball is more curved than an organ).
TEST(PlanningScenePartsSurfaceTest, SurfaceOfAMaskIsTheDecimatedFullSurface)
{
  // A ball of radius 9 mm in voxels of 0.7 x 0.7 x 1.0 mm, off the voxel grid.
  auto mask = TestImages::Make<unsigned char>(40,
                                              40,
                                              30,
                                              [](int x, int y, int z)
                                              {
                                                const double dx = 0.7 * x - 14.1;
                                                const double dy = 0.7 * y - 13.9;
                                                const double dz = 1.0 * z - 15.2;
                                                return dx * dx + dy * dy + dz * dz <= 81.0 ? 1 : 0;
                                              });
  mask->SetSpacing(TestImages::MakeVector(0.7, 0.7, 1.0));
  const auto surface = PlanningSceneParts::SurfaceOfMask(mask, "ball");
  vtkPolyData * drawn = surface->GetVtkPolyData();

  auto filter = LabeledImageToSurfaceFilter::New();
  filter->SetInput(mask);
  filter->SmoothOn();
  filter->SetGaussianStandardDeviation(1.0);
  filter->Update();
  ASSERT_EQ(filter->GetNumberOfLabels(), 1u);
  vtkPolyData * full = filter->GetOutput(0)->GetVtkPolyData();

  ASSERT_GT(drawn->GetNumberOfPolys(), 0);
  EXPECT_LE(drawn->GetNumberOfPolys(), full->GetNumberOfPolys() / 4);
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(drawn);
  edges->BoundaryEdgesOn();
  edges->NonManifoldEdgesOn();
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->Update();
  EXPECT_EQ(edges->GetOutput()->GetNumberOfCells(), 0) << "closed and manifold";
  vtkNew<vtkHausdorffDistancePointSetFilter> hausdorff;
  hausdorff->SetInputData(0, drawn);
  hausdorff->SetInputData(1, full);
  hausdorff->SetTargetDistanceMethodToPointToCell();
  hausdorff->Update();
  EXPECT_LE(hausdorff->GetHausdorffDistance(), 0.25 * 0.7);
}

TEST_F(PlanningScenePartsTest, AnUnnamedProposalIsNamedByItsPlace)
{
  proposal->SetStringProperty("name", "");
  const auto parts = PlanningSceneParts::Find(storage);
  ASSERT_EQ(parts.proposals.size(), 1u);
  EXPECT_EQ(parts.proposals[0].name, "proposal 1");
  EXPECT_NE(dynamic_cast<GroupTagProperty *>(remnant->GetProperty("proposal 1")), nullptr);
}

TEST_F(PlanningScenePartsTest, PrefersASurfaceToAMask)
{
  auto liverSurface = HostScene::Add(storage, Sphere(), "liver surface");
  const std::size_t before = storage->GetAll()->size();
  const auto parts = PlanningSceneParts::Find(storage);
  EXPECT_EQ(parts.liverSurface, liverSurface);
  EXPECT_EQ(storage->GetAll()->size(), before + 1); // only the tumour's surface is made
}

TEST_F(PlanningScenePartsTest, RefusesScenesWithoutUsableLiver)
{
  const struct
  {
    const char * change;
    const char * message;
  } cases[] = { { "no liver", "no liver" }, { "empty liver", "mask is empty" } };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.change);
    SetUp();
    if (std::string(c.change) == "no liver")
    {
      storage->Remove(liverMask);
    }
    else
    {
      liverMask->SetData(BoxMask(30, 30));
    }
    try
    {
      PlanningSceneParts::Find(storage);
      ADD_FAILURE() << "no error";
    }
    catch (const std::runtime_error & error)
    {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}
} // namespace
} // namespace vemo
