#ifndef vemoLogCapture_h
#define vemoLogCapture_h

#include <memory>
#include <string>
#include <vector>

#include <itkOutputWindow.h>

#include "vemoLogger.h"

namespace vemo
{
/** Test helper: while alive, captures every ITK warning (and other output-window
 * text) and every framework log record, and keeps them off the console.
 * Turns ITK's global warning display on and restores everything on destruction. */
class LogCapture
{
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &
  operator=(const LogCapture &) = delete;

  /** Warning texts, each exactly as the output window received it. */
  std::vector<std::string>
  Warnings() const;
  /** Other output-window texts (errors, debug, generic output). */
  std::vector<std::string>
  OtherOutput() const;
  std::vector<Logger::Record>
  LogRecords() const;

  /** True when a warning contains the given text. */
  bool
  HasWarning(const std::string & text) const;
  /** True when a log record's message contains the given text. */
  bool
  HasLog(const std::string & text) const;

  void
  Clear();

private:
  itk::OutputWindow::Pointer m_PreviousWindow;
  itk::OutputWindow::Pointer m_Window;
  bool m_PreviousWarningDisplay;
  bool m_PreviousConsole;
  int m_SinkHandle;
  struct Shared;
  std::unique_ptr<Shared> m_Shared;
};
} // namespace vemo

#endif
