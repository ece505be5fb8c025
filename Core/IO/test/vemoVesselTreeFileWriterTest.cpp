/*
 * Tests VesselTreeFileWriter in three ways: its self-description, the exact text it writes, and
 * how it fails when the input or file name is missing, the folder does not exist, or writes are
 * cut off by a size limit. Files go to a TempFolder, or to one file under the system temporary
 * directory that the test removes itself. The round-trip tests write a tree, read it back with
 * VesselTreeFileReader, and compare the two with SameTree. One tree is built by hand with
 * classifications; the other comes from a VTK XML poly data file of shared test data, and that
 * test is skipped when the file is absent.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <unistd.h>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoFileSizeLimit.h"
#include "vemoImage.h"
#include "vemoLogCapture.h"
#include "vemoVesselTreeFileReader.h"
#include "vemoVesselTreeFileTestFiles.h"
#include "vemoVesselTreeFileWriter.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
using filetest::ReadText;
using filetest::SameTree;
using filetest::StreamOf;
using filetest::TempFolder;
using filetest::WriteText;
using testtrees::MakeSmallTree;
using testtrees::MakeTree;

// Wraps a tree as a new VesselTreeData at time step 0, the step the writer takes its tree from; a
// tree at step 1 counts as empty below.
VesselTreeData::Pointer
DataOf(const VesselTreeHandle & tree)
{
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  return data;
}

// A fresh writer has no input and reports no success; a null data object is refused just like an
// image.
TEST(VesselTreeFileWriter, DescribesItself)
{
  auto writer = VesselTreeFileWriter::New();
  EXPECT_STREQ(writer->GetNameOfClass(), "VesselTreeFileWriter");
  EXPECT_EQ(writer->GetDefaultFilename(), "VesselTree.ves");
  EXPECT_EQ(writer->GetFileDialogPattern(), "VEMO VesselTree (*.ves)");
  EXPECT_EQ(writer->GetDefaultExtension(), ".ves");
  EXPECT_EQ(writer->GetPossibleFileExtensions(), std::vector<std::string>({ ".ves", ".uvg", ".dvg" }));
  EXPECT_TRUE(writer->CanWriteBaseDataType(VesselTreeData::New()));
  EXPECT_FALSE(writer->CanWriteBaseDataType(Image::New()));
  EXPECT_FALSE(writer->CanWriteBaseDataType(nullptr));
  EXPECT_FALSE(writer->GetSuccess());
  EXPECT_EQ(writer->GetInput(), nullptr);
}

TEST(VesselTreeFileWriter, WritesTheTreeStreamAndTruncates)
{
  TempFolder folder;
  const std::string file = folder.File("tree.uvg");
  // A longer file first: nothing of it may remain.
  WriteText(file, std::string(100000, 'x'));
  VesselTreeHandle tree = MakeSmallTree();
  auto writer = VesselTreeFileWriter::New();
  writer->SetFileName(file);
  // DoWrite takes the data object directly, while the later tests go through SetInputVesselTree
  // and Update.
  writer->DoWrite(DataOf(tree));
  EXPECT_TRUE(writer->GetSuccess());
  // The file equals the tree's stream form exactly, so none of the 100000 bytes written before may
  // remain after it.
  EXPECT_EQ(ReadText(file), StreamOf(tree));

  // Data of another kind is not written.
  writer->DoWrite(Image::New());
  // The input is still the earlier data object with the same tree handle, so the image was never
  // taken as input.
  EXPECT_EQ(writer->GetInput()->GetVesselTreeData(0), tree);
}

TEST(VesselTreeFileWriter, MissingPiecesWarnAndWriteNothing)
{
  TempFolder folder;
  const std::string file = folder.File("tree.ves");
  auto writer = VesselTreeFileWriter::New();

  // No input at all: Write() refuses.
  try
  {
    writer->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject & exception)
  {
    // Matched with find, because the description holds more text around this message.
    EXPECT_NE(std::string(exception.GetDescription()).find("Write:Please specify an input!"), std::string::npos);
  }

  LogCapture log;
  writer->SetInputVesselTree(DataOf(MakeSmallTree()));
  writer->Update();
  // Without a file name, Update does not throw; it logs two warnings, one of which names the
  // writer's source path, and success stays false.
  EXPECT_TRUE(log.HasWarning("Sorry, filename has not been set!"));
  EXPECT_TRUE(log.HasWarning("WARNING: In Core/IO/vemoVesselTreeFileWriter, line "));
  EXPECT_FALSE(writer->GetSuccess());

  // A data object without a tree at time step 0 (its tree is at step 1).
  log.Clear();
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(MakeSmallTree(), 1);
  writer->SetInputVesselTree(data);
  writer->SetFileName(file);
  writer->Update();
  EXPECT_TRUE(log.HasWarning("Sorry, input vessel tree is empty!"));
  EXPECT_FALSE(writer->GetSuccess());
  // A missing tree at step 0 leaves nothing on disk, not even an empty file.
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(VesselTreeFileWriter, OpenFailureThrowsAndIsNoSuccess)
{
  TempFolder folder;
  auto writer = VesselTreeFileWriter::New();
  writer->SetFileName(folder.File("tree.ves"));
  writer->SetInputVesselTree(DataOf(MakeSmallTree()));
  writer->Update();
  // A first successful write shows that the later failure comes from the file name alone.
  ASSERT_TRUE(writer->GetSuccess());

  // The subfolder does not exist inside the TempFolder, so opening the file fails.
  const std::string unreachable = folder.File("no such folder/tree.ves");
  writer->SetFileName(unreachable);
  try
  {
    writer->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject & exception)
  {
    const std::string description = exception.GetDescription();
    // rfind from position 0 checks that the description starts with this prefix; the object
    // address after 0x varies, so only the text around it is matched.
    EXPECT_EQ(description.rfind("itk::ERROR: VesselTreeFileWriter(0x", 0), 0u) << description;
    EXPECT_NE(description.find("): Sorry, file " + unreachable + " could not be opened for writing!"),
              std::string::npos)
      << description;
    EXPECT_STREQ(exception.GetLocation(), "unknown");
  }
  // Success is false again after the throw, although the previous Update had set it true.
  EXPECT_FALSE(writer->GetSuccess());
}

TEST(VesselTreeFileWriter, WriteFailureThrowsKeepsTheOldFileAndIsNoSuccess)
{
  // The process id keeps runs in different processes from sharing one file; it is outside
  // TempFolder, so it is removed by hand at the end.
  const std::string path =
    (std::filesystem::temp_directory_path() / ("vemo-ves-write-failure-" + std::to_string(getpid()) + ".ves")).string();
  std::ofstream(path) << "old content";
  auto writer = VesselTreeFileWriter::New();
  writer->SetFileName(path);
  writer->SetInputVesselTree(DataOf(MakeSmallTree()));
  try
  {
    // Every write past 16 bytes fails, as on a full disk.
    FileSizeLimit limit(16);
    // The limit object lives only inside the try block, so it is gone before the file is reread
    // below.
    writer->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject & exception)
  {
    EXPECT_NE(std::string(exception.GetDescription()).find("): Some error writing vessel tree."), std::string::npos)
      << exception.GetDescription();
    EXPECT_STREQ(exception.GetLocation(), "unknown");
  }
  EXPECT_FALSE(writer->GetSuccess());
  std::ifstream stream(path);
  // The file still holds its old content: a write that fails after 16 bytes leaves the earlier
  // file whole.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stream), {}), "old content");
  std::filesystem::remove(path);
}

// ---------------------------------------------------------------------------
// Round trips

void
ExpectRoundTrip(const VesselTreeHandle & tree, const std::string & file)
{
  // An ASSERT failing in this void helper ends only the helper; the calling test still records the
  // failure.
  auto writer = VesselTreeFileWriter::New();
  writer->SetFileName(file);
  writer->SetInputVesselTree(DataOf(tree));
  writer->Update();
  ASSERT_TRUE(writer->GetSuccess());

  auto reader = VesselTreeFileReader::New();
  reader->SetFileName(file);
  reader->Update();
  const VesselTreeHandle read = reader->GetOutput()->GetVesselTreeData(0);
  ASSERT_TRUE(read);
  // A different handle with equal content shows the reader built a new tree from the file.
  EXPECT_NE(read, tree);
  EXPECT_TRUE(SameTree(read, tree));
}

TEST(VesselTreeFileWriter, ClassifiedTreeSurvivesARoundTrip)
{
  // Classifications, invisible vessels, negative diameters, awkward floats and
  // a vessel without samples.
  VesselTreeHandle tree = MakeTree({
    { 1,
      -1,
      VesselClassification::VT_PortalVein,
      VesselClassification::S_Undefined,
      1,
      true,
      { { -121.6119f, -83.2294f, -394.1724f, 11.907f }, { 1e-7f, 3.4e38f, -0.0f, -2.5f } } },
    { 2, 0, VesselClassification::VT_PortalVein, VesselClassification::S_II, 3, false, { { 0.1f, 0.2f, 0.3f, 1.0f } } },
    { 3, 1, VesselClassification::VT_HepaticVein, VesselClassification::HS_RLS, 4, true },
    { 4, 0, VesselClassification::VT_Artery, 1, 2, true, { { 5, 6, 7, 8 }, { 9, 10, 11, 12 } } },
  });
  TempFolder folder;
  // The .ves extension, while the first writing test used .uvg; both are among the writer's
  // extensions.
  ExpectRoundTrip(tree, folder.File("classified.ves"));
}

/** The portal vein centre-line tree of the real liver case: one polyline per
 * vessel in preorder, with the vessel's id, its parent's id and its classes
 * as cell data and the diameters as point data. */
VesselTreeHandle
ReadCentreLineTree(const std::string & fileName)
{
  auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
  reader->SetFileName(fileName.c_str());
  reader->Update();
  vtkPolyData * lines = reader->GetOutput();
  vtkDataArray * ids = lines->GetCellData()->GetArray("vesselIds");
  vtkDataArray * parents = lines->GetCellData()->GetArray("parentIds");
  vtkDataArray * types = lines->GetCellData()->GetArray("bloodVesselType");
  vtkDataArray * segments = lines->GetCellData()->GetArray("segment");
  vtkDataArray * statuses = lines->GetCellData()->GetArray("resectionStatus");
  vtkDataArray * visible = lines->GetCellData()->GetArray("visible");
  vtkDataArray * diameters = lines->GetPointData()->GetArray("diameters");
  // Any missing array fails the test and returns an empty handle, on which the caller's
  // ASSERT_TRUE stops.
  if (!ids || !parents || !types || !segments || !statuses || !visible || !diameters)
  {
    ADD_FAILURE() << "missing arrays in " << fileName;
    return VesselTreeHandle();
  }
  std::map<int, LinkedNode<VesselHandle> *> nodes;
  LinkedNode<VesselHandle> * root = nullptr;
  auto points = vtkSmartPointer<vtkIdList>::New();
  // Cells are read in file order, and a vessel can be linked only if its parent's id came earlier,
  // so a preorder file yields the whole tree.
  for (vtkIdType cell = 0; cell < lines->GetNumberOfCells(); ++cell)
  {
    VesselHandle vessel(new Vessel(static_cast<int>(ids->GetTuple1(cell))));
    VesselProperties & properties = vessel->getProperties();
    properties.setBloodVesselType(static_cast<std::int32_t>(types->GetTuple1(cell)));
    properties.setSegment(static_cast<std::int32_t>(segments->GetTuple1(cell)));
    properties.setResectionStatus(static_cast<std::int32_t>(statuses->GetTuple1(cell)));
    properties.setVisible(visible->GetTuple1(cell) != 0);
    lines->GetCellPoints(cell, points);
    for (vtkIdType i = 0; i < points->GetNumberOfIds(); ++i)
    {
      double position[3];
      lines->GetPoint(points->GetId(i), position);
      VesselElement element;
      element.x = static_cast<float>(position[0]);
      element.y = static_cast<float>(position[1]);
      element.z = static_cast<float>(position[2]);
      // Diameters are looked up by point id, the same index as the coordinates.
      element.diameter = static_cast<float>(diameters->GetTuple1(points->GetId(i)));
      vessel->getElementsList().add(element);
    }
    const auto parent = nodes.find(static_cast<int>(parents->GetTuple1(cell)));
    LinkedNode<VesselHandle> * parentNode = parent == nodes.end() ? nullptr : parent->second;
    // The first vessel without a known parent becomes the root; any later one without a parent is
    // reported and left out, so the tree keeps a single root.
    if (parentNode == nullptr && root != nullptr)
    {
      ADD_FAILURE() << "vessel " << vessel->getId() << " has no parent before it";
      continue;
    }
    auto * node = new LinkedNode<VesselHandle>(vessel, parentNode);
    if (parentNode != nullptr)
    {
      parentNode->addChild(node);
    }
    else
    {
      root = node;
    }
    // Stored under the vessel's own id, which later cells name as their parent.
    nodes[vessel->getId()] = node;
  }
  return VesselTreeHandle(new LinkedVesselTree(root, false));
}

TEST(VesselTreeFileWriter, RealPortalVeinTreeSurvivesARoundTrip)
{
  // VEMO_SHARED_DATA_DIR is a build-time macro; the data may not be installed, hence the skip.
  const std::string file = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/portal.vtp";
  if (!std::filesystem::exists(file))
  {
    GTEST_SKIP() << file << " is not available";
  }
  VesselTreeHandle tree = ReadCentreLineTree(file);
  ASSERT_TRUE(tree);
  auto data = DataOf(tree);
  // The id range 1 to 66 checks that the expected case was read before the round trip.
  ASSERT_EQ(data->GetMinVesselId(0), 1);
  ASSERT_EQ(data->GetMaxVesselId(0), 66);
  TempFolder folder;
  ExpectRoundTrip(tree, folder.File("portal.ves"));
}
} // namespace
} // namespace vemo
