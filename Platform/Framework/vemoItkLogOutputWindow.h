#ifndef vemoItkLogOutputWindow_h
#define vemoItkLogOutputWindow_h

#include <itkOutputWindow.h>

#include "vemoLogger.h"
#include "vemoMacros.h"

namespace vemo
{
/** ITK's output window of the framework: every text that ITK objects and the
 * framework's warning macro display (warnings only while ITK's global warning
 * display is on, as ITK decides) becomes one framework log record (see
 * Logger): errors at level Error, warnings at level Warning, other texts at
 * level Info, line breaks turned into spaces. Nothing is printed directly.
 *
 * The framework installs it, together with VtkLogOutputWindow, when its
 * library is loaded (Install()), so every host gets library messages in its
 * log and nowhere else. Code that installs another window (a test's
 * LogCapture) takes precedence while it is installed. */
class ItkLogOutputWindow : public itk::OutputWindow
{
public:
  vemoClassMacro(ItkLogOutputWindow, itk::OutputWindow);
  itkFactorylessNewMacro(Self);

  /** Makes ItkLogOutputWindow and VtkLogOutputWindow the output windows of
   * ITK and VTK. Runs once per process; later calls do nothing. */
  static void
  Install();

  void
  DisplayText(const char * text) override;
  void
  DisplayErrorText(const char * text) override;
  void
  DisplayWarningText(const char * text) override;
  void
  DisplayGenericOutputText(const char * text) override;
  void
  DisplayDebugText(const char * text) override;

  /** One log record of `library` for a text, on one line and without the
   * trailing line breaks; empty texts give none. */
  static void
  Forward(Logger::Level level, const char * library, const char * text);

protected:
  ItkLogOutputWindow() = default;
  ~ItkLogOutputWindow() override = default;
};
} // namespace vemo

#endif
