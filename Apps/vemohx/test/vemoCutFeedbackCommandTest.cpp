#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoCombineCommand.h"
#include "vemoCommandLine.h"
#include "vemoConvertCommand.h"
#include "vemoIOUtil.h"
#include "vemoProposalFile.h"
#include "vemoSurfaceFileReader.h"
#include "vemoProposeCommand.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

// 1 mm voxels, 40 x 30 x 30, origin 0: voxel (i, j, k) has its centre at (i, j, k).
constexpr int Nx = 40, Ny = 30, Nz = 30;

bool
InOrgan(int i, int j, int k)
{
  return i >= 2 && i <= 37 && j >= 2 && j <= 27 && k >= 2 && k <= 27;
}

bool
InTumour(int i, int j, int k)
{
  return i >= 5 && i <= 9 && j >= 10 && j <= 14 && k >= 10 && k <= 14;
}

/** Distance from the nearest voxel centre of a point to the tumour box's
 * centres (the point lies outside the tumour). */
double
TumourBoxDistance(const double p[3])
{
  const double lo[3] = { 5, 10, 10 }, hi[3] = { 9, 14, 14 };
  const int n[3] = { Nx, Ny, Nz };
  double sum = 0.0;
  for (int a = 0; a < 3; ++a)
  {
    const double c = std::clamp(std::floor(p[a] + 0.5), 0.0, n[a] - 1.0);
    const double gap = std::max({ lo[a] - c, 0.0, c - hi[a] });
    sum += gap * gap;
  }
  return std::sqrt(sum);
}

/** A synthetic case with closed forms: a box organ, a box tumour at x 5..9,
 * straight vessels and flat cuts. */
class CutFeedbackCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    WriteMask(InOrgan, 1.0, "organ.nii.gz");
    WriteMask(InTumour, 1.0, "tumour.nii.gz");
    // Portal root (30,15,15) d 6 -> (10,15,15) d 2; its branch (10,15,15) d 2 ->
    // (25,20,15) d 1; a hepatic vessel at y 28.6, outside the organ.
    VesselTreeFiles::Write(testtrees::MakeTree({ { 1, -1, 2, 1, 1, true, { { 30, 15, 15, 6 }, { 10, 15, 15, 2 } } },
                                                 { 2, 0, 2, 1, 1, true, { { 10, 15, 15, 2 }, { 25, 20, 15, 1 } } } }),
                           Path("portal.ves"));
    VesselTreeFiles::Write(
      testtrees::MakeTree({ { 7, -1, 1, 1, 1, true, { { 30, 28.6f, 15, 3 }, { 10, 28.6f, 15, 3 } } } }),
      Path("hepatic.ves"));
    std::ofstream(Path("x.csv")) << "20.3,5,5\n20.3,25,8\n20.3,12,25\n";
    std::ofstream(Path("z.csv")) << "8,8,12.4\n30,10,12.4\n18,22,12.4\n";
  }

  void
  WriteMask(const std::function<bool(int, int, int)> & inside, double spacing, const std::string & name)
  {
    auto image =
      TestImages::Make<unsigned char>(Nx, Ny, Nz, [&](int i, int j, int k) { return inside(i, j, k) ? 1 : 0; });
    image->SetSpacing(TestImages::MakeVector(spacing, spacing, spacing));
    IOUtil::WriteImage(image, Path(name));
  }

  int
  Propose(const std::vector<std::string> & extra,
          const std::string & points,
          const std::string & out,
          std::string * text = nullptr)
  {
    std::vector<std::string> arguments = { "plane", "--organ", Path("organ.nii.gz"), "--landmarks", Path(points),
                                           "--out", Path(out) };
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    std::ostringstream stream;
    const int status = ProposeCommand::Run(arguments, stream);
    if (text)
      *text = stream.str();
    return status;
  }

  nlohmann::json
  Json(const std::string & file)
  {
    std::ifstream in(Path(file));
    return nlohmann::json::parse(in);
  }
};

TEST_F(CutFeedbackCommandTest, FlatCutGivesTheClosedFormDistanceAndCrossings)
{
  std::string text;
  ASSERT_EQ(Propose({ "--tumor", Path("tumour.nii.gz"), "--tree", Path("portal.ves"), "--tree", Path("hepatic.ves") },
                    "x.csv",
                    "cut",
                    &text),
            0);
  // The cut's nearest centres lie in the layer x = 20, 11 mm from the tumour's face x = 9.
  const auto document = Json("cut/proposal.json");
  ASSERT_TRUE(document.contains("tumourDistanceMm")) << document.dump();
  EXPECT_NEAR(document["tumourDistanceMm"].get<double>(), 11.0, 1e-4);
  EXPECT_NE(text.find("tumour distance: 11.0 mm, at least the 10 mm margin"), std::string::npos) << text;

  // Two portal crossings, largest first; the hepatic vessel passes outside the organ.
  struct Expected
  {
    int vessel;
    double diameter;
    double point[3];
  };
  const double t1 = (30.0 - 20.3) / 20.0, t2 = (20.3 - 10.0) / 15.0;
  const Expected expected[] = { { 1, 6.0 - 4.0 * t1, { 20.3, 15, 15 } }, { 2, 2.0 - t2, { 20.3, 15 + 5 * t2, 15 } } };
  const auto & vessels = document.at("cutVessels");
  ASSERT_EQ(vessels.size(), 2u) << document.dump();
  for (std::size_t n = 0; n < 2; ++n)
  {
    EXPECT_EQ(vessels[n]["type"].get<int>(), 2);
    EXPECT_EQ(vessels[n]["vessel"].get<int>(), expected[n].vessel);
    EXPECT_NEAR(vessels[n]["diameterMm"].get<double>(), expected[n].diameter, 1e-3);
    for (int a = 0; a < 3; ++a)
      EXPECT_NEAR(vessels[n]["point"][a].get<double>(), expected[n].point[a], 1e-3) << n << " " << a;
  }
  EXPECT_NE(text.find("cut vessels: 2"), std::string::npos) << text;
  EXPECT_NE(text.find("portal vein 1: 4.1 mm"), std::string::npos) << text;

  // The written surface carries the distance at each vertex.
  auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
  reader->SetFileName(Path("cut/cutting_surface.vtp").c_str());
  reader->Update();
  vtkPolyData * surface = reader->GetOutput();
  vtkDataArray * distances = surface->GetPointData()->GetArray("TumourDistance");
  ASSERT_NE(distances, nullptr);
  ASSERT_GT(surface->GetNumberOfPoints(), 1000);
  double smallest = 1e9;
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
  {
    double p[3];
    surface->GetPoint(i, p);
    ASSERT_NEAR(distances->GetComponent(i, 0), TumourBoxDistance(p), 1e-4) << i;
    smallest = std::min(smallest, distances->GetComponent(i, 0));
  }
  EXPECT_NEAR(smallest, 11.0, 1e-4);

  // The cut and a part exported through `vemohx convert`, for 3D printing
  // and navigation systems: the same triangles in every format.
  for (const char * format : { "stl", "obj", "vtp" })
  {
    SCOPED_TRACE(format);
    std::ostringstream converted;
    const std::string file = Path(std::string("cut_export.") + format);
    ASSERT_EQ(ConvertCommand::Run({ Path("cut/cutting_surface.vtp"), file }, converted), 0) << converted.str();
    auto reread = SurfaceFileReader::New();
    reread->SetFileName(file);
    reread->Update();
    vtkPolyData * exported = reread->GetOutput()->GetVtkPolyData(0);
    ASSERT_NE(exported, nullptr);
    EXPECT_GT(exported->GetNumberOfPolys(), 0);
    double expected[6], actual[6];
    surface->GetBounds(expected);
    exported->GetBounds(actual);
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(actual[k], expected[k], 1e-4) << k;
  }
  // The read-back description keeps both.
  const auto descriptor = ProposalFile::Read(Path("cut/proposal.json"));
  EXPECT_NEAR(descriptor->GetTumourDistanceMm(), 11.0, 1e-4);
  ASSERT_EQ(descriptor->GetCutVessels().size(), 2u);
  EXPECT_EQ(descriptor->GetCutVessels()[1].vessel, 2);
}

TEST_F(CutFeedbackCommandTest, MarginJudgesTheDistanceAndNothingIsWrittenWithoutInputs)
{
  std::string text;
  ASSERT_EQ(Propose({ "--tumor", Path("tumour.nii.gz"), "--margin-mm", "12" }, "x.csv", "below", &text), 0);
  EXPECT_NE(text.find("11.0 mm, below the 12 mm margin"), std::string::npos) << text;
  EXPECT_FALSE(Json("below/proposal.json").contains("cutVessels"));

  // Without tumour and trees the description has neither field.
  ASSERT_EQ(Propose({}, "x.csv", "plain", &text), 0);
  EXPECT_FALSE(Json("plain/proposal.json").contains("tumourDistanceMm"));
  EXPECT_FALSE(Json("plain/proposal.json").contains("cutVessels"));
  EXPECT_EQ(text.find("tumour distance"), std::string::npos) << text;

  // A tree that no vessel of crosses gives an empty list, not a missing one.
  ASSERT_EQ(Propose({ "--tree", Path("hepatic.ves") }, "x.csv", "none", &text), 0);
  EXPECT_TRUE(Json("none/proposal.json").at("cutVessels").empty());
  EXPECT_NE(text.find("cut vessels: 0"), std::string::npos) << text;

  for (const std::vector<std::string> & bad :
       { std::vector<std::string>{ "--margin-mm", "-1" }, std::vector<std::string>{ "--margin-mm", "ten" } })
  {
    EXPECT_THROW(Propose(bad, "x.csv", "bad"), UsageError) << bad[1];
  }
  std::ostringstream out;
  EXPECT_THROW(
    ProposeCommand::Run({ "status", "--organ", "a.nii.gz", "--tree", "t.ves", "--margin-mm", "5", "--out", "d" }, out),
    UsageError);
  EXPECT_FALSE(fs::exists(Path("bad")));
}

TEST_F(CutFeedbackCommandTest, CombineLeavesTheOrganMinusEveryResectionFirstLabelWins)
{
  // x: resects x < 20.3 (the tumour's side); z: resects z < 12.4 (the smaller part).
  ASSERT_EQ(Propose({ "--tumor", Path("tumour.nii.gz") }, "x.csv", "x"), 0);
  ASSERT_EQ(Propose({}, "z.csv", "z"), 0);
  struct Case
  {
    std::vector<std::string> order;
    /** Label of an organ voxel by brute force: 1 the first, 2 the second, 3 remnant. */
    std::function<int(int, int, int)> label;
  };
  const auto xResects = [](int i, int, int) { return i < 20.3; };
  const auto zResects = [](int, int, int k) { return k < 12.4; };
  const Case cases[] = {
    { { "x", "z" }, [&](int i, int j, int k) { return xResects(i, j, k)   ? 1
                                                      : zResects(i, j, k) ? 2
                                                                          : 3; } },
    { { "z", "x" }, [&](int i, int j, int k) { return zResects(i, j, k)   ? 1
                                                      : xResects(i, j, k) ? 2
                                                                          : 3; } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.order[0] + " then " + c.order[1]);
    const std::string out = "combined_" + c.order[0] + c.order[1];
    std::ostringstream text;
    ASSERT_EQ(CombineCommand::Run(
                { "--organ", Path("organ.nii.gz"), "--out", Path(out), Path(c.order[0]), Path(c.order[1]) }, text),
              0);
    const auto labels = IOUtil::ReadImage(Path(out + "/labels.nii.gz"));
    std::map<int, long> counts;
    long wrong = 0;
    for (int k = 0; k < Nz; ++k)
      for (int j = 0; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i)
        {
          const int expected = InOrgan(i, j, k) ? c.label(i, j, k) : 0;
          const int got = static_cast<int>(TestImages::At(labels, i, j, k));
          wrong += got != expected ? 1 : 0;
          ++counts[expected];
        }
    EXPECT_EQ(wrong, 0);
    const auto descriptor = ProposalFile::Read(Path(out + "/proposal.json"));
    ASSERT_EQ(descriptor->GetNumberOfLabels(), 3u);
    for (int label = 1; label <= 3; ++label)
    {
      EXPECT_NEAR(descriptor->GetVolume(label), counts[label] * 0.001, 1e-9) << label;
      EXPECT_EQ(descriptor->GetResectionType(label),
                label == 3 ? ResectionProposalDescriptorProperty::RemainingPart
                           : ResectionProposalDescriptorProperty::ResectedPart);
      EXPECT_TRUE(
        fs::exists(Path(out + "/surface_" + std::to_string(label - 1) + "_" + std::to_string(label) + ".vtp")))
        << label;
    }
    EXPECT_NE(text.str().find("Resection 1"), std::string::npos) << text.str();
  }
}

TEST_F(CutFeedbackCommandTest, CombineRefusesAProposalOnAnotherGrid)
{
  ASSERT_EQ(Propose({}, "x.csv", "x"), 0);
  WriteMask(InOrgan, 2.0, "coarse.nii.gz");
  std::ostringstream text;
  ASSERT_EQ(
    ProposeCommand::Run(
      { "plane", "--organ", Path("coarse.nii.gz"), "--landmarks", Path("z.csv"), "--out", Path("coarse") }, text),
    0);
  try
  {
    CombineCommand::Run({ "--organ", Path("organ.nii.gz"), "--out", Path("both"), Path("x"), Path("coarse") }, text);
    ADD_FAILURE() << "a proposal on another grid was combined";
  }
  catch (const UsageError &)
  {
    ADD_FAILURE() << "not a usage error";
  }
  catch (const std::runtime_error & e)
  {
    EXPECT_NE(std::string(e.what()).find(Path("coarse") + ": its labels lie on another grid"), std::string::npos)
      << e.what();
  }
  EXPECT_FALSE(fs::exists(Path("both")));
  EXPECT_THROW(CombineCommand::Run({ "--organ", Path("organ.nii.gz"), "--out", Path("both") }, text), UsageError);
  EXPECT_THROW(CombineCommand::Run({ "--organ", Path("organ.nii.gz"), "--out", Path("both"), Path("missing") }, text),
               std::runtime_error);
}
} // namespace
} // namespace vemo
