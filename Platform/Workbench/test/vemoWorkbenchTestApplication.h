#ifndef vemoWorkbenchTestApplication_h
#define vemoWorkbenchTestApplication_h

class QApplication;

namespace vemo
{
/** The test process's QApplication, made on first use (widget tests run
 * with QT_QPA_PLATFORM=offscreen). */
QApplication &
WorkbenchTestApplication();
} // namespace vemo

#endif
