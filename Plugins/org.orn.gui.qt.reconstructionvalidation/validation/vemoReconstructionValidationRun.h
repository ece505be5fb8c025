#ifndef vemoReconstructionValidationRun_h
#define vemoReconstructionValidationRun_h

#include <ostream>
#include <string>
#include <vector>

#include "vemoMacros.h"
#include "vemoValidationReport.h"

namespace vemo
{
class ValidationMessageSink;
class ValidationProgress;
class ValidationResultSink;

/** One validation run: compares the reconstructed point clouds of every
 * dataset of every criterion below the reference folder with the reference CT
 * surfaces and writes the statistics to each criterion's report
 * "results_" + criterion + ".csv" in the output folder. A report is written
 * under a temporary name and renamed, so a second run replaces the first
 * run's report whole.
 *
 * Inputs: the input path (reconstruction results), the reference path (a folder
 * of criterion folders, or one criterion folder), the output path (empty: the
 * DefaultOutputPath of the reference), whether the image coordinates are
 * rectified (selects the evaluation mask) and whether the triangulated
 * reconstructions are saved, as "{CRITERION}/{NAME}_SURFACE.stl" in the
 * output folder. The reconstruction surfaces handed out carry each point's
 * distance to the reference ("distance [mm]") and its DistanceColourMap
 * colour as their active scalars.
 *
 * Refuses (a warning, Run() false, nothing written) an output folder that is
 * the reference folder or lies inside it: the reference data stays as it was
 * downloaded.
 *
 * User messages, results and progress go to the optional sinks; progress and
 * notable events also go to the log. Nothing is thrown: every problem of a
 * criterion or dataset (including running out of memory on a damaged file)
 * is logged or shown and the run goes on. A dataset folder that is a
 * symbolic link is skipped, so only data inside the reference folder is
 * compared. */
class ReconstructionValidationRun : public itk::Object
{
public:
  vemoClassMacro(ReconstructionValidationRun, itk::Object);
  vemoNewMacro(Self);

  itkSetMacro(InputPath, std::string);
  itkGetConstReferenceMacro(InputPath, std::string);
  itkSetMacro(ReferencePath, std::string);
  itkGetConstReferenceMacro(ReferencePath, std::string);
  itkSetMacro(OutputPath, std::string);
  itkGetConstReferenceMacro(OutputPath, std::string);
  itkSetMacro(Rectified, bool);
  itkGetConstMacro(Rectified, bool);
  itkBooleanMacro(Rectified);
  itkSetMacro(SaveSurfaces, bool);
  itkGetConstMacro(SaveSurfaces, bool);
  itkBooleanMacro(SaveSurfaces);

  /** Sinks are not owned and may be null. */
  void
  SetMessageSink(ValidationMessageSink * sink)
  {
    m_MessageSink = sink;
  }
  void
  SetResultSink(ValidationResultSink * sink)
  {
    m_ResultSink = sink;
  }
  void
  SetProgress(ValidationProgress * progress)
  {
    m_Progress = progress;
  }

  /** Runs the whole validation. False when no criterion folder was found or
   * the output folder is refused or cannot be made (the run then only shows
   * its warning). */
  bool
  Run();

  /** The output folder used when none is given: "{REFERENCE NAME}_validation"
   * beside the reference folder, or in the user's home folder when the
   * reference folder's parent cannot be written to. Empty for an empty
   * reference. */
  static std::string
  DefaultOutputPath(const std::string & referencePath);

  /** Why the output folder cannot take the results of this reference, in
   * words for the user; empty when it can. Refused: an empty output, the
   * reference folder itself or any folder inside it (links resolved), and a
   * path that exists but is not a folder. */
  static std::string
  CheckOutputPath(const std::string & referencePath, const std::string & outputPath);

  /** The output folder of the last Run() (the given or the default one). */
  itkGetConstReferenceMacro(UsedOutputPath, std::string);

  /** True when a dataset name from a mapping file can be used inside paths:
   * not empty, not "." or "..", no path separator, no control character. */
  static bool
  IsSafeDatasetName(const std::string & name);

protected:
  ReconstructionValidationRun() = default;
  ~ReconstructionValidationRun() override = default;

private:
  struct DatasetEntry
  {
    int idInternal = 0;
    int id = 0;
    std::string name;
  };

  void
  ValidateCriterion(const std::string & reference, const std::string & criterion);
  void
  ValidateDataset(const std::string & reference,
                  const std::string & criterion,
                  const DatasetEntry & entry,
                  const std::string & reportPath,
                  std::ostream & report,
                  std::vector<ValidationData> & records);
  /** The first existing reconstruction file of a dataset, or empty. */
  std::string
  FindReconstructionFile(const std::string & reference, const std::string & criterion, const std::string & name) const;
  void
  ShowWarning(const std::string & text) const;

  std::string m_InputPath;
  std::string m_ReferencePath;
  std::string m_OutputPath;
  std::string m_UsedOutputPath;
  bool m_Rectified = false;
  bool m_SaveSurfaces = false;
  ValidationMessageSink * m_MessageSink = nullptr;
  ValidationResultSink * m_ResultSink = nullptr;
  ValidationProgress * m_Progress = nullptr;
};
} // namespace vemo

#endif
