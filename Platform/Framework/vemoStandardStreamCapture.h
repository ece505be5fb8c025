#ifndef vemoStandardStreamCapture_h
#define vemoStandardStreamCapture_h

#include <string>

namespace vemo
{
/** Routes what libraries print into the framework log. Some image libraries
 * (NIfTI, NRRD, MetaIO) write their complaints straight to the process's
 * standard output or standard error instead of reporting them. While a
 * capture lives, file descriptors 1 and 2 point into a temporary file; when
 * it ends they are restored and every captured non-empty line becomes one
 * framework log record at level Warning, naming `what` (e.g. "NIfTI image
 * IO"). The framework's own console lines are held back meanwhile (see
 * Logger::HoldConsole), so they are printed, not captured.
 *
 * Captures are process-wide: one thread captures at a time, a nested capture
 * in the same thread joins the outer one. When the temporary file cannot be
 * made, nothing is redirected. Not copyable. */
class StandardStreamCapture
{
public:
  explicit StandardStreamCapture(std::string what);
  ~StandardStreamCapture();
  StandardStreamCapture(const StandardStreamCapture &) = delete;
  StandardStreamCapture &
  operator=(const StandardStreamCapture &) = delete;

private:
  std::string m_What;
  bool m_Outermost = false;
  int m_SavedOutput = -1;
  int m_SavedError = -1;
  int m_File = -1;
};
} // namespace vemo

#endif
