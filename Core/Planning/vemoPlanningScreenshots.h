#ifndef vemoPlanningScreenshots_h
#define vemoPlanningScreenshots_h

#include <string>
#include <vector>

#include "vemoPatientInfo.h"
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
 * window draws on its GUI thread. The patient of the storage (PatientOf) is
 * written in the upper-left corner of every picture when known; pictures of
 * data that name no patient carry no corner text.
 * Gives the files written: the anatomical series ("anatomy_VIEW.png", unless
 * Options::anatomy is off), then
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
    /** Whether the anatomical series comes first; without it only the
     * proposals' series are drawn (for pictures of the anatomy drawn before). */
    bool anatomy = true;
  };

  static std::vector<std::string>
  Write(DataStorage * storage,
        const PlanningSceneParts & parts,
        const std::string & folder,
        const std::vector<std::string> & proposalNames,
        const Options & options);

  /** The patient the storage's data name (PatientInfo::Of), with name and
   * ID as one line of well-formed UTF-8 each (Utf8Text::OneLine: a Latin-1
   * DICOM name is read as such); empty when no node names a patient. */
  static PatientInfo
  PatientOf(const DataStorage * storage);

  /** The file word of a proposal's series: its name as a plain file name,
   * spaces turned into '_' ("Couinaud proposal" gives "Couinaud_proposal"). */
  static std::string
  FileWordOf(const std::string & proposalName);
};
} // namespace vemo

#endif
