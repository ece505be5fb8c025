#ifndef vemoDataStorageValidationResults_h
#define vemoDataStorageValidationResults_h

#include <vector>

#include "vemoDataStorage.h"
#include "vemoPointSet.h"
#include "vemoValidationResultSink.h"

namespace vemo
{
/** Puts the results of a validation run into a data storage, as the view
 * shows them: per compared dataset the nodes "{NAME}_reference" and
 * "{NAME}_reconstruction" (looked up by name, or made with the name, the
 * surface and the bool property "binary" false and added without parent; an
 * existing node only gets the new surface), then the node properties the run
 * asks for ("visible", "opacity", "color", "scalar visibility"), and the
 * views of the rendering manager are initialised to the reconstruction
 * surface's time geometry. It also keeps the current reconstruction point
 * set (the kept points of the last dataset read) and the results of the
 * compared datasets in the order they came. */
class DataStorageValidationResults : public ValidationResultSink
{
public:
  explicit DataStorageValidationResults(DataStorage * storage);

  void
  ReconstructionRead(const std::string & datasetName, vtkPoints * keptPoints) override;
  void
  SurfacesReady(const ValidationSurfaceNode & reference, const ValidationSurfaceNode & reconstruction) override;
  void
  DatasetValidated(const ValidationResult & result) override;

  /** The results of the compared datasets, first compared first. */
  const std::vector<ValidationResult> &
  GetResults() const
  {
    return m_Results;
  }

  /** The kept points of the last dataset read (indices from 0), null before. */
  PointSet *
  GetCurrentReconstruction() const
  {
    return m_CurrentReconstruction;
  }

private:
  void
  PutSurface(const ValidationSurfaceNode & surface);

  DataStorage::Pointer m_Storage;
  PointSet::Pointer m_CurrentReconstruction;
  std::vector<ValidationResult> m_Results;
};
} // namespace vemo

#endif
