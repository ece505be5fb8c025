/*
 * Runs the propose command's couinaud, status and plane generators on a phantom liver (seed 6)
 * with a 10 mm tumour margin, reads proposal.json back through ProposalFile and checks labels,
 * volumes and tumour-in-remnant figures against counts taken here from the written label images.
 * The plane tests compute each organ voxel's signed distance to the plane of the landmarks, and
 * vary the landmark format, bad input and whether tumour, margin or size picks the resected side.
 * One test checks the demo case against the library call; the last two run the volumetry command
 * on hand-written proposal files.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <vtkPolyData.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoCommandLine.h"
#include "vemoDemoCommand.h"
#include "vemoHostScene.h"
#include "vemoPlanningSteps.h"
#include "vemoPointSet.h"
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

// SetUp leaves liver.nii.gz, tumor.nii.gz, portal.ves and hepatic.ves from the phantom and
// margin.nrrd from the margin command in the temporary directory; every test of this fixture and
// of ProposePlaneCommandTest starts from these files.
class ProposeCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    std::ostringstream out;
    ASSERT_EQ(PhantomCommand::Run({ "--out", m_Directory.string(), "--seed", "6" }, out), 0);
    ASSERT_EQ(MarginCommand::Run({ "--seg", Path("tumor.nii.gz"), "--mm", "10", "--out", Path("margin.nrrd") }, out),
              0);
  }
};

TEST_F(ProposeCommandTest, CouinaudProposalFilesAgreeWithEachOther)
{
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "couinaud",
                                  "--organ",
                                  Path("liver.nii.gz"),
                                  "--tree",
                                  Path("portal.ves"),
                                  "--margin",
                                  Path("margin.nrrd"),
                                  "--out",
                                  Path("couinaud") },
                                out),
            0);
  const auto descriptor = ProposalFile::Read(Path("couinaud/proposal.json"));
  ASSERT_EQ(descriptor->GetNumberOfLabels(), 9u);
  const auto labels = IOUtil::ReadImage(Path("couinaud/labels.nii.gz"));
  // Voxel volume in ml is the product of the spacing in mm over 1000 mm³ per ml; a 0.8 x 0.8 x 2
  // mm voxel is 0.00128 ml.
  const double voxelMl = labels->GetGeometry()->GetSpacing()[0] * labels->GetGeometry()->GetSpacing()[1] *
                         labels->GetGeometry()->GetSpacing()[2] / 1000.0;
  std::map<int, long> counts;
  const auto * v = static_cast<const std::uint8_t *>(labels->GetData());
  for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
  {
    // Counts voxels per label value, background 0 included.
    ++counts[v[i]];
  }
  int resected = 0;
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    // Each stated volume must equal its label's voxel count times the voxel volume.
    EXPECT_NEAR(d.volume, counts[d.label] * voxelMl, 1e-6) << d.name;
    // One surface per label, named surface_<surfaceIndex>_<label>.vtp.
    EXPECT_TRUE(
      fs::exists(Path("couinaud/surface_" + std::to_string(d.surfaceIndex) + "_" + std::to_string(d.label) + ".vtp")))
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
  // The NRRD header ends at the first blank line; the binary data after it is cut off before
  // searching.
  header = header.substr(0, header.find("\n\n"));
  EXPECT_NE(header.find("Segment0_Name:=S_I\n"), std::string::npos) << header;
  // The ninth segment's label value is 10, so segment number and label value differ.
  EXPECT_NE(header.find("Segment8_LabelValue:=10\n"), std::string::npos) << header;

  std::ostringstream table;
  // Volumetry reads the proposal just written; the correction factor adds corrected volumes to its
  // JSON.
  ASSERT_EQ(VolumetryCommand::Run({ Path("couinaud/proposal.json"), "--json", "--correction-factor", "0.5" }, table),
            0);
  EXPECT_NE(table.str().find("\"correctedVolume1\""), std::string::npos);
}

TEST_F(ProposeCommandTest, StatusProposalNamesTheStatuses)
{
  std::ostringstream out;
  ASSERT_EQ(
    ProposeCommand::Run(
      { "status", "--organ", Path("liver.nii.gz"), "--tree", Path("hepatic.ves"), "--out", Path("status") }, out),
    0);
  const auto descriptor = ProposalFile::Read(Path("status/proposal.json"));
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    // Status labels are their own resection types, and label 3, To be resected, is the type the
    // plane tests expect of a resected part.
    EXPECT_EQ(d.resectionType, d.label);
  }
  EXPECT_EQ(descriptor->GetLabelName(3), "To be resected");
}

TEST_F(ProposeCommandTest, RefusesIncompleteCommandLines)
{
  std::ostringstream out;
  // No generator word, couinaud without --margin, status with --margin, and the unknown generator
  // segments; the named files need not exist for these to be refused.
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
    // World bounds as xmin, xmax, ymin, ymax, zmin, zmax, the order At reads them in.
    box = organ->GetGeometry(0)->GetWorldBounds();
  }

  /** The world point at fractions (fx, fy, fz) of the image box. */
  Point3D
  At(double fx, double fy, double fz) const
  {
    Point3D p;
    // Fractions interpolate linearly: 0 gives the low bound, 1 the high one, 0.5 the middle;
    // values beyond 0..1 leave the box, as the far-outside case uses.
    p[0] = box[0] + fx * (box[1] - box[0]);
    p[1] = box[2] + fy * (box[3] - box[2]);
    p[2] = box[4] + fz * (box[5] - box[4]);
    return p;
  }

  std::string
  WriteCsv(const std::string & name, const std::string & text)
  {
    // The stream is a temporary closed at the end of the statement, so the file is complete before
    // its path is returned.
    std::ofstream(Path(name)) << text;
    return Path(name);
  }

  static std::string
  Csv(const std::vector<Point3D> & points)
  {
    std::ostringstream text;
    // 17 significant digits let every double read back exactly, so the command's plane is the one
    // computed here from the same points.
    text.precision(17);
    text << "x,y,z\n";
    for (const Point3D & p : points)
      text << p[0] << "," << p[1] << "," << p[2] << "\n";
    return text.str();
  }

  Image::Pointer organ;
  Geometry3D::BoundsArrayType box;
};

// Three landmarks of an oblique plane; the command must write the label image, the seg.nrrd,
// proposal.json and the cutting surface.
TEST_F(ProposePlaneCommandTest, FlatCutMatchesTheSidesOfThePlaneThroughThePoints)
{
  // Three points of an oblique plane across the x axis of the liver.
  const std::vector<Point3D> points = { At(0.45, 0.1, 0.2), At(0.55, 0.9, 0.3), At(0.5, 0.3, 0.85) };
  // The normal from the two edges leaving points[0]; its sign follows the point order, and (world
  // - points[0]) * normal is the signed distance used below.
  Vector3D normal = itk::CrossProduct(points[1] - points[0], points[2] - points[0]);
  normal.Normalize();
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "plane",
                                  "--organ",
                                  Path("liver.nii.gz"),
                                  "--landmarks",
                                  WriteCsv("points.csv", Csv(points)),
                                  "--out",
                                  Path("cut") },
                                out),
            0);
  for (const char * file : { "labels.nii.gz", "labels.seg.nrrd", "proposal.json", "cutting_surface.vtp" })
  {
    EXPECT_TRUE(fs::exists(Path(std::string("cut/") + file))) << file;
  }
  EXPECT_NE(out.str().find("the smaller part is resected"), std::string::npos) << out.str();

  // Organ voxels strictly on either side, counted here from the plane itself;
  // without tumour and margin the smaller side is resected (label 1).
  const double voxelMl = organ->GetGeometry()->GetSpacing()[0] * organ->GetGeometry()->GetSpacing()[1] *
                         organ->GetGeometry()->GetSpacing()[2] / 1000.0;
  const auto labels = IOUtil::ReadImage(Path("cut/labels.nii.gz"));
  const auto * organVoxels = static_cast<const std::uint8_t *>(organ->GetData());
  const auto * labelVoxels = static_cast<const std::uint8_t *>(labels->GetData());
  const unsigned int nx = organ->GetDimension(0), ny = organ->GetDimension(1);
  long organCount = 0;
  std::map<int, long> labelCount;
  // Signed distance per voxel, left 0 outside the organ.
  std::vector<double> sides(organ->GetNumberOfVoxelsPerVolume(), 0.0);
  long positive = 0;
  for (std::size_t i = 0; i < organ->GetNumberOfVoxelsPerVolume(); ++i)
  {
    if (organVoxels[i] == 0)
    {
      continue;
    }
    Index3D index;
    // x varies fastest, i = x + nx * (y + ny * z); with nx 10, ny 20 and i 2345 this gives x 5, y
    // 234 % 20 = 14, z 2345 / 200 = 11.
    index[0] = static_cast<long>(i % nx);
    index[1] = static_cast<long>(i / nx % ny);
    index[2] = static_cast<long>(i / nx / ny);
    Point3D world;
    organ->GetGeometry()->IndexToWorld(index, world);
    sides[i] = (world - points[0]) * normal;
    positive += sides[i] > 0.0 ? 1 : 0;
  }
  for (std::size_t i = 0; i < organ->GetNumberOfVoxelsPerVolume(); ++i)
  {
    ++labelCount[labelVoxels[i]];
    if (organVoxels[i] == 0)
    {
      // No label may fall outside the organ.
      ASSERT_EQ(labelVoxels[i], 0) << i;
      continue;
    }
    ++organCount;
  }
  // The positive side is resected when it holds fewer than half the organ voxels; voxels at
  // distance exactly 0 count as not positive.
  const bool positiveResected = 2 * positive < organCount;
  for (std::size_t i = 0; i < organ->GetNumberOfVoxelsPerVolume(); ++i)
  {
    // Voxels within 1e-6 mm of the plane are skipped, where rounding may put them on either side.
    if (organVoxels[i] != 0 && std::abs(sides[i]) > 1e-6)
    {
      ASSERT_EQ(labelVoxels[i], (sides[i] > 0.0) == positiveResected ? 1 : 2) << i;
    }
  }
  const auto descriptor = ProposalFile::Read(Path("cut/proposal.json"));
  ASSERT_EQ(descriptor->GetNumberOfLabels(), 2u);
  EXPECT_EQ(descriptor->GetLabelName(1), "Resected part");
  EXPECT_EQ(descriptor->GetResectionType(1), 3);
  EXPECT_EQ(descriptor->GetLabelName(2), "Remaining part");
  EXPECT_NEAR(descriptor->GetVolume(1), labelCount[1] * voxelMl, 1e-6);
  // The two parts together make up the whole organ volume.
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
    // Each axis of the surface's bounds must lie inside the image box, give or take 1e-6.
    EXPECT_GE(bounds[2 * a], box[2 * a] - 1e-6);
    EXPECT_LE(bounds[2 * a + 1], box[2 * a + 1] + 1e-6);
  }
  // Every 97th point is sampled; each must lie on the landmarks' plane within 1e-6 mm.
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
  // The same three points as a point set with ids 0, 1, 2, read through --landmarks as a second
  // format.
  FileWriterRegistry::Write(pointSet, Path("points.mps"));
  ASSERT_EQ(ProposeCommand::Run({ "plane",
                                  "--organ",
                                  Path("liver.nii.gz"),
                                  "--landmarks",
                                  Path("points.mps"),
                                  "--flip",
                                  "--out",
                                  Path("flipped") },
                                out),
            0);
  const auto flipped = ProposalFile::Read(Path("flipped/proposal.json"));
  // In the flipped proposal the label of resection type 3 must have the volume the first proposal
  // gave its remaining part, label 2.
  EXPECT_NEAR(flipped->GetVolume(flipped->GetResectionType(1) == 3 ? 1 : 2), descriptor->GetVolume(2), 1e-6);

  // The same points placed in another viewer, saved with RAS axes (x and y negated), give the same cut.
  std::string controlPoints;
  for (const Point3D & p : points)
  {
    char text[160];
    // Three %.17g numbers and the separator fit in 160 bytes; the separator is left out before the
    // first point.
    std::snprintf(text,
                  sizeof(text),
                  "%s{\"position\": [%.17g, %.17g, %.17g]}",
                  controlPoints.empty() ? "" : ", ",
                  -p[0],
                  -p[1],
                  p[2]);
    controlPoints += text;
  }
  WriteCsv("cut.mrk.json",
           "{\"markups\": [{\"type\": \"Fiducial\", \"coordinateSystem\": \"RAS\", \"controlPoints\": [" +
             controlPoints + "]}]}");
  ASSERT_EQ(
    ProposeCommand::Run(
      { "plane", "--organ", Path("liver.nii.gz"), "--landmarks", Path("cut.mrk.json"), "--out", Path("markups") }, out),
    0);
  const auto fromMarkups = ProposalFile::Read(Path("markups/proposal.json"));
  // The same plane read from another format must give volumes equal within 1e-9 ml.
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
      // Each error must name the landmark file as well as the reason.
      EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("bad.csv"), std::string::npos) << e.what();
    }
    // A refused input leaves no output directory.
    EXPECT_FALSE(fs::exists(Path("bad")));
  }
  std::ostringstream out;
  // Usage errors need no files: plane without --landmarks, plane with --tree and a negative
  // --margin-mm, and --flip on a status proposal.
  EXPECT_THROW(ProposeCommand::Run({ "plane", "--organ", "a.nii.gz", "--out", "d" }, out), UsageError);
  EXPECT_THROW(
    ProposeCommand::Run(
      { "plane", "--organ", "a.nii.gz", "--landmarks", "p.csv", "--tree", "t.ves", "--margin-mm", "-2", "--out", "d" },
      out),
    UsageError);
  EXPECT_THROW(ProposeCommand::Run({ "status", "--organ", "a.nii.gz", "--tree", "t.ves", "--flip", "--out", "d" }, out),
               UsageError);
}

/** Voxels above 0 of a mask, by whether their centre lies at x below `x` (world mm). */
std::pair<long, long>
CountBelowAndAboveX(const Image * mask, double x)
{
  // first counts voxels whose centre x is below x, second those at or above it.
  std::pair<long, long> counts{ 0, 0 };
  const auto * voxels = static_cast<const std::uint8_t *>(mask->GetData());
  const unsigned int nx = mask->GetDimension(0), ny = mask->GetDimension(1);
  for (std::size_t i = 0; i < mask->GetNumberOfVoxelsPerVolume(); ++i)
  {
    if (voxels[i] == 0)
      continue;
    Index3D index;
    // The same x-fastest split of the linear index as in the flat-cut test.
    index[0] = static_cast<long>(i % nx);
    index[1] = static_cast<long>(i / nx % ny);
    index[2] = static_cast<long>(i / nx / ny);
    Point3D world;
    mask->GetGeometry()->IndexToWorld(index, world);
    (world[0] < x ? counts.first : counts.second) += 1;
  }
  return counts;
}

TEST_F(ProposePlaneCommandTest, TumourAndMarginChooseTheResectedSide)
{
  // A flat cut normal to x, 4 mm beyond the tumour's largest x: the whole
  // tumour lies on the side of smaller x.
  const auto tumour = IOUtil::ReadImage(Path("tumor.nii.gz"));
  const auto margin = IOUtil::ReadImage(Path("margin.nrrd"));
  double tumourMaxX = -1e300;
  {
    const auto * voxels = static_cast<const std::uint8_t *>(tumour->GetData());
    const unsigned int nx = tumour->GetDimension(0);
    for (std::size_t i = 0; i < tumour->GetNumberOfVoxelsPerVolume(); ++i)
      if (voxels[i])
      {
        Index3D index;
        index[0] = static_cast<long>(i % nx);
        index[1] = static_cast<long>(i / nx % tumour->GetDimension(1));
        index[2] = static_cast<long>(i / nx / tumour->GetDimension(1));
        Point3D world;
        tumour->GetGeometry()->IndexToWorld(index, world);
        tumourMaxX = std::max(tumourMaxX, world[0]);
      }
  }
  ASSERT_GT(tumourMaxX, box[0]);
  // When voxel centres step along x by the spacing, for example 1 mm, centres sit at whole steps
  // from tumourMaxX and a plane exactly 4 mm out could pass through some; the extra quarter voxel
  // moves the plane between centres.
  const double x = tumourMaxX + 4.0 + 0.25 * organ->GetGeometry()->GetSpacing()[0];
  Point3D a = At(0.0, 0.1, 0.2), b = At(0.0, 0.9, 0.3), c = At(0.0, 0.3, 0.85), d = At(0.0, 0.8, 0.8);
  // All four points share this x, so the plane is x = const whatever their y and z fractions.
  for (Point3D * p : { &a, &b, &c, &d })
    (*p)[0] = x;
  const std::string points = WriteCsv("points.csv", Csv({ a, b, c, d }));
  const auto [organBelow, organAbove] = CountBelowAndAboveX(organ, x);
  const auto [tumourBelow, tumourAbove] = CountBelowAndAboveX(tumour, x);
  const auto [marginBelow, marginAbove] = CountBelowAndAboveX(margin, x);
  // The whole tumour lies below the plane, so resecting below leaves none of it.
  ASSERT_EQ(tumourAbove, 0);
  ASSERT_GT(tumourBelow, 0);
  const double voxelMl = organ->GetGeometry()->GetSpacing()[0] * organ->GetGeometry()->GetSpacing()[1] *
                         organ->GetGeometry()->GetSpacing()[2] / 1000.0;
  // Tumour voxels inside the organ: what a cut that keeps the tumour's side leaves behind.
  long tumourInOrgan = 0;
  {
    // Tumour and organ are read with one index i, which assumes both lie on the same grid.
    const auto * t = static_cast<const std::uint8_t *>(tumour->GetData());
    const auto * o = static_cast<const std::uint8_t *>(organ->GetData());
    for (std::size_t i = 0; i < tumour->GetNumberOfVoxelsPerVolume(); ++i)
      tumourInOrgan += t[i] && o[i] ? 1 : 0;
  }
  ASSERT_GT(tumourInOrgan, 0);

  struct Case
  {
    const char * what;
    std::vector<std::string> options;
    bool belowResected;
    double tumourInRemnantMl; // < 0: not written
    const char * says;
  };
  // A tumour resects its own side and a flipped cut leaves all its organ voxels behind; with only
  // a margin the side holding more margin voxels is resected, and with neither the smaller side.
  const Case cases[] = {
    { "tumour", { "--tumor", Path("tumor.nii.gz") }, true, 0.0, "more tumour" },
    { "tumour, flipped", { "--tumor", Path("tumor.nii.gz"), "--flip" }, false, tumourInOrgan * voxelMl, "WARNING: " },
    { "tumour twice, with the margin",
      { "--tumor", Path("tumor.nii.gz"), "--tumor", Path("tumor.nii.gz"), "--margin", Path("margin.nrrd") },
      true,
      0.0,
      "more tumour" },
    { "margin only", { "--margin", Path("margin.nrrd") }, marginBelow > marginAbove, -1.0, "more safety margin" },
    { "neither", {}, organBelow < organAbove, -1.0, "smaller part" },
  };
  for (const Case & cut : cases)
  {
    SCOPED_TRACE(cut.what);
    std::vector<std::string> arguments = { "plane", "--organ", Path("liver.nii.gz"), "--landmarks",
                                           points,  "--out",   Path("side") };
    arguments.insert(arguments.end(), cut.options.begin(), cut.options.end());
    std::ostringstream out;
    ASSERT_EQ(ProposeCommand::Run(arguments, out), 0);
    EXPECT_NE(out.str().find(cut.says), std::string::npos) << out.str();
    const auto descriptor = ProposalFile::Read(Path("side/proposal.json"));
    const double resected = descriptor->GetVolume(1);
    ASSERT_EQ(descriptor->GetResectionType(1), 3);
    // The resected volume equals the chosen side's organ voxel count from CountBelowAndAboveX at
    // the same x.
    EXPECT_NEAR(resected, (cut.belowResected ? organBelow : organAbove) * voxelMl, 1e-6);
    // A tumour-in-remnant figure is written only when a tumour is given; a margin alone writes
    // none.
    EXPECT_EQ(descriptor->HasTumourInRemnant(), cut.tumourInRemnantMl >= 0.0);
    if (cut.tumourInRemnantMl >= 0.0)
    {
      EXPECT_NEAR(descriptor->GetTumourInRemnantMl(), cut.tumourInRemnantMl, 1e-6);
    }
    std::ifstream json(Path("side/proposal.json"));
    const std::string text((std::istreambuf_iterator<char>(json)), {});
    // The key must be missing from the file's text, not only read back as absent.
    EXPECT_EQ(text.find("tumourInRemnantMl") != std::string::npos, cut.tumourInRemnantMl >= 0.0) << text;
  }
}

// Segment proposals made with --tumor must report the tumour volume that their labels not resected
// keep.
TEST_F(ProposeCommandTest, TumourLeftInTheRemnantOfSegmentProposals)
{
  for (const std::string generator : { "couinaud", "status" })
  {
    SCOPED_TRACE(generator);
    std::vector<std::string> arguments = { generator,
                                           "--organ",
                                           Path("liver.nii.gz"),
                                           "--tree",
                                           Path(generator == "couinaud" ? "portal.ves" : "hepatic.ves"),
                                           "--tumor",
                                           Path("tumor.nii.gz"),
                                           "--out",
                                           Path(generator) };
    // Only couinaud also needs --margin, as the refused lines above show.
    if (generator == "couinaud")
    {
      arguments.push_back("--margin");
      arguments.push_back(Path("margin.nrrd"));
    }
    std::ostringstream out;
    ASSERT_EQ(ProposeCommand::Run(arguments, out), 0);
    const auto descriptor = ProposalFile::Read(Path(generator + "/proposal.json"));
    ASSERT_TRUE(descriptor->HasTumourInRemnant());
    // Tumour voxels whose label is not a resected part, counted here.
    const auto labels = IOUtil::ReadImage(Path(generator + "/labels.nii.gz"));
    const auto tumour = IOUtil::ReadImage(Path("tumor.nii.gz"));
    const auto * l = static_cast<const std::uint8_t *>(labels->GetData());
    const auto * t = static_cast<const std::uint8_t *>(tumour->GetData());
    long left = 0;
    for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
      left += t[i] && l[i] && descriptor->GetResectionType(l[i]) != 3 ? 1 : 0;
    const auto spacing = labels->GetGeometry()->GetSpacing();
    // The expected volume is the left voxels times the product of the spacing, over 1000.
    EXPECT_NEAR(descriptor->GetTumourInRemnantMl(), left * spacing[0] * spacing[1] * spacing[2] / 1000.0, 1e-6);
    // A warning appears exactly when some tumour stays in the remnant.
    EXPECT_EQ(out.str().find("WARNING") != std::string::npos, left > 0) << out.str();
  }
}

/** The demo case: its cut resects the tumour, and the command and the library
 * give the same volumes from the demo's own landmarks. */
class DemoCaseCutTest : public TemporaryDirectoryTest
{
};

TEST_F(DemoCaseCutTest, CutResectsTheTumourAndTheCommandAgreesWithTheLibrary)
{
  std::ostringstream demoOut;
  ASSERT_EQ(DemoCommand::Run({ "--out", Path("demo-case"), "--size", "small", "--no-pictures" }, demoOut), 0)
    << demoOut.str();
  auto storage = DataStorage::New();
  HostScene::Load(storage, Path("demo-case/scene/case.rs"));
  // The landmarks come from the saved scene, so the command and the library use the demo's own
  // points.
  auto * pointNode = storage->GetNamedNode("cutting-plane proposal landmarks");
  ASSERT_NE(pointNode, nullptr);
  const std::vector<Point3D> landmarks = static_cast<PointSet *>(pointNode->GetData())->GetPositions();
  ASSERT_GE(landmarks.size(), 3u);
  auto pointSet = PointSet::New();
  for (std::size_t i = 0; i < landmarks.size(); ++i)
    pointSet->InsertPoint(static_cast<PointSet::PointIdentifier>(i), landmarks[i]);
  // Written as a point set file with ids 0, 1, 2 and on, in scene order.
  FileWriterRegistry::Write(pointSet, Path("landmarks.mps"));

  // The command on the demo's files, flip unticked.
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "plane",
                                  "--organ",
                                  Path("demo-case/liver.nii.gz"),
                                  "--landmarks",
                                  Path("landmarks.mps"),
                                  "--tumor",
                                  Path("demo-case/tumor.nii.gz"),
                                  "--out",
                                  Path("plane") },
                                out),
            0)
    << out.str();
  const auto command = ProposalFile::Read(Path("plane/proposal.json"));
  const auto demo = ProposalFile::Read(Path("demo-case/plane/proposal.json"));
  ASSERT_TRUE(command->HasTumourInRemnant());
  // Compared exactly: no tumour voxel may fall in the remnant.
  EXPECT_EQ(command->GetTumourInRemnantMl(), 0.0) << "the tumour lies in the resected part";
  EXPECT_EQ(demo->GetTumourInRemnantMl(), 0.0);

  // The library call (the workbench's "Cut") on the same inputs.
  const auto liver = IOUtil::ReadImage(Path("demo-case/liver.nii.gz"));
  const auto tumour = IOUtil::ReadImage(Path("demo-case/tumor.nii.gz"));
  // false leaves the side unflipped, matching the command run without --flip.
  const auto library = PlanningSteps::ProposeByPlane(liver, landmarks, false, { tumour.GetPointer() });
  const auto * descriptor = library.generator->GetRPDescriptor();
  EXPECT_EQ(library.side.reason, CuttingSurface::SideReason::Tumour);
  // The side that is kept must hold no tumour voxel: below when resecting above, above otherwise.
  EXPECT_EQ(library.side.resectAbove ? library.side.tumour.below : library.side.tumour.above, 0u);
  for (int label : { 1, 2 })
  {
    EXPECT_NEAR(command->GetVolume(label), descriptor->GetVolume(label), 1e-9) << label;
    // The demo measured its in-memory images; the files keep the spacing in single precision.
    EXPECT_NEAR(demo->GetVolume(label), descriptor->GetVolume(label), 1e-3) << label;
  }

  // Every tumour voxel inside the liver carries the resected label, counted here.
  const auto labels = IOUtil::ReadImage(Path("plane/labels.nii.gz"));
  const auto * l = static_cast<const std::uint8_t *>(labels->GetData());
  const auto * t = static_cast<const std::uint8_t *>(tumour->GetData());
  long inResected = 0, inRemnant = 0;
  for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
  {
    if (t[i] && l[i])
      (command->GetResectionType(l[i]) == 3 ? inResected : inRemnant) += 1;
  }
  EXPECT_GT(inResected, 0);
  EXPECT_EQ(inRemnant, 0);

  // Flipped on purpose, the tumour is left behind and the proposal says so.
  ASSERT_EQ(ProposeCommand::Run({ "plane",
                                  "--organ",
                                  Path("demo-case/liver.nii.gz"),
                                  "--landmarks",
                                  Path("landmarks.mps"),
                                  "--tumor",
                                  Path("demo-case/tumor.nii.gz"),
                                  "--flip",
                                  "--out",
                                  Path("flipped") },
                                out),
            0);
  const auto flipped = ProposalFile::Read(Path("flipped/proposal.json"));
  const auto spacing = labels->GetGeometry()->GetSpacing();
  // Flipped, every tumour voxel that was resected stays behind, so the remnant's tumour volume is
  // inResected times the voxel volume.
  EXPECT_NEAR(flipped->GetTumourInRemnantMl(), inResected * spacing[0] * spacing[1] * spacing[2] / 1000.0, 1e-6);
  EXPECT_GT(flipped->GetTumourInRemnantMl(), 0.0);
}

TEST(VolumetryCommand, RefusesImpossibleVolumesNamingTheFile)
{
  // The process id keeps runs that happen at once from sharing a file in the system temporary
  // directory.
  const fs::path file = fs::temp_directory_path() / ("vemohx-volumetry-" + std::to_string(getpid()) + ".json");
  const auto proposal = [](const std::string & volume)
  {
    return "{\"name\": \"x\", \"labels\": [{\"label\": 1, \"name\": \"a\", \"resectionType\": 2, \"volume\": " +
           volume + ", \"color\": [1, 2, 3], \"surfaceIndex\": 0}]}";
  };
  std::ostringstream out;
  // A negative volume and one near the largest double are both refused.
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
      // rfind from position 0 tests that the message starts with the file path and a colon.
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
  // The expected weight is the remnant's 1 kg over the threshold fraction: 1 / 0.005 = 200 kg by
  // default, 100 kg at 1 %, 125 kg at 0.8 %, 250 kg at the ratio 0.004.
  const struct
  {
    std::vector<std::string> options;
    double kilograms;
  } cases[] = {
    { {}, 1.0 / 0.005 }, // the default threshold of 0.5 %, as the report's
    { { "--min-remnant-bw-percent", "1" }, 1.0 / 0.01 },
    { { "--min-remnant-bw-percent", "0.8" }, 1.0 / 0.008 },
    { { "--minimum-livermass", "0.004" }, 1.0 / 0.004 }, // the same threshold as a ratio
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
    // at + 16 skips the 16 characters of the quoted key and its colon; stod skips any space and
    // reads the number, compared with a relative tolerance of 1e-9.
    EXPECT_NEAR(std::stod(json.substr(at + 16)), c.kilograms, 1e-9 * c.kilograms)
      << (c.options.empty() ? std::string("defaults") : c.options.front());
  }
  std::ostringstream out;
  // Percentages of 0 and 101 are out of range, and the percent and ratio options together are
  // refused.
  for (const auto & bad :
       std::vector<std::vector<std::string>>{ { "--min-remnant-bw-percent", "0" },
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
