#include <gtest/gtest.h>

#include <cstdio>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoCommandLine.h"
#include "vemoFileWriterRegistry.h"
#include "vemoIOUtil.h"
#include "vemoMarginCommand.h"
#include "vemoPhantomCommand.h"
#include "vemoProposalFile.h"
#include "vemoProposeCommand.h"
#include "vemoVolumetryCommand.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

class ProposeCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    std::ostringstream out;
    ASSERT_EQ(PhantomCommand::Run({ "--out", m_Directory.string(), "--seed", "6" }, out), 0);
    ASSERT_EQ(MarginCommand::Run({ "--seg", Path("tumor.nii.gz"), "--mm", "10", "--out", Path("margin.nrrd") }, out), 0);
  }
};

TEST_F(ProposeCommandTest, CouinaudProposalFilesAgreeWithEachOther)
{
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "couinaud", "--organ", Path("liver.nii.gz"), "--tree", Path("portal.ves"), "--margin",
                                  Path("margin.nrrd"), "--out", Path("couinaud") },
                                out),
            0);
  const auto descriptor = ProposalFile::Read(Path("couinaud/proposal.json"));
  ASSERT_EQ(descriptor->GetNumberOfLabels(), 9u);
  const auto labels = IOUtil::ReadImage(Path("couinaud/labels.nii.gz"));
  const double voxelMl = labels->GetGeometry()->GetSpacing()[0] * labels->GetGeometry()->GetSpacing()[1] *
                         labels->GetGeometry()->GetSpacing()[2] / 1000.0;
  std::map<int, long> counts;
  const auto * v = static_cast<const std::uint8_t *>(labels->GetData());
  for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
  {
    ++counts[v[i]];
  }
  int resected = 0;
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    EXPECT_NEAR(d.volume, counts[d.label] * voxelMl, 1e-6) << d.name;
    EXPECT_TRUE(fs::exists(Path("couinaud/surface_" + std::to_string(d.surfaceIndex) + "_" +
                                std::to_string(d.label) + ".vtp")))
      << d.name;
    resected += d.resectionType == ResectionProposalDescriptorProperty::ResectedPart ? 1 : 0;
  }
  // The tumour with its margin lies in at least one segment, and not in all of them.
  EXPECT_GE(resected, 1);
  EXPECT_LT(resected, 9);
  EXPECT_NE(out.str().find("resected part"), std::string::npos) << out.str();

  // The seg.nrrd carries each label's name in its key/value fields.
  std::ifstream seg(Path("couinaud/labels.seg.nrrd"), std::ios::binary);
  std::string header((std::istreambuf_iterator<char>(seg)), {});
  header = header.substr(0, header.find("\n\n"));
  EXPECT_NE(header.find("Segment0_Name:=S_I\n"), std::string::npos) << header;
  EXPECT_NE(header.find("Segment8_LabelValue:=10\n"), std::string::npos) << header;

  std::ostringstream table;
  ASSERT_EQ(VolumetryCommand::Run({ Path("couinaud/proposal.json"), "--json", "--correction-factor", "0.5" }, table), 0);
  EXPECT_NE(table.str().find("\"correctedVolume1\""), std::string::npos);
}

TEST_F(ProposeCommandTest, StatusProposalNamesTheStatuses)
{
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "status", "--organ", Path("liver.nii.gz"), "--tree", Path("hepatic.ves"), "--out",
                                  Path("status") },
                                out),
            0);
  const auto descriptor = ProposalFile::Read(Path("status/proposal.json"));
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    EXPECT_EQ(d.resectionType, d.label);
  }
  EXPECT_EQ(descriptor->GetLabelName(3), "To be resected");
}

TEST_F(ProposeCommandTest, RefusesIncompleteCommandLines)
{
  std::ostringstream out;
  const std::vector<std::vector<std::string>> bad = {
    { "--organ", "a.nii.gz" },
    { "couinaud", "--organ", "a.nii.gz", "--tree", "t.ves", "--out", "d" },
    { "status", "--organ", "a.nii.gz", "--tree", "t.ves", "--margin", "m.nii.gz", "--out", "d" },
    { "segments", "--organ", "a.nii.gz", "--tree", "t.ves", "--out", "d" },
  };
  for (const auto & arguments : bad)
  {
    EXPECT_THROW(ProposeCommand::Run(arguments, out), UsageError);
  }
}

/** Plane proposals on the phantom liver, with points placed relative to the liver's box. */
class ProposePlaneCommandTest : public ProposeCommandTest
{
protected:
  void
  SetUp() override
  {
    ProposeCommandTest::SetUp();
    organ = IOUtil::ReadImage(Path("liver.nii.gz"));
    box = organ->GetGeometry(0)->GetWorldBounds();
  }

  /** The world point at fractions (fx, fy, fz) of the image box. */
  Point3D
  At(double fx, double fy, double fz) const
  {
    Point3D p;
    p[0] = box[0] + fx * (box[1] - box[0]);
    p[1] = box[2] + fy * (box[3] - box[2]);
    p[2] = box[4] + fz * (box[5] - box[4]);
    return p;
  }

  std::string
  WriteCsv(const std::string & name, const std::string & text)
  {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }

  static std::string
  Csv(const std::vector<Point3D> & points)
  {
    std::ostringstream text;
    text.precision(17);
    text << "x,y,z\n";
    for (const Point3D & p : points)
      text << p[0] << "," << p[1] << "," << p[2] << "\n";
    return text.str();
  }

  Image::Pointer organ;
  Geometry3D::BoundsArrayType box;
};

TEST_F(ProposePlaneCommandTest, FlatCutMatchesTheSidesOfThePlaneThroughThePoints)
{
  // Three points of an oblique plane across the x axis of the liver.
  const std::vector<Point3D> points = { At(0.45, 0.1, 0.2), At(0.55, 0.9, 0.3), At(0.5, 0.3, 0.85) };
  Vector3D normal = itk::CrossProduct(points[1] - points[0], points[2] - points[0]);
  normal.Normalize();
  if (normal[0] < 0.0)
    normal = -normal; // the resected part lies towards larger x
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "plane", "--organ", Path("liver.nii.gz"), "--landmarks",
                                  WriteCsv("points.csv", Csv(points)), "--out", Path("cut") },
                                out),
            0);
  for (const char * file : { "labels.nii.gz", "labels.seg.nrrd", "proposal.json", "cutting_surface.vtp" })
  {
    EXPECT_TRUE(fs::exists(Path(std::string("cut/") + file))) << file;
  }

  // Organ voxels strictly on either side, counted here from the plane itself.
  const double voxelMl = organ->GetGeometry()->GetSpacing()[0] * organ->GetGeometry()->GetSpacing()[1] *
                         organ->GetGeometry()->GetSpacing()[2] / 1000.0;
  const auto labels = IOUtil::ReadImage(Path("cut/labels.nii.gz"));
  const auto * organVoxels = static_cast<const std::uint8_t *>(organ->GetData());
  const auto * labelVoxels = static_cast<const std::uint8_t *>(labels->GetData());
  const unsigned int nx = organ->GetDimension(0), ny = organ->GetDimension(1);
  long organCount = 0;
  std::map<int, long> labelCount;
  for (std::size_t i = 0; i < organ->GetNumberOfVoxelsPerVolume(); ++i)
  {
    ++labelCount[labelVoxels[i]];
    if (organVoxels[i] == 0)
    {
      ASSERT_EQ(labelVoxels[i], 0) << i;
      continue;
    }
    ++organCount;
    Index3D index;
    index[0] = static_cast<long>(i % nx);
    index[1] = static_cast<long>(i / nx % ny);
    index[2] = static_cast<long>(i / nx / ny);
    Point3D world;
    organ->GetGeometry()->IndexToWorld(index, world);
    const double side = (world - points[0]) * normal;
    if (std::abs(side) > 1e-6)
    {
      ASSERT_EQ(labelVoxels[i], side > 0.0 ? 1 : 2) << index;
    }
  }
  const auto descriptor = ProposalFile::Read(Path("cut/proposal.json"));
  ASSERT_EQ(descriptor->GetNumberOfLabels(), 2u);
  EXPECT_EQ(descriptor->GetLabelName(1), "Resected part");
  EXPECT_EQ(descriptor->GetResectionType(1), 3);
  EXPECT_EQ(descriptor->GetLabelName(2), "Remaining part");
  EXPECT_NEAR(descriptor->GetVolume(1), labelCount[1] * voxelMl, 1e-6);
  EXPECT_NEAR(descriptor->GetVolume(1) + descriptor->GetVolume(2), organCount * voxelMl, 1e-6);

  // The cutting surface stays within the liver's box and passes through the points.
  auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
  reader->SetFileName(Path("cut/cutting_surface.vtp").c_str());
  reader->Update();
  vtkPolyData * surface = reader->GetOutput();
  ASSERT_GT(surface->GetNumberOfPoints(), 100);
  double bounds[6];
  surface->GetBounds(bounds);
  EXPECT_GT(bounds[1] - bounds[0], 0.0);
  for (unsigned int a = 0; a < 3; ++a)
  {
    EXPECT_GE(bounds[2 * a], box[2 * a] - 1e-6);
    EXPECT_LE(bounds[2 * a + 1], box[2 * a + 1] + 1e-6);
  }
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); i += 97)
  {
    double p[3];
    surface->GetPoint(i, p);
    Point3D q;
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
    EXPECT_NEAR((q - points[0]) * normal, 0.0, 1e-6);
  }

  // The same points as a point set file give the same cut; --flip swaps the parts.
  auto pointSet = PointSet::New();
  for (unsigned int i = 0; i < points.size(); ++i)
    pointSet->InsertPoint(i, points[i]);
  FileWriterRegistry::Write(pointSet, Path("points.mps"));
  ASSERT_EQ(ProposeCommand::Run({ "plane", "--organ", Path("liver.nii.gz"), "--landmarks", Path("points.mps"), "--flip",
                                  "--out", Path("flipped") },
                                out),
            0);
  const auto flipped = ProposalFile::Read(Path("flipped/proposal.json"));
  EXPECT_NEAR(flipped->GetVolume(flipped->GetResectionType(1) == 3 ? 1 : 2), descriptor->GetVolume(2), 1e-6);

  // The same points placed in another viewer, saved with RAS axes (x and y negated), give the same cut.
  std::string controlPoints;
  for (const Point3D & p : points)
  {
    char text[160];
    std::snprintf(text, sizeof(text), "%s{\"position\": [%.17g, %.17g, %.17g]}", controlPoints.empty() ? "" : ", ",
                  -p[0], -p[1], p[2]);
    controlPoints += text;
  }
  WriteCsv("cut.mrk.json",
           "{\"markups\": [{\"type\": \"Fiducial\", \"coordinateSystem\": \"RAS\", \"controlPoints\": [" +
             controlPoints + "]}]}");
  ASSERT_EQ(ProposeCommand::Run({ "plane", "--organ", Path("liver.nii.gz"), "--landmarks", Path("cut.mrk.json"),
                                  "--out", Path("markups") },
                                out),
            0);
  const auto fromMarkups = ProposalFile::Read(Path("markups/proposal.json"));
  EXPECT_NEAR(fromMarkups->GetVolume(1), descriptor->GetVolume(1), 1e-9);
  EXPECT_NEAR(fromMarkups->GetVolume(2), descriptor->GetVolume(2), 1e-9);
}

TEST_F(ProposePlaneCommandTest, BadPointsGiveOneErrorAndWriteNothing)
{
  const Point3D a = At(0.45, 0.1, 0.2), b = At(0.55, 0.9, 0.3), c = At(0.5, 0.3, 0.85);
  const Vector3D ab = b - a;
  struct Case
  {
    const char * what;
    std::string text;
    const char * message;
  };
  const Case cases[] = {
    { "two points", Csv({ a, b }), "at least 3 points" },
    { "collinear", Csv({ a, b, a + ab * 0.5, a + ab * 0.25 }), "on one line" },
    { "far outside", Csv({ a, b, At(0.5, 0.5, 40.0) }), "far outside the image" },
    { "nan", Csv({ a, b }) + "nan,1,2\n", "not a finite number" },
    { "not numbers", Csv({ a, b, c }) + "1,2\n", "line 5" },
    { "misses the organ", Csv({ At(0.001, 0.1, 0.2), At(0.001, 0.9, 0.3), At(0.001, 0.3, 0.85) }), "one side" },
  };
  for (const Case & bad : cases)
  {
    SCOPED_TRACE(bad.what);
    std::ostringstream out;
    const std::string file = WriteCsv("bad.csv", bad.text);
    try
    {
      ProposeCommand::Run({ "plane", "--organ", Path("liver.nii.gz"), "--landmarks", file, "--out", Path("bad") }, out);
      ADD_FAILURE() << "accepted";
    }
    catch (const std::runtime_error & e)
    {
      EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.csv"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(Path("bad")));
  }
  std::ostringstream out;
  EXPECT_THROW(ProposeCommand::Run({ "plane", "--organ", "a.nii.gz", "--out", "d" }, out), UsageError);
  EXPECT_THROW(ProposeCommand::Run({ "plane", "--organ", "a.nii.gz", "--landmarks", "p.csv", "--tree", "t.ves", "--out",
                                     "d" },
                                   out),
               UsageError);
  EXPECT_THROW(
    ProposeCommand::Run({ "status", "--organ", "a.nii.gz", "--tree", "t.ves", "--flip", "--out", "d" }, out),
    UsageError);
}

TEST(VolumetryCommand, RefusesImpossibleVolumesNamingTheFile)
{
  const fs::path file = fs::temp_directory_path() / ("vemohx-volumetry-" + std::to_string(getpid()) + ".json");
  const auto proposal = [](const std::string & volume)
  {
    return "{\"name\": \"x\", \"labels\": [{\"label\": 1, \"name\": \"a\", \"resectionType\": 2, \"volume\": " +
           volume + ", \"color\": [1, 2, 3], \"surfaceIndex\": 0}]}";
  };
  std::ostringstream out;
  for (const char * volume : { "-300", "1e308" })
  {
    std::ofstream(file) << proposal(volume);
    try
    {
      VolumetryCommand::Run({ file.string() }, out);
      ADD_FAILURE() << volume << " gave\n" << out.str();
    }
    catch (const std::runtime_error & e)
    {
      EXPECT_EQ(std::string(e.what()).rfind(file.string() + ": ", 0), 0u) << e.what();
    }
  }
  fs::remove(file);
}
TEST(VolumetryCommand, LargestBodyWeightFollowsTheRemnantToBodyWeightThreshold)
{
  // A remnant of 1000 ml at 1 g/ml weighs 1 kg: it makes Q % of a body of 100/Q kg.
  const fs::path file = fs::temp_directory_path() / ("vemohx-threshold-" + std::to_string(getpid()) + ".json");
  std::ofstream(file) << "{\"name\": \"x\", \"labels\": [{\"label\": 1, \"name\": \"rest\", \"resectionType\": 2, "
                         "\"volume\": 1000, \"color\": [1, 2, 3], \"surfaceIndex\": 0}]}";
  const struct
  {
    std::vector<std::string> options;
    double kilograms;
  } cases[] = {
    { {}, 1.0 / 0.005 },                                      // the default threshold of 0.5 %, as the report's
    { { "--min-remnant-bw-percent", "1" }, 1.0 / 0.01 },
    { { "--min-remnant-bw-percent", "0.8" }, 1.0 / 0.008 },
    { { "--minimum-livermass", "0.004" }, 1.0 / 0.004 },      // the same threshold as a ratio
  };
  for (const auto & c : cases)
  {
    std::vector<std::string> arguments = { file.string(), "--json" };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::ostringstream out;
    ASSERT_EQ(VolumetryCommand::Run(arguments, out), 0);
    const std::string json = out.str();
    const auto at = json.find("\"maxBodyWeight\":");
    ASSERT_NE(at, std::string::npos) << json;
    EXPECT_NEAR(std::stod(json.substr(at + 16)), c.kilograms, 1e-9 * c.kilograms)
      << (c.options.empty() ? std::string("defaults") : c.options.front());
  }
  std::ostringstream out;
  for (const auto & bad : std::vector<std::vector<std::string>>{
         { "--min-remnant-bw-percent", "0" },
         { "--min-remnant-bw-percent", "101" },
         { "--min-remnant-bw-percent", "1", "--minimum-livermass", "0.01" } })
  {
    std::vector<std::string> arguments = { file.string() };
    arguments.insert(arguments.end(), bad.begin(), bad.end());
    EXPECT_THROW(VolumetryCommand::Run(arguments, out), UsageError) << bad.back();
  }
  fs::remove(file);
}
} // namespace
} // namespace vemo
