/*
 * Tests DataNodeFactory, which picks a reader for a file, runs it, and hands the result out as a
 * named DataNode. Files made by the framework's own writers check the reader chosen by extension,
 * the node names and the data classes. Broken files, files that do not exist and PNGs damaged
 * chunk by chunk must fail with the file name and leave no output. FakeIOFactory registers two
 * readers through ITK's object factory under "vemoIOAdapter", the route the factory uses to reach
 * readers it does not link against. FakeReader acts on substrings of the file name and counts its
 * runs in a static counter that the fixture resets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include <itkCreateObjectFunction.h>
#include <itkImageFileWriter.h>
#include <itkVersion.h>
#include <zlib.h>
#include <vtkSphereSource.h>

#include "vemoErrorOf.h"
#include "vemoDataNodeFactory.h"
#include "vemoFileReader.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoIOAdapter.h"
#include "vemoImageSource.h"
#include "vemoImageWriter.h"
#include "vemoPicFileReader.h"
#include "vemoPointSetSource.h"
#include "vemoPointSetWriter.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
/** A reader of ".fake" files that reads nothing from disk; its behaviour
 * depends on the file name, and it counts its runs. */
class FakeReader
  : public PointSetSource
  , public FileReader
{
public:
  vemoClassMacro(FakeReader, PointSetSource);
  itkFactorylessNewMacro(Self);

  // Shared by all FakeReader instances; each GenerateData adds one, so a test can tell whether
  // Update read again.
  static int Runs;

  static bool
  CanReadFile(const std::string & fileName, const std::string &, const std::string &)
  {
    // Only the extension decides; the file need not exist.
    return HasExtension(fileName, ".fake");
  }

protected:
  void
  GenerateData() override
  {
    ++Runs;
    const std::string & name = this->GetFileName();
    // The name's substrings pick the behaviour: "logic" throws a plain standard exception,
    // "itkfail" the reader error of vemoExceptionMacro, and "nooutput" leaves the reader with no
    // outputs.
    if (name.find("logic") != std::string::npos)
    {
      throw std::logic_error("Always initialize the reader");
    }
    if (name.find("itkfail") != std::string::npos)
    {
      vemoExceptionMacro(<< "the content is broken");
    }
    if (name.find("nooutput") != std::string::npos)
    {
      this->SetNumberOfIndexedOutputs(0);
      return;
    }
    Point3D point;
    // The point's coordinates equal the run count, so the first run gives (1, 1, 1).
    point.Fill(static_cast<double>(Runs));
    this->GetOutput()->InsertPoint(0, point);
  }
};
int FakeReader::Runs = 0;

/** A reader of ".fakeimage" files that makes a 2 x 2 x 2 image whose origin's
 * z is the number in the file name ("far.4e35.fakeimage"), as any reader of
 * a format without a header check could. */
class FakeImageReader
  : public ImageSource
  , public FileReader
{
public:
  vemoClassMacro(FakeImageReader, ImageSource);
  itkFactorylessNewMacro(Self);

  static bool
  CanReadFile(const std::string & fileName, const std::string &, const std::string &)
  {
    return HasExtension(fileName, ".fakeimage");
  }

protected:
  void
  GenerateData() override
  {
    const std::string & name = this->GetFileName();
    // From the first dot on, "far.4e35.fakeimage" gives "4e35.fakeimage", and std::stod stops at
    // the next '.', yielding 4e35; "far.-2e35.fakeimage" yields -2e35.
    const std::size_t dot = name.find('.');
    const unsigned int extent[3] = { 2, 2, 2 };
    Image * image = this->GetOutput();
    // Only the origin of this tiny unsigned char image matters to the tests.
    image->Initialize(PixelType(PixelType::UChar), 3, extent);
    Point3D origin;
    origin.Fill(0.0);
    origin[2] = std::stod(name.substr(dot + 1));
    image->SetOrigin(origin);
  }
};

class FakeIOFactory : public itk::ObjectFactoryBase
{
public:
  vemoClassMacro(FakeIOFactory, itk::ObjectFactoryBase);
  itkFactorylessNewMacro(Self);
  const char *
  GetITKSourceVersion() const override
  {
    // ITK compares this version with its own when the factory is registered.
    return ITK_SOURCE_VERSION;
  }
  const char *
  GetDescription() const override
  {
    return "Fake IO factory of the tests";
  }

protected:
  FakeIOFactory()
  {
    // Each override makes an IOAdapter that wraps one fake reader, the kind of object that
    // CreateAllInstance("vemoIOAdapter") returns.
    this->RegisterOverride(
      "vemoIOAdapter", "vemoFakeReader", "fake IO", true, itk::CreateObjectFunction<IOAdapter<FakeReader>>::New());
    this->RegisterOverride("vemoIOAdapter",
                           "vemoFakeImageReader",
                           "fake image IO",
                           true,
                           itk::CreateObjectFunction<IOAdapter<FakeImageReader>>::New());
  }
};

TEST(DataNodeFactory, NameIsTheFileNameWithoutDirectoryAndExtension)
{
  // The directory and the known extensions are stripped, including ".gz" after another extension
  // and upper-case ones; an unknown middle part like ".v2", dots in directory names and a
  // leading-dot name are kept.
  const std::pair<const char *, const char *> cases[] = {
    { "/data/liver.nii.gz", "liver" }, { "liver.pic.gz", "liver" },    { "/data/LIVER.NII.GZ", "LIVER" },
    { "case/tree.v2.ves", "tree.v2" }, { "points.mps", "points" },     { "/a.b/surface.vtp", "surface" },
    { "noextension", "noextension" },  { "/data/.hidden", ".hidden" }, { "archive.gz", "archive" },
  };
  for (const auto & [fileName, name] : cases)
  {
    EXPECT_EQ(DataNodeFactory::GetNameFromFileName(fileName), name) << fileName;
  }
}

class DataNodeFactoryFiles : public TemporaryDirectoryTest
{
protected:
  DataNode *
  Load(const std::string & path)
  {
    // Kept in a member, not a local, so the factory outlives Load.
    m_Factory = DataNodeFactory::New();
    m_Factory->SetFileName(path);
    m_Factory->Update();
    // Every readable file must give exactly one node.
    EXPECT_EQ(m_Factory->GetNumberOfOutputs(), 1u);
    return m_Factory->GetOutput();
  }
  DataNodeFactory::Pointer m_Factory;
};

TEST_F(DataNodeFactoryFiles, PicksTheReaderByExtensionAndNamesTheNode)
{
  // One empty 3 x 2 x 2 short image, written in four image formats by the same writer.
  auto image = Image::New();
  const unsigned int dims[3] = { 3, 2, 2 };
  image->Initialize(PixelType::Short, 3, dims);
  auto imageWriter = ImageWriter::New();
  imageWriter->SetInput(image);
  for (const char * name : { "liver.pic", "liver2.pic.gz", "mask.nii.gz", "vol.nrrd" })
  {
    imageWriter->SetFileName(this->Path(name));
    imageWriter->Update();
  }
  auto surface = Surface::New();
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->Update();
  surface->SetVtkPolyData(sphere->GetOutput());
  auto surfaceWriter = SurfaceVtkWriter::New();
  surfaceWriter->SetInput(surface);
  for (const char * name : { "portal.vtp", "tumour.stl", "legacy.vtk" })
  {
    surfaceWriter->SetFileName(this->Path(name));
    surfaceWriter->Update();
  }
  auto pointSet = PointSet::New();
  Point3D point;
  point.Fill(1.0);
  pointSet->InsertPoint(0, point);
  auto pointSetWriter = PointSetWriter::New();
  pointSetWriter->SetInput(pointSet);
  pointSetWriter->SetFileName(this->Path("landmarks.mps"));
  pointSetWriter->Update();

  struct Case
  {
    const char * file;
    const char * name;
    const char * dataClass;
  };
  const Case cases[] = {
    { "liver.pic", "liver", "Image" },     { "liver2.pic.gz", "liver2", "Image" },
    { "mask.nii.gz", "mask", "Image" },    { "vol.nrrd", "vol", "Image" },
    { "portal.vtp", "portal", "Surface" }, { "tumour.stl", "tumour", "Surface" },
    { "legacy.vtk", "legacy", "Surface" }, { "landmarks.mps", "landmarks", "PointSet" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.file);
    DataNode * node = this->Load(this->Path(c.file));
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetData(), nullptr);
    EXPECT_STREQ(node->GetData()->GetNameOfClass(), c.dataClass);
    EXPECT_EQ(node->GetName(), c.name);
    // The data no longer hangs on the reader's pipeline.
    EXPECT_EQ(node->GetData()->GetSource(), nullptr);
  }
}

TEST_F(DataNodeFactoryFiles, UnknownAndUnreadableFilesNameTheFile)
{
  // The extension is known but the content is wrong, so a reader is found and then fails.
  WriteBytes(this->Path("broken.pic"), "not a pic file");
  struct Case
  {
    std::string file;
    const char * message;
  };
  // The cases are an unknown extension, bad content, a file that does not exist, and no name;
  // besides the reason, the message must contain the file name.
  const Case cases[] = {
    { this->Path("notes.txt"), "no reader accepts this file type" },
    { this->Path("broken.pic"), "wrong magic" },
    { this->Path("missing.mps"), "cannot be opened" },
    { "", "no file name given" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.file);
    auto factory = DataNodeFactory::New();
    factory->SetFileName(c.file);
    const std::string error = ErrorOf([&] { factory->Update(); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(c.file), std::string::npos) << error;
    // A failure leaves no output node.
    EXPECT_EQ(factory->GetOutput(), nullptr);
  }
}

/** A 40 x 30 8-bit PNG through ITK's own writer, with a few non-zero pixels. */
void
WritePng(const std::string & path)
{
  using ImageType = itk::Image<unsigned char, 2>;
  auto image = ImageType::New();
  image->SetRegions(ImageType::RegionType(ImageType::SizeType{ { 40, 30 } }));
  image->Allocate();
  image->FillBuffer(0);
  image->SetPixel({ { 7, 3 } }, 255);
  image->SetPixel({ { 39, 29 } }, 1);
  RegisterFrameworkIOFactories();
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetFileName(path);
  writer->SetInput(image);
  writer->Update();
}

/** Replaces the data of the first chunk of that type and writes a matching
 * length and CRC, so that only the content is wrong. */
std::string
WithChunkData(std::string png, const std::string & type, const std::string & data)
{
  // In PNG a chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC; the first match
  // of the type text is taken as the chunk.
  const std::size_t start = png.find(type) - 4;
  // The length is big-endian, as PNG stores it.
  const std::size_t length =
    (static_cast<unsigned char>(png[start]) << 24) | (static_cast<unsigned char>(png[start + 1]) << 16) |
    (static_cast<unsigned char>(png[start + 2]) << 8) | static_cast<unsigned char>(png[start + 3]);
  std::string chunk(4, '\0');
  for (int i = 0; i < 4; ++i)
  {
    chunk[i] = static_cast<char>((data.size() >> (24 - 8 * i)) & 0xff);
  }
  chunk += type + data;
  // The CRC covers type and data but not the length, as PNG requires, so the reader sees a
  // well-formed chunk.
  const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(chunk.data() + 4), static_cast<uInt>(chunk.size() - 4));
  for (int i = 0; i < 4; ++i)
  {
    chunk += static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
  }
  // 12 + length spans the old chunk's length, type, data and CRC.
  return png.replace(start, 12 + length, chunk);
}

TEST_F(DataNodeFactoryFiles, ReadsPngAndRefusesCorruptPngWithoutAborting)
{
  WritePng(this->Path("mask.png"));
  const std::string png = ReadBytes(this->Path("mask.png"));
  DataNode * node = this->Load(this->Path("mask.png"));
  auto * image = dynamic_cast<Image *>(node->GetData());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(0), 40u);
  EXPECT_EQ(image->GetDimension(1), 30u);
  Index3D index;
  index.Fill(0);
  EXPECT_EQ(image->GetPixelValueByIndex(index), 0.0);
  index[0] = 7;
  index[1] = 3;
  EXPECT_EQ(image->GetPixelValueByIndex(index), 255.0);

  // idat + 4 is where the IDAT data starts.
  const std::size_t idat = png.find("IDAT");
  std::string flipped = png;
  // Offset 10 lies 6 bytes into the compressed data; changing that byte makes the data disagree
  // with the chunk's CRC.
  flipped[idat + 10] = static_cast<char>(flipped[idat + 10] ^ 0x5a);
  // IHDR's 13 data bytes; the first 8 hold width then height, big-endian.
  std::string hugeHeader = png.substr(png.find("IHDR") + 4, 13);
  hugeHeader.replace(0, 8, "\x00\x01\x00\x00\x00\x01\x00\x00", 8); // 65536 x 65536
  // Each case breaks one thing: the file ends after the signature, ends 8 bytes into IDAT, fails
  // its CRC, holds 40 bytes that do not inflate, has only the first 6 data bytes, or declares a
  // huge size, the last three with correct CRCs.
  const std::pair<const char *, std::string> cases[] = {
    { "signature only", png.substr(0, 8) },
    { "cut inside the image data", png.substr(0, idat + 12) },
    { "image data with a wrong checksum", flipped },
    { "image data that does not inflate", WithChunkData(png, "IDAT", std::string(40, '\x7f')) },
    { "too little image data", WithChunkData(png, "IDAT", png.substr(idat + 4, 6)) },
    { "header of 65536 x 65536 pixels", WithChunkData(png, "IHDR", hugeHeader) },
  };
  for (const auto & [what, bytes] : cases)
  {
    SCOPED_TRACE(what);
    const std::string path = this->Path("corrupt.png");
    WriteBytes(path, bytes);
    auto factory = DataNodeFactory::New();
    factory->SetFileName(path);
    const std::string error = ErrorOf([&] { factory->Update(); });
    // Each refusal must name the file and leave no output; the test can only pass if the process
    // survives the read.
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(factory->GetOutput(), nullptr);
  }
}

class DataNodeFactoryWithFakeReader : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // The framework's factories first, then the fake one, so readers of both kinds can be found.
    RegisterFrameworkIOFactories();
    m_Factory = FakeIOFactory::New();
    itk::ObjectFactoryBase::RegisterFactory(m_Factory);
    FakeReader::Runs = 0;
  }
  void
  TearDown() override
  {
    // Unregistered so that the fake readers do not reach later tests in the same process.
    itk::ObjectFactoryBase::UnRegisterFactory(m_Factory);
  }
  FakeIOFactory::Pointer m_Factory;
};

TEST_F(DataNodeFactoryWithFakeReader, ReadersOfOtherModulesAreFoundThroughTheirIOFactory)
{
  auto factory = DataNodeFactory::New();
  factory->SetFileName("/somewhere/case.fake");
  factory->Update();
  ASSERT_EQ(factory->GetNumberOfOutputs(), 1u);
  EXPECT_EQ(factory->GetOutput()->GetName(), "case");
  // 1.0 is the run count of the first read.
  EXPECT_EQ(dynamic_cast<PointSet *>(factory->GetOutput()->GetData())->GetPoint(0)[0], 1.0);
  // There is a single output, so index 1 gives null.
  EXPECT_EQ(factory->GetOutput(1), nullptr);

  // An unchanged file name does not read again; a new one does.
  factory->Update();
  EXPECT_EQ(FakeReader::Runs, 1);
  factory->SetFileName("/somewhere/case.fake");
  factory->Update();
  EXPECT_EQ(FakeReader::Runs, 1);
  factory->SetFileName("/somewhere/other.fake");
  factory->Update();
  EXPECT_EQ(FakeReader::Runs, 2);
  EXPECT_EQ(factory->GetOutput()->GetName(), "other");
}

TEST_F(DataNodeFactoryWithFakeReader, ReaderFailuresAndReadersWithoutOutputs)
{
  auto factory = DataNodeFactory::New();
  factory->SetFileName("scene.nooutput.fake");
  factory->Update();
  // A reader without outputs gives a factory without outputs, not an error.
  EXPECT_EQ(factory->GetNumberOfOutputs(), 0u);

  // An ITK error of the reader is reported with the file name.
  factory->SetFileName("x.itkfail.fake");
  const std::string error = ErrorOf([&] { factory->Update(); });
  // The ITK error is rewrapped with "cannot read" and the quoted name, and its own text is kept.
  EXPECT_NE(error.find("cannot read \"x.itkfail.fake\""), std::string::npos) << error;
  EXPECT_NE(error.find("the content is broken"), std::string::npos) << error;

  // Other standard exceptions pass unchanged.
  factory->SetFileName("x.logic.fake");
  try
  {
    factory->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const std::logic_error & exception)
  {
    EXPECT_STREQ(exception.what(), "Always initialize the reader");
  }
  // A failed load is tried again by the next Update.
  const int runs = FakeReader::Runs;
  // The failed load left the factory out of date, so this Update runs the reader once more.
  EXPECT_THROW(factory->Update(), std::logic_error);
  EXPECT_EQ(FakeReader::Runs, runs + 1);
}

TEST_F(DataNodeFactoryWithFakeReader, ImagesOfAnyReaderAreHeldToTheGeometryLimits)
{
  auto factory = DataNodeFactory::New();
  factory->SetFileName("near.9e34.fakeimage"); // 9e34 + 2 voxels of 1 mm: inside
  factory->Update();
  ASSERT_EQ(factory->GetNumberOfOutputs(), 1u);
  factory->SetFileName("far.-2e35.fakeimage");
  const std::string error = ErrorOf([&] { factory->Update(); });
  // The factory applies this limit whichever reader made the image; -2e35 lies beyond 1e35 either
  // way.
  EXPECT_NE(error.find("cannot read image \"far.-2e35.fakeimage\": the origin's z (-2e+35) lies beyond the range of "
                       "coordinates an image may have (1e+35 mm either way)"),
            std::string::npos)
    << error;
}

TEST(FrameworkIOFactory, RegisteringTwiceRegistersOnce)
{
  RegisterFrameworkIOFactories();
  RegisterFrameworkIOFactories();
  int adapters = 0;
  // Counts every vemoIOAdapter the registered factories create; the count of 6 holds only if the
  // second call added no duplicates.
  for (const auto & instance : itk::ObjectFactoryBase::CreateAllInstance("vemoIOAdapter"))
  {
    adapters += dynamic_cast<IOAdapterBase *>(instance.GetPointer()) != nullptr ? 1 : 0;
  }
  EXPECT_EQ(adapters, 6);
}

TEST(FileReader, SettingsMarkTheReaderModifiedOnlyWhenTheyChange)
{
  // A PicFileReader serves as the FileReader whose setters are tested.
  auto reader = PicFileReader::New();
  using Setter = std::function<void(const char *)>;
  const std::pair<const char *, Setter> settings[] = {
    { "file name", [&](const char * v) { reader->SetFileName(v); } },
    { "prefix", [&](const char * v) { reader->SetFilePrefix(v); } },
    { "pattern", [&](const char * v) { reader->SetFilePattern(v); } },
  };
  for (const auto & [what, set] : settings)
  {
    SCOPED_TRACE(what);
    set("a.pic");
    // Setting the same value again must keep the modification time, so an unchanged reader is not
    // run again.
    const auto time = reader->GetMTime();
    set("a.pic");
    EXPECT_EQ(reader->GetMTime(), time);
    set("b.pic");
    EXPECT_GT(reader->GetMTime(), time);
    const auto changed = reader->GetMTime();
    set(nullptr);
    // nullptr counts as a change, and the checks below show that it is stored as an empty string.
    EXPECT_GT(reader->GetMTime(), changed);
  }
  EXPECT_EQ(reader->GetFileName(), "");
  EXPECT_EQ(reader->GetFilePrefix(), "");
  EXPECT_EQ(reader->GetFilePattern(), "");
}
} // namespace
} // namespace vemo
