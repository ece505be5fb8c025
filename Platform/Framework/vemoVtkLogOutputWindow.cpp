/*
 * Routes every kind of VTK output text to the framework log under the source name "VTK": errors at
 * Error, warnings and generic warnings at Warning, plain and debug texts at Info.
 */
#include "vemoVtkLogOutputWindow.h"

#include <vtkLogger.h>
#include <vtkObjectFactory.h>
#include <vtkSmartPointer.h>

#include "vemoItkLogOutputWindow.h"
#include "vemoLogger.h"

namespace vemo
{
vtkStandardNewMacro(VtkLogOutputWindow);

void
VtkLogOutputWindow::Install()
{
  // VTK keeps the new window as its single output window, and its stderr logger is silenced so
  // that it does not print errors as well.
  vtkOutputWindow::SetInstance(vtkSmartPointer<VtkLogOutputWindow>::New());
  vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
}

void
VtkLogOutputWindow::DisplayText(const char * text)
{
  ItkLogOutputWindow::Forward(Logger::Level::Info, "VTK", text);
}
void
VtkLogOutputWindow::DisplayErrorText(const char * text)
{
  ItkLogOutputWindow::Forward(Logger::Level::Error, "VTK", text);
}
void
VtkLogOutputWindow::DisplayWarningText(const char * text)
{
  ItkLogOutputWindow::Forward(Logger::Level::Warning, "VTK", text);
}
void
VtkLogOutputWindow::DisplayGenericWarningText(const char * text)
{
  ItkLogOutputWindow::Forward(Logger::Level::Warning, "VTK", text);
}
void
VtkLogOutputWindow::DisplayDebugText(const char * text)
{
  ItkLogOutputWindow::Forward(Logger::Level::Info, "VTK", text);
}
} // namespace vemo
