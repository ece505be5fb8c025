/*
 * Tests the planning steps on one small phantom liver case. It covers choosing a proposal
 * generator by name and refusing bad requests, generators registered by the host, writing a
 * proposal folder and reading it back, supply-area colour tables built from a tree node's colours,
 * and a whole case plan that goes on when one proposal's files cannot be written. The phantom's
 * liver mask, tumour mask and portal tree are built once for the suite and kept in static members
 * that every test reads. Each test writes into its own temporary folder through Path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "vemoCasePlan.h"
#include "vemoCouinaudBasedRPG.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPlanningSteps.h"
#include "vemoProposalFile.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoTemporaryDirectory.h"
#include "vemoVesselTreeLookupTableProperty.h"

#include <vtkLookupTable.h>

namespace vemo
{
namespace
{
using Registry = ResectionProposalGeneratorRegistry;

/** One small phantom case for every test of this file. */
class PlanningStepsTest : public TemporaryDirectoryTest
{
protected:
  // Runs once before the suite's first test, so the phantom is generated only once. Its liver and
  // tumour voxels become images and its portal vessels a tree stored at index 0.
  static void
  SetUpTestSuite()
  {
    const PhantomCase phantom = LiverPhantom::Generate(PhantomParameters{});
    s_Liver = PhantomData::ToImage(phantom.volume, phantom.volume.liver);
    s_Tumor = PhantomData::ToImage(phantom.volume, phantom.volume.tumor);
    s_Portal = VesselTreeData::New();
    s_Portal->SetVesselTreeData(PhantomData::ToVesselTree(phantom.portal), 0);
  }
  static void
  TearDownTestSuite()
  {
    // Drops the suite's references after its last test rather than at program exit.
    s_Liver = s_Tumor = nullptr;
    s_Portal = nullptr;
  }
  static Image::Pointer s_Liver;
  static Image::Pointer s_Tumor;
  static VesselTreeData::Pointer s_Portal;
};
// Static data members need these definitions outside the class; they start out null until
// SetUpTestSuite fills them.
Image::Pointer PlanningStepsTest::s_Liver;
Image::Pointer PlanningStepsTest::s_Tumor;
VesselTreeData::Pointer PlanningStepsTest::s_Portal;

// Returns the text of a thrown runtime_error, or "no error" when run returns normally. Any other
// exception is not caught, so it fails the test.
std::string
MessageOf(const std::function<void()> & run)
{
  try
  {
    run();
  }
  catch (const std::runtime_error & e)
  {
    return e.what();
  }
  return "no error";
}

TEST_F(PlanningStepsTest, RefusesUnknownGeneratorsAndMissingInputs)
{
  // A margin of 5 mm around the tumour is the valid margin input in the cases below.
  const auto margin = PlanningSteps::SafetyMargin(s_Tumor, 5.0);
  struct Case
  {
    std::string generator;
    const Image * organ;
    const Image * margin;
    std::string message;
  };
  // Each message is only a prefix. The first goes on after "status" with more known names. The
  // third passes no organ and no margin, and the organ and tree message is the one expected.
  const std::vector<Case> cases = {
    { "segments", s_Liver, margin, "unknown proposal generator 'segments' (known: couinaud, status" },
    { "couinaud", s_Liver, nullptr, "the proposal 'couinaud' needs a safety margin" },
    { "status", nullptr, nullptr, "a proposal needs an organ segmentation and a vessel tree" },
  };
  for (const auto & c : cases)
  {
    const std::string message = MessageOf([&c] { PlanningSteps::Propose(c.generator, c.organ, s_Portal, c.margin); });
    // rfind from position 0 can only match at the start, so 0 means the message begins with the
    // expected text.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.generator << ": " << message;
  }
}

TEST_F(PlanningStepsTest, RunsRegisteredGeneratorsByName)
{
  // A host-registered generator is run by name like the module's own; its
  // proposal takes the registry's proposal name.
  Registry::Register({ "couinaud-copy", "Copied segments", "the Couinaud proposal under another name", true, [] {
                        // The factory hands out a new Couinaud generator typed as its supply-area
                        // base, so the copy computes exactly what "couinaud" does.
                        return SupplyAreaBasedRPG::Pointer(CouinaudBasedRPG::New().GetPointer());
                      } });
  const auto margin = PlanningSteps::SafetyMargin(s_Tumor, 5.0);
  const auto copy = PlanningSteps::Propose("couinaud-copy", s_Liver, s_Portal, margin);
  const auto original = PlanningSteps::Propose("couinaud", s_Liver, s_Portal, margin);
  // After Unregister, Find returns null for the name.
  Registry::Unregister("couinaud-copy");
  EXPECT_EQ(Registry::Find("couinaud-copy"), nullptr);

  EXPECT_EQ(copy->GetRPDescriptor()->GetResectionProposalName(), "Copied segments");
  EXPECT_EQ(original->GetRPDescriptor()->GetResectionProposalName(), "Couinaud segments");
  // Same generator class, same inputs, so the label descriptors match; only the proposal name
  // comes from the registry entry.
  EXPECT_EQ(copy->GetRPDescriptor()->GetLabelDesriptorSet(), original->GetRPDescriptor()->GetLabelDesriptorSet());
  // An entry with empty texts and no factory is refused with invalid_argument.
  EXPECT_THROW(Registry::Register({ "", "", "", false, nullptr }), std::invalid_argument);
}

TEST_F(PlanningStepsTest, WritesAProposalFolderThatReadsBack)
{
  const auto margin = PlanningSteps::SafetyMargin(s_Tumor, 5.0);
  const auto generator = PlanningSteps::Propose("couinaud", s_Liver, s_Portal, margin);
  // The folder receives proposal.json and one surface file per label descriptor.
  PlanningSteps::WriteProposal(generator, Path("proposal"));

  const auto * descriptor = generator->GetRPDescriptor();
  const auto read = ProposalFile::Read(Path("proposal/proposal.json"));
  EXPECT_EQ(read->GetLabelDesriptorSet(), descriptor->GetLabelDesriptorSet());
  for (const auto & label : descriptor->GetLabelDesriptorSet())
  {
    // For example, surfaceIndex 1 and label 2 give "proposal/surface_1_2.vtp".
    const std::string surface =
      "proposal/surface_" + std::to_string(label.surfaceIndex) + "_" + std::to_string(label.label) + ".vtp";
    EXPECT_TRUE(std::filesystem::is_regular_file(Path(surface))) << surface;
  }
}
TEST_F(PlanningStepsTest, SupplyAreaColoursGiveEachLabelValueTheTreesColourForIt)
{
  using Calculator = VascularSupplyAreasCalculator;
  // The tree node's own colours, one of each list changed by the user.
  auto colours = VesselTreeLookupTable::New();
  // Each list is copied, one entry is changed, and the list is set back. The expectations then
  // read from the changed copies.
  auto bySegment = colours->GetColorBySegment();
  bySegment[5] = VesselTreeLookupTable::ColorType();
  bySegment[5].Set(0.125, 0.25, 0.375, 1.0);
  colours->SetColorBySegment(bySegment);
  auto byType = colours->GetColorByType();
  byType[3].Set(0.5, 0.625, 0.75, 1.0);
  colours->SetColorByType(byType);
  auto byStatus = colours->GetColorByResectionStatus();
  byStatus[2].Set(0.875, 0.0, 0.125, 1.0);
  colours->SetColorByResectionStatus(byStatus);
  auto treeNode = DataNode::New();
  treeNode->SetData(s_Portal);
  treeNode->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(colours));

  struct Case
  {
    Calculator::CalculationMode mode;
    VesselTreeLookupTable::ColorListType expected; ///< indexed by label value
    std::size_t first;                             ///< first label value of the list
  };
  // Segment modes are checked from label value 2, type and status modes from 1. Values below first
  // are not compared.
  const Case cases[] = { { Calculator::PortaBySegment, bySegment, 2 },
                         { Calculator::EntireTreeBySegment, bySegment, 2 },
                         { Calculator::EntireTreeByType, byType, 1 },
                         { Calculator::ResectionStatusHepaFlagged, byStatus, 1 } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // With a node, the colours come from its VesselTreeLookupTable property.
    const LookupTable::Pointer table = PlanningSteps::SupplyAreaColours(s_Portal, treeNode, c.mode);
    vtkLookupTable * vtk = table->GetVtkLookupTable();
    ASSERT_NE(vtk, nullptr);
    // The table has 256 entries, one per possible byte label value.
    ASSERT_EQ(vtk->GetNumberOfTableValues(), 256);
    // VTK keeps table entries as bytes.
    constexpr double Byte = 0.5 / 255.0 + 1e-9;
    // Mapped through the table's range as an image mapper does: value v
    // gives the listed colour of v, half transparent; 0 is transparent.
    EXPECT_EQ(vtk->GetOpacity(0.0), 0.0);
    for (std::size_t v = c.first; v < c.expected.size(); ++v)
    {
      double rgb[3];
      vtk->GetColor(static_cast<double>(v), rgb);
      for (int k = 0; k < 3; ++k)
      {
        // Each channel must match within half a byte step of 1/255, the rounding of stored bytes.
        EXPECT_NEAR(rgb[k], c.expected[v][k], Byte) << "label " << v;
      }
      EXPECT_NEAR(vtk->GetOpacity(static_cast<double>(v)), 0.5, Byte) << "label " << v;
    }
  }
  // Without a node the default colours are used.
  constexpr double Byte = 0.5 / 255.0 + 1e-9;
  // A freshly made lookup table gives the default segment colours to compare with.
  const auto defaults = VesselTreeLookupTable::New()->GetColorBySegment();
  double rgb[3];
  // A null node makes the table use the default colours; segment 5 is compared.
  const LookupTable::Pointer plain = PlanningSteps::SupplyAreaColours(s_Portal, nullptr, Calculator::PortaBySegment);
  plain->GetVtkLookupTable()->GetColor(5.0, rgb);
  EXPECT_NEAR(rgb[0], defaults[5][0], Byte);
  EXPECT_NEAR(rgb[2], defaults[5][2], Byte);
}

TEST_F(PlanningStepsTest, APlanWhoseProposalFilesCannotBeWrittenGoesOnWithTheOthers)
{
  // The Couinaud proposal's folder is taken by a file, so writing its files
  // fails (they are written while the next step computes); the step counts as
  // skipped with the reason, and the other proposals still run and write.
  const PhantomCase phantom = LiverPhantom::Generate(PhantomParameters{});
  // The hepatic tree comes from a newly generated phantom with the same parameters as the suite's.
  CasePlan::Inputs inputs;
  inputs.liver = s_Liver;
  inputs.tumour = s_Tumor;
  inputs.portal = s_Portal;
  inputs.hepatic = VesselTreeData::New();
  inputs.hepatic->SetVesselTreeData(PhantomData::ToVesselTree(phantom.hepatic), 0);
  CasePlan::Options options;
  // Drawing is turned off; only files and the result are checked.
  options.draw = false;
  std::filesystem::create_directories(Path("case"));
  // A regular file takes the path of the Couinaud proposal's folder, so writing into that folder
  // fails.
  std::ofstream(Path("case/couinaud")) << "in the way";
  const CasePlan::Result result = CasePlan::Run(inputs, options, Path("case"));
  std::map<std::string, std::string> skipped;
  // Steps are keyed by name; a repeated step would keep only its last reason.
  for (const auto & s : result.skipped)
  {
    skipped[s.step] = s.reason;
  }
  ASSERT_EQ(skipped.count("couinaud proposal"), 1u);
  EXPECT_EQ(skipped["couinaud proposal"].rfind("failed: ", 0), 0u) << skipped["couinaud proposal"];
  // The plane proposal is skipped because the inputs carry no landmarks.
  EXPECT_EQ(skipped.count("plane proposal"), 1u) << "no landmarks";
  // Its functional remnant is written into the proposal's folder, so it fails too.
  EXPECT_EQ(skipped.count("couinaud functional remnant"), 1u);
  // Exactly these three skips; the files below show that the other steps wrote their outputs.
  EXPECT_EQ(skipped.size(), 3u);
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("case/supply_segments.nii.gz")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("case/margin.nii.gz")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("case/status/labels.nii.gz")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("case/status/remnant/remnant.nii.gz")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("case/scene/case.rs")));
  // Find gives the status proposal's result because that proposal ran.
  EXPECT_NE(result.Find("status"), nullptr);
}
} // namespace
} // namespace vemo
