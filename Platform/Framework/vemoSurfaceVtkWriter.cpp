#include "vemoSurfaceVtkWriter.h"

#include <functional>

#include <vtkAlgorithm.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <vtkSTLWriter.h>
#include <vtkTriangleFilter.h>
#include <vtkXMLPolyDataWriter.h>

#include "vemoAtomicOutput.h"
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

  // Written beside the target and renamed when complete.
  AtomicOutput output(path);
  if (!output.GetProblem().empty())
  {
    vemoExceptionMacro(<< "cannot write surface \"" << path << "\": " << output.GetProblem());
  }
  VtkErrorCatcher errors;
  // The XML and the legacy writers share no base class with Write(). They
  // write into memory: VTK's XML writer crashes when its file fills up the
  // disk, and the bytes are then written with every step checked.
  vtkSmartPointer<vtkAlgorithm> writer;
  std::function<int()> write;
  std::function<std::string()> inMemory;
  if (extension == ".vtp")
  {
    auto xmlWriter = vtkSmartPointer<vtkXMLPolyDataWriter>::New();
    xmlWriter->WriteToOutputStringOn();
    xmlWriter->SetInputData(polyData);
    xmlWriter->SetDataModeToBinary();
    xmlWriter->SetCompressorTypeToZLib();
    writer = xmlWriter;
    write = [xmlWriter]() { return xmlWriter->Write(); };
    inMemory = [xmlWriter]() { return xmlWriter->GetOutputString(); };
  }
  else if (extension == ".vtk")
  {
    auto legacyWriter = vtkSmartPointer<vtkPolyDataWriter>::New();
    legacyWriter->WriteToOutputStringOn();
    legacyWriter->SetInputData(polyData);
    legacyWriter->SetFileTypeToBinary();
    writer = legacyWriter;
    write = [legacyWriter]() { return legacyWriter->Write(); };
    inMemory = [legacyWriter]()
    {
      return std::string(legacyWriter->GetOutputString(),
                         static_cast<std::size_t>(legacyWriter->GetOutputStringLength()));
    };
  }
  else
  {
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(polyData);
    errors.Observe(triangles);
    auto stlWriter = vtkSmartPointer<vtkSTLWriter>::New();
    stlWriter->SetFileName(output.GetTemporaryPath().c_str());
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
    vemoExceptionMacro(<< "cannot write surface \"" << path << "\": "
                       << output.InTermsOfTarget(errors.HasErrors()
                                                   ? errors.GetMessages()
                                                   : vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode())));
  }
  if ((inMemory && !output.Write(inMemory())) || !output.Commit())
  {
    vemoExceptionMacro(<< "cannot write surface \"" << path << "\": " << output.GetProblem());
  }
  this->SetSuccess(true);
}
} // namespace vemo
