/*
 * Writes time step 0 of a Surface in the format that its extension names: XML poly data, legacy
 * VTK, Wavefront OBJ or STL. GenerateData checks the input, the file name, the poly data and the
 * extension, and warns when later steps are not empty. It then writes through WriteAtomically. For
 * XML and legacy output the VTK writer first fills a string, OBJ text is composed here, and STL is
 * written by VTK into the temporary path that WriteAtomically supplies. Success is set only after
 * the write has returned.
 */
#include "vemoSurfaceVtkWriter.h"

#include <functional>
#include <sstream>

#include <vtkAlgorithm.h>
#include <vtkCellArray.h>
#include <vtkErrorCode.h>
#include <vtkExecutive.h>
#include <vtkIdList.h>
#include <vtkNew.h>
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
  return "Surface files (*.vtp *.vtk *.stl *.obj)";
}

std::string
SurfaceVtkWriter::GetDefaultExtension()
{
  return ".vtp";
}

std::vector<std::string>
SurfaceVtkWriter::GetPossibleFileExtensions()
{
  return { ".vtp", ".vtk", ".stl", ".obj" };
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
    // Data that is not a Surface is ignored; otherwise the input is set and the pipeline runs,
    // which calls GenerateData.
    this->SetInput(static_cast<Surface *>(data));
    this->Update();
  }
}

void
SurfaceVtkWriter::GenerateData()
{
  // Success stays false whenever one of the exceptions below ends the write early.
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
  // FindExtension picks from the four known extensions; an empty result means none of them
  // matched, and the name is refused.
  const std::string extension = FindExtension(path, this->GetPossibleFileExtensions());
  if (extension.empty())
  {
    vemoExceptionMacro(<< "cannot write surface \"" << path
                       << "\": unknown extension (possible: .vtp, .vtk, .stl, .obj)");
  }
  // The warning is given once, at the first later step that is not empty; empty later steps are
  // dropped without notice.
  for (unsigned int t = 1; t < surface->GetTimeSteps(); ++t)
  {
    if (!surface->IsEmpty(t))
    {
      vemoWarningMacro(<< "the surface has " << surface->GetTimeSteps()
                       << " time steps; only time step 0 is written to \"" << path << "\"");
      break;
    }
  }

  // Written beside the target and renamed when complete. The XML and the
  // legacy writers share no base class with Write(). They write into memory:
  // VTK's XML writer crashes when its file fills up the disk, and the bytes
  // are then written with every step checked.
  const auto run = [this, &path](vtkAlgorithm * writer, const std::function<int()> & write, VtkErrorCatcher & errors)
  {
    errors.Observe(writer);
    errors.Observe(writer->GetExecutive());
    // A write counts as failed when Write returns anything but 1, when an error was caught from
    // the writer or its executive, or when the error code is set. Caught messages are preferred
    // over the error code's text in the exception.
    if (write() != 1 || errors.HasErrors() || writer->GetErrorCode() != vtkErrorCode::NoError)
    {
      vemoExceptionMacro(<< "cannot write surface \"" << path << "\": "
                         << (errors.HasErrors() ? errors.GetMessages()
                                                : vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode())));
    }
  };
  if (extension == ".vtp")
  {
    VtkErrorCatcher errors;
    vtkNew<vtkXMLPolyDataWriter> writer;
    writer->WriteToOutputStringOn();
    writer->SetInputData(polyData);
    writer->SetDataModeToBinary();
    writer->SetCompressorTypeToZLib();
    // Mesh coordinates shrink little more at slower levels; level 1 writes a
    // proposal's surfaces in about half the time of the default.
    writer->SetCompressionLevel(1);
    run(
      writer, [&writer]() { return writer->Write(); }, errors);
    this->WriteAtomically(path, CannotWrite("surface", path), writer->GetOutputString());
  }
  else if (extension == ".vtk")
  {
    VtkErrorCatcher errors;
    vtkNew<vtkPolyDataWriter> writer;
    writer->WriteToOutputStringOn();
    writer->SetInputData(polyData);
    writer->SetFileTypeToBinary();
    run(
      writer, [&writer]() { return writer->Write(); }, errors);
    // The length is passed explicitly because binary legacy output can contain zero bytes, where a
    // plain C-string copy would stop.
    this->WriteAtomically(
      path,
      CannotWrite("surface", path),
      std::string(writer->GetOutputString(), static_cast<std::size_t>(writer->GetOutputStringLength())));
  }
  else if (extension == ".obj")
  {
    // Wavefront OBJ (vertices and triangles) for 3D printing and navigation
    // systems, composed in memory so that every step of the write is checked.
    VtkErrorCatcher errors;
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(polyData);
    // Lines and vertices are dropped, so only triangles become faces.
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    errors.Observe(triangles);
    triangles->Update();
    if (errors.HasErrors())
    {
      vemoExceptionMacro(<< "cannot write surface \"" << path << "\": " << errors.GetMessages());
    }
    vtkPolyData * mesh = triangles->GetOutput();
    std::ostringstream text;
    // Nine significant digits let single-precision coordinates read back unchanged.
    text.precision(9);
    text << "# " << mesh->GetNumberOfPoints() << " vertices, " << mesh->GetNumberOfPolys() << " triangles\n";
    double p[3];
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
    {
      mesh->GetPoint(i, p);
      text << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    }
    vtkNew<vtkIdList> ids;
    vtkCellArray * polys = mesh->GetPolys();
    polys->InitTraversal();
    while (polys->GetNextCell(ids))
    {
      text << "f";
      for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
      {
        // OBJ indices start at 1: point ids 0, 1, 2 become f 1 2 3.
        text << " " << ids->GetId(k) + 1;
      }
      text << "\n";
    }
    this->WriteAtomically(path, CannotWrite("surface", path), text.str());
  }
  else
  {
    this->WriteAtomically(path,
                          CannotWrite("surface", path),
                          [&](const std::string & temporaryPath)
                          {
                            VtkErrorCatcher errors;
                            // STL holds only triangles, so polygons are triangulated before the
                            // writer sees them.
                            vtkNew<vtkTriangleFilter> triangles;
                            triangles->SetInputData(polyData);
                            errors.Observe(triangles);
                            vtkNew<vtkSTLWriter> writer;
                            writer->SetFileName(temporaryPath.c_str());
                            writer->SetInputConnection(triangles->GetOutputPort());
                            writer->SetFileTypeToBinary();
                            // A failure here throws from inside the callback that WriteAtomically
                            // runs.
                            run(
                              writer, [&writer]() { return writer->Write(); }, errors);
                          });
  }
  this->SetSuccess(true);
}
} // namespace vemo
