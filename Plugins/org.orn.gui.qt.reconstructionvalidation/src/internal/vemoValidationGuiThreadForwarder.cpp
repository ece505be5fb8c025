/*
 * Relays validation sink calls from the worker thread to the GUI thread. Each call copies its
 * data, captures the shared sink and posts a lambda with Qt::QueuedConnection. The call returns at
 * once, and the sink runs later in the receiver's thread. Results and warnings are queued on
 * m_Context, while progress is queued on the application object.
 */
#include "vemoValidationGuiThreadForwarder.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <vtkNew.h>

#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** A surface node whose surface is a deep copy, so that the two threads never
 * share VTK data. */
ValidationSurfaceNode
CopyOf(const ValidationSurfaceNode & node)
{
  ValidationSurfaceNode copy = node;
  if (node.surface)
  {
    copy.surface = node.surface->Clone();
  }
  return copy;
}
} // namespace

ValidationGuiThreadForwarder::ValidationGuiThreadForwarder(QObject * context,
                                                           std::shared_ptr<ValidationResultSink> results,
                                                           std::shared_ptr<ValidationProgress> progress,
                                                           WarningFunction showWarning)
  : m_Context(context)
  , m_Results(std::move(results))
  , m_Progress(std::move(progress))
  , m_ShowWarning(std::move(showWarning))
{
  // Every relayed result and warning is queued on this object, so without it nothing could be
  // delivered.
  if (context == nullptr)
  {
    vemoGenericExceptionMacro(<< "The validation needs a GUI-thread object to hand its results to");
  }
}

void
ValidationGuiThreadForwarder::ShowWarning(const std::string & text)
{
  if (!m_ShowWarning)
  {
    return;
  }
  // The function object and the text are captured by value, so the queued call does not depend on
  // the caller's string.
  QMetaObject::invokeMethod(
    m_Context, [show = m_ShowWarning, text]() { show(text); }, Qt::QueuedConnection);
}

void
ValidationGuiThreadForwarder::ReconstructionRead(const std::string & datasetName, vtkPoints * keptPoints)
{
  if (!m_Results)
  {
    return;
  }
  vtkSmartPointer<vtkPoints> copy;
  if (keptPoints)
  {
    copy = vtkSmartPointer<vtkPoints>::New();
    // Null points stay null in the relayed call.
    copy->DeepCopy(keptPoints);
  }
  // Capturing the shared pointer keeps the sink alive until the queued call has run.
  QMetaObject::invokeMethod(
    m_Context,
    [results = m_Results, datasetName, copy]() { results->ReconstructionRead(datasetName, copy); },
    Qt::QueuedConnection);
}

void
ValidationGuiThreadForwarder::SurfacesReady(const ValidationSurfaceNode & reference,
                                            const ValidationSurfaceNode & reconstruction)
{
  if (!m_Results)
  {
    return;
  }
  QMetaObject::invokeMethod(
    m_Context,
    [results = m_Results, reference = CopyOf(reference), reconstruction = CopyOf(reconstruction)]()
    { results->SurfacesReady(reference, reconstruction); },
    Qt::QueuedConnection);
}

void
ValidationGuiThreadForwarder::DatasetValidated(const ValidationResult & result)
{
  if (!m_Results)
  {
    return;
  }
  // The result is captured by copy, so the caller may change or drop it right after this call.
  QMetaObject::invokeMethod(
    m_Context, [results = m_Results, result]() { results->DatasetValidated(result); }, Qt::QueuedConnection);
}

void
ValidationGuiThreadForwarder::AddStepsToDo(unsigned int steps)
{
  // Without a QCoreApplication there is no object to post to, and progress is dropped silently.
  if (m_Progress && QCoreApplication::instance())
  {
    QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [progress = m_Progress, steps]() { progress->AddStepsToDo(steps); },
      Qt::QueuedConnection);
  }
}

void
ValidationGuiThreadForwarder::Progress(unsigned int steps)
{
  if (m_Progress && QCoreApplication::instance())
  {
    QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [progress = m_Progress, steps]() { progress->Progress(steps); },
      Qt::QueuedConnection);
  }
}
} // namespace vemo
