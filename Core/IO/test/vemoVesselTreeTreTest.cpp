/*
 * Tests reading and writing .tre vessel tree files against ITK's spatial object reader and writer
 * and against hand-written files. Flatten turns a read tree into a preorder list of parent indices
 * and x, y, z, diameter samples. ExpectSame compares two such lists, so most tests end by
 * flattening what VesselTreeFiles::Read gives. Every file lives in the fixture's temporary
 * directory, reached through Path. The last test feeds malformed files to VesselTreeTreReader and
 * checks that each refusal names both its fault and the file.
 */
#include <gtest/gtest.h>

#include "vemoErrorOf.h"
#include "vemoTemporaryDirectory.h"

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <itkGroupSpatialObject.h>
#include <itkSpatialObjectReader.h>
#include <itkSpatialObjectWriter.h>
#include <itkTubeSpatialObject.h>

#include "vemoHXFileIOFactory.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeTools.h"
#include "vemoVesselTreeTreReader.h"

namespace vemo
{
namespace
{
using TubeType = itk::TubeSpatialObject<3>;
using Sample = std::array<double, 4>; // x, y, z, diameter

/** A vessel as the test sees it: its parent's index in the preorder list
 * (-1 for a root) and its samples. */
struct Flat
{
  // Index of the parent in the same list, -1 for a root; Flatten can fill it only because a parent
  // is listed before its children.
  long parent;
  std::vector<Sample> samples;
};

// Lists the vessels in the order ForEachVessel visits them; the expected lists in the tests are
// written in that preorder.
std::vector<Flat>
Flatten(const VesselTreeHandle & tree)
{
  std::vector<Flat> vessels;
  std::map<const Vessel *, long> indexOf;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel * parent)
                                 {
                                   // A root arrives with a null parent and gets -1; for any other
                                   // vessel, indexOf.at throws std::out_of_range if its parent was
                                   // not visited first.
                                   Flat flat{ parent ? indexOf.at(parent) : -1, {} };
                                   for (auto it = vessel.elementsBegin(); it != vessel.elementsEnd(); ++it)
                                   {
                                     // Samples keep the diameter, whereas the ITK tubes below
                                     // carry radii.
                                     flat.samples.push_back({ { it->x, it->y, it->z, it->diameter } });
                                   }
                                   // The index is the list's size before push_back, that is, the
                                   // vessel's own position.
                                   indexOf[&vessel] = static_cast<long>(vessels.size());
                                   vessels.push_back(flat);
                                 });
  return vessels;
}

// Compares parent links and each component of each sample. A size mismatch returns from this
// helper at once, so the loops never index past the shorter list; a tolerance of 0 demands exact
// equality.
void
ExpectSame(const std::vector<Flat> & actual, const std::vector<Flat> & expected, double tolerance)
{
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t v = 0; v < expected.size(); ++v)
  {
    EXPECT_EQ(actual[v].parent, expected[v].parent) << "vessel " << v;
    ASSERT_EQ(actual[v].samples.size(), expected[v].samples.size()) << "vessel " << v;
    for (std::size_t s = 0; s < expected[v].samples.size(); ++s)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(actual[v].samples[s][c], expected[v].samples[s][c], tolerance)
          << "vessel " << v << " sample " << s << " component " << c;
  }
}

// Points lie in the tube's object space; its world placement comes from transforms set later. A
// read tree reports twice the radius given here, e.g. radius 2 reads as diameter 4.
TubeType::Pointer
MakeTube(int id, const std::vector<std::array<double, 4>> & points) // x, y, z, radius in object space
{
  auto tube = TubeType::New();
  tube->SetId(id);
  for (const auto & p : points)
  {
    TubeType::TubePointType point;
    point.SetPositionInObjectSpace(p[0], p[1], p[2]);
    point.SetRadiusInObjectSpace(p[3]);
    tube->AddPoint(point);
  }
  return tube;
}

class VesselTreeTreTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    // The base fixture's SetUp runs first, and the factories are registered before any test body
    // reads or writes a file.
    RegisterHXFileIOFactories();
  }
};

// A root tube, a child moved by a rotation of 90 degrees about z and an
// offset, and a grandchild moved again: topology and world samples as
// computed here by hand.
TEST_F(VesselTreeTreTest, TreeWrittenByItkReadsIntoTheSameTopologyAndWorldSamples)
{
  auto group = itk::GroupSpatialObject<3>::New();
  // The root has no transform of its own, so its samples read back unchanged, with diameters 4 and
  // 3.
  auto root = MakeTube(0, { { { 0, 0, 0, 2 } }, { { 10, 0, 0, 1.5 } } });
  auto child = MakeTube(1, { { { 1, 0, 0, 1 } }, { { 2, 0, 0, 0.75 } } });
  auto grandchild = MakeTube(2, { { { 0, 1, 0, 0.5 } } });
  auto sibling = MakeTube(3, { { { 5, 5, 5, 0.25 } } });
  // The rotation sends (1, 0, 0) to (0, 1, 0); the child's first point with the offset (10, 0, 3)
  // lands at (10, 1, 3).
  TubeType::TransformType::MatrixType rotation;
  rotation.Fill(0.0);
  rotation[0][1] = -1.0; // x' = -y, y' = x
  rotation[1][0] = 1.0;
  rotation[2][2] = 1.0;
  auto childTransform = TubeType::TransformType::New();
  childTransform->SetMatrix(rotation);
  TubeType::TransformType::OutputVectorType offset;
  offset[0] = 10;
  offset[1] = 0;
  offset[2] = 3;
  childTransform->SetOffset(offset);
  auto grandchildTransform = TubeType::TransformType::New();
  // The offset vector is reused: the grandchild gets a pure shift of (0, 0, 1) and keeps the
  // identity matrix.
  offset[0] = 0;
  offset[1] = 0;
  offset[2] = 1;
  grandchildTransform->SetOffset(offset);
  // Adding a child keeps its place in the world, so the transforms to the
  // parents are set once the hierarchy stands.
  group->AddChild(root);
  root->AddChild(child);
  child->AddChild(grandchild);
  // The sibling is the root's second child, so in preorder it comes after the grandchild at index
  // 3.
  root->AddChild(sibling);
  child->SetObjectToParentTransform(childTransform);
  grandchild->SetObjectToParentTransform(grandchildTransform);
  // The group is updated after both transforms are set, before the writer reads it.
  group->Update();
  auto writer = itk::SpatialObjectWriter<3>::New();
  writer->SetInput(group);
  writer->SetFileName(Path("itk.tre"));
  writer->Update();

  // child: world = R p + (10, 0, 3); grandchild: world = R (p + (0, 0, 1)) + (10, 0, 3).
  const std::vector<Flat> expected = {
    { -1, { { { 0, 0, 0, 4 } }, { { 10, 0, 0, 3 } } } },
    { 0, { { { 10, 1, 3, 2 } }, { { 10, 2, 3, 1.5 } } } },
    { 1, { { { 9, 0, 4, 1 } } } },
    { 0, { { { 5, 5, 5, 0.5 } } } },
  };
  // Worked grandchild sample: (0, 1, 0) shifted to (0, 1, 1), rotated to (-1, 0, 1), offset to (9,
  // 0, 4), with radius 0.5 giving diameter 1.
  ExpectSame(Flatten(VesselTreeFiles::Read(Path("itk.tre"))), expected, 1e-5);
}

TEST_F(VesselTreeTreTest, OwnFileReadsBackWithItksReaderAndOurs)
{
  std::vector<VesselHandle> vessels;
  // Vessels 1 and 2 hang off the root and vessel 3 off vessel 2.
  const std::vector<long> parents = { -1, 0, 0, 2 };
  // Each child's first sample repeats its parent's last one. The values are exact in float, so the
  // 1e-5 tolerance holds after the casts below.
  const std::vector<std::vector<Sample>> samples = {
    { { { 1.5, -2.25, 3, 4 } }, { { 2.5, -2.25, 3, 3.5 } } },
    { { { 2.5, -2.25, 3, 3.5 } }, { { 4, 0, 3, 2 } } },
    { { { 2.5, -2.25, 3, 3.5 } }, { { 3, -5, 7.125, 1 } }, { { 3, -6, 8, 0.5 } } },
    { { { 3, -6, 8, 0.5 } }, { { 3, -7, 9, -0.25 } } }, // a negative diameter is written by its size
  };
  for (std::size_t v = 0; v < samples.size(); ++v)
  {
    // The ids given here run from 1 to 4, yet the ITK reader finds IDs 0 to 3 (tubes.at(v)). The
    // IDs in the file follow the vessels' positions in the list.
    VesselHandle vessel(new Vessel(static_cast<int>(v) + 1));
    for (const auto & s : samples[v])
      vessel->getElementsList().add(VesselElement{ float(s[0]), float(s[1]), float(s[2]), float(s[3]), 0u });
    vessels.push_back(vessel);
  }
  VesselTreeFiles::Write(VesselTreeTools::FromParentIndices(vessels, parents), Path("own.tre"));

  // ITK's reader: one tube per vessel with the samples and radius = |diameter| / 2.
  auto reader = itk::SpatialObjectReader<3>::New();
  reader->SetFileName(Path("own.tre"));
  reader->Update();
  // GetChildren at MaximumDepth lists every descendant in a new list the caller must delete, hence
  // the unique_ptr.
  std::unique_ptr<TubeType::ChildrenListType> children(reader->GetGroup()->GetChildren(TubeType::MaximumDepth));
  std::map<int, const TubeType *> tubes;
  // The cast skips any child that is not a tube.
  for (const auto & child : *children)
    if (auto * tube = dynamic_cast<const TubeType *>(child.GetPointer()))
      tubes[tube->GetId()] = tube;
  ASSERT_EQ(tubes.size(), samples.size());
  for (std::size_t v = 0; v < samples.size(); ++v)
  {
    const TubeType * tube = tubes.at(static_cast<int>(v));
    ASSERT_EQ(tube->GetNumberOfPoints(), samples[v].size());
    for (std::size_t s = 0; s < samples[v].size(); ++s)
    {
      const auto & point = tube->GetPoints()[s];
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(point.GetPositionInObjectSpace()[c], samples[v][s][c], 1e-5);
      // The last sample's diameter of -0.25 must come back as radius 0.125.
      EXPECT_NEAR(point.GetRadiusInObjectSpace(), std::fabs(samples[v][s][3]) / 2.0, 1e-6);
    }
  }
  // The file carries the parent links (ITK's reader keeps no hierarchy, so the text shows them).
  const std::string text = ReadBytes(Path("own.tre"));
  // Vessel 3 was given parent index 2, and the file records exactly that link.
  EXPECT_NE(text.find("ID = 3\nParentID = 2"), std::string::npos) << text;

  // Ours: the same tree.
  std::vector<Flat> expected;
  for (std::size_t v = 0; v < samples.size(); ++v)
  {
    expected.push_back({ parents[v], samples[v] });
    // Only the last vessel's last sample is negative here, so fabs changes just -0.25 to 0.25.
    expected.back().samples.back()[3] = std::fabs(expected.back().samples.back()[3]);
  }
  ExpectSame(Flatten(VesselTreeFiles::Read(Path("own.tre"))), expected, 1e-5);
}

TEST_F(VesselTreeTreTest, PointFieldNamesTwoSpacesApartReadAsOneSpaceApart)
{
  // A one-tube scene whose PointDim names are joined by the given separator.
  const auto file = [](const std::string & separator)
  {
    return "ObjectType = Scene\nNDims = 3\nNObjects = 1\nObjectType = Tube\nNDims = 3\nID = 1\nPointDim = x" +
           separator + "y z" + separator + "r\nNPoints = 2\nPoints = \n0 1 2 1.5\n3 4 5 0.5\n";
  };
  WriteBytes(Path("one.tre"), file(" "));
  WriteBytes(Path("two.tre"), file("  "));
  const auto one = Flatten(VesselTreeFiles::Read(Path("one.tre")));
  // These checks keep the comparison below from passing on two empty trees.
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].samples.size(), 2u);
  // Tolerance 0: one and two spaces must give identical samples.
  ExpectSame(Flatten(VesselTreeFiles::Read(Path("two.tre"))), one, 0.0);
}

TEST_F(VesselTreeTreTest, HostileFilesGiveOneErrorBeforeItksReaderSeesThem)
{
  // An empty id or parent leaves out its line. The count is text, so negative and oversized counts
  // can be written.
  const auto tube =
    [](const std::string & id, const std::string & parent, const std::string & points, const std::string & count = "1")
  {
    return "ObjectType = Tube\nNDims = 3\n" + (id.empty() ? "" : "ID = " + id + "\n") +
           (parent.empty() ? "" : "ParentID = " + parent + "\n") + "PointDim = x y z r\nNPoints = " + count +
           "\nPoints = \n" + points;
  };
  // The scene header alone; without a tube it is itself the "no tube" case.
  const std::string scene = "ObjectType = Scene\nNDims = 3\n";
  struct Case
  {
    const char * what;
    std::string text;
    const char * expected;
  };
  // The NUL case builds its string with an explicit length of 4 so the zero bytes survive. In the
  // "infinite offset" case, 1e999 overflows a double.
  const std::vector<Case> cases = {
    { "cycle", scene + tube("1", "2", "0 0 0 1\n") + tube("2", "1", "1 0 0 1\n"), "run in a cycle" },
    { "self parent", scene + tube("1", "1", "0 0 0 1\n"), "run in a cycle" },
    { "missing parent", scene + tube("1", "7", "0 0 0 1\n"), "names parent 7" },
    { "repeated ID", scene + tube("1", "", "0 0 0 1\n") + tube("1", "", "1 0 0 1\n"), "repeats ID 1" },
    { "NaN", scene + tube("1", "", "0 nan 0 1\n"), "not a finite number" },
    { "infinite offset", scene + "ObjectType = Tube\nID = 1\nOffset = 0 1e999 0\n", "finite numbers" },
    { "huge count", scene + tube("1", "", "0 0 0 1\n", "4000000000000"), "more than the file holds" },
    { "truncated", scene + tube("1", "", "0.000 0.000 0.000 1.000\n1.000 1.000\n", "2"), "ends within the points" },
    { "binary", scene + "ObjectType = Tube\nID = 1\nBinaryData = True\n", "binary point data" },
    { "data file", scene + "ObjectType = Image\nElementDataFile = ../../etc/passwd\n", "type \"Image\"" },
    { "element data file in a tube", scene + "ObjectType = Tube\nElementDataFile = x.raw\n", "names a data file" },
    { "no ID", scene + tube("", "", "0 0 0 1\n"), "tube without ID" },
    { "two dimensions", scene + "ObjectType = Tube\nNDims = 2\n", "2 dimensions" },
    { "no tube", scene, "holds no tube" },
    { "not MetaIO", "hello\n", "expected \"Field = value\"" },
    { "negative count", scene + tube("1", "", "", "-5"), "NPoints" },
    { "long name", scene + "ObjectType = Tube\nName = " + std::string(300, 'n') + "\n", "longer than 200" },
    { "long point field name",
      scene + "ObjectType = Tube\nID = 1\nPointDim = id x " + std::string(120, 'a') + "y z r\nNPoints = 0\n",
      "longer than 32" },
    { "long field name",
      scene + "ObjectType = Tube\n" + std::string(300, 'k') + " = 3\n",
      "field name is longer than 64" },
    { "point field names three spaces apart",
      scene + "ObjectType = Tube\nID = 1\nPointDim = x y   z r\nNPoints = 1\nPoints = \n0 0 0 1\n",
      "line 5: the point field names are separated by a tab or by more than two spaces" },
    { "point field names a tab apart",
      scene + "ObjectType = Tube\nID = 1\nPointDim = x y\tz r\nNPoints = 0\n",
      "separated by a tab" },
    { "NUL in the point fields",
      scene + "ObjectType = Tube\nID = 1\nPointDim = " + std::string("\x01\0\0\x01", 4) + "x y z r\nNPoints = 0\n",
      "line 5: holds control character 1" },
  };
  for (const auto & c : cases)
  {
    // Every case overwrites the same file, so each message is checked for the name "bad.tre".
    WriteBytes(Path("bad.tre"), c.text);
    auto reader = VesselTreeTreReader::New();
    reader->SetFileName(Path("bad.tre"));
    const std::string error = ErrorOf([&] { reader->Update(); });
    // Only substrings are matched, so a message may carry more context than the expected words.
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("bad.tre"), std::string::npos) << c.what << ": " << error;
  }
}
} // namespace
} // namespace vemo
