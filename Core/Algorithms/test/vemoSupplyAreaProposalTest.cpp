/*
 * Checks the two supply-area resection proposal generators, CouinaudBasedRPG and
 * ResectionStatusRPG, on a slab-shaped organ whose supply areas can be counted by hand. Each
 * generator takes an organ segmentation, an optional safety margin and a vessel tree held in input
 * 2. On Update() it can yield a uint8 label image, a descriptor with one entry per label (name,
 * colour, volume, resection type, surface index) and one resection surface per label. The Couinaud
 * generator builds a descriptor only once a margin is set; the status generator needs none. A run
 * missing an input keeps earlier results, and calculator errors leave Update() as
 * itk::InvalidArgumentError.
 */
#include <gtest/gtest.h>
#include <itkMacro.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <vtkPolyData.h>

#include "vemoCouinaudBasedRPG.h"
#include "vemoResectionStatusRPG.h"
#include "vemoSupplyAreaTestTrees.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
using supplytest::MakeTree;
using supplytest::TestVessel;
using LabelSet = CouinaudBasedRPG::LabelSetType;

// The test organ: 24 x 8 x 8 voxels of 0.7 x 0.7 x 1.0 mm, organ for x <= 20,
// background for x = 21..23. The vessels lie on the line y = 3.5, z = 3.5
// (voxel units) at the x positions below, so the supply areas are slabs
// across x whose borders lie halfway between neighbouring vessels.
constexpr unsigned int NX = 24, NY = 8, NZ = 8;
// The organ spans x = 0..20, 21 columns of 8 * 8 voxels; x = 21..23 stay background.
constexpr int OrganEndX = 20;
const double Spacing[3] = { 0.7, 0.7, 1.0 };
// 0.49 mm³ per voxel, so 0.00049 ml.
constexpr double VoxelMl = 0.7 * 0.7 * 1.0 / 1000.0;

Image::Pointer
MakeOrgan()
{
  Image::Pointer organ =
    TestImages::Make<std::uint8_t>(NX, NY, NZ, [](int x, int, int) { return x <= OrganEndX ? 1 : 0; });
  organ->SetSpacing(TestImages::MakeVector(Spacing[0], Spacing[1], Spacing[2]));
  return organ;
}

/** World position of voxel column x on the vessels' line. */
std::array<float, 3>
OnLine(double x)
{
  // Scales voxel units by the spacing; e.g. x = 4 gives (2.8, 2.45, 3.5) mm, the centre of voxel
  // column 4 on the line.
  return { static_cast<float>(x * Spacing[0]),
           static_cast<float>(3.5 * Spacing[1]),
           static_cast<float>(3.5 * Spacing[2]) };
}

VesselTreeData::Pointer
MakeTreeData(const std::vector<TestVessel> & vessels)
{
  auto data = VesselTreeData::New();
  // The tree is stored at slot 0.
  data->SetVesselTreeData(MakeTree(vessels), 0);
  return data;
}

/** Portal veins of S_II at x = 1, S_V at x = 4, S_VIII at x = 13: segment 3
 * covers x = 0..2, segment 7 x = 3..8, segment 10 x = 9..20. */
VesselTreeData::Pointer
PortalTree()
{
  // id, parent, type, segment, status, elements
  return MakeTreeData(
    { { 1, -1, 2, 3, 1, { OnLine(1) } }, { 2, 0, 2, 7, 1, { OnLine(4) } }, { 3, 0, 2, 10, 1, { OnLine(13) } } });
}

// Voxels per segment: S_II's slab x = 0..2 is 3 * 64 = 192, S_V's x = 3..8 is 6 * 64 = 384 and
// S_VIII's x = 9..20 is 12 * 64 = 768. Together they hold the 21 organ columns, with borders at
// 2.5 and 8.5, halfway between vessels.
const std::map<int, std::size_t> SegmentVoxels{ { 3, 3 * NY * NZ }, { 7, 6 * NY * NZ }, { 10, 12 * NY * NZ } };

/** A margin image with the given voxels set, on the organ's grid moved by
 * `shift` voxels along x, or with other extents. */
Image::Pointer
MakeMargin(const std::vector<std::array<int, 3>> & voxels,
           double shift = 0.0,
           std::array<unsigned int, 3> dims = { NX, NY, NZ })
{
  Image::Pointer margin = TestImages::Make<std::uint8_t>(dims[0],
                                                         dims[1],
                                                         dims[2],
                                                         [&](int x, int y, int z)
                                                         {
                                                           // Linear scan of the few listed voxels for each
                                                           // margin voxel.
                                                           for (const auto & v : voxels)
                                                             if (v[0] == x && v[1] == y && v[2] == z)
                                                               return 1;
                                                           return 0;
                                                         });
  margin->SetSpacing(TestImages::MakeVector(Spacing[0], Spacing[1], Spacing[2]));
  Point3D origin;
  // Margin voxel i then sits at the organ's continuous x index i + shift; y and z are left
  // unshifted.
  origin[0] = shift * Spacing[0];
  origin[1] = 0.0;
  origin[2] = 0.0;
  margin->SetOrigin(origin);
  return margin;
}

std::size_t
CountLabel(const Image * image, int label)
{
  // Reads the buffer as uint8, the type the label image is checked to have.
  const auto * voxels = static_cast<const std::uint8_t *>(image->GetData());
  std::size_t count = 0;
  for (std::size_t i = 0; i < image->GetNumberOfVoxelsPerVolume(); ++i)
  {
    count += voxels[i] == label ? 1 : 0;
  }
  return count;
}

void
ExpectColor(const ResectionProposalDescriptorProperty::LabelDescriptor & d,
            const VesselTreeLookupTable::ColorType & color)
{
  // Only r, g and b are compared; alpha is ignored.
  EXPECT_EQ(d.r, static_cast<float>(color.GetRed())) << "label " << d.label;
  EXPECT_EQ(d.g, static_cast<float>(color.GetGreen())) << "label " << d.label;
  EXPECT_EQ(d.b, static_cast<float>(color.GetBlue())) << "label " << d.label;
}

TEST(SupplyAreaBasedRPG, InputsAndLookupTable)
{
  auto generator = CouinaudBasedRPG::New();
  EXPECT_STREQ(generator->GetNameOfClass(), "CouinaudBasedRPG");
  EXPECT_STREQ(ResectionStatusRPG::New()->GetNameOfClass(), "ResectionStatusRPG");
  EXPECT_EQ(generator->GetVesselTree(), nullptr);
  EXPECT_EQ(generator->GetVesselTreeLookupTable(), nullptr);

  generator->SetOrganSegmentation(MakeOrgan());
  // GetVesselTree() reads input 2, which does not exist with only the organ set.
  EXPECT_EQ(generator->GetVesselTree(), nullptr); // fewer than three inputs
  const auto tree = PortalTree();
  generator->SetVesselTree(tree);
  EXPECT_EQ(generator->GetVesselTree(), tree.GetPointer());
  EXPECT_EQ(generator->GetInput(2), tree.GetPointer());

  auto table = VesselTreeLookupTable::New();
  // The lookup table setter bumps MTime only on a change: the same table again leaves it alone,
  // while nullptr counts as a change.
  auto before = generator->GetMTime();
  generator->SetVesselTreeLookupTable(table);
  EXPECT_EQ(generator->GetVesselTreeLookupTable(), table.GetPointer());
  EXPECT_GT(generator->GetMTime(), before);
  before = generator->GetMTime();
  generator->SetVesselTreeLookupTable(table);
  EXPECT_EQ(generator->GetMTime(), before);
  generator->SetVesselTreeLookupTable(nullptr);
  EXPECT_EQ(generator->GetVesselTreeLookupTable(), nullptr);
  EXPECT_GT(generator->GetMTime(), before);
}

/** A Couinaud generator with organ, portal tree and a margin touching S_V. */
class CouinaudProposal : public testing::Test
{
protected:
  void
  SetUp() override
  {
    generator->SetOrganSegmentation(organ);
    generator->SetVesselTree(tree);
  }
  Image::Pointer organ = MakeOrgan();
  VesselTreeData::Pointer tree = PortalTree();
  CouinaudBasedRPG::Pointer generator = CouinaudBasedRPG::New();
};

TEST_F(CouinaudProposal, WithoutSafetyMarginNothingNew)
{
  // Without a margin the Couinaud generator leaves the label image uninitialised and gives no
  // descriptor, yet still reports one surface.
  generator->Update();
  EXPECT_FALSE(generator->GetResectionImage()->IsInitialized());
  EXPECT_EQ(generator->GetRPDescriptor(), nullptr);
  EXPECT_EQ(generator->GetNumberOfResectionSurfaces(), 1u);

  // After a complete run, a run without margin keeps that proposal even
  // though the tree changed.
  generator->SetSafetyMargin(MakeMargin({ { 5, 4, 4 } }));
  generator->Update();
  ResectionProposalDescriptorProperty::Pointer descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  // Removing the margin and swapping the tree for one with segment 5 changes nothing: the
  // descriptor object is the same and voxel (5, 4, 4) still holds label 7 from the old tree.
  generator->SetSafetyMargin(nullptr);
  generator->SetVesselTree(MakeTreeData({ { 1, -1, 2, 5, 1, { OnLine(2) } } }));
  generator->Update();
  EXPECT_EQ(generator->GetRPDescriptor(), descriptor.GetPointer());
  EXPECT_EQ(TestImages::At(generator->GetResectionImage(), 5, 4, 4), 7.0);
}

TEST_F(CouinaudProposal, UnusableMarginGivesTheLabelImageOnly)
{
  // An image with no voxels still lets the label image be computed, but no descriptor is built.
  generator->SetSafetyMargin(Image::New()); // no voxels
  generator->Update();
  ASSERT_TRUE(generator->GetResectionImage()->IsInitialized());
  EXPECT_EQ(CountLabel(generator->GetResectionImage(), 7), SegmentVoxels.at(7));
  EXPECT_EQ(generator->GetRPDescriptor(), nullptr);
  EXPECT_EQ(generator->GetNumberOfResectionSurfaces(), 1u);
}

TEST_F(CouinaudProposal, SegmentsNamesColoursVolumesAndSurfaces)
{
  // Voxel (5, 4, 4) lies in S_V's slab x = 3..8.
  generator->SetSafetyMargin(MakeMargin({ { 5, 4, 4 } }));
  generator->Update();

  const Image * labels = generator->GetResectionImage();
  ASSERT_TRUE(labels->IsInitialized());
  EXPECT_EQ(labels->GetPixelType(), MakePixelType<std::uint8_t>());
  EXPECT_EQ(labels->GetGeometry()->GetSpacing(), organ->GetGeometry()->GetSpacing());
  // Background is the 24 - 1 - 20 = 3 columns past the organ: 192 voxels.
  EXPECT_EQ(CountLabel(labels, 0), static_cast<std::size_t>(NX - 1 - OrganEndX) * NY * NZ);

  ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  ASSERT_EQ(descriptor->GetLabelSet(), (ResectionProposalDescriptorProperty::LabelSet{ 3, 7, 10 }));
  ASSERT_EQ(generator->GetNumberOfResectionSurfaces(), 3u);
  const std::map<int, std::string> names{ { 3, "S_II" }, { 7, "S_V" }, { 10, "S_VIII" } };
  const VesselTreeLookupTable::ColorListType defaults = VesselTreeLookupTable::New()->GetColorBySegment();
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    EXPECT_EQ(d.name, names.at(d.label));
    // Type 3 marks the segment the margin touches, type 2 the rest.
    EXPECT_EQ(d.resectionType, d.label == 7 ? 3 : 2) << d.label;
    EXPECT_EQ(CountLabel(labels, d.label), SegmentVoxels.at(d.label)) << d.label;
    // E.g. S_V: 384 * 0.00049 = 0.18816 ml.
    EXPECT_NEAR(d.volume, SegmentVoxels.at(d.label) * VoxelMl, 1e-9) << d.label;
    // The default colour list is indexed by segment label.
    ExpectColor(d, defaults.at(d.label));
    EXPECT_EQ(descriptor->GetLabelForSurfaceIndex(d.surfaceIndex), d.label);
    Surface * surface = generator->GetResectionSurface(d.surfaceIndex);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->GetVtkPolyData(), nullptr);
    EXPECT_GT(surface->GetVtkPolyData()->GetNumberOfPolys(), 0) << d.label;
  }
}

/** Which segments a margin marks as resected: any overlap, wherever the margin
 * grid lies; voxels that map outside the label image are skipped. */
TEST_F(CouinaudProposal, MarginMarksTouchedSegmentsResected)
{
  struct Case
  {
    std::string what;
    Image::Pointer margin;
    LabelSet touched; // labels of L under the margin, background included
  };
  // Worked mappings: a shift of 0.6 puts voxel 2 at index 2.6, inside voxel 3 of S_V. A shift of
  // +20 maps voxel 0 to 20 (S_VIII), and 5 and 23 to 25 and 43, outside. A shift of -10 maps 2 and
  // 9 to -8 and -1, outside, and 12 to 2 (S_II). In the 40-voxel image only (12, 4, 4) falls
  // inside L; the others lie beyond y, z or all three.
  const std::vector<Case> cases{
    { "empty margin", MakeMargin({}), {} },
    { "one voxel in S_V", MakeMargin({ { 5, 4, 4 } }), { 7 } },
    { "voxels across the S_II / S_V border", MakeMargin({ { 1, 2, 2 }, { 2, 2, 2 }, { 3, 2, 2 } }), { 3, 7 } },
    { "first voxel of S_V on the same grid", MakeMargin({ { 3, 0, 7 } }), { 7 } },
    { "background only", MakeMargin({ { 22, 1, 1 }, { 23, 7, 7 } }), { 0 } },
    // Margin voxel 2 lies at L's continuous index 2.6: its voxel is 3.
    { "grid moved by 0.6 voxel", MakeMargin({ { 2, 4, 4 } }, 0.6), { 7 } },
    { "moved by +20 voxels, partly outside L", MakeMargin({ { 0, 4, 4 }, { 5, 4, 4 }, { 23, 7, 7 } }, 20.0), { 10 } },
    { "moved by -10 voxels, partly outside L", MakeMargin({ { 2, 4, 4 }, { 9, 0, 0 }, { 12, 4, 4 } }, -10.0), { 3 } },
    { "larger margin image, outside in y and z",
      MakeMargin({ { 5, 30, 4 }, { 5, 4, 30 }, { 39, 39, 39 }, { 12, 4, 4 } }, 0.0, { 40, 40, 40 }),
      { 10 } },
    { "larger margin image, nothing inside L", MakeMargin({ { 30, 30, 30 } }, 0.0, { 40, 40, 40 }), {} },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    // One generator is reused, rerunning with each new margin.
    generator->SetSafetyMargin(c.margin);
    generator->Update();
    ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
    ASSERT_NE(descriptor, nullptr);
    // The label set comes from the tree, not the margin, so it is the same in every case.
    ASSERT_EQ(descriptor->GetLabelSet(), (ResectionProposalDescriptorProperty::LabelSet{ 3, 7, 10 }));
    // Seeded with 99, which no expected set holds, so the equality below requires
    // CollectTouchedLabels to replace the set's contents.
    LabelSet touched{ 99 };
    ASSERT_TRUE(CouinaudBasedRPG::CollectTouchedLabels(generator->GetResectionImage(), c.margin, touched));
    EXPECT_EQ(touched, c.touched);
    for (int label : { 3, 7, 10 })
    {
      // Label 0 can be touched but has no descriptor entry, so only the three segments are
      // checked.
      EXPECT_EQ(descriptor->GetResectionType(label), c.touched.count(label) ? 3 : 2) << "label " << label;
    }
  }
}

TEST_F(CouinaudProposal, ColoursOfASetLookupTable)
{
  auto table = VesselTreeLookupTable::New();
  // Indices 0..7 only; label 10 has to fall back to the colour for unknown.
  VesselTreeLookupTable::ColorListType colors(8); // no entry for segment 10
  for (std::size_t i = 0; i < colors.size(); ++i)
  {
    colors[i].Set(i / 10.0, 0.25, 0.75, 1.0);
  }
  table->SetColorBySegment(colors);
  VesselTreeLookupTable::ColorType unknown;
  unknown.Set(0.1, 0.2, 0.3, 1.0);
  table->SetColorForUnknown(unknown);
  generator->SetVesselTreeLookupTable(table);
  // An empty margin still counts as set, so a descriptor is built.
  generator->SetSafetyMargin(MakeMargin({}));
  generator->Update();

  ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  ExpectColor(descriptor->GetLabelDescriptor(3), colors[3]);
  ExpectColor(descriptor->GetLabelDescriptor(7), colors[7]);
  ExpectColor(descriptor->GetLabelDescriptor(10), unknown); // beyond the list
}

/** Hepatic veins along x: an undefined root at x = 1 (covers x = 0..3),
 * then statuses 2 at x = 6 (4..8), 3 at x = 11 (9..13) and 4 at x = 16
 * (14..20). Under the flagged mode the children keep their own statuses and
 * the root, having no ancestor, its undefined one. */
VesselTreeData::Pointer
HepaticTree()
{
  // Borders lie halfway between vessels: 3.5, 8.5 and 13.5. That gives statuses 1..4 slabs of 4,
  // 5, 5 and 7 columns, which are the voxel counts expected below.
  return MakeTreeData({ { 1, -1, 1, 12, 1, { OnLine(1) } },
                        { 2, 0, 1, 13, 2, { OnLine(6) } },
                        { 3, 0, 1, 14, 3, { OnLine(11) } },
                        { 4, 0, 1, 15, 4, { OnLine(16) } } });
}

TEST(ResectionStatusRPG, LabelsNamedByStatusWithTypeEqualToLabel)
{
  auto generator = ResectionStatusRPG::New();
  // Unlike the Couinaud generator, this one builds a descriptor without a margin.
  generator->SetOrganSegmentation(MakeOrgan()); // no margin: it is not needed
  generator->SetVesselTree(HepaticTree());
  generator->Update();

  const Image * labels = generator->GetResectionImage();
  ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  ASSERT_EQ(descriptor->GetLabelSet(), (ResectionProposalDescriptorProperty::LabelSet{ 1, 2, 3, 4 }));
  const std::map<int, std::pair<std::string, std::size_t>> expected{
    { 1, { "Undefined resection status", 4 * NY * NZ } },
    { 2, { "Not to be resected", 5 * NY * NZ } },
    { 3, { "To be resected", 5 * NY * NZ } },
    { 4, { "Area at risk", 7 * NY * NZ } },
  };
  const VesselTreeLookupTable::ColorListType defaults = VesselTreeLookupTable::New()->GetColorByResectionStatus();
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    EXPECT_EQ(d.name, expected.at(d.label).first);
    // Here the resection type is the status label itself.
    EXPECT_EQ(d.resectionType, d.label);
    EXPECT_EQ(CountLabel(labels, d.label), expected.at(d.label).second) << d.label;
    EXPECT_NEAR(d.volume, expected.at(d.label).second * VoxelMl, 1e-9) << d.label;
    ExpectColor(d, defaults.at(d.label));
    EXPECT_FALSE(generator->GetResectionSurface(d.surfaceIndex)->IsEmpty()) << d.label;
  }

  // With a table set, its status colours are used.
  auto table = VesselTreeLookupTable::New();
  // Five colours indexed by status 0..4, so label l takes colors[l].
  VesselTreeLookupTable::ColorListType colors(5);
  for (std::size_t i = 0; i < colors.size(); ++i)
  {
    colors[i].Set(0.5, i / 8.0, 0.125, 1.0);
  }
  table->SetColorByResectionStatus(colors);
  generator->SetVesselTreeLookupTable(table);
  // The table change bumped MTime, so this Update recomputes the colours.
  generator->Update();
  for (const auto & d : generator->GetRPDescriptor()->GetLabelDesriptorSet())
  {
    ExpectColor(d, colors[d.label]);
  }
}

TEST(ResectionStatusRPG, WholeOrganToBeResected)
{
  // The root is marked; its undefined child inherits the mark.
  auto generator = ResectionStatusRPG::New();
  generator->SetOrganSegmentation(MakeOrgan());
  // The root has status 3 at x = 2 and its status-1 child sits at x = 15; the child takes over
  // status 3, leaving one label.
  generator->SetVesselTree(MakeTreeData({ { 1, -1, 1, 12, 3, { OnLine(2) } }, { 2, 0, 1, 13, 1, { OnLine(15) } } }));
  generator->Update();
  ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  ASSERT_EQ(descriptor->GetNumberOfLabels(), 1u);
  const auto & d = descriptor->GetLabelDescriptor(3);
  EXPECT_EQ(d.name, "To be resected");
  EXPECT_EQ(d.resectionType, 3);
  EXPECT_EQ(d.surfaceIndex, 0);
  // The whole organ: 21 * 64 = 1344 voxels, 0.65856 ml.
  EXPECT_NEAR(d.volume, (OrganEndX + 1) * NY * NZ * VoxelMl, 1e-9);
}

TEST(ResectionStatusRPG, MissingInputsProduceNothing)
{
  auto generator = ResectionStatusRPG::New();
  generator->SetOrganSegmentation(MakeOrgan());
  // Without a tree and without a prior run there is nothing to keep.
  generator->Update(); // no tree
  EXPECT_FALSE(generator->GetResectionImage()->IsInitialized());
  EXPECT_EQ(generator->GetRPDescriptor(), nullptr);

  generator->SetVesselTree(HepaticTree());
  generator->Update();
  ResectionProposalDescriptorProperty::Pointer descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  // Removing the organ keeps the descriptor of the last complete run.
  generator->SetOrganSegmentation(nullptr);
  generator->Update();
  EXPECT_EQ(generator->GetRPDescriptor(), descriptor.GetPointer());
}

/** Errors of the supply-area calculator leave Update() unchanged. */
TEST(SupplyAreaBasedRPG, CalculatorErrorsPropagate)
{
  struct Case
  {
    std::string what;
    Image::Pointer organ;
    VesselTreeData::Pointer tree;
    std::string description;
  };
  // A 16-bit organ and tree data holding no tree each make the calculator throw with the given
  // description.
  const std::vector<Case> cases{
    { "16-bit organ",
      TestImages::Make<std::uint16_t>(6, 6, 6, [](int, int, int) { return 1; }),
      PortalTree(),
      "Organ segmentation has wrong type ( should be vemoIpUInt1_t)" },
    { "tree data without a tree",
      MakeOrgan(),
      VesselTreeData::New(),
      "VascularSupplyAreasCalculator: No legacy vessel tree found inside VesselTreeData" },
  };
  for (const Case & c : cases)
  {
    for (bool couinaud : { true, false })
    {
      SCOPED_TRACE(c.what + (couinaud ? " (Couinaud)" : " (resection status)"));
      // A base pointer lets the same steps run for both generator kinds.
      SupplyAreaBasedRPG::Pointer generator;
      if (couinaud)
        generator = CouinaudBasedRPG::New().GetPointer();
      else
        generator = ResectionStatusRPG::New().GetPointer();
      generator->SetOrganSegmentation(c.organ);
      // A margin is set, so the Couinaud generator would otherwise go on to build a descriptor.
      generator->SetSafetyMargin(MakeMargin({ { 1, 1, 1 } }));
      generator->SetVesselTree(c.tree);
      try
      {
        generator->Update();
        // Reaching this line means Update() did not throw.
        ADD_FAILURE() << "no error";
      }
      catch (const itk::InvalidArgumentError & e)
      {
        EXPECT_EQ(std::string(e.GetDescription()), c.description);
      }
      // After the error no descriptor exists.
      EXPECT_EQ(generator->GetRPDescriptor(), nullptr);
    }
  }
}
} // namespace
} // namespace vemo
