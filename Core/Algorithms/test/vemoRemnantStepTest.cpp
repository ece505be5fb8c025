/*
 * Tests the functional remnant on a small block of labels split by a plane. Compute judges inflow
 * either by the resected labels alone or, when cut points are given, by the cut plane carried
 * beyond the organ. A portal vein that enters from the resected side outside the block keeps the
 * remnant supplied in the first way and cuts it off in the second. The scene tests check that the
 * remnant is shown as a label overlay derived from the proposal. A surface is added only for the
 * part that lost inflow, and showing again replaces the earlier overlay.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include <vtkLookupTable.h>
#include <vtkPolyData.h>

#include "vemoHostScene.h"
#include "vemoLookupTableProperty.h"
#include "vemoPointSet.h"
#include "vemoRemnantStep.h"
#include "vemoSupplyAreaTestTrees.h"

namespace vemo
{
namespace
{
using supplytest::MakeTree;
using supplytest::TestVessel;
using Descriptor = ResectionProposalDescriptorProperty;

/** 24 x 12 x 3 voxels of 1 mm: x index 11 and more resected (label 1), the
 * rest remaining (label 2); the cut x = 10.5 separates them. */
struct Case
{
  Image::Pointer labels = Image::New();
  Descriptor::Pointer descriptor = Descriptor::New();
  std::vector<Point3D> cutPoints;

  Case()
  {
    const unsigned int size[3] = { 24, 12, 3 };
    // A 24 x 12 x 3 image of bytes; no spacing is set here.
    labels->Initialize(MakePixelType<unsigned char>(), 3, size);
    auto * voxels = static_cast<std::uint8_t *>(labels->GetData());
    for (unsigned int z = 0; z < 3; ++z)
      for (unsigned int y = 0; y < 12; ++y)
        for (unsigned int x = 0; x < 24; ++x)
          voxels[x + 24 * (y + 12 * z)] = x >= 11 ? 1 : 2;
    Descriptor::LabelDescriptor resected;
    resected.label = 1;
    resected.name = "Resected part";
    resected.resectionType = Descriptor::ResectedPart;
    descriptor->AddLabelDescriptor(resected);
    Descriptor::LabelDescriptor remnant;
    remnant.label = 2;
    remnant.name = "Remaining part";
    remnant.resectionType = Descriptor::RemainingPart;
    // The remnant gets surface index 1; the resected label keeps the descriptor's default.
    remnant.surfaceIndex = 1;
    descriptor->AddLabelDescriptor(remnant);
    // Four corners of the plane x = 10.5, spanning y 0..11 and z 0..2.
    for (const auto & p : { std::array<double, 3>{ 10.5, 0, 0 },
                            std::array<double, 3>{ 10.5, 11, 0 },
                            std::array<double, 3>{ 10.5, 0, 2 },
                            std::array<double, 3>{ 10.5, 11, 2 } })
      cutPoints.emplace_back(p.data());
  }
};

std::vector<std::array<float, 3>>
Line(float x0, float x1, float y, float z)
{
  std::vector<std::array<float, 3>> points;
  // Steps by 1 toward x1 in either direction, both ends included. For example, Line(30, 5, 6, -4)
  // gives 26 points, x = 30, 29, …, 5.
  for (float x = x0; x0 <= x1 ? x <= x1 : x >= x1; x += x0 <= x1 ? 1.0f : -1.0f)
    points.push_back({ x, y, z });
  return points;
}

TEST(RemnantStep, TheCutsSideComesFromTheResectedVoxels)
{
  const Case c;
  // A portal vein from beyond the organ on the resected side (x = 30), below
  // the box, rising into the remnant at x = 5: only the cut, carried beyond
  // the organ, cuts it off.
  const VesselTreeHandle portal =
    MakeTree({ { 1, -1, 2, 0, 0, Line(30, 5, 6, -4) },
               { 2, 0, 2, 0, 0, { { 5, 6, -3 }, { 5, 6, -2 }, { 5, 6, 0 }, { 5, 6, 1 } } } });
  // 11 columns x 12 x 3 = 396 voxels of 1 mm³, which is 0.396 ml.
  const std::size_t remnantVoxels = 11 * 12 * 3;
  // No cut points, so the labels decide and byCut stays false.
  const auto byLabels = RemnantStep::Compute(c.labels, c.descriptor, {}, portal, nullptr);
  EXPECT_FALSE(byLabels.byCut);
  EXPECT_EQ(byLabels.Figures().functionalVoxels, remnantVoxels);
  const auto byCut = RemnantStep::Compute(c.labels, c.descriptor, c.cutPoints, portal, nullptr);
  EXPECT_TRUE(byCut.byCut);
  // With the cut, all 396 remnant voxels lose inflow, because the vein reaches them only across
  // the extended plane.
  EXPECT_EQ(byCut.Figures().noInflowVoxels, remnantVoxels);
  // No functional volume is left after the cut, while the label-based result keeps all of it.
  EXPECT_TRUE(byCut.FunctionalBelow());
  EXPECT_FALSE(byLabels.FunctionalBelow());
  // Body weights of 0.396 ml at 0.5 %: 0.75 V / 0.005 / 1000 and (0.656 V + 87.629) / 5.
  EXPECT_NEAR(byLabels.functionalMaxBodyWeightCorrected1, 0.396 * 0.75 / 5.0, 1e-12);
  // (0.259776 + 87.629) / 5 ≈ 17.578.
  EXPECT_NEAR(byLabels.functionalMaxBodyWeightCorrected2, (0.396 * 0.656 + 87.629) / 5.0, 1e-12);
  // Zero functional volume gives zero for the first corrected weight.
  EXPECT_DOUBLE_EQ(byCut.functionalMaxBodyWeightCorrected1, 0.0);

  // Shown: a label overlay below the proposal and a surface for the lost part.
  auto storage = DataStorage::New();
  auto proposalNode = HostScene::Add(storage, c.labels, "proposal");
  const auto node = HostScene::AddFunctionalRemnant(storage, byCut, "proposal functional remnant", proposalNode);
  ASSERT_TRUE(node);
  // The overlay node shows the remnant's label image itself.
  EXPECT_EQ(node->GetData(), byCut.remnant->GetLabels());
  bool label = false;
  // The property must exist and be true.
  EXPECT_TRUE(node->GetBoolProperty("label", label) && label);
  const auto * table = dynamic_cast<const LookupTableProperty *>(node->GetProperty("LookupTable"));
  ASSERT_NE(table, nullptr);
  double rgba[4];
  table->GetValue()->GetVtkLookupTable()->GetTableValue(FunctionalRemnant::NoInflow, rgba);
  const auto colour = FunctionalRemnant::LabelColor(FunctionalRemnant::NoInflow);
  // Bytes in the table allow an error of one step, 1/255.
  EXPECT_NEAR(rgba[0], colour[0], 1.0 / 255); // the table keeps bytes
  // The no-inflow colour is drawn more than half opaque.
  EXPECT_GT(rgba[3], 0.5);
  const auto sources = storage->GetSources(node);
  ASSERT_EQ(sources->size(), 1u);
  EXPECT_EQ(sources->front(), proposalNode);
  const auto derived = storage->GetDerivations(node);
  // Only one derived node, the surface of the no-inflow part, named after the overlay with " no
  // inflow" appended.
  ASSERT_EQ(derived->size(), 1u);
  std::string name;
  derived->front()->GetStringProperty("name", name);
  EXPECT_EQ(name, "proposal functional remnant no inflow");
  EXPECT_GT(dynamic_cast<Surface *>(derived->front()->GetData())->GetVtkPolyData()->GetNumberOfCells(), 0);

  // Nothing lost: no surface.
  const auto none = HostScene::AddFunctionalRemnant(storage, byLabels, "kept", proposalNode);
  // The label-based result lost nothing, so no surface is derived.
  EXPECT_EQ(storage->GetDerivations(none)->size(), 0u);
}
TEST(RemnantStep, ShownForAProposalOfTheStorageWithItsCutAndTrees)
{
  const Case c;
  const VesselTreeHandle portal =
    MakeTree({ { 1, -1, 2, 0, 0, Line(30, 5, 6, -4) },
               { 2, 0, 2, 0, 0, { { 5, 6, -3 }, { 5, 6, -2 }, { 5, 6, 0 }, { 5, 6, 1 } } } });
  auto storage = DataStorage::New();
  // A null proposal is refused.
  EXPECT_THROW(HostScene::ShowFunctionalRemnant(storage, nullptr), std::runtime_error);
  auto proposal = HostScene::Add(storage, c.labels, "cut");
  proposal->SetProperty("ResectionProposalDescriptor", c.descriptor);
  // A proposal without any vessel tree in the storage is refused.
  EXPECT_THROW(HostScene::ShowFunctionalRemnant(storage, proposal), std::runtime_error) << "no tree";
  HostScene::AddVesselTree(storage, portal, "portal.ves");
  // Without the cut's points the labels decide: nothing is lost.
  EXPECT_EQ(HostScene::ShowFunctionalRemnant(storage, proposal).Figures().noInflowVoxels, 0u);
  auto points = PointSet::New();
  // The cut's points become a point set derived from the proposal; the next call computes by cut.
  for (std::size_t i = 0; i < c.cutPoints.size(); ++i)
    points->SetPoint(static_cast<PointSet::PointIdentifier>(i), c.cutPoints[i]);
  auto parents = DataStorage::SetOfObjects::New();
  parents->push_back(proposal);
  HostScene::Add(storage, points, "cut landmarks", parents);
  // The node count is taken after the landmarks are added, so only the new nodes of the next call
  // count.
  const std::size_t before = storage->GetAll()->size();
  const auto result = HostScene::ShowFunctionalRemnant(storage, proposal);
  EXPECT_TRUE(result.byCut);
  EXPECT_EQ(result.Figures().noInflowVoxels, 11u * 12 * 3);
  // The earlier overlay is replaced; this one has a surface of the lost part.
  EXPECT_EQ(storage->GetAll()->size(), before + 1);
  ASSERT_NE(storage->GetNamedNode("cut functional remnant"), nullptr);
  // The node named after the proposal shows the new result's labels.
  EXPECT_EQ(storage->GetNamedNode("cut functional remnant")->GetData(), result.remnant->GetLabels());
  EXPECT_NE(storage->GetNamedNode("cut functional remnant no inflow"), nullptr);
}
} // namespace
} // namespace vemo
