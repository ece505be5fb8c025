#include "vemoSurfaceFileReader.h"

#include <filesystem>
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
