#ifndef vemoWorkbenchScreenshot_h
#define vemoWorkbenchScreenshot_h

#include <string>
#include <vector>

class QvemoWorkbenchWindow;

namespace vemo
{
/** The screenshot run of the workbench program: shows the window at a given
 * size, opens the files, opens a view by name beside the four views, draws
 * once and saves the whole window (OpenGL views included) as PNG, written
 * under a temporary name and renamed when complete.
 *
 * Throws std::runtime_error with a one-line reason when a file cannot be
 * opened, the view is unknown, the window cannot be shown or the picture
 * cannot be written. */
class WorkbenchScreenshot
{
public:
  struct Options
  {
    std::string output;
    int width = 1200;
    int height = 900;
    /** Registered view id or name; empty opens none. */
    std::string view;
  };

  static void
  Run(QvemoWorkbenchWindow & window, const std::vector<std::string> & files, const Options & options);

  /** Shows the window and waits (up to 5 s) until it is on the screen;
   * throws when it never is. */
  static void
  ShowAndWait(QvemoWorkbenchWindow & window, int width, int height);
};
} // namespace vemo

#endif
