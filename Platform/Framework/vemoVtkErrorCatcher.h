#ifndef vemoVtkErrorCatcher_h
#define vemoVtkErrorCatcher_h

#include <string>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkObject.h>
#include <vtkSmartPointer.h>

#include "vemoItkLogOutputWindow.h"

namespace vemo
{
/** Collects the error messages that VTK objects raise, instead of printing
 * them, so that readers and writers can turn them into exceptions; each
 * message also becomes a framework log record (at level Error, as VTK's
 * output window would make it). */
class VtkErrorCatcher
{
public:
  VtkErrorCatcher()
    : m_Command(vtkSmartPointer<vtkCallbackCommand>::New())
  {
    m_Command->SetClientData(this);
    m_Command->SetCallback(
      [](vtkObject *, unsigned long, void * clientData, void * callData)
      {
        auto * self = static_cast<VtkErrorCatcher *>(clientData);
        if (self == nullptr)
        {
          return;
        }
        const char * message = callData != nullptr ? static_cast<const char *>(callData) : "unknown VTK error";
        ItkLogOutputWindow::Forward(Logger::Level::Error, "VTK", message);
        self->m_Messages += message;
        self->m_Messages += '\n';
      });
  }
  /** Observed objects that outlive the catcher are ignored from then on. */
  ~VtkErrorCatcher() { m_Command->SetClientData(nullptr); }
  VtkErrorCatcher(const VtkErrorCatcher &) = delete;
  VtkErrorCatcher &
  operator=(const VtkErrorCatcher &) = delete;

  /** Catches the errors of `object` from now on (as long as the catcher lives). */
  void
  Observe(vtkObject * object)
  {
    object->AddObserver(vtkCommand::ErrorEvent, m_Command);
  }
  bool
  HasErrors() const
  {
    return !m_Messages.empty();
  }
  const std::string &
  GetMessages() const
  {
    return m_Messages;
  }

private:
  vtkSmartPointer<vtkCallbackCommand> m_Command;
  std::string m_Messages;
};
} // namespace vemo

#endif
