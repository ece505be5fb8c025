#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTubeFilter.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoDataNodeFactory.h"
#include "vemoErrorOf.h"
#include "vemoFileWriterRegistry.h"
#include "vemoHXFileIOFactory.h"
#include "vemoHostilePolyDataFiles.h"
#include "vemoSurface.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTools.h"
#include "vemoVesselTreeVtpReader.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

using LinkedNodeType = LinkedNode<VesselHandle>;

VesselHandle
MakeVessel(int id, int type, int segment, int status, std::vector<VesselElement> elements)
{
  VesselHandle vessel(new Vessel(id));
  for (const auto & e : elements)
  {
    vessel->getElementsList().add(e);
  }
  auto & p = vessel->getProperties();
  p.setBloodVesselType(type);
  p.setSegment(segment);
  p.setResectionStatus(status);
  return vessel;
}

/** R(1) with children A(2) and B(3); A with children A1(4) and A2(5). Values
 * that a careless conversion loses: a subnormal, a negative diameter, tags,
 * reduced elements, an invisible and an active vessel. */
VesselTreeHandle
MakeTree()
{
  const float tiny = std::numeric_limits<float>::denorm_min();
  auto root = MakeVessel(1, 2, 1, 2, { { 0.1f, 0.2f, 0.3f, 12.5f, 7u }, { 1.0f / 3.0f, 2.0f, 3.0f, 12.0f, 0u } });
  auto a = MakeVessel(2, 2, 7, 3, { { 1.0f / 3.0f, 2.0f, 3.0f, 6.0f, 0u }, { 5.0f, -6.25f, tiny, -4.0f, 99u } });
  a->getReducedEelementsList().add(VesselElement{ 5.0f, -6.25f, 1e-30f, 4.0f, 3u });
  a->getProperties().setActive(true);
  auto a1 = MakeVessel(4, 2, 7, 1, { { 5.0f, -6.25f, tiny, 2.0f, 0u }, { 9.0f, -9.0f, 1.0f, 1.5f, 0u } });
  auto a2 = MakeVessel(5, 2, 8, 4, { { 5.0f, -6.25f, tiny, 2.0f, 0u }, { 1e7f, 3.0f, 2.0f, 1.0f, 0u } });
  a2->getProperties().setVisible(false);
  auto b = MakeVessel(3, 1, 14, 0, { { 1.0f / 3.0f, 2.0f, 3.0f, 5.0f, 0u }, { -1.0f, -2.0f, -3.0f, 3.0f, 0u } });

  auto * rootNode = new LinkedNodeType(root, nullptr);
  VesselTreeHandle tree(new LinkedVesselTree(rootNode, false));
  auto * aNode = new LinkedNodeType(a, rootNode);
  rootNode->addChild(aNode);
  rootNode->addChild(new LinkedNodeType(b, rootNode));
  aNode->addChild(new LinkedNodeType(a1, aNode));
  aNode->addChild(new LinkedNodeType(a2, aNode));
  return tree;
}

std::string
StreamOf(const VesselTreeHandle & tree)
{
  std::ostringstream out;
  out << tree;
  return out.str();
}

/** The element count of every vessel, in preorder. */
std::vector<int>
ElementCounts(const VesselTreeHandle & tree)
{
  std::vector<int> counts;
  VesselTreeTools::ForEachVessel(
    tree, [&](const Vessel & vessel, const Vessel *) { counts.push_back(static_cast<int>(vessel.getSize())); });
  return counts;
}

std::vector<std::string>
SampleLines(const std::string & path)
{
  std::ifstream in(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line))
  {
    if (!line.empty() && line[0] != '#')
    {
      lines.push_back(line);
    }
  }
  return lines;
}

class VesselTreeFormatsTest : public TemporaryDirectoryTest
{
protected:
  std::string
  WriteText(const std::string & name, const std::string & text) const
  {
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
};

TEST_F(VesselTreeFormatsTest, VesToVtpAndBackIsLossless)
{
  const auto tree = MakeTree();
  VesselTreeFiles::Write(tree, Path("t.ves"));
  VesselTreeFiles::Write(VesselTreeFiles::Read(Path("t.ves")), Path("t.vtp"));
  const auto back = VesselTreeFiles::Read(Path("t.vtp"));
  EXPECT_EQ(StreamOf(back), StreamOf(tree));
}

// A vessel may hold one sample (the root, or a leaf right after a branch
// point). The .vtp keeps it exactly, and every polyline in it has at least two
// point ids, which VTK needs (and its line filters, such as tubes, take).
// Two samples at the same place stay two samples.
TEST_F(VesselTreeFormatsTest, VtpKeepsVesselsWithOneSample)
{
  using testtrees::MakeTree;
  const auto tree = MakeTree({ { 1, -1, 2, 1, 1, true, { { 0, 0, 0, 2 } } },
                               { 2, 0, 2, 1, 1, true, { { 1, 0, 0, 2 } } },
                               { 3, 0, 2, 1, 1, true, { { 5, 0, 0, 2 } } },
                               { 4, 2, 2, 1, 1, true, { { 2, 0, 0, 1 }, { 2, 0, 0, 1 } } },
                               { 5, 0, 2, 1, 1, true, { { 3, 0, 0, 1 }, { 4, 0, 0, 1 } } } });
  VesselTreeFiles::Write(tree, Path("one.vtp"));
  EXPECT_EQ(StreamOf(VesselTreeFiles::Read(Path("one.vtp"))), StreamOf(tree));

  vtkNew<vtkXMLPolyDataReader> reader;
  reader->SetFileName(Path("one.vtp").c_str());
  reader->Update();
  vtkPolyData * polyData = reader->GetOutput();
  ASSERT_EQ(polyData->GetNumberOfLines(), 5);
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < 5; ++c)
  {
    polyData->GetLines()->GetCellAtId(c, ids);
    EXPECT_EQ(ids->GetNumberOfIds(), 2) << "cell " << c;
  }
  vtkNew<vtkTubeFilter> tubes;
  tubes->SetInputData(polyData);
  tubes->Update();
  EXPECT_GT(tubes->GetOutput()->GetNumberOfPoints(), 0);
}

// The sample tree 1 -> {2, 3}: the root vessel is one sample, each leaf
// vessel starts at the branch point. Converting on to .vtp and .ves keeps it.
TEST_F(VesselTreeFormatsTest, SwcBranchRightAtTheRootConvertsToEveryFormat)
{
  const std::string swc = WriteText("fork.swc", "1 2 0 0 0 1 -1\n2 2 1 0 0 1 1\n3 2 2 0 0 1 1\n");
  const auto tree = VesselTreeFiles::Read(swc);
  EXPECT_EQ(ElementCounts(tree), (std::vector<int>{ 1, 2, 2 }));
  for (const char * name : { "fork.vtp", "fork.ves" })
  {
    VesselTreeFiles::Write(tree, Path(name));
    EXPECT_EQ(StreamOf(VesselTreeFiles::Read(Path(name))), StreamOf(tree)) << name;
  }
}

// Reading splits at branch points and starts every child vessel at its
// parent's branch point; writing leaves that shared sample out again, so SWC
// to tree to SWC keeps every sample once, with its number, type and parent.
TEST_F(VesselTreeFormatsTest, SwcToTreeToSwcKeepsEverySampleOnce)
{
  const std::vector<std::string> samples = {
    "1 2 0 0 0 2 -1",  "2 2 1 0 0 2 1", "3 2 2 0 0 1.5 2", // root vessel up to the branch at 3
    "4 2 3 1 0 1 3",   "5 2 4 2 0 1 4",                    // first branch
    "6 1 3 -1 0 1 3",                                      // second branch, one sample of its own
    "7 2 3 0 1 0.5 3",                                     // third branch
  };
  std::string text = "# sample type x y z radius parent\n";
  for (const auto & line : samples)
  {
    text += line + "\n";
  }
  const auto tree = VesselTreeFiles::Read(WriteText("in.swc", text));
  EXPECT_EQ(ElementCounts(tree), (std::vector<int>{ 3, 3, 2, 2 }));
  VesselTreeTools::ForEachVessel(tree,
                                 [](const Vessel & vessel, const Vessel * parent)
                                 {
                                   if (parent)
                                   {
                                     const VesselElement & start = *vessel.elementsBegin();
                                     const VesselElement & branch = *(parent->elementsEnd() - 1);
                                     EXPECT_EQ(std::tie(start.x, start.y, start.z, start.diameter),
                                               std::tie(branch.x, branch.y, branch.z, branch.diameter));
                                   }
                                 });
  VesselTreeFiles::Write(tree, Path("out.swc"));
  EXPECT_EQ(SampleLines(Path("out.swc")), samples);
}

TEST_F(VesselTreeFormatsTest, SwcKeepsPositionsTypesAndBranching)
{
  const auto tree = MakeTree();
  VesselTreeFiles::Write(tree, Path("t.swc"));
  const auto back = VesselTreeFiles::Read(Path("t.swc"));
  // No child of MakeTree starts at its parent's last sample, so reading adds
  // the branch point to each of the four child vessels.
  EXPECT_EQ(ElementCounts(back), (std::vector<int>{ 2, 3, 3, 3, 3 }));
  std::vector<int> types;
  VesselTreeTools::ForEachVessel(
    back, [&](const Vessel & vessel, const Vessel *) { types.push_back(vessel.getProperties().getBloodVesselType()); });
  EXPECT_EQ(types, (std::vector<int>{ 2, 2, 2, 2, 1 }));
  // Vessels are renumbered in preorder; the radius column halves |diameter|.
  EXPECT_EQ(SampleLines(Path("t.swc")).front(),
            "1 2 0.10000000149011612 0.20000000298023224 0.30000001192092896 6.25 -1");
}

TEST_F(VesselTreeFormatsTest, SwcParentOfFirstSampleIsLastSampleOfParentVessel)
{
  VesselTreeFiles::Write(MakeTree(), Path("t.swc"));
  const auto lines = SampleLines(Path("t.swc"));
  ASSERT_EQ(lines.size(), 10u);
  auto parentOf = [&lines](std::size_t sample) { return lines[sample - 1].substr(lines[sample - 1].rfind(' ') + 1); };
  EXPECT_EQ(parentOf(3), "2"); // A's first sample hangs on R's last
  EXPECT_EQ(parentOf(5), "4"); // A1's on A's last
  EXPECT_EQ(parentOf(7), "4"); // A2's on A's last
  EXPECT_EQ(parentOf(9), "2"); // B's on R's last again
}

// Loading a .vtp through the framework gives a vessel tree for a vessel tree
// file and a surface for any other poly data.
TEST_F(VesselTreeFormatsTest, VtpLoadsAsVesselTreeOrSurfaceByItsArrays)
{
  RegisterHXFileIOFactories();
  VesselTreeFiles::Write(MakeTree(), Path("tree.vtp"));
  vtkNew<vtkPolyData> lines;
  {
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    vtkNew<vtkCellArray> cells;
    const vtkIdType ids[] = { 0, 1 };
    cells->InsertNextCell(2, ids);
    lines->SetPoints(points);
    lines->SetLines(cells);
  }
  auto surface = Surface::New();
  surface->SetVtkPolyData(lines, 0);
  auto writer = SurfaceVtkWriter::New();
  writer->SetInput(surface);
  writer->SetFileName(Path("surface.vtp"));
  writer->Update();

  auto factory = DataNodeFactory::New();
  factory->SetFileName(Path("tree.vtp"));
  factory->Update();
  ASSERT_EQ(factory->GetNumberOfOutputs(), 1u);
  EXPECT_NE(dynamic_cast<VesselTreeData *>(factory->GetOutput()->GetData()), nullptr);
  factory->SetFileName(Path("surface.vtp"));
  factory->Update();
  ASSERT_EQ(factory->GetNumberOfOutputs(), 1u);
  EXPECT_NE(dynamic_cast<Surface *>(factory->GetOutput()->GetData()), nullptr);

  try
  {
    VesselTreeFiles::Read(Path("surface.vtp"));
    FAIL() << "a surface was taken for a vessel tree";
  }
  catch (const std::runtime_error & e)
  {
    EXPECT_NE(std::string(e.what()).find("holds no vessel tree"), std::string::npos) << e.what();
  }
}

// A tree that a format cannot hold is refused when writing; whatever is
// written reads back. Trees: repeated ids, the id -1 on a parent (the .vtp
// root's parent mark), an empty tree, and a root without samples above two
// vessels (which SWC would split into two trees, and VTK cannot store).
TEST_F(VesselTreeFormatsTest, WrittenFilesReadBackOrAreRefused)
{
  using testtrees::MakeTree;
  const std::vector<std::pair<const char *, VesselTreeHandle>> trees = {
    { "repeated",
      MakeTree({ { 1, -1, 2, 1, 1, true, { { 0, 0, 0, 1 } } }, { 1, 0, 2, 1, 1, true, { { 1, 0, 0, 1 } } } }) },
    { "minusone",
      MakeTree({ { -1, -1, 2, 1, 1, true, { { 0, 0, 0, 1 } } }, { 2, 0, 2, 1, 1, true, { { 1, 0, 0, 1 } } } }) },
    { "empty", VesselTreeHandle(new LinkedVesselTree()) },
    { "bareroot",
      MakeTree(
        { { 1, -1 }, { 2, 0, 2, 1, 1, true, { { 1, 0, 0, 1 } } }, { 3, 0, 2, 1, 1, true, { { 2, 0, 0, 1 } } } }) },
  };
  int refused = 0;
  for (const auto & [name, tree] : trees)
  {
    for (const char * extension : { ".ves", ".vtp", ".swc" })
    {
      const std::string path = Path(std::string(name) + extension);
      try
      {
        VesselTreeFiles::Write(tree, path);
      }
      catch (const std::runtime_error & e)
      {
        ++refused;
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_FALSE(fs::exists(path)) << path;
        continue;
      }
      EXPECT_NO_THROW(VesselTreeFiles::Read(path)) << path;
    }
  }
  EXPECT_GT(refused, 0);
  for (const auto & entry : fs::directory_iterator(Path("")))
  {
    // No temporary file or folder is left behind.
    EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
  }
}

// ".seg.nrrd" goes to the segmentation writer for 8-bit label images, any
// other ".nrrd" to the image writer. Without label descriptions the writer
// describes the labels that occur.
TEST_F(VesselTreeFormatsTest, SegmentationNrrdIsFoundByItsLongerExtension)
{
  RegisterHXFileIOFactories();
  auto labels = TestImages::Make<unsigned char>(4, 3, 2, [](int x, int, int z) { return x == 3 && z == 1 ? 7 : 0; });
  auto values = TestImages::Make<float>(4, 3, 2, [](int x, int, int) { return x; });
  EXPECT_STREQ(FileWriterRegistry::GetWriter(labels, "a.seg.nrrd")->GetNameOfClass(), "SegmentationNrrdWriter");
  EXPECT_STREQ(FileWriterRegistry::GetWriter(labels, "a.nrrd")->GetNameOfClass(), "ImageWriter");
  EXPECT_STREQ(FileWriterRegistry::GetWriter(values, "a.seg.nrrd")->GetNameOfClass(), "ImageWriter");

  FileWriterRegistry::Write(labels, Path("a.seg.nrrd"));
  std::ifstream in(Path("a.seg.nrrd"), std::ios::binary);
  std::string header((std::istreambuf_iterator<char>(in)), {});
  header = header.substr(0, header.find("\n\n"));
  EXPECT_NE(header.find("Segment0_LabelValue:=7\n"), std::string::npos) << header;
  EXPECT_NE(header.find("Segment0_Extent:=3 3 0 2 1 1\n"), std::string::npos) << header;
  EXPECT_EQ(header.find("Segment1_"), std::string::npos) << header;
}

struct BadFile
{
  const char * name;
  const char * content;
  const char * message;
};

class VesselTreeFormatsBadInput
  : public VesselTreeFormatsTest
  , public ::testing::WithParamInterface<BadFile>
{
};

TEST_P(VesselTreeFormatsBadInput, FailsWithClearError)
{
  const std::string path = WriteText(GetParam().name, GetParam().content);
  try
  {
    VesselTreeFiles::Read(path);
    FAIL() << "accepted";
  }
  catch (const std::runtime_error & e)
  {
    const std::string what = e.what();
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

// The tree reader shares the surface reader's refusals of hostile .vtp files
// (declared sizes the file cannot hold, cells naming missing points,
// non-finite coordinates) and adds its own for diameters.
TEST_F(VesselTreeFormatsTest, HostileVtpFilesAreRefusedAsUnreadable)
{
  auto read = [](const std::string & path)
  {
    auto reader = VesselTreeVtpReader::New();
    reader->SetFileName(path);
    reader->Update();
    return reader->GetOutput()->GetVesselTreeData(0);
  };
  WriteBytes(Path("base.vtp"), ValidHostileBase());
  ASSERT_TRUE(VesselTreeVtpReader::CanReadFile(Path("base.vtp"), "", ""));
  const auto expected = testtrees::MakeTree({ { 1, -1, 0, 0, 0, false, { { 0, 0, 0, 1 }, { 1, 0, 0, 1 } } } });
  ASSERT_EQ(StreamOf(read(Path("base.vtp"))), StreamOf(expected));

  std::vector<HostilePolyDataFile> files = HostileVtpFiles();
  hostile::Vtp vtp;
  vtp.diameters =
    R"(<DataArray type="Float32" Name="diameters" format="binary">)" + hostile::Base64(hostile::Words({ 8 })) +
    hostile::Base64(hostile::Values<float>({ 1, std::numeric_limits<float>::infinity() })) + "</DataArray>";
  files.push_back({ "infiniteDiameter.vtp", vtp.Text(), "sample 1 has a non-finite diameter", true });
  for (const HostilePolyDataFile & file : files)
  {
    SCOPED_TRACE(file.name);
    const std::string path = Path(file.name);
    WriteBytes(path, file.content);
    const std::string error = ErrorOf([&] { read(path); });
    EXPECT_NE(error.find("cannot read vessel tree \"" + path + "\": "), std::string::npos) << error;
    EXPECT_NE(error.find(file.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    // Choosing the reader by content must not hand VTK a file that the
    // checks refuse; whichever reader takes it reports the same reason.
    if (!file.afterReading)
    {
      EXPECT_FALSE(VesselTreeVtpReader::CanReadFile(path, "", ""));
    }
    std::string loadError = "(no exception)";
    try
    {
      VesselTreeFiles::Read(path);
    }
    catch (const std::runtime_error & exception)
    {
      loadError = exception.what();
    }
    EXPECT_NE(loadError.find(path), std::string::npos) << loadError;
    EXPECT_NE(loadError.find(file.reason), std::string::npos) << loadError;
    EXPECT_EQ(loadError.find('\n'), std::string::npos) << loadError;
  }
}

INSTANTIATE_TEST_SUITE_P(
  VesselTreeFormats,
  VesselTreeFormatsBadInput,
  ::testing::Values(BadFile{ "short.swc", "1 2 0 0 0 1\n", "line 1 does not hold seven numbers" },
                    BadFile{ "extra.swc", "1 2 0 0 0 1 -1 9\n", "line 1 does not hold seven numbers" },
                    BadFile{ "orphan.swc", "1 2 0 0 0 1 -1\n2 2 0 0 1 1 7\n", "parent sample 7 does not come before" },
                    BadFile{ "twice.swc", "1 2 0 0 0 1 -1\n1 2 0 0 1 1 1\n", "sample 1 appears twice" },
                    BadFile{ "forest.swc", "1 2 0 0 0 1 -1\n2 2 0 0 1 1 -1\n", "more than one tree" },
                    BadFile{ "nan.swc", "1 2 nan 0 0 1 -1\n", "line 1 does not hold seven numbers" },
                    BadFile{ "huge.swc", "1 3 0.4 -2.25 1e53 0.75 -1\n", "line 1: a number lies outside the range" },
                    BadFile{ "comments.swc", "# nothing else\n\n", "holds no sample" },
                    BadFile{ "garbage.vtp", "<VTKFile><nonsense", "not a VTK XML poly data file" },
                    BadFile{ "empty.ves", "", "the stream ends in the header" },
                    BadFile{ "bad.ves", "KORB-ORN 2000 Tree\n{ Vessel x", "malformed" },
                    BadFile{ "tree.txt", "", "unknown vessel tree format" }),
  [](const ::testing::TestParamInfo<BadFile> & info)
  {
    std::string name = info.param.name;
    for (auto & c : name)
    {
      c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
  });
} // namespace
} // namespace vemo
