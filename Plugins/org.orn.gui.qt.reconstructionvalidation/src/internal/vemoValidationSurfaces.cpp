#include "vemoValidationSurfaces.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkDelaunay2D.h>
#include <vtkExecutive.h>
#include <vtkNew.h>
#include <vtkSTLReader.h>
#include <vtkSTLWriter.h>

#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** Collects the error messages of a VTK algorithm instead of printing them. */
class ErrorCollector
{
public:
  /** Observes the algorithm and its executive, which reports failed requests. */
  explicit ErrorCollector(vtkAlgorithm * algorithm)
  {
    m_Callback->SetClientData(&m_Messages);
    m_Callback->SetCallback([](vtkObject *, unsigned long, void * clientData, void * callData) {
      auto * messages = static_cast<std::string *>(clientData);
      if (callData)
      {
        *messages += static_cast<const char *>(callData);
      }
    });
    algorithm->AddObserver(vtkCommand::ErrorEvent, m_Callback);
    algorithm->GetExecutive()->AddObserver(vtkCommand::ErrorEvent, m_Callback);
  }

  const std::string & Messages() const { return m_Messages; }

private:
  vtkNew<vtkCallbackCommand> m_Callback;
  std::string m_Messages;
};
} // namespace

vtkSmartPointer<vtkPolyData>
LoadReferenceSurface(const std::string & path)
{
  vtkNew<vtkSTLReader> reader;
  ErrorCollector errors(reader);
  reader->SetFileName(path.c_str());
  reader->Update();
  vtkPolyData * output = reader->GetOutput();
  if (!errors.Messages().empty() || reader->GetErrorCode() != 0 || output->GetNumberOfCells() == 0)
  {
    vemoGenericExceptionMacro(<< "Cannot read the surface " << path
                              << (errors.Messages().empty() ? std::string(": no triangles") : ": " + errors.Messages()));
  }
  // Disconnected from the reader, which goes away here.
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->ShallowCopy(output);
  return surface;
}

vtkSmartPointer<vtkPolyData>
TriangulateReconstruction(vtkPoints * points)
{
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(points);
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(input);
  delaunay->Update();
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->ShallowCopy(delaunay->GetOutput());
  return surface;
}

void
SaveSurface(vtkPolyData * surface, const std::string & path)
{
  vtkNew<vtkSTLWriter> writer;
  ErrorCollector errors(writer);
  writer->SetFileName(path.c_str());
  writer->SetInputData(surface);
  if (writer->Write() != 1 || !errors.Messages().empty() || writer->GetErrorCode() != 0)
  {
    vemoGenericExceptionMacro(<< "Cannot write the surface " << path << ": " << errors.Messages());
  }
}
} // namespace vemo
