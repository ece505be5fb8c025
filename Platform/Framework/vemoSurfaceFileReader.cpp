#include "vemoSurfaceFileReader.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <vtkAlgorithm.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkOBJReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSTLReader.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoVtkErrorCatcher.h"

namespace vemo
{
namespace
{
/** The problem of an STL file whose binary triangle count claims more
 * triangles than the file holds, or "" when the count fits or the file is
 * text. A binary STL file is an 80-byte header, a 32-bit little-endian
 * triangle count and 50 bytes per triangle; VTK reserves memory for the
 * claimed count before reading, so a few bytes could ask for gigabytes. Text
 * files start with "solid" and hold only printable characters and white space
 * in their first 256 bytes. */
std::string
StlSizeProblem(const std::string & fileName)
{
  constexpr std::uintmax_t HeaderSize = 80;
  constexpr std::uintmax_t TriangleSize = 50;
  std::ifstream file(fileName, std::ios::binary);
  std::array<unsigned char, 256> start{};
  file.read(reinterpret_cast<char *>(start.data()), static_cast<std::streamsize>(start.size()));
  const auto length = static_cast<std::size_t>(file.gcount());
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(fileName, error);
  if (error || length < HeaderSize + 4)
  {
    return {};
  }
  bool text = std::string(start.begin(), start.begin() + 5) == "solid";
  for (std::size_t i = 0; text && i < length; ++i)
  {
    const unsigned char c = start[i];
    text = (c >= 0x20 && c < 0x7f) || (c >= '\t' && c <= '\r');
  }
  std::uintmax_t triangles = 0;
  for (int i = 3; i >= 0; --i)
  {
    triangles = triangles << 8 | start[HeaderSize + static_cast<std::size_t>(i)];
  }
  const std::uintmax_t needed = HeaderSize + 4 + triangles * TriangleSize;
  if (text || needed <= size)
  {
    return {};
  }
  return "the binary STL file claims " + std::to_string(triangles) + " triangles, which need " +
         std::to_string(needed) + " bytes, but it holds " + std::to_string(size) + " bytes";
}
} // namespace

bool
SurfaceFileReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  for (const char * extension : { ".vtp", ".vtk", ".stl", ".obj" })
  {
    if (HasExtension(fileName, extension, true))
    {
      return true;
    }
  }
  return false;
}

void
SurfaceFileReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    vemoExceptionMacro(<< "cannot read surface \"" << fileName << "\": the file does not exist or is no regular file");
  }

  // Errors that VTK raises while checking or reading become the exception's text.
  VtkErrorCatcher errors;
  auto observed = [&errors](auto reader) {
    errors.Observe(reader);
    errors.Observe(reader->GetExecutive());
    return reader;
  };
  vtkSmartPointer<vtkAlgorithm> reader;
  if (HasExtension(fileName, ".vtp", true))
  {
    auto xmlReader = observed(vtkSmartPointer<vtkXMLPolyDataReader>::New());
    if (!xmlReader->CanReadFile(fileName.c_str()))
    {
      vemoExceptionMacro(<< "cannot read surface \"" << fileName << "\": not a VTK XML poly data file");
    }
    xmlReader->SetFileName(fileName.c_str());
    reader = xmlReader;
  }
  else if (HasExtension(fileName, ".vtk", true))
  {
    auto legacyReader = observed(vtkSmartPointer<vtkPolyDataReader>::New());
    legacyReader->SetFileName(fileName.c_str());
    if (!legacyReader->IsFilePolyData())
    {
      vemoExceptionMacro(<< "cannot read surface \"" << fileName << "\": not a legacy VTK poly data file");
    }
    reader = legacyReader;
  }
  else if (HasExtension(fileName, ".stl", true))
  {
    if (const std::string problem = StlSizeProblem(fileName); !problem.empty())
    {
      vemoExceptionMacro(<< "cannot read surface \"" << fileName << "\": " << problem);
    }
    auto stlReader = observed(vtkSmartPointer<vtkSTLReader>::New());
    stlReader->SetFileName(fileName.c_str());
    reader = stlReader;
  }
  else if (HasExtension(fileName, ".obj", true))
  {
    auto objReader = observed(vtkSmartPointer<vtkOBJReader>::New());
    objReader->SetFileName(fileName.c_str());
    reader = objReader;
  }
  else
  {
    vemoExceptionMacro(<< "cannot read surface \"" << fileName << "\": unknown extension");
  }
  reader->Update();
  if (errors.HasErrors() || reader->GetErrorCode() != 0)
  {
    vemoExceptionMacro(<< "cannot read surface \"" << fileName << "\": "
                       << (errors.HasErrors() ? errors.GetMessages()
                                              : vtkErrorCode::GetStringFromErrorCode(reader->GetErrorCode())));
  }
  vtkSmartPointer<vtkPolyData> polyData = vtkPolyData::SafeDownCast(reader->GetOutputDataObject(0));
  if (polyData == nullptr)
  {
    vemoExceptionMacro(<< "cannot read surface \"" << fileName << "\": the file holds no poly data");
  }
  this->GetOutput()->SetVtkPolyData(polyData, 0);
}
} // namespace vemo
