#ifndef vemoValidationResultSink_h
#define vemoValidationResultSink_h

#include <array>
#include <optional>
#include <string>

#include <vtkPoints.h>

#include "vemoSurface.h"
#include "vemoValidationReport.h"

namespace vemo
{
/** A surface of a validated dataset with the data node it belongs in. */
struct ValidationSurfaceNode
{
  /** Node name: dataset name + "_reference" or + "_reconstruction". */
  std::string name;
  Surface::Pointer surface;
  /** Node property "visible". */
  bool visible = false;
  /** Node property "opacity", when set. */
  std::optional<float> opacity;
  /** Node property "color" (red, green, blue), when set. */
  std::optional<std::array<float, 3>> color;
  /** Node property "scalar visibility": the surface is drawn in the colours
   * of its points (the distance colours of a reconstruction). */
  bool scalarColours = false;
};

/** What a run found for one compared dataset: the report row and where the
 * report goes, and the top of the distance colour scale of its points. */
struct ValidationResult
{
  std::string criterion;
  std::string datasetName;
  /** The report file of the criterion (results_<criterion>.csv in the output folder). */
  std::string reportPath;
  ValidationData data;
  /** Distances from 0 to this value (mm) span the colour scale; beyond it red. */
  double colourScaleMaximum = 1.0;
};

/** Receives what a validation run hands out per dataset, so that the data
 * storage (or any other consumer) can take the results without the run
 * knowing it. */
class ValidationResultSink
{
public:
  virtual ~ValidationResultSink() = default;

  /** The kept points of a dataset, once they are read (before the dataset is
   * compared; also for datasets skipped afterwards). They replace the view's
   * current reconstruction point set. */
  virtual void
  ReconstructionRead(const std::string & datasetName, vtkPoints * keptPoints) = 0;

  /** The two surfaces of a compared dataset. For each, the node of that name is
   * looked up in the data storage, or created with the bool property "binary"
   * false and added without parent; it then gets the surface and the given
   * properties. */
  virtual void
  SurfacesReady(const ValidationSurfaceNode & reference, const ValidationSurfaceNode & reconstruction) = 0;

  /** The result of a compared dataset, after its surfaces. Ignored by default. */
  virtual void
  DatasetValidated(const ValidationResult &)
  {
  }
};
} // namespace vemo

#endif
