#include <gtest/gtest.h>

#include <filesystem>

#include "vemoCouinaudBasedRPG.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPlanningSteps.h"
#include "vemoProposalFile.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
using Registry = ResectionProposalGeneratorRegistry;

/** One small phantom case for every test of this file. */
class PlanningStepsTest : public TemporaryDirectoryTest
{
protected:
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
    s_Liver = s_Tumor = nullptr;
    s_Portal = nullptr;
  }
  static Image::Pointer s_Liver;
  static Image::Pointer s_Tumor;
  static VesselTreeData::Pointer s_Portal;
};
Image::Pointer PlanningStepsTest::s_Liver;
Image::Pointer PlanningStepsTest::s_Tumor;
VesselTreeData::Pointer PlanningStepsTest::s_Portal;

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
  const auto margin = PlanningSteps::SafetyMargin(s_Tumor, 5.0);
  struct Case
  {
    std::string generator;
    const Image * organ;
    const Image * margin;
    std::string message;
  };
  const std::vector<Case> cases = {
    { "segments", s_Liver, margin, "unknown proposal generator 'segments' (known: couinaud, status" },
    { "couinaud", s_Liver, nullptr, "the proposal 'couinaud' needs a safety margin" },
    { "status", nullptr, nullptr, "a proposal needs an organ segmentation and a vessel tree" },
  };
  for (const auto & c : cases)
  {
    const std::string message =
      MessageOf([&c] { PlanningSteps::Propose(c.generator, c.organ, s_Portal, c.margin); });
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.generator << ": " << message;
  }
}

TEST_F(PlanningStepsTest, RunsRegisteredGeneratorsByName)
{
  // A host-registered generator is run by name like the module's own; its
  // proposal takes the registry's proposal name.
  Registry::Register({ "couinaud-copy", "Copied segments", "the Couinaud proposal under another name", true,
                       [] { return SupplyAreaBasedRPG::Pointer(CouinaudBasedRPG::New().GetPointer()); } });
  const auto margin = PlanningSteps::SafetyMargin(s_Tumor, 5.0);
  const auto copy = PlanningSteps::Propose("couinaud-copy", s_Liver, s_Portal, margin);
  const auto original = PlanningSteps::Propose("couinaud", s_Liver, s_Portal, margin);
  Registry::Unregister("couinaud-copy");
  EXPECT_EQ(Registry::Find("couinaud-copy"), nullptr);

  EXPECT_EQ(copy->GetRPDescriptor()->GetResectionProposalName(), "Copied segments");
  EXPECT_EQ(original->GetRPDescriptor()->GetResectionProposalName(), "Couinaud segments");
  EXPECT_EQ(copy->GetRPDescriptor()->GetLabelDesriptorSet(), original->GetRPDescriptor()->GetLabelDesriptorSet());
  EXPECT_THROW(Registry::Register({ "", "", "", false, nullptr }), std::invalid_argument);
}

TEST_F(PlanningStepsTest, WritesAProposalFolderThatReadsBack)
{
  const auto margin = PlanningSteps::SafetyMargin(s_Tumor, 5.0);
  const auto generator = PlanningSteps::Propose("couinaud", s_Liver, s_Portal, margin);
  PlanningSteps::WriteProposal(generator, Path("proposal"));

  const auto * descriptor = generator->GetRPDescriptor();
  const auto read = ProposalFile::Read(Path("proposal/proposal.json"));
  EXPECT_EQ(read->GetLabelDesriptorSet(), descriptor->GetLabelDesriptorSet());
  for (const auto & label : descriptor->GetLabelDesriptorSet())
  {
    const std::string surface = "proposal/surface_" + std::to_string(label.surfaceIndex) + "_" +
                                std::to_string(label.label) + ".vtp";
    EXPECT_TRUE(std::filesystem::is_regular_file(Path(surface))) << surface;
  }
}
} // namespace
} // namespace vemo
