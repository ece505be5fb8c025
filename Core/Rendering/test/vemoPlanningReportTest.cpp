#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include <vtkSphereSource.h>

#include "vemoBaseRenderer.h"
#include "vemoHostScene.h"
#include "vemoPlanningReport.h"
#include "vemoPlanningScreenshots.h"
#include "vemoRemnantStep.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSupplyAreaTestTrees.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"
#include "vemoVesselClassification.h"
#include "vemoVesselTreeData.h"

// The remnant figures of the planning report and their marking against the
// clinician's thresholds, on a small scene whose volumes are given. Needs an
// X display (xvfb-run); skips without one.
namespace vemo
{
namespace
{
Surface::Pointer
Sphere(double x)
{
  vtkNew<vtkSphereSource> source;
  source->SetCenter(x, 0, 0);
  source->SetRadius(10);
  source->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(source->GetOutput());
  return surface;
}

class PlanningReportTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
  }

  /** A liver and a proposal of a remnant (label 1) and, when the remnant is
   * less than 1000 ml, a resected part (label 2) making up 1000 ml. */
  std::string
  Report(double remnantMl, const PlanningReport::Options & options, double tumourInRemnantMl = -1.0)
  {
    auto storage = Scene(remnantMl, tumourInRemnantMl);
    const auto parts = PlanningSceneParts::Find(storage);
    PlanningReport::Write(storage, parts, { "case.rs", { "liver.vtp" } }, Path("report.html"), options);
    return ReadBytes(Path("report.html"));
  }

  /** The scene of Report(). */
  static DataStorage::Pointer
  Scene(double remnantMl, double tumourInRemnantMl = -1.0)
  {
    auto storage = DataStorage::New();
    HostScene::Add(storage, Sphere(0), "liver");
    auto descriptor = ResectionProposalDescriptorProperty::New();
    descriptor->SetTumourInRemnantMl(tumourInRemnantMl);
    auto fromProposal = DataStorage::SetOfObjects::New();
    auto proposal = HostScene::Add(storage, Sphere(0), "plan");
    proposal->SetProperty("ResectionProposalDescriptor", descriptor);
    fromProposal->push_back(proposal);
    const auto add = [&](int label, int type, double volume)
    {
      ResectionProposalDescriptorProperty::LabelDescriptor d;
      d.label = label;
      d.name = "part " + std::to_string(label);
      d.resectionType = type;
      d.volume = volume;
      descriptor->AddLabelDescriptor(d);
      HostScene::Add(storage, Sphere(label * 5.0), d.name, fromProposal);
    };
    if (remnantMl > 0.0)
    {
      add(1, ResectionProposalDescriptorProperty::RemainingPart, remnantMl);
    }
    if (remnantMl < 1000.0)
    {
      add(2, ResectionProposalDescriptorProperty::ResectedPart, 1000.0 - remnantMl);
    }
    return storage;
  }

  /** The class attribute of the paragraph of that kind, or "" when absent. */
  static std::string
  ClassOf(const std::string & html, const std::string & kind)
  {
    const auto at = html.find("<p class=\"" + kind);
    if (at == std::string::npos)
    {
      return "";
    }
    const auto start = at + 10;
    return html.substr(start, html.find('"', start) - start);
  }
};

TEST_F(PlanningReportTest, RemnantFiguresAreMarkedBelowTheirThresholds)
{
  const struct
  {
    double remnant;
    double bodyWeight;
    double minPercent;
    double minBodyWeightPercent;
  } cases[] = {
    { 400, 80, 30, 0.5 },  // 40 % of the organ, 0.5 % of the body: neither below
    { 250, 80, 30, 0.5 },  // 25 %: share below
    { 400, 100, 30, 0.5 }, // 0.4 % of the body: ratio below
    { 400, 0, 45, 0.5 },   // raised share threshold; no body weight, no ratio
    { 0, 80, 30, 0.5 },    // no remnant at all: both below
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE("remnant " + std::to_string(c.remnant) + " ml, " + std::to_string(c.bodyWeight) + " kg");
    PlanningReport::Options options;
    options.bodyWeight = c.bodyWeight;
    options.minimumRemnantPercent = c.minPercent;
    options.minimumRemnantBodyWeightPercent = c.minBodyWeightPercent;
    options.pictures.width = 64;
    options.pictures.height = 48;
    const std::string html = Report(c.remnant, options);
    const double share = c.remnant / 1000.0 * 100.0;
    EXPECT_EQ(ClassOf(html, "remnant-share"), share < c.minPercent ? "remnant-share below" : "remnant-share");
    if (c.bodyWeight > 0)
    {
      const double ratio = c.remnant / 1000.0 / c.bodyWeight * 100.0; // 1 g/ml
      EXPECT_EQ(ClassOf(html, "remnant-ratio"),
                ratio < c.minBodyWeightPercent ? "remnant-ratio below" : "remnant-ratio");
    }
    else
    {
      EXPECT_EQ(ClassOf(html, "remnant-ratio"), "");
    }
  }
}

PlanningReport::Options
SmallPictures()
{
  PlanningReport::Options options;
  options.pictures.width = 64;
  options.pictures.height = 48;
  return options;
}

TEST_F(PlanningReportTest, WarnsWhenAProposalLeavesTumourInTheRemnant)
{
  // The figure a proposal carries, without a tumour mask in the scene.
  const struct
  {
    double tumourMl;
    const char * cssClass;
    const char * text;
  } cases[] = {
    { -1.0, "", "" },
    { 0.0, "tumour-in-remnant", "No tumour lies in the remaining part." },
    { 2.5, "tumour-in-remnant below", "leaves <strong>2.5 ml of tumour</strong> in the remaining part" },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.tumourMl);
    const std::string html = Report(400, SmallPictures(), c.tumourMl);
    EXPECT_EQ(ClassOf(html, "tumour-in-remnant"), c.cssClass);
    EXPECT_NE(html.find(c.text), std::string::npos);
  }
}

TEST_F(PlanningReportTest, MeasuresTheTumourMaskOfTheSceneAgainstTheProposalsLabels)
{
  // A 20-voxel cube of 2 mm voxels: label 1 (remaining) for x < 10, label 2
  // (resected) from x = 10; the tumour a 4 x 3 x 3 block over x = 7 to 10.
  const auto image = [](const std::function<double(int, int, int)> & value)
  {
    auto made = TestImages::Make<unsigned char>(20, 20, 20, value);
    made->SetSpacing(TestImages::MakeVector(2.0, 2.0, 2.0));
    return made;
  };
  auto storage = DataStorage::New();
  HostScene::Add(storage, image([](int, int, int) { return 1; }), "liver");
  HostScene::Add(storage,
                 image([](int x, int y, int z) { return x >= 7 && x <= 10 && y >= 8 && y <= 10 && z >= 8 && z <= 10; }),
                 "tumor");
  auto proposal = HostScene::Add(storage, image([](int x, int, int) { return x < 10 ? 1 : 2; }), "plan");
  auto descriptor = ResectionProposalDescriptorProperty::New();
  for (const int label : { 1, 2 })
  {
    ResectionProposalDescriptorProperty::LabelDescriptor d;
    d.label = label;
    d.name = label == 1 ? "kept" : "taken";
    d.resectionType = label == 1 ? ResectionProposalDescriptorProperty::RemainingPart
                                 : ResectionProposalDescriptorProperty::ResectedPart;
    d.volume = 4000 * 8 / 1000.0;
    descriptor->AddLabelDescriptor(d);
  }
  descriptor->SetTumourInRemnantMl(0.0); // stale: the scene's tumour mask counts
  proposal->SetProperty("ResectionProposalDescriptor", descriptor);
  const auto parts = PlanningSceneParts::Find(storage);
  PlanningReport::Write(storage, parts, { "case.rs", { "liver.nrrd" } }, Path("report.html"), SmallPictures());
  const std::string html = ReadBytes(Path("report.html"));
  EXPECT_EQ(ClassOf(html, "tumour-in-remnant"), "tumour-in-remnant below");
  // x = 7, 8, 9 of the block lie in the remnant: 3 x 3 x 3 voxels of 8 ul.
  EXPECT_NE(html.find("leaves <strong>0.2 ml of tumour</strong>"), std::string::npos);
  EXPECT_NE(html.find("data-value=\"0.216"), std::string::npos);
}

TEST_F(PlanningReportTest, AnatomyDrawnBeforeGivesTheSameReport)
{
  // The report drawn whole, and drawn with the anatomical pictures of a
  // screenshot series written before, hold the same bytes.
  auto storage = Scene(400);
  const auto parts = PlanningSceneParts::Find(storage);
  const PlanningReport::Options options = SmallPictures();
  PlanningReport::Write(storage, parts, { "case.rs", { "liver.vtp" } }, Path("whole.html"), options);
  const auto anatomy = PlanningScreenshots::Write(storage, parts, Path("screenshots"), {}, options.pictures);
  ASSERT_EQ(anatomy.size(), 6u);
  PlanningReport::Write(storage, parts, { "case.rs", { "liver.vtp" } }, Path("reused.html"), options, anatomy);
  const std::string whole = ReadBytes(Path("whole.html"));
  EXPECT_NE(whole.find("data:image/png;base64,"), std::string::npos);
  EXPECT_EQ(ReadBytes(Path("reused.html")), whole);
  // Only the anatomy was written beside the pictures given.
  std::size_t written = 0;
  for (const auto & entry : std::filesystem::directory_iterator(Path("screenshots")))
  {
    written += entry.is_regular_file() ? 1 : 0;
  }
  EXPECT_EQ(written, 6u);
  EXPECT_THROW(PlanningReport::Write(storage,
                                     parts,
                                     { "case.rs", { "liver.vtp" } },
                                     Path("short.html"),
                                     options,
                                     { anatomy.begin(), anatomy.begin() + 5 }),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(Path("short.html")));
}

TEST_F(PlanningReportTest, FunctionalRemnantsComputedBeforeAreShownOnlyWhereTheyFit)
{
  // A slab of 24 x 12 x 3 voxels of 1 mm whose columns x = 10 and 11 are
  // resected, and a portal vein along it, as the label proposal of a scene.
  auto storage = DataStorage::New();
  HostScene::Add(storage, Sphere(0), "liver");
  const Image::Pointer labels =
    TestImages::Make<std::uint8_t>(24, 12, 3, [](int x, int, int) { return x == 10 || x == 11 ? 1 : 2; });
  auto descriptor = ResectionProposalDescriptorProperty::New();
  for (const auto & [label, type] : { std::pair<int, int>{ 1, ResectionProposalDescriptorProperty::ResectedPart },
                                      std::pair<int, int>{ 2, ResectionProposalDescriptorProperty::RemainingPart } })
  {
    ResectionProposalDescriptorProperty::LabelDescriptor d;
    d.label = label;
    d.name = "part " + std::to_string(label);
    d.resectionType = type;
    d.volume = label == 1 ? 0.072 : 0.792;
    descriptor->AddLabelDescriptor(d);
  }
  auto proposal = HostScene::Add(storage, labels, "plan");
  proposal->SetProperty("ResectionProposalDescriptor", descriptor);
  std::vector<std::array<float, 3>> along;
  for (int x = -4; x <= 23; ++x)
  {
    along.push_back({ static_cast<float>(x), 6.0f, 1.0f });
  }
  const VesselTreeHandle portal = supplytest::MakeTree({ { 1, -1, VesselClassification::VT_PortalVein, 0, 0, along } });
  auto tree = VesselTreeData::New();
  tree->SetVesselTreeData(portal, 0);
  HostScene::Add(storage, tree, "portal vein");
  const auto parts = PlanningSceneParts::Find(storage);
  ASSERT_EQ(parts.proposals.size(), 1u);

  // The remnant as the report computes it, and a stand-in told apart from it
  // by its largest body weight.
  const PlanningReport::Options options = SmallPictures();
  const RemnantStep::Result computed = RemnantStep::Compute(
    labels, descriptor, {}, portal, {}, { options.minimumRemnantPercent, options.minimumRemnantBodyWeightPercent });
  RemnantStep::Result given = computed;
  given.functionalMaxBodyWeightCorrected1 = 777.7;
  char ownFigure[64];
  std::snprintf(
    ownFigure, sizeof(ownFigure), "supports is %.1f kg (corrected 1)", computed.functionalMaxBodyWeightCorrected1);
  ASSERT_NE(std::string(ownFigure), "supports is 777.7 kg (corrected 1)");

  PlanningReport::Options otherThreshold = options;
  otherThreshold.minimumRemnantPercent = 40.0;
  const struct
  {
    const char * what;
    std::string name;
    PlanningReport::Options options;
    bool givenShown;
  } cases[] = {
    { "named as the scene's proposal, same thresholds", "plan", options, true },
    { "named after another proposal", "other plan", options, false },
    { "computed at other thresholds", "plan", otherThreshold, false },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.what);
    PlanningReport::Inputs inputs{ "case.rs", { "liver.vtp" }, {}, { { c.name, given } } };
    PlanningReport::Write(storage, parts, inputs, Path("report.html"), c.options);
    const std::string html = ReadBytes(Path("report.html"));
    ASSERT_NE(html.find("functional-remnant-losses"), std::string::npos);
    EXPECT_EQ(html.find("supports is 777.7 kg (corrected 1)") != std::string::npos, c.givenShown);
    EXPECT_EQ(html.find(ownFigure) != std::string::npos, !c.givenShown);
  }
}

TEST_F(PlanningReportTest, RefusesBadThresholdsBeforeWriting)
{
  for (const double bad : { 0.0, -5.0, 150.0 })
  {
    PlanningReport::Options options;
    options.minimumRemnantPercent = bad;
    EXPECT_THROW(Report(400, options), std::runtime_error) << bad;
  }
  PlanningReport::Options options;
  options.bodyWeight = -1;
  EXPECT_THROW(Report(400, options), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(Path("report.html")));
}
} // namespace
} // namespace vemo
