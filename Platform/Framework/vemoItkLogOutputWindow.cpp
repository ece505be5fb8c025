/*
 * Routes every text ITK displays into the framework log. Each Display method picks a level and
 * hands the text to Forward, which trims the trailing line breaks, turns the inner ones into
 * spaces and writes one record tagged with the library name. Install runs once, at library load,
 * and sets this window and the VTK one as the output windows of the process.
 */
#include "vemoItkLogOutputWindow.h"

#include <mutex>
#include <string>

#include "vemoLogger.h"
#include "vemoVtkLogOutputWindow.h"

namespace vemo
{
void
ItkLogOutputWindow::Forward(Logger::Level level, const char * library, const char * text)
{
  std::string message = text ? text : "";
  // Trailing breaks go first, so a text ending in a newline does not end in a space after the
  // replacement below.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
  {
    message.pop_back();
  }
  for (char & c : message)
  {
    if (c == '\n' || c == '\r')
    {
      c = ' ';
    }
  }
  if (!message.empty())
  {
    ornlog_at(level, VEMO_SOURCE_PATH, 0, library) << message;
  }
}

void
ItkLogOutputWindow::DisplayText(const char * text)
{
  Forward(Logger::Level::Info, "ITK", text);
}
void
ItkLogOutputWindow::DisplayErrorText(const char * text)
{
  Forward(Logger::Level::Error, "ITK", text);
}
void
ItkLogOutputWindow::DisplayWarningText(const char * text)
{
  Forward(Logger::Level::Warning, "ITK", text);
}
void
ItkLogOutputWindow::DisplayGenericOutputText(const char * text)
{
  Forward(Logger::Level::Info, "ITK", text);
}
void
ItkLogOutputWindow::DisplayDebugText(const char * text)
{
  Forward(Logger::Level::Info, "ITK", text);
}

void
ItkLogOutputWindow::Install()
{
  static std::once_flag installed;
  std::call_once(installed,
                 []
                 {
                   itk::OutputWindow::SetInstance(ItkLogOutputWindow::New());
                   VtkLogOutputWindow::Install();
                 });
}

namespace
{
/** Installs the windows when the framework's library is loaded. */
struct InstallOnLoad
{
  InstallOnLoad() { ItkLogOutputWindow::Install(); }
} installOnLoad;
} // namespace
} // namespace vemo
