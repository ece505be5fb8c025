/*
 * Turns a validation run's callbacks into data-storage content: ReconstructionRead keeps the kept
 * points as the current point set, SurfacesReady writes the reference and reconstruction nodes and
 * then resets the views, and DatasetValidated appends each result in arrival order. All calls
 * share the storage given at construction.
 */
#include "vemoDataStorageValidationResults.h"

#include "vemoMacros.h"
#include "vemoRenderingManager.h"

namespace vemo
{
DataStorageValidationResults::DataStorageValidationResults(DataStorage * storage)
  : m_Storage(storage)
{
  // A null storage is refused here, so PutSurface can use m_Storage without checking it.
  if (storage == nullptr)
  {
    vemoGenericExceptionMacro(<< "The validation results need a data storage");
  }
}

void
DataStorageValidationResults::ReconstructionRead(const std::string &, vtkPoints * keptPoints)
{
  auto pointSet = PointSet::New();
  // A null point array reads as zero points, giving an empty set that still replaces the previous
  // one.
  const vtkIdType count = keptPoints ? keptPoints->GetNumberOfPoints() : 0;
  for (vtkIdType i = 0; i < count; ++i)
  {
    Point3D point;
    keptPoints->GetPoint(i, point.GetDataPointer());
    pointSet->InsertPoint(static_cast<PointSet::PointIdentifier>(i), point);
  }
  m_CurrentReconstruction = pointSet;
}

void
DataStorageValidationResults::PutSurface(const ValidationSurfaceNode & surface)
{
  // Lookup by name means a later run reuses the node and only swaps its data, while the properties
  // below are set in both cases.
  DataNode::Pointer node = m_Storage->GetNamedNode(surface.name);
  if (node)
  {
    node->SetData(surface.surface);
  }
  else
  {
    node = DataNode::New();
    node->SetName(surface.name);
    node->SetData(surface.surface);
    node->SetBoolProperty("binary", false);
    m_Storage->Add(node);
  }
  if (surface.opacity)
  {
    node->SetOpacity(*surface.opacity);
  }
  if (surface.color)
  {
    node->SetColor((*surface.color)[0], (*surface.color)[1], (*surface.color)[2]);
  }
  node->SetBoolProperty("scalar visibility", surface.scalarColours);
  node->SetVisibility(surface.visible);
}

void
DataStorageValidationResults::DatasetValidated(const ValidationResult & result)
{
  m_Results.push_back(result);
}

void
DataStorageValidationResults::SurfacesReady(const ValidationSurfaceNode & reference,
                                            const ValidationSurfaceNode & reconstruction)
{
  this->PutSurface(reference);
  this->PutSurface(reconstruction);
  // The views are only reinitialised when there is a reconstruction surface to take a time
  // geometry from.
  if (reconstruction.surface)
  {
    RenderingManager::GetInstance()->InitializeViews(reconstruction.surface->GetTimeGeometry());
  }
}
} // namespace vemo
