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
    m_Command->SetCallback([](vtkObject *, unsigned long, void * clientData, void * callData) {
      auto * self = static_cast<VtkErrorCatcher *>(clientData);
      if (self == nullptr)
      {
        return;
      }
      const char * message = callData != nullptr ? static_cast<const char *>(callData) : "unknown VTK error";
      ItkLogOutputWindow::Forward(Logger::Level::Error, "VTK", message);
      if (self->m_First.empty())
      {
        self->m_First = Core(message);
      }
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
  /** Every caught error in VTK's form ("ERROR: In <file>, line <n>" and the
   * object's message), one after the other. */
  const std::string &
  GetMessages() const
  {
    return m_Messages;
  }
  /** The first error's own text on one line, without VTK's source place and
   * object: "Error parsing input file.  ReadXMLInformation aborting." */
  const std::string &
  GetFirstMessage() const
  {
    return m_First;
  }

private:
  static std::string
  Core(std::string message)
  {
    // "ERROR: In <file>, line <n>\n<Class> (<address>): <text>\n\n"
    const auto place = message.find("): ");
    if (message.rfind("ERROR: In ", 0) == 0 && place != std::string::npos)
    {
      message.erase(0, place + 3);
    }
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
    {
      message.pop_back();
    }
    for (char & c : message)
    {
      c = c == '\n' ? ' ' : c;
    }
    return message;
  }

  std::string m_First;
  vtkSmartPointer<vtkCallbackCommand> m_Command;
  std::string m_Messages;
};
} // namespace vemo

#endif
