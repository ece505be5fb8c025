/*
 * Helpers that write test inputs to disk: a uniquely named temporary folder that is removed with
 * its contents on destruction, text files, PNG masks, binary STL surfaces and point set files.
 * Each writer first creates missing parent folders, so tests can name nested paths directly. Text
 * and STL writes and folder creation throw std::runtime_error on failure, and ReadTextFile gives
 * back the bytes written.
 */
#include "vemoValidationTestFiles.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkPNGImageIOFactory.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSTLWriter.h>

#include "vemoPointSetWriter.h"

namespace vemo
{
namespace test
{
namespace
{
void
CreateParentFolder(const std::string & path)
{
  const auto parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder to create, so this step is skipped for it.
  if (!parent.empty())
  {
    std::filesystem::create_directories(parent);
  }
}
} // namespace

TemporaryFolder::TemporaryFolder()
{
  std::random_device random;
  // create_directory returns false when the name already exists, so a colliding random name gets
  // another try, up to 100 in all.
  for (int attempt = 0; attempt < 100; ++attempt)
  {
    auto candidate = std::filesystem::temp_directory_path() / ("vemo-recval-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate))
    {
      m_Path = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TemporaryFolder::~TemporaryFolder()
{
  std::error_code error;
  // The error_code overload keeps the destructor from throwing, and a failed removal is ignored.
  std::filesystem::remove_all(m_Path, error);
}

void
WriteTextFile(const std::string & path, const std::string & text)
{
  CreateParentFolder(path);
  // Binary mode keeps line endings unchanged, so ReadTextFile returns exactly what was written.
  std::ofstream file(path, std::ios::binary);
  file << text;
  // Checked after writing, so both a failed open and a failed write throw.
  if (!file)
  {
    throw std::runtime_error("cannot write " + path);
  }
}

std::string
ReadTextFile(const std::string & path)
{
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void
WriteMask(const std::string & path,
          unsigned int width,
          unsigned int height,
          const std::vector<std::pair<unsigned int, unsigned int>> & excludedPixels)
{
  using ImageType = itk::Image<unsigned char, 2>;
  // Registers PNG support so the generic writer can handle a .png file name.
  itk::PNGImageIOFactory::RegisterOneFactory();
  auto image = ImageType::New();
  ImageType::RegionType region;
  region.SetSize({ { width, height } });
  image->SetRegions(region);
  image->Allocate();
  // Kept pixels are 0. Each excluded pixel, given as (x, y), is set to 255.
  image->FillBuffer(0);
  for (const auto & pixel : excludedPixels)
  {
    image->SetPixel({ { pixel.first, pixel.second } }, 255);
  }
  CreateParentFolder(path);
  auto writer = itk::ImageFileWriter<ImageType>::New();
  writer->SetFileName(path);
  writer->SetInput(image);
  writer->Update();
}

// A square from −halfSize to halfSize in the z = 0 plane, split into two triangles along the
// diagonal from point 0 to point 2.
vtkSmartPointer<vtkPolyData>
PlaneSurface(double halfSize)
{
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(-halfSize, -halfSize, 0.0);
  points->InsertNextPoint(halfSize, -halfSize, 0.0);
  points->InsertNextPoint(halfSize, halfSize, 0.0);
  points->InsertNextPoint(-halfSize, halfSize, 0.0);
  vtkNew<vtkCellArray> triangles;
  const vtkIdType first[3] = { 0, 1, 2 };
  const vtkIdType second[3] = { 0, 2, 3 };
  triangles->InsertNextCell(3, first);
  triangles->InsertNextCell(3, second);
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(points);
  surface->SetPolys(triangles);
  return surface;
}

void
WriteSurface(const std::string & path, vtkPolyData * surface)
{
  CreateParentFolder(path);
  vtkNew<vtkSTLWriter> writer;
  writer->SetFileName(path.c_str());
  writer->SetInputData(surface);
  writer->SetFileTypeToBinary();
  // vtkSTLWriter::Write returns 1 on success.
  if (writer->Write() != 1)
  {
    throw std::runtime_error("cannot write " + path);
  }
}

void
WritePointSetFile(const std::string & path, const std::vector<std::array<double, 3>> & points)
{
  CreateParentFolder(path);
  auto pointSet = PointSet::New();
  for (size_t i = 0; i < points.size(); ++i)
  {
    Point3D point;
    point[0] = points[i][0];
    point[1] = points[i][1];
    point[2] = points[i][2];
    // Point identifiers are the vector indices, starting at 0.
    pointSet->InsertPoint(static_cast<PointSet::PointIdentifier>(i), point);
  }
  auto writer = PointSetWriter::New();
  writer->SetInput(pointSet);
  writer->SetFileName(path);
  writer->Update();
}
} // namespace test
} // namespace vemo
