#ifndef vemoValidationGuiThreadForwarder_h
#define vemoValidationGuiThreadForwarder_h

#include <functional>
#include <memory>
#include <string>

#include "vemoValidationMessageSink.h"
#include "vemoValidationProgress.h"
#include "vemoValidationResultSink.h"

class QObject;

namespace vemo
{
/** Hands what a validation run reports on a worker thread over to the GUI
 * thread, where the data storage, the progress bar's observers and the
 * widgets live.
 *
 * Takes a context object of the GUI thread, which must outlive the run, the
 * GUI-side result sink, the GUI-side progress and a function that shows a
 * warning. Every call returns at once: the worker never waits for the GUI
 * thread, so the GUI thread may wait for the worker. Results and warnings are
 * dropped when the context object is destroyed before they arrive; progress
 * goes through the application object and always arrives (the progress bar
 * outlives any view). The GUI side gets its own copies of points and surfaces,
 * because the run goes on using its own (it saves the triangulated surface
 * after handing it out). Refuses a null context (itk::ExceptionObject). */
class ValidationGuiThreadForwarder
  : public ValidationMessageSink
  , public ValidationResultSink
  , public ValidationProgress
{
public:
  using WarningFunction = std::function<void(const std::string & text)>;

  ValidationGuiThreadForwarder(QObject * context,
                               std::shared_ptr<ValidationResultSink> results,
                               std::shared_ptr<ValidationProgress> progress,
                               WarningFunction showWarning);

  void
  ShowWarning(const std::string & text) override;
  void
  ReconstructionRead(const std::string & datasetName, vtkPoints * keptPoints) override;
  void
  SurfacesReady(const ValidationSurfaceNode & reference, const ValidationSurfaceNode & reconstruction) override;
  void
  DatasetValidated(const ValidationResult & result) override;
  void
  AddStepsToDo(unsigned int steps) override;
  void
  Progress(unsigned int steps) override;

private:
  QObject * m_Context;
  std::shared_ptr<ValidationResultSink> m_Results;
  std::shared_ptr<ValidationProgress> m_Progress;
  WarningFunction m_ShowWarning;
};
} // namespace vemo

#endif
