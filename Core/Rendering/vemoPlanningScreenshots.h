#ifndef vemoPlanningScreenshots_h
#define vemoPlanningScreenshots_h

#include <string>
#include <vector>

#include "vemoPlanningSceneParts.h"

namespace vemo
{
/** Writes the screenshot series of a planning scene as PNG files, the way a
 * host's planning view asks the screenshot generator for them.
 *
 * Takes the storage, its parts (PlanningSceneParts), a folder and the names
 * of the proposals whose series are wanted. Draws off screen in a renderer of
 * its own (an X display is needed; a virtual one will do), white background,
 * all pictures in one call (PlanningScreenshotSeries draws them one by one) on
 * the calling thread, which must be the one owning the drawing: a host with a
 * window draws on its GUI thread.
 * Gives the files written: the anatomical series ("anatomy_VIEW.png"), then
 * per proposal its series ("WORD_VIEW.png", WORD from FileWordOf). Refuses,
 * with std::runtime_error, an unknown proposal name and a size or
 * magnification out of range, before the folder is made (when missing); the generator's errors pass as
 * itk::ExceptionObject. */
class PlanningScreenshots
{
public:
  struct Options
  {
    int width = 800;
    int height = 600;
    unsigned int magnification = 1;
  };

  static std::vector<std::string>
  Write(DataStorage * storage,
        const PlanningSceneParts & parts,
        const std::string & folder,
        const std::vector<std::string> & proposalNames,
        const Options & options);

  /** The file word of a proposal's series: its name as a plain file name,
   * spaces turned into '_' ("Couinaud proposal" gives "Couinaud_proposal"). */
  static std::string
  FileWordOf(const std::string & proposalName);
};
} // namespace vemo

#endif
