/*
 * Tests FileWriterRegistry, which picks a writer for a data object and a file name, together with
 * its Write function. Writers are looked up by data type and extension, and checked by class name
 * and by the file name they were handed. An image is written and then read back through
 * DataNodeFactory, and refusals must name the file and list the possible extensions. A test-only
 * factory registers SpecialImageWriter under FileWriterRegistry::OverrideName, so that a longer
 * extension is matched before a shorter one.
 */
#include <gtest/gtest.h>

#include <itkCreateObjectFunction.h>
#include <itkVersion.h>
#include <vtkSphereSource.h>

#include "vemoDataNodeFactory.h"
#include "vemoFileWriterRegistry.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoImageWriter.h"
#include "vemoPointSet.h"
#include "vemoPointSetWriter.h"
#include "vemoSurface.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
/** An image writer of one longer extension, to show that the longest match wins. */
class SpecialImageWriter : public ImageWriter
{
public:
  vemoClassMacro(SpecialImageWriter, ImageWriter);
  itkFactorylessNewMacro(Self);
  std::vector<std::string>
  GetPossibleFileExtensions() override
  {
    // Ends in .nrrd like the plain image writer's extension, so both writers match x.special.nrrd.
    return { ".special.nrrd" };
  }
};

class SpecialWriterFactory : public itk::ObjectFactoryBase
{
public:
  vemoClassMacro(SpecialWriterFactory, itk::ObjectFactoryBase);
  itkFactorylessNewMacro(Self);
  const char *
  GetITKSourceVersion() const override
  {
    return ITK_SOURCE_VERSION;
  }
  const char *
  GetDescription() const override
  {
    return "test writer";
  }

protected:
  SpecialWriterFactory()
  {
    // Registered under the registry's override name, enabled, creating a SpecialImageWriter for
    // each request.
    this->RegisterOverride(FileWriterRegistry::OverrideName,
                           "SpecialImageWriter",
                           "test writer",
                           true,
                           itk::CreateObjectFunction<SpecialImageWriter>::New());
  }
};

class FileWriterRegistryTest : public TemporaryDirectoryTest
{
};

TEST_F(FileWriterRegistryTest, FindsTheFrameworkWriterByDataTypeAndExtension)
{
  auto image = TestImages::Make<unsigned char>(3, 3, 3, [](int x, int, int) { return x; });
  auto surface = Surface::New();
  vtkNew<vtkSphereSource> sphere;
  sphere->Update();
  surface->SetVtkPolyData(sphere->GetOutput(), 0);
  auto pointSet = PointSet::New();

  struct Case
  {
    BaseData * data;
    const char * fileName;
    const char * writer; // class name, "" for none
  };
  // Extensions match case-sensitively, so a.MPS finds no writer. A data type the writer does not
  // take, a name without an extension and null data also find none.
  const Case cases[] = {
    { image, "a.nii.gz", "ImageWriter" },
    { image, "a.pic", "ImageWriter" },
    { image, "a.vtp", "" },
    { surface, "a.vtp", "SurfaceVtkWriter" },
    { surface, "a.stl", "SurfaceVtkWriter" },
    { surface, "a.nrrd", "" },
    { pointSet, "a.mps", "PointSetWriter" },
    { pointSet, "a.MPS", "" },
    { pointSet, "a.mrk.json", "PointListWriter" },
    { pointSet, "a.csv", "PointListWriter" },
    { image, "a", "" },
    { nullptr, "a.nii", "" },
  };
  for (const Case & c : cases)
  {
    const auto writer = FileWriterRegistry::GetWriter(c.data, c.fileName);
    EXPECT_EQ(writer ? std::string(writer->GetNameOfClass()) : std::string(), c.writer) << c.fileName;
    if (writer)
    {
      // A writer that is found already holds the file name it was chosen for.
      EXPECT_EQ(writer->GetFileName(), c.fileName);
    }
  }
  // The point set's extensions, in the order the registry returns them.
  EXPECT_EQ(FileWriterRegistry::GetExtensions(pointSet), (std::vector<std::string>{ ".mps", ".mrk.json", ".csv" }));
}

TEST_F(FileWriterRegistryTest, WritesWhatFileLoadingReadsBack)
{
  auto image = TestImages::Make<short>(4, 3, 2, [](int x, int y, int z) { return x + 10 * y - 100 * z; });
  FileWriterRegistry::Write(image, Path("image.nrrd"));
  auto factory = DataNodeFactory::New();
  factory->SetFileName(Path("image.nrrd"));
  factory->Update();
  auto * back = dynamic_cast<Image *>(factory->GetOutput()->GetData());
  ASSERT_NE(back, nullptr);
  // Voxel (3, 2, 1) holds 3 + 10 * 2 - 100 * 1 = -77.
  EXPECT_EQ(TestImages::At(back, 3, 2, 1), 3 + 20 - 100);
}

TEST_F(FileWriterRegistryTest, RefusesWithTheFileAndThePossibleExtensions)
{
  auto surface = Surface::New();
  try
  {
    // .nii is not among a surface's extensions, so Write refuses.
    FileWriterRegistry::Write(surface, Path("a.nii"));
    FAIL() << "written";
  }
  catch (const itk::ExceptionObject & e)
  {
    const std::string text = e.GetDescription();
    EXPECT_NE(text.find(Path("a.nii")), std::string::npos) << text;
    EXPECT_NE(text.find("possible: .vtp, .vtk, .stl, .obj"), std::string::npos) << text;
  }
  // A writer that fails (a surface without poly data) names the file too.
  try
  {
    FileWriterRegistry::Write(surface, Path("b.vtp"));
    FAIL() << "written";
  }
  catch (const itk::ExceptionObject & e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find(Path("b.vtp")), std::string::npos) << e.GetDescription();
  }
}

TEST_F(FileWriterRegistryTest, LongestMatchingExtensionWins)
{
  // Registers the test factory so that later lookups see the longer extension.
  RegisterIOFactoryOnce(SpecialWriterFactory::New());
  auto image = TestImages::Make<unsigned char>(2, 2, 2, [](int, int, int) { return 1; });
  EXPECT_STREQ(FileWriterRegistry::GetWriter(image, "x.special.nrrd")->GetNameOfClass(), "SpecialImageWriter");
  EXPECT_STREQ(FileWriterRegistry::GetWriter(image, "x.nrrd")->GetNameOfClass(), "ImageWriter");
  // A second registration of the same factory class is refused.
  EXPECT_FALSE(RegisterIOFactoryOnce(SpecialWriterFactory::New()));
}
} // namespace
} // namespace vemo
