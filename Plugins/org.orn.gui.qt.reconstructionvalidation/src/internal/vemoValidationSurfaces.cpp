#include "vemoValidationSurfaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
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
  // The triangulation inserts points one by one and walks from the last new
  // triangle to the next point; fed in serpentine rows over the x-y bounds,
  // consecutive points are neighbours and the walks stay short (20 times
  // faster for 10^5 points in random order). The triangles are then mapped
  // back to the points' own indices.
  const vtkIdType n = points->GetNumberOfPoints();
  double bounds[6] = { 0, 0, 0, 0, 0, 0 };
  points->GetBounds(bounds);
  const double height = bounds[3] - bounds[2];
  const long rows = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(n)) / 2.0));
  struct Key
  {
    long row;
    double along;
    vtkIdType id;
  };
  std::vector<Key> keys(static_cast<size_t>(n));
  for (vtkIdType i = 0; i < n; ++i)
  {
    const double * p = points->GetPoint(i);
    const long row =
      height > 0.0 ? std::clamp(static_cast<long>((p[1] - bounds[2]) / height * rows), 0L, rows - 1) : 0L;
    keys[static_cast<size_t>(i)] = { row, row % 2 == 0 ? p[0] : -p[0], i };
  }
  std::sort(keys.begin(), keys.end(), [](const Key & left, const Key & right) {
    return left.row != right.row ? left.row < right.row : (left.along != right.along ? left.along < right.along
                                                                                      : left.id < right.id);
  });
  vtkNew<vtkPoints> ordered;
  ordered->SetDataType(points->GetDataType());
  ordered->SetNumberOfPoints(n);
  for (vtkIdType i = 0; i < n; ++i)
  {
    ordered->SetPoint(i, points->GetPoint(keys[static_cast<size_t>(i)].id));
  }
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(ordered);
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(input);
  delaunay->Update();

  vtkCellArray * triangles = delaunay->GetOutput()->GetPolys();
  vtkNew<vtkCellArray> mapped;
  mapped->AllocateExact(triangles->GetNumberOfCells(), triangles->GetNumberOfConnectivityIds());
  vtkNew<vtkIdList> ids;
  for (triangles->InitTraversal(); triangles->GetNextCell(ids);)
  {
    for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j)
    {
      ids->SetId(j, keys[static_cast<size_t>(ids->GetId(j))].id);
    }
    mapped->InsertNextCell(ids);
  }
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(points);
  surface->SetPolys(mapped);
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
