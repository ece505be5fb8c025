#ifndef vemoPlanningReport_h
#define vemoPlanningReport_h

#include <string>
#include <utility>
#include <vector>

#include "vemoPlanningSceneParts.h"
#include "vemoPlanningScreenshots.h"
#include "vemoRemnantStep.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
/** The planning report of a scene: one self-contained HTML file that a
 * surgeon reads in a browser or prints.
 *
 * Takes a loaded scene (its storage, its parts and the data files it was
 * read from) and the clinician's thresholds. Gives a file holding, below
 * its title, the patient's name and ID when the data name them
 * (PlanningScreenshots::PatientOf; nothing otherwise), then the six
 * anatomical views and, per proposal on a printed page of its own, the
 * proposal's views, its volumetry per resection type (volume, share of the
 * organ, both corrected volumes, largest body weights), its volume per label,
 * the remnant's share of the organ and, with a body weight, the remnant's
 * weight as a share of the body weight (liver density times volume), each
 * marked when below its threshold; with a portal or hepatic tree in the scene,
 * the functional remnant beside it (RemnantStep: the remnant that keeps its
 * inflow and outflow, its share and weight marked the same way, the volumes
 * that lose inflow or outflow and the largest severed vessels); for a cut,
 * its smallest distance to the tumour (marked below the safety margin) and
 * the vessels it crosses, largest first; then a table of all proposals side
 * by side; then the inputs (scene and data files,
 * voxel size, tree sizes) and the module's version. Pictures are embedded
 * as base64 PNG data; the file has no scripts and loads nothing. Figures are
 * shown rounded; every figure cell also carries its full value in its
 * "data-value" attribute. The file is well-formed XML (XHTML).
 *
 * The largest body weights and their note use the clinician's
 * remnant-to-body-weight threshold as the minimal liver mass ratio, so the
 * table, the note and the marks agree.
 *
 * The file is written under a temporary name and renamed when complete.
 * Refuses (std::runtime_error) thresholds or a body weight that are not
 * positive numbers and an output that cannot be written; drawing errors pass
 * as itk::ExceptionObject. Drawing needs an X display (a virtual one will do). */
class PlanningReport
{
public:
  struct Options
  {
    /** Patient body weight in kg; 0 when not known. */
    double bodyWeight = 0.0;
    /** The remnant's share of the organ below which it is marked, in %. */
    double minimumRemnantPercent = VolumetryReport::RemnantThresholds{}.minimumRemnantPercent;
    /** The remnant's weight as a share of the body weight below which it is marked, in %. */
    double minimumRemnantBodyWeightPercent = VolumetryReport::RemnantThresholds{}.minimumRemnantBodyWeightPercent;
    /** The safety margin (mm) a cut's distance to the tumour is judged against. */
    double marginMm = 10.0;
    PlanningScreenshots::Options pictures;
  };

  /** The scene file and the data files it names (shown as the inputs). */
  struct Inputs
  {
    std::string sceneFile;
    std::vector<std::string> dataFiles;
    /** The patient shown at the top (Compose); Write takes it from the storage. */
    PatientInfo patient;
    /** Functional remnants computed before, by proposal name (the scene
     * node's): used for that proposal when computed with the options'
     * thresholds and the default volumetry, instead of computing it again;
     * other proposals are computed. */
    std::vector<std::pair<std::string, RemnantStep::Result>> functionalRemnants;
  };

  static void
  Write(DataStorage * storage,
        const PlanningSceneParts & parts,
        const Inputs & inputs,
        const std::string & fileName,
        const Options & options);

  /** The same with the six anatomical views drawn before (the files of
   * PlanningScreenshots::Write without proposals, in its order): only the
   * proposals' views are drawn. Refuses as Write does, and a number of
   * anatomical pictures other than six. */
  static void
  Write(DataStorage * storage,
        const PlanningSceneParts & parts,
        const Inputs & inputs,
        const std::string & fileName,
        const Options & options,
        const std::vector<std::string> & anatomyPictures);

  /** Refuses (std::runtime_error) options and an output file that Write
   * would refuse, without drawing. */
  static void
  Check(const std::string & fileName, const Options & options);

  /** The proposals whose pictures the report shows, in the order of the
   * pictures after the anatomical series. */
  static std::vector<std::string>
  PictureSeriesOf(const PlanningSceneParts & parts);

  /** Writes the report from pictures drawn before (PlanningScreenshots or
   * PlanningScreenshotSeries for PictureSeriesOf(parts)): six per series,
   * the anatomy first. Draws nothing, so it may run on any thread while the
   * storage's nodes are left alone. Refuses as Write does, and a number of
   * pictures that does not fit the parts. */
  static void
  Compose(const PlanningSceneParts & parts,
          const Inputs & inputs,
          const std::vector<std::string> & pictures,
          const std::string & fileName,
          const Options & options);
};
} // namespace vemo

#endif
