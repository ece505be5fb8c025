#include "vemoSurfaceVtkWriter.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include <vtkAlgorithm.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSTLWriter.h>
#include <vtkTriangleFilter.h>
#include <vtkXMLPolyDataWriter.h>

#include "vemoVtkErrorCatcher.h"

namespace vemo
{
void
SurfaceVtkWriter::SetInput(const Surface * surface)
{
  this->SetNthInput(0, const_cast<Surface *>(surface));
}

const Surface *
SurfaceVtkWriter::GetInput()
{
  return dynamic_cast<const Surface *>(this->itk::ProcessObject::GetInput(0));
}

std::string
SurfaceVtkWriter::GetDefaultFilename()
{
  return "Surface.vtp";
}

std::string
SurfaceVtkWriter::GetFileDialogPattern()
{
  return "Surface files (*.vtp *.vtk *.stl)";
}

std::string
SurfaceVtkWriter::GetDefaultExtension()
{
  return ".vtp";
}

std::vector<std::string>
SurfaceVtkWriter::GetPossibleFileExtensions()
{
  return { ".vtp", ".vtk", ".stl" };
}

bool
SurfaceVtkWriter::CanWriteBaseDataType(BaseData * data)
{
  return dynamic_cast<Surface *>(data) != nullptr;
}

void
SurfaceVtkWriter::DoWrite(BaseData * data)
{
  if (this->CanWriteBaseDataType(data))
  {
    this->SetInput(static_cast<Surface *>(data));
    this->Update();
  }
}

void
SurfaceVtkWriter::GenerateData()
{
  this->SetSuccess(false);
  const Surface * surface = this->GetInput();
  const std::string & path = this->GetFileName();
  if (surface == nullptr)
  {
    vemoExceptionMacro(<< "no surface to write to \"" << path << "\"");
  }
  if (path.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  vtkPolyData * polyData = surface->GetVtkPolyData(0);
  if (polyData == nullptr)
  {
    vemoExceptionMacro(<< "cannot write surface \"" << path << "\": time step 0 has no poly data");
  }
  const std::string extension = FindExtension(path, this->GetPossibleFileExtensions());
  if (extension.empty())
  {
    vemoExceptionMacro(<< "cannot write surface \"" << path << "\": unknown extension (possible: .vtp, .vtk, .stl)");
  }
  for (unsigned int t = 1; t < surface->GetTimeSteps(); ++t)
  {
    if (!surface->IsEmpty(t))
    {
      vemoWarningMacro(<< "the surface has " << surface->GetTimeSteps() << " time steps; only time step 0 is written to \""
                       << path << "\"");
      break;
    }
  }

  VtkErrorCatcher errors;
  // The XML and the legacy writers share no base class with Write().
  vtkSmartPointer<vtkAlgorithm> writer;
  std::function<int()> write;
  if (extension == ".vtp")
  {
    auto xmlWriter = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    xmlWriter->SetFileName(path.c_str());
    xmlWriter->SetInputData(polyData);
    xmlWriter->SetDataModeToBinary();
    xmlWriter->SetCompressorTypeToZLib();
    writer = xmlWriter;
    write = [xmlWriter]() { return xmlWriter->Write(); };
  }
  else if (extension == ".vtk")
  {
    auto legacyWriter = vtkSmartPointer<vtkPolyDataWriter>::New();
    legacyWriter->SetFileName(path.c_str());
    legacyWriter->SetInputData(polyData);
    legacyWriter->SetFileTypeToBinary();
    writer = legacyWriter;
    write = [legacyWriter]() { return legacyWriter->Write(); };
  }
  else
  {
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(polyData);
    errors.Observe(triangles);
    auto stlWriter = vtkSmartPointer<vtkSTLWriter>::New();
    stlWriter->SetFileName(path.c_str());
    stlWriter->SetInputConnection(triangles->GetOutputPort());
    stlWriter->SetFileTypeToBinary();
    writer = stlWriter;
    write = [stlWriter]() { return stlWriter->Write(); };
  }
  errors.Observe(writer);
  errors.Observe(writer->GetExecutive());
  const int written = write();
  if (written != 1 || errors.HasErrors() || writer->GetErrorCode() != vtkErrorCode::NoError)
  {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(path, ignored))
    {
      std::filesystem::remove(path, ignored);
    }
    vemoExceptionMacro(<< "cannot write surface \"" << path << "\": "
                       << (errors.HasErrors() ? errors.GetMessages()
                                              : vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode())));
  }
  this->SetSuccess(true);
}
} // namespace vemo
