/*
 * Tests the remnant command end to end on a phantom case that SetUp builds anew for each test: a
 * phantom liver with portal and hepatic trees and a tumour, a plane proposal through four
 * landmarks, and a Couinaud proposal that uses a 10 mm tumour margin. Each test runs
 * RemnantCommand into its own subfolder and reads back remnant.json and remnant.nii.gz, whose
 * labels 1..4 the tests treat as functional, no inflow, no outflow and both, with 0 outside the
 * remnant. Checks cover how the two trees' losses combine, the JSON volumes against voxel counts,
 * the refitted plane cut against the proposal's labels, tree file formats, segment names and
 * colours, and the errors on unusable input.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vemoCommandLine.h"
#include "vemoCutFile.h"
#include "vemoCuttingSurface.h"
#include "vemoIOUtil.h"
#include "vemoMarginCommand.h"
#include "vemoPhantomCommand.h"
#include "vemoProposalFile.h"
#include "vemoProposeCommand.h"
#include "vemoRemnantCommand.h"
#include "vemoSegmentationFile.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;
using Json = nlohmann::json;

/** A small phantom case with a plane proposal and a Couinaud proposal. */
class RemnantCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    // The steps below write into m_Directory and read back through Path, so the base class's SetUp
    // runs first.
    TemporaryDirectoryTest::SetUp();
    std::ostringstream out;
    // A fixed seed is passed so each test builds its phantom from the same arguments.
    ASSERT_EQ(PhantomCommand::Run({ "--out", m_Directory.string(), "--seed", "5" }, out), 0);
    const auto organ = IOUtil::ReadImage(Path("liver.nii.gz"));
    // The bounds are read as min and max pairs per axis: x in box[0..1], y in box[2..3], z in
    // box[4..5].
    const auto box = organ->GetGeometry(0)->GetWorldBounds();
    // Maps fractions of the organ's bounding box to world points; with x bounds 0 and 200, fx 0.45
    // gives 0 + 0.45 * 200 = 90.
    const auto at = [&box](double fx, double fy, double fz)
    {
      return std::array<double, 3>{ box[0] + fx * (box[1] - box[0]),
                                    box[2] + fy * (box[3] - box[2]),
                                    box[4] + fz * (box[5] - box[4]) };
    };
    std::ofstream points(Path("points.csv"));
    // Seventeen significant digits let each double round-trip exactly through the CSV text.
    points.precision(17);
    points << "x,y,z\n";
    for (const auto & p : { at(0.45, 0.1, 0.2), at(0.55, 0.9, 0.3), at(0.5, 0.3, 0.85), at(0.52, 0.6, 0.5) })
      points << p[0] << "," << p[1] << "," << p[2] << "\n";
    // Closing flushes the landmarks to disk before ProposeCommand reads them.
    points.close();
    ASSERT_EQ(
      ProposeCommand::Run(
        { "plane", "--organ", Path("liver.nii.gz"), "--landmarks", Path("points.csv"), "--out", Path("plane") }, out),
      0);
    // The 10 mm margin image is an input of the Couinaud proposal below, so it must exist first.
    ASSERT_EQ(MarginCommand::Run({ "--seg", Path("tumor.nii.gz"), "--mm", "10", "--out", Path("margin.nii.gz") }, out),
              0);
    ASSERT_EQ(ProposeCommand::Run({ "couinaud",
                                    "--organ",
                                    Path("liver.nii.gz"),
                                    "--tree",
                                    Path("portal.ves"),
                                    "--margin",
                                    Path("margin.nii.gz"),
                                    "--tumor",
                                    Path("tumor.nii.gz"),
                                    "--out",
                                    Path("couinaud") },
                                  out),
              0);
  }

  /** Runs the command; returns remnant.json and the label counts 0..4 of remnant.nii.gz. */
  std::pair<Json, std::array<std::size_t, 5>>
  Run(std::vector<std::string> arguments, const std::string & out)
  {
    // Each call gets its own output folder, so runs within one test do not overwrite each other.
    arguments.insert(arguments.end(), { "--out", Path(out) });
    std::ostringstream text;
    // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
    // void.
    EXPECT_EQ(RemnantCommand::Run(arguments, text), 0);
    std::ifstream file(Path(out + "/remnant.json"));
    const Json json = Json::parse(file);
    const auto labels = IOUtil::ReadImage(Path(out + "/remnant.nii.gz"));
    std::array<std::size_t, 5> counts{};
    // The label image is read as one byte per voxel.
    const auto * voxels = static_cast<const std::uint8_t *>(labels->GetData());
    for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
    {
      EXPECT_LE(voxels[i], 4);
      // Clamping keeps the index inside counts even when the check above fails; a stray value 7 is
      // counted under 4.
      ++counts[std::min<std::uint8_t>(voxels[i], 4)];
    }
    return { json, counts };
  }

  double
  VoxelMl() const
  {
    const auto liver = IOUtil::ReadImage(Path("liver.nii.gz"));
    const auto s = liver->GetGeometry(0)->GetSpacing();
    // Spacing is in mm, so the product is mm³ and /1000 gives mL; 1 × 1 × 2 mm gives 0.002 mL.
    return s[0] * s[1] * s[2] / 1000.0;
  }
};

TEST_F(RemnantCommandTest, EachTreeAloneAndBothTogetherForEveryProposal)
{
  const double voxelMl = VoxelMl();
  // Each proposal is run three times: portal tree only, hepatic tree only, and both.
  for (const std::string proposal : { "plane", "couinaud" })
  {
    SCOPED_TRACE(proposal);
    const auto [portal, portalCounts] =
      Run({ "--proposal", Path(proposal), "--portal", Path("portal.ves") }, proposal + "_p");
    const auto [hepatic, hepaticCounts] =
      Run({ "--proposal", Path(proposal), "--hepatic", Path("hepatic.ves") }, proposal + "_h");
    const auto [both, bothCounts] =
      Run({ "--proposal", Path(proposal), "--portal", Path("portal.ves"), "--hepatic", Path("hepatic.ves") },
          proposal + "_b");

    // One tree gives only its own loss.
    EXPECT_EQ(portalCounts[3] + portalCounts[4], 0u);
    // Label 2 is lost inflow from the portal tree, 3 is lost outflow from the hepatic tree, and 4
    // is both.
    EXPECT_EQ(hepaticCounts[2] + hepaticCounts[4], 0u);
    // Together, each loss is that of its tree alone, voxel for voxel in count.
    EXPECT_EQ(bothCounts[2] + bothCounts[4], portalCounts[2]);
    EXPECT_EQ(bothCounts[3] + bothCounts[4], hepaticCounts[3]);

    // The remnant is the proposal's remaining part, as volumetry counts it.
    const auto descriptor = ProposalFile::Read(Path(proposal + "/proposal.json"));
    // The expected remnant is the sum of descriptor volumes marked RemainingPart.
    double remaining = 0.0;
    for (const auto & d : descriptor->GetLabelDesriptorSet())
      if (d.resectionType == ResectionProposalDescriptorProperty::RemainingPart)
        remaining += d.volume;
    // Every label from 1 to 4 lies in the remnant; only 0 is outside it.
    const std::size_t remnantVoxels = bothCounts[1] + bothCounts[2] + bothCounts[3] + bothCounts[4];
    // The looser tolerance allows for the descriptor's volumes being computed separately; the
    // others derive from the same voxel counts.
    EXPECT_NEAR(both["remnantMl"].get<double>(), remaining, 1e-6);
    EXPECT_NEAR(both["remnantMl"].get<double>(), remnantVoxels * voxelMl, 1e-9);
    EXPECT_NEAR(both["functionalRemnantMl"].get<double>(), bothCounts[1] * voxelMl, 1e-9);
    EXPECT_NEAR(both["noInflowMl"].get<double>(), (bothCounts[2] + bothCounts[4]) * voxelMl, 1e-9);
    EXPECT_NEAR(both["noOutflowMl"].get<double>(), (bothCounts[3] + bothCounts[4]) * voxelMl, 1e-9);
    const double organ = both["organMl"].get<double>();
    EXPECT_NEAR(
      both["functionalRemnantPercent"].get<double>(), 100.0 * both["functionalRemnantMl"].get<double>() / organ, 1e-9);
    // No --min-remnant-percent is given here, so the flag is compared against 30.
    EXPECT_EQ(both["functionalRemnantBelowMinimum"].get<bool>(), both["functionalRemnantPercent"].get<double>() < 30.0);
    // Largest body weight at 0.5 % of it, both corrections (density 1, 0.75; 0.656 V + 87.629).
    const double functional = both["functionalRemnantMl"].get<double>();
    // For 600 mL functional, the first gives 600 * 0.75 / 0.005 / 1000 = 90 kg; the second gives
    // (393.6 + 87.629) / 0.005 / 1000 ≈ 96.25 kg.
    EXPECT_NEAR(
      both["functionalRemnantMaxBodyWeightCorrected1Kg"].get<double>(), functional * 0.75 / 0.005 / 1000.0, 1e-9);
    EXPECT_NEAR(both["functionalRemnantMaxBodyWeightCorrected2Kg"].get<double>(),
                (functional * 0.656 + 87.629) / 0.005 / 1000.0,
                1e-9);

    // byVessel: adds up to the losses (a voxel losing both counts in each tree), largest first.
    double lost = 0.0;
    // Starting at infinity lets the first entry pass the descending-order check.
    double previous = std::numeric_limits<double>::infinity();
    for (const Json & v : both["byVessel"])
    {
      lost += v["volumeMl"].get<double>();
      EXPECT_LE(v["volumeMl"].get<double>(), previous);
      previous = v["volumeMl"].get<double>();
      // Portal entries lose inflow with type 2; hepatic entries lose outflow with type 1.
      EXPECT_EQ(v["loses"], v["tree"] == "portal" ? "inflow" : "outflow");
      EXPECT_EQ(v["type"], v["tree"] == "portal" ? 2 : 1);
    }
    // A label 4 voxel is counted once in noInflowMl and once in noOutflowMl, so the per-vessel sum
    // matches their total.
    EXPECT_NEAR(lost, both["noInflowMl"].get<double>() + both["noOutflowMl"].get<double>(), 1e-6);
    // The plane proposal decides sides from its cut, the Couinaud proposal from its labels.
    EXPECT_EQ(both["sidesBy"], proposal == "plane" ? "cut" : "labels");
  }
}

TEST_F(RemnantCommandTest, ThePlaneCutFittedAgainLabelsTheProposalsVoxels)
{
  // The side test of the surface fitted again from cut.json on the proposal's
  // organ agrees with the proposal's labels at every organ voxel centre.
  const auto cut = CutFile::Read(Path("plane/cut.json"));
  const auto labels = IOUtil::ReadImage(Path("plane/labels.nii.gz"));
  const auto descriptor = ProposalFile::Read(Path("plane/proposal.json"));
  auto surface = CuttingSurface::New();
  // The surface is fitted again on the proposal's own label image and the stored cut points.
  surface->Fit(labels, cut.points);
  const auto * voxels = static_cast<const std::uint8_t *>(labels->GetData());
  // Voxel i sits at x + nx * (y + ny * z); with nx 10 and ny 20, i 2345 gives x 5, y 14, z 11.
  const unsigned int nx = labels->GetDimension(0), ny = labels->GetDimension(1);
  std::size_t organ = 0;
  std::size_t disagree = 0;
  for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
  {
    // Label 0 lies outside the organ and is not compared.
    if (voxels[i] == 0)
      continue;
    ++organ;
    Index3D index;
    index[0] = static_cast<long>(i % nx);
    index[1] = static_cast<long>(i / nx % ny);
    index[2] = static_cast<long>(i / nx / ny);
    Point3D world;
    labels->GetGeometry(0)->IndexToWorld(index, world);
    // With resectAbove true, the positive side of the surface is resected; otherwise the negative
    // side is.
    const bool resected = (surface->SideOf(world) > 0.0) == cut.resectAbove;
    disagree +=
      resected != (descriptor->GetResectionType(voxels[i]) == ResectionProposalDescriptorProperty::ResectedPart);
  }
  // Requiring many organ voxels keeps a zero disagreement count from passing on an empty organ.
  EXPECT_GT(organ, 1000u);
  EXPECT_EQ(disagree, 0u);
}

TEST_F(RemnantCommandTest, AnyTreeFormatGivesTheSameLabels)
{
  // The portal tree is read once and written again in each other format.
  const auto tree = VesselTreeFiles::Read(Path("portal.ves"));
  const auto [reference, referenceCounts] =
    Run({ "--proposal", Path("couinaud"), "--portal", Path("portal.ves") }, "ves");
  for (const std::string extension : { ".vtp", ".swc", ".tre" })
  {
    VesselTreeFiles::Write(tree, Path("portal" + extension));
    const auto [json, counts] =
      Run({ "--proposal", Path("couinaud"), "--portal", Path("portal" + extension) }, extension.substr(1));
    // Labels must match voxel for voxel in count, not just in volume.
    EXPECT_EQ(counts, referenceCounts) << extension;
  }
}

TEST_F(RemnantCommandTest, WritesNamedColouredSegments)
{
  Run({ "--proposal", Path("plane"), "--portal", Path("portal.ves"), "--hepatic", Path("hepatic.ves") }, "out");
  std::vector<std::string> names;
  std::vector<std::array<double, 3>> colours;
  for (const auto & segment : SegmentationFile::ReadSegmentList(Path("out/remnant.seg.nrrd")))
  {
    names.push_back(segment.name);
    // Segments must come in label order starting at 1, so the first is label 1 and the fourth
    // label 4.
    EXPECT_EQ(segment.labelValue, static_cast<long long>(names.size())) << segment.name;
    colours.push_back(segment.color);
  }
  // Four colours a reader tells apart.
  for (std::size_t a = 0; a < colours.size(); ++a)
    for (std::size_t b = a + 1; b < colours.size(); ++b)
      EXPECT_NE(colours[a], colours[b]) << names[a] << " / " << names[b];
  EXPECT_EQ(names, (std::vector<std::string>{ "functional", "no inflow", "no outflow", "no inflow and no outflow" }));
}

TEST_F(RemnantCommandTest, RefusesWhatItCannotUse)
{
  // A cut with a single point, which the command is expected to refuse.
  std::ofstream(Path("plane/bad.json")) << "{ \"points\": [[0,0,0]], \"resectAbove\": true }";
  fs::create_directories(Path("badcut"));
  // The badcut folder copies the plane proposal so that only cut.json differs from it.
  for (const char * file : { "labels.nii.gz", "proposal.json" })
    fs::copy_file(Path(std::string("plane/") + file), Path(std::string("badcut/") + file));
  fs::copy_file(Path("plane/bad.json"), Path("badcut/cut.json"));
  struct Case
  {
    const char * what;
    std::vector<std::string> arguments;
    bool usage;
    const char * named;
  };
  // With usage set, a UsageError is expected; otherwise a runtime_error whose message names the
  // given file.
  const std::vector<Case> cases = {
    { "no tree", { "--proposal", Path("plane"), "--out", Path("x") }, true, "" },
    { "no output", { "--proposal", Path("plane"), "--portal", Path("portal.ves") }, true, "" },
    { "bad threshold",
      { "--proposal",
        Path("plane"),
        "--portal",
        Path("portal.ves"),
        "--out",
        Path("x"),
        "--min-remnant-percent",
        "130" },
      true,
      "" },
    { "no proposal folder",
      { "--proposal", Path("nothing"), "--portal", Path("portal.ves"), "--out", Path("x") },
      false,
      "labels.nii.gz" },
    { "missing tree",
      { "--proposal", Path("plane"), "--portal", Path("none.ves"), "--out", Path("x") },
      false,
      "none.ves" },
    { "bad cut",
      { "--proposal", Path("badcut"), "--portal", Path("portal.ves"), "--out", Path("x") },
      false,
      "cut.json" },
  };
  for (const Case & c : cases)
  {
    std::ostringstream out;
    try
    {
      RemnantCommand::Run(c.arguments, out);
      // Reached only when Run returned without throwing.
      ADD_FAILURE() << c.what << ": accepted";
    }
    catch (const UsageError &)
    {
      EXPECT_TRUE(c.usage) << c.what;
    }
    catch (const std::runtime_error & e)
    {
      EXPECT_FALSE(c.usage) << c.what << ": " << e.what();
      // Usage cases have an empty name, but they never reach this check.
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // Every case writes to x, so no refused run may leave its output folder behind.
  EXPECT_FALSE(fs::exists(Path("x")));
}
} // namespace
} // namespace vemo
