/*
 * Captures diagnostic output for tests: while a LogCapture lives, text sent to ITK's output window
 * and records sent to the project Logger are collected instead of printed. The constructor
 * installs a CaptureWindow and a Logger sink, both appending to one heap-held Shared block under
 * its mutex. The accessors return copies taken under that mutex, and the Has methods search those
 * copies. The destructor removes the sink first and then restores the console setting, the warning
 * flag and the previous output window.
 */
#include "vemoLogCapture.h"

#include <mutex>

namespace vemo
{
// Held through a pointer so that the window and the sink can keep its address while the LogCapture
// itself owns it.
struct LogCapture::Shared
{
  mutable std::mutex mutex;
  std::vector<std::string> warnings;
  std::vector<std::string> other;
  std::vector<Logger::Record> records;
};

namespace
{
class CaptureWindow : public itk::OutputWindow
{
public:
  ITK_DISALLOW_COPY_AND_MOVE(CaptureWindow);
  using Self = CaptureWindow;
  using Superclass = itk::OutputWindow;
  using Pointer = itk::SmartPointer<Self>;
  itkTypeMacro(CaptureWindow, itk::OutputWindow);
  itkFactorylessNewMacro(Self);

  // Pointers into the Shared block, set by the constructor before the window is installed.
  std::vector<std::string> * warnings = nullptr;
  std::vector<std::string> * other = nullptr;
  std::mutex * mutex = nullptr;

  void
  DisplayText(const char * text) override
  {
    std::lock_guard<std::mutex> lock(*mutex);
    other->emplace_back(text ? text : "");
  }
  void
  DisplayWarningText(const char * text) override
  {
    std::lock_guard<std::mutex> lock(*mutex);
    warnings->emplace_back(text ? text : "");
  }
  void
  DisplayErrorText(const char * text) override
  {
    // Error, generic and debug text all land in the other list; only warnings are kept apart.
    DisplayText(text);
  }
  void
  DisplayGenericOutputText(const char * text) override
  {
    DisplayText(text);
  }
  void
  DisplayDebugText(const char * text) override
  {
    DisplayText(text);
  }

protected:
  CaptureWindow() = default;
  ~CaptureWindow() override = default;
};
} // namespace

LogCapture::LogCapture()
  : m_Shared(new Shared)
{
  m_PreviousWindow = itk::OutputWindow::GetInstance();
  auto window = CaptureWindow::New();
  window->warnings = &m_Shared->warnings;
  window->other = &m_Shared->other;
  window->mutex = &m_Shared->mutex;
  m_Window = window.GetPointer();
  itk::OutputWindow::SetInstance(m_Window);

  m_PreviousWarningDisplay = itk::Object::GetGlobalWarningDisplay();
  // Turns warnings on for the capture's lifetime; the earlier setting is restored on destruction.
  itk::Object::GlobalWarningDisplayOn();

  m_PreviousConsole = Logger::GetConsoleOutput();
  // Keeps captured records off the console; the earlier setting is restored on destruction.
  Logger::SetConsoleOutput(false);
  // The sink captures the Shared block rather than this, and takes the same mutex as the window.
  Shared * shared = m_Shared.get();
  m_SinkHandle = Logger::AddSink(
    [shared](const Logger::Record & record)
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->records.push_back(record);
    });
}

LogCapture::~LogCapture()
{
  // The sink is removed before the body ends, so the Shared block it writes into is still alive
  // while it is taken out.
  Logger::RemoveSink(m_SinkHandle);
  Logger::SetConsoleOutput(m_PreviousConsole);
  itk::Object::SetGlobalWarningDisplay(m_PreviousWarningDisplay);
  itk::OutputWindow::SetInstance(m_PreviousWindow);
  m_Window = nullptr;
}

std::vector<std::string>
LogCapture::Warnings() const
{
  std::lock_guard<std::mutex> lock(m_Shared->mutex);
  // A copy is returned, so callers can look at it while other threads keep appending.
  return m_Shared->warnings;
}

std::vector<std::string>
LogCapture::OtherOutput() const
{
  std::lock_guard<std::mutex> lock(m_Shared->mutex);
  return m_Shared->other;
}

std::vector<Logger::Record>
LogCapture::LogRecords() const
{
  std::lock_guard<std::mutex> lock(m_Shared->mutex);
  return m_Shared->records;
}

bool
LogCapture::HasWarning(const std::string & text) const
{
  // Substring match on each warning; an empty text is found as soon as any warning was captured,
  // and nothing is found when none was.
  for (const auto & warning : Warnings())
  {
    if (warning.find(text) != std::string::npos)
    {
      return true;
    }
  }
  return false;
}

bool
LogCapture::HasLog(const std::string & text) const
{
  for (const auto & record : LogRecords())
  {
    if (record.message.find(text) != std::string::npos)
    {
      return true;
    }
  }
  return false;
}

void
LogCapture::Clear()
{
  // Empties all three lists while leaving the capture installed.
  std::lock_guard<std::mutex> lock(m_Shared->mutex);
  m_Shared->warnings.clear();
  m_Shared->other.clear();
  m_Shared->records.clear();
}
} // namespace vemo
