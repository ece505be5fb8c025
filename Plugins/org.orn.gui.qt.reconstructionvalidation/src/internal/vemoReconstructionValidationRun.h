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
 * surfaces and appends the statistics to each criterion's report
 * "results_" + criterion + ".csv".
 *
 * Inputs: the input path (reconstruction results), the reference path (a folder
 * of criterion folders, or one criterion folder), whether the image coordinates
 * are rectified (selects the evaluation mask) and whether the triangulated
 * reconstructions are saved as "{NAME}_SURFACE.stl".
 *
 * User messages, results and progress go to the optional sinks; progress and
 * notable events also go to the log. Nothing is thrown: every problem of a
 * criterion or dataset (including running out of memory on a damaged file)
 * is logged or shown and the run goes on. A dataset folder that is a
 * symbolic link is skipped, so nothing is written outside the reference
 * folder. */
class ReconstructionValidationRun : public itk::Object
{
public:
  vemoClassMacro(ReconstructionValidationRun, itk::Object);
  vemoNewMacro(Self);

  itkSetMacro(InputPath, std::string);
  itkGetConstReferenceMacro(InputPath, std::string);
  itkSetMacro(ReferencePath, std::string);
  itkGetConstReferenceMacro(ReferencePath, std::string);
  itkSetMacro(Rectified, bool);
  itkGetConstMacro(Rectified, bool);
  itkBooleanMacro(Rectified);
  itkSetMacro(SaveSurfaces, bool);
  itkGetConstMacro(SaveSurfaces, bool);
  itkBooleanMacro(SaveSurfaces);

  /** Sinks are not owned and may be null. */
  void SetMessageSink(ValidationMessageSink * sink) { m_MessageSink = sink; }
  void SetResultSink(ValidationResultSink * sink) { m_ResultSink = sink; }
  void SetProgress(ValidationProgress * progress) { m_Progress = progress; }

  /** Runs the whole validation. False when no criterion folder was found
   * (the run then only shows its warning). */
  bool Run();

  /** True when a dataset name from a mapping file can be used inside paths:
   * not empty, not "." or "..", no path separator, no control character. */
  static bool IsSafeDatasetName(const std::string & name);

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

  void ValidateCriterion(const std::string & reference, const std::string & criterion);
  void ValidateDataset(const std::string & reference, const std::string & criterion, const DatasetEntry & entry,
                       std::ostream & report, std::vector<ValidationData> & records);
  /** The first existing reconstruction file of a dataset, or empty. */
  std::string FindReconstructionFile(const std::string & reference, const std::string & criterion,
                                     const std::string & name) const;
  void ShowWarning(const std::string & text) const;

  std::string m_InputPath;
  std::string m_ReferencePath;
  bool m_Rectified = false;
  bool m_SaveSurfaces = false;
  ValidationMessageSink * m_MessageSink = nullptr;
  ValidationResultSink * m_ResultSink = nullptr;
  ValidationProgress * m_Progress = nullptr;
};
} // namespace vemo

#endif
