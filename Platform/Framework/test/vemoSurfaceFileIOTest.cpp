/*
 * Exercises the surface file round trip: each test writes a mesh through SurfaceVtkWriter or VTK's
 * own XML writer into the fixture's temporary directory, reads it back through SurfaceFileReader
 * or PolyDataFileReading, and compares points, cells and arrays. The helpers at the top build a
 * sphere mesh with a per-point id array, wrap it in a Surface, and write or read one file.
 * ReadSurface hands the reader's Surface back through the caller's holder, beside the poly data it
 * returns. Other tests feed hand-built broken or hostile files and check that each error names its
 * reason and the path, and that writer failures throw and leave GetSuccess false.
 */
#include <gtest/gtest.h>

#include <functional>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedIntArray.h>
#include <vtkXMLPolyDataWriter.h>

#include "vemoErrorOf.h"
#include "vemoHostilePolyDataFiles.h"
#include "vemoLogCapture.h"
#include "vemoPolyDataFileReading.h"
#include "vemoSurfaceFileReader.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
/** A closed triangle mesh with a point array, as rendered vessels carry. */
vtkSmartPointer<vtkPolyData>
MakeMesh()
{
  // An off-origin center and a non-round radius give coordinate values that show any loss of
  // precision or shift in a round trip.
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->SetThetaResolution(9);
  sphere->SetPhiResolution(7);
  sphere->SetCenter(1.25, -3.5, 40.0);
  sphere->SetRadius(7.3);
  sphere->Update();
  vtkSmartPointer<vtkPolyData> mesh = sphere->GetOutput();
  auto ids = vtkSmartPointer<vtkUnsignedIntArray>::New();
  ids->SetName("vesselIds");
  for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
  {
    // Values 3i + 1 differ from the point index, so a reordered or re-indexed array is caught;
    // point 5 gets 5 × 3 + 1 = 16, which the first test checks.
    ids->InsertNextValue(static_cast<unsigned int>(i * 3 + 1));
  }
  mesh->GetPointData()->AddArray(ids);
  return mesh;
}

Surface::Pointer
MakeSurface(vtkPolyData * polyData)
{
  auto surface = Surface::New();
  surface->SetVtkPolyData(polyData);
  return surface;
}

void
WriteSurface(const Surface * surface, const std::string & path)
{
  auto writer = SurfaceVtkWriter::New();
  writer->SetInput(surface);
  writer->SetFileName(path);
  writer->Update();
  EXPECT_TRUE(writer->GetSuccess());
}

// Stores the reader's output in holder so the caller keeps a reference to the Surface whose time
// step 0 poly data is returned.
vtkPolyData *
ReadSurface(const std::string & path, Surface::Pointer & holder)
{
  auto reader = SurfaceFileReader::New();
  reader->SetFileName(path);
  reader->Update();
  holder = reader->GetOutput();
  return holder->GetVtkPolyData(0);
}

using SurfaceFiles = TemporaryDirectoryTest;

TEST_F(SurfaceFiles, VtkFormatsKeepPointsCellsAndPointArrays)
{
  vtkSmartPointer<vtkPolyData> mesh = MakeMesh();
  // The XML and the legacy format are both written and read back from the same mesh; SCOPED_TRACE
  // tags each failure with the extension.
  for (const char * extension : { ".vtp", ".vtk" })
  {
    SCOPED_TRACE(extension);
    const std::string path = this->Path(std::string("mesh") + extension);
    WriteSurface(MakeSurface(mesh), path);
    Surface::Pointer holder;
    vtkPolyData * read = ReadSurface(path, holder);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetNumberOfPoints(), mesh->GetNumberOfPoints());
    EXPECT_EQ(read->GetNumberOfPolys(), mesh->GetNumberOfPolys());
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
    {
      double expected[3], actual[3];
      mesh->GetPoint(i, expected);
      read->GetPoint(i, actual);
      for (int k = 0; k < 3; ++k)
      {
        // Coordinates must match exactly, not within a tolerance, so both formats must keep the
        // stored values unchanged.
        ASSERT_EQ(actual[k], expected[k]) << "point " << i;
      }
    }
    auto * ids = vtkUnsignedIntArray::SafeDownCast(read->GetPointData()->GetArray("vesselIds"));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->GetValue(5), 16u);
    // The surface's geometry follows the poly data's bounds.
    EXPECT_NEAR(holder->GetGeometry()->GetWorldBounds()[4], 40.0 - 7.3, 1e-5);
  }
}

// The checks made before VTK reads accept every layout VTK's own writer
// produces: ascii, inline binary, raw and base64 appended data, each
// compressor, 32- and 64-bit block headers, several blocks per array, and
// field data holding an empty array.
TEST_F(SurfaceFiles, VtpInEveryLayoutVtkWritesIsRead)
{
  // Field data gets an empty four-component array and a one-value array, and the mesh gets one
  // line cell beside its triangles, so every layout also covers zero-length arrays and a second
  // cell type.
  vtkSmartPointer<vtkPolyData> mesh = MakeMesh();
  auto empty = vtkSmartPointer<vtkFloatArray>::New();
  empty->SetName("empty");
  empty->SetNumberOfComponents(4);
  auto scale = vtkSmartPointer<vtkDoubleArray>::New();
  scale->SetName("scale");
  scale->InsertNextValue(2.5);
  mesh->GetFieldData()->AddArray(empty);
  mesh->GetFieldData()->AddArray(scale);
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  lines->InsertNextCell({ 0, 1, 2 });
  mesh->SetLines(lines);

  struct Mode
  {
    const char * name;
    int dataMode;
    bool encodeAppended;
  };
  // The two appended entries differ only in encodeAppended: raw appended data versus
  // base64-encoded appended data.
  const Mode modes[] = { { "ascii", vtkXMLWriter::Ascii, false },
                         { "binary", vtkXMLWriter::Binary, false },
                         { "appended", vtkXMLWriter::Appended, false },
                         { "appended64", vtkXMLWriter::Appended, true } };
  const int compressors[] = { vtkXMLWriter::NONE, vtkXMLWriter::ZLIB, vtkXMLWriter::LZ4, vtkXMLWriter::LZMA };
  // 4 modes × 4 compressors × 2 header types give 32 files, each named after its combination so a
  // failure's trace says which one.
  for (const Mode & mode : modes)
  {
    for (int compressor : compressors)
    {
      for (int headerType : { vtkXMLWriter::UInt32, vtkXMLWriter::UInt64 })
      {
        const std::string name = std::string(mode.name) + "-" + std::to_string(compressor) + "-" +
                                 std::to_string(headerType == vtkXMLWriter::UInt64 ? 64 : 32) + ".vtp";
        SCOPED_TRACE(name);
        auto writer = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
        writer->SetInputData(mesh);
        writer->SetFileName(this->Path(name).c_str());
        writer->SetDataMode(mode.dataMode);
        writer->SetEncodeAppendedData(mode.encodeAppended);
        writer->SetCompressorType(compressor);
        writer->SetHeaderType(headerType);
        writer->SetBlockSize(256); // the point coordinates fill several blocks
        ASSERT_EQ(writer->Write(), 1);

        // The header-size check must find no problem in any file VTK writes itself, and Read must
        // not throw; ErrorOf returns "(no exception)" when its function completes.
        EXPECT_EQ(PolyDataFileReading::DeclaredSizeProblem(this->Path(name)), "");
        vtkSmartPointer<vtkPolyData> read;
        EXPECT_EQ(ErrorOf([&] { read = PolyDataFileReading::Read(this->Path(name), "surface"); }), "(no exception)");
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetNumberOfPoints(), mesh->GetNumberOfPoints());
        EXPECT_EQ(read->GetNumberOfPolys(), mesh->GetNumberOfPolys());
        EXPECT_EQ(read->GetNumberOfLines(), 1);
        const vtkIdType last = mesh->GetNumberOfPoints() - 1;
        // The last point lies in the final block of the coordinates, so comparing its z shows
        // every block was decoded.
        EXPECT_EQ(read->GetPoint(last)[2], mesh->GetPoint(last)[2]);
        ASSERT_NE(read->GetFieldData()->GetArray("scale"), nullptr);
        EXPECT_EQ(read->GetFieldData()->GetArray("scale")->GetTuple1(0), 2.5);
        ASSERT_NE(read->GetFieldData()->GetArray("empty"), nullptr);
        // The empty array must come back as an array with zero tuples rather than be dropped.
        EXPECT_EQ(read->GetFieldData()->GetArray("empty")->GetNumberOfTuples(), 0);
      }
    }
  }
}

TEST_F(SurfaceFiles, StlKeepsTheTrianglesAndObjIsRead)
{
  vtkSmartPointer<vtkPolyData> mesh = MakeMesh();
  const std::string stl = this->Path("mesh.stl");
  WriteSurface(MakeSurface(mesh), stl);
  Surface::Pointer holder;
  vtkPolyData * read = ReadSurface(stl, holder);
  ASSERT_NE(read, nullptr);
  // STL keeps only triangles, so the point count is not compared; the bounds, within 1e-5, show
  // the vertices kept their place.
  EXPECT_EQ(read->GetNumberOfPolys(), mesh->GetNumberOfPolys());
  double expected[6], actual[6];
  mesh->GetBounds(expected);
  read->GetBounds(actual);
  for (int k = 0; k < 6; ++k)
  {
    EXPECT_NEAR(actual[k], expected[k], 1e-5);
  }

  // Written as OBJ, the same triangles come back.
  const std::string written = this->Path("mesh.obj");
  WriteSurface(MakeSurface(mesh), written);
  read = ReadSurface(written, holder);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetNumberOfPoints(), mesh->GetNumberOfPoints());
  EXPECT_EQ(read->GetNumberOfPolys(), mesh->GetNumberOfPolys());
  read->GetBounds(actual);
  for (int k = 0; k < 6; ++k)
  {
    EXPECT_NEAR(actual[k], expected[k], 1e-5);
  }

  const std::string obj = this->Path("quad.obj");
  // Two triangles over a unit square whose fourth vertex is raised to z = 0.5; OBJ face indices
  // start at 1, and the maximum z bound shows that vertex was read.
  WriteBytes(obj, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0.5\nf 1 2 3\nf 1 3 4\n");
  read = ReadSurface(obj, holder);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetNumberOfPolys(), 2);
  read->GetBounds(actual);
  EXPECT_DOUBLE_EQ(actual[5], 0.5);
}

TEST_F(SurfaceFiles, WrongAndBrokenFilesAreRefused)
{
  const std::string vtp = this->Path("mesh.vtp");
  WriteSurface(MakeSurface(MakeMesh()), vtp);
  // A file written by the framework; its first half is the truncated case below.
  const std::string valid = ReadBytes(vtp);
  struct Case
  {
    const char * fileName;
    std::string content;
    const char * message;
  };
  // Each case pairs content with a fragment its error must contain: a legacy file of the wrong
  // dataset type, non-XML text, a cut-off XML file, an ASCII STL with a non-number, and binary
  // STLs whose triangle count exceeds their size.
  const Case cases[] = {
    { "image.vtk",
      "# vtk DataFile Version 3.0\nimage\nASCII\nDATASET STRUCTURED_POINTS\nDIMENSIONS 2 2 1\n"
      "SPACING 1 1 1\nORIGIN 0 0 0\nPOINT_DATA 4\nSCALARS s float 1\nLOOKUP_TABLE default\n0 1 2 3\n",
      "not a legacy VTK poly data file" },
    { "garbage.vtp", "no XML at all", "not a VTK XML poly data file" },
    { "truncated.vtp", valid.substr(0, valid.size() / 2), "cannot read surface" },
    { "garbage.stl", "solid x\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 zz\n", "cannot read surface" },
    // 5 KB claiming 400 million triangles (0x17d78400): VTK would reserve 14 GB first.
    { "huge-count.stl",
      std::string(80, 'b') + std::string("\x00\x84\xd7\x17", 4) + std::string(5000, '\0'),
      "claims 400000000 triangles, which need 20000000084 bytes, but it holds 5084 bytes" },
    { "huge-count-solid-header.stl",
      "solid x" + std::string(73, ' ') + std::string("\x00\x84\xd7\x17", 4) + std::string(5000, '\0'),
      "claims 400000000 triangles" },
  };
  // The huge-count message follows from an 84-byte header plus 50 bytes per triangle: 84 +
  // 400000000 × 50 = 20000000084, against 80 + 4 + 5000 = 5084 written. The solid-header case
  // begins like ASCII STL yet must still be refused by its binary count.
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.fileName);
    const std::string path = this->Path(c.fileName);
    WriteBytes(path, c.content);
    Surface::Pointer holder;
    const std::string error = ErrorOf([&] { ReadSurface(path, holder); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // Each message must also contain the full path of the file.
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  Surface::Pointer holder;
  const std::string missing = this->Path("missing.vtp");
  // A path that does not exist gets its own message rather than a parse error.
  EXPECT_NE(ErrorOf([&] { ReadSurface(missing, holder); }).find("does not exist"), std::string::npos);
}

// Files whose declared sizes lie are refused from their headers, before VTK
// allocates what they declare; inconsistent content is refused after
// reading. Either way the error is one line naming the file.
TEST_F(SurfaceFiles, HostileFilesAreRefusedAsUnreadable)
{
  // The unmodified base file must read (one line cell) and pass the size check, so each failure
  // below comes only from what its variant changes.
  WriteBytes(this->Path("base.vtp"), ValidHostileBase());
  Surface::Pointer holder;
  ASSERT_EQ(ReadSurface(this->Path("base.vtp"), holder)->GetNumberOfLines(), 1);
  EXPECT_EQ(PolyDataFileReading::DeclaredSizeProblem(this->Path("base.vtp")), "");

  std::vector<HostilePolyDataFile> files = HostileVtpFiles();
  const std::vector<HostilePolyDataFile> surfaces = HostileSurfaceFiles();
  // XML and other-format hostile files run through the same checks.
  files.insert(files.end(), surfaces.begin(), surfaces.end());
  for (const HostilePolyDataFile & file : files)
  {
    SCOPED_TRACE(file.name);
    const std::string path = this->Path(file.name);
    WriteBytes(path, file.content);
    const std::string error = ErrorOf([&] { ReadSurface(path, holder); });
    // Every error has the same prefix with the quoted path, then the file's own reason, and no
    // newline.
    EXPECT_NE(error.find("cannot read surface \"" + path + "\": unreadable: "), std::string::npos) << error;
    EXPECT_NE(error.find(file.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Sizes are refused from the headers alone, so the reader never allocates
// them; a file as large as its headers claim passes this check.
TEST_F(SurfaceFiles, DeclaredSizesAreCheckedBeforeReading)
{
  std::vector<HostilePolyDataFile> files = HostileVtpFiles();
  const std::vector<HostilePolyDataFile> surfaces = HostileSurfaceFiles();
  files.insert(files.end(), surfaces.begin(), surfaces.end());
  for (const HostilePolyDataFile & file : files)
  {
    SCOPED_TRACE(file.name);
    const std::string path = this->Path(file.name);
    WriteBytes(path, file.content);
    const std::string problem = PolyDataFileReading::DeclaredSizeProblem(path);
    // Files marked afterReading have consistent headers and are refused only once read, so the
    // header check must pass them; the others must be refused by it with their reason.
    if (file.afterReading)
    {
      EXPECT_EQ(problem, "");
    }
    else
    {
      EXPECT_NE(problem.find(file.reason), std::string::npos) << problem;
    }
  }
  // A binary STL is an 80-byte header, a count word and 50 bytes per triangle: claiming 2 with two
  // triangles passes, while claiming 3 needs 84 + 3 × 50 = 234 bytes against the 184 written.
  const std::string triangle(50, '\0');
  WriteBytes(this->Path("two.stl"), std::string(80, '\0') + hostile::Words({ 2 }) + triangle + triangle);
  EXPECT_EQ(PolyDataFileReading::DeclaredSizeProblem(this->Path("two.stl")), "");
  WriteBytes(this->Path("three.stl"), std::string(80, '\0') + hostile::Words({ 3 }) + triangle + triangle);
  EXPECT_NE(PolyDataFileReading::DeclaredSizeProblem(this->Path("three.stl"))
              .find("claims 3 triangles, which need 234 bytes, but it holds 184 bytes"),
            std::string::npos);
}

TEST_F(SurfaceFiles, WriterFailuresAreThrownAndLeaveNoSuccess)
{
  // A plain file that the cases below use as a would-be directory.
  WriteBytes(this->Path("plainfile"), "x");
  Surface::Pointer surface = MakeSurface(MakeMesh());
  Surface::Pointer empty = Surface::New();
  struct Case
  {
    const char * what;
    std::string fileName;
    const Surface * input;
    const char * message;
  };
  // Cases cover a null input, a Surface with no poly data at time step 0, an extension the writer
  // does not know, and a target folder that is missing or is a file, for each writing path.
  const Case cases[] = {
    { "no input", this->Path("a.vtp"), nullptr, "Write:Please specify an input!" },
    { "no poly data", this->Path("a.vtp"), empty, "time step 0 has no poly data" },
    { "unknown extension", this->Path("a.ply"), surface, "unknown extension" },
    { "directory missing (vtp)", this->Path("missing/a.vtp"), surface, "cannot write surface" },
    { "directory is a file (vtk)", this->Path("plainfile/a.vtk"), surface, "cannot write surface" },
    { "directory missing (stl)", this->Path("missing/a.stl"), surface, "cannot write surface" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto writer = SurfaceVtkWriter::New();
    writer->SetInput(c.input);
    writer->SetFileName(c.fileName);
    // Each failure must throw with its message, and GetSuccess must then be false.
    const std::string error = ErrorOf([&] { writer->Update(); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(writer->GetSuccess());
  }
}

TEST_F(SurfaceFiles, OnlyTimeStepZeroIsWrittenWithAWarning)
{
  Surface::Pointer surface = MakeSurface(MakeMesh());
  auto second = vtkSmartPointer<vtkSphereSource>::New();
  second->Update();
  // The second sphere becomes time step 1; the writer must warn, and the file must hold only step
  // 0's mesh, as the point count read back shows.
  surface->SetVtkPolyData(second->GetOutput(), 1);
  LogCapture capture;
  WriteSurface(surface, this->Path("steps.vtp"));
  EXPECT_TRUE(capture.HasWarning("only time step 0 is written"));
  Surface::Pointer holder;
  EXPECT_EQ(ReadSurface(this->Path("steps.vtp"), holder)->GetNumberOfPoints(), MakeMesh()->GetNumberOfPoints());
}

TEST(SurfaceFileReader, ReadsTheRealExampleSurfaces)
{
  struct Case
  {
    const char * file;
    vtkIdType cells;
  };
  const Case cases[] = {
    { "real-liver/liver.vtk", 22000 },
    { "stereo-reconstruction/Stereo_SD_d_complete/Stereo_SD_d_complete_22/Stereo_SD_d_complete_22_CT_cut.stl", 9642 },
    { "real-liver/portal.vtp", 66 },
  };
  for (const Case & c : cases)
  {
    // SharedDataPath is empty when the example data is absent; GTEST_SKIP then ends the whole test
    // at the first missing file.
    const std::string path = SharedDataPath(c.file);
    if (path.empty())
    {
      GTEST_SKIP() << "shared example data not available";
    }
    SCOPED_TRACE(c.file);
    Surface::Pointer holder;
    vtkPolyData * polyData = ReadSurface(path, holder);
    ASSERT_NE(polyData, nullptr);
    EXPECT_EQ(polyData->GetNumberOfCells(), c.cells);
  }
}

TEST(SurfaceFileReader, AcceptsItsExtensionsInAnyCase)
{
  // Names are accepted by their final extension in any letter case; a later extension, no
  // extension, or an extension word without a name is refused.
  for (const char * name : { "a.vtp", "a.vtk", "A.STL", "a.obj" })
  {
    EXPECT_TRUE(SurfaceFileReader::CanReadFile(name, "", "")) << name;
  }
  for (const char * name : { "", "a.ply", "a.vtp.bak", "vtk" })
  {
    EXPECT_FALSE(SurfaceFileReader::CanReadFile(name, "", "")) << name;
  }
}
} // namespace
} // namespace vemo
