/*
 * Drives a validation run over the criterion folders found below the reference path. Run asks
 * FindCriteria for the criteria and the step count. ValidateCriterion reads each criterion's
 * mapping.csv and appends rows to its CSV report. ValidateDataset loads one dataset's mask,
 * reconstruction, CT surface and optional coverage points, writes one row and hands points and
 * surfaces to the result sink. Failures at dataset level are logged and skipped, so later datasets
 * still run.
 */
#include "vemoReconstructionValidationRun.h"

#include <filesystem>
#include <fstream>
#include <locale>

#include "vemoEvaluationMask.h"
#include "vemoLogger.h"
#include "vemoReconstructionCoverage.h"
#include "vemoReconstructionPointReader.h"
#include "vemoSurfaceDistance.h"
#include "vemoValidationCriteria.h"
#include "vemoValidationDataLoading.h"
#include "vemoValidationMessageSink.h"
#include "vemoValidationProgress.h"
#include "vemoValidationResultSink.h"
#include "vemoValidationSurfaces.h"

namespace vemo
{
namespace
{
/** Paths of the validation folders are joined with "//", as users see them in the log. */
std::string
Join(const std::string & folder, const std::string & name)
{
  return folder + "//" + name;
}

bool
IsRegularFile(const std::string & path)
{
  // The error_code overload reports failure as false instead of throwing, so a missing or
  // unreadable path simply counts as absent.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool
IsSymbolicLink(const std::string & path)
{
  std::error_code error;
  return std::filesystem::is_symlink(path, error);
}
} // namespace

bool
ReconstructionValidationRun::IsSafeDatasetName(const std::string & name)
{
  // "." and ".." would turn the dataset folder into the criterion folder or its parent.
  if (name.empty() || name == "." || name == "..")
  {
    return false;
  }
  for (unsigned char c : name)
  {
    // Bytes are read unsigned, so values above 0x7f (such as UTF-8 sequences) pass and only ASCII
    // controls and DEL are rejected.
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
    {
      return false;
    }
  }
  return true;
}

void
ReconstructionValidationRun::ShowWarning(const std::string & text) const
{
  if (m_MessageSink)
  {
    m_MessageSink->ShowWarning(text);
  }
}

bool
ReconstructionValidationRun::Run()
{
  const CriteriaDiscovery found = FindCriteria(m_ReferencePath);
  if (m_Progress)
  {
    // Steps are announced before the empty check, so the progress total is set even when the run
    // stops right here.
    m_Progress->AddStepsToDo(found.steps);
  }
  if (found.criteria.empty())
  {
    this->ShowWarning("No valid input Folders were found. Please select a valid Folder!");
    return false;
  }
  ornlog_info << "Found " << found.criteria.size() << " valid folders with " << found.steps << " reconstructions.";
  for (const std::string & criterion : found.criteria)
  {
    // The base folder that FindCriteria returns, not m_ReferencePath, is used for all criterion
    // paths.
    this->ValidateCriterion(found.referencePath, criterion);
  }
  if (m_Progress)
  {
    m_Progress->Progress(10000);
  }
  return true;
}

void
ReconstructionValidationRun::ValidateCriterion(const std::string & reference, const std::string & criterion)
{
  const std::string criterionFolder = Join(reference, criterion);
  const std::string reportPath = Join(criterionFolder, "results_" + criterion + ".csv");
  // Append mode means each run adds its own header line and rows after those of earlier runs.
  std::ofstream report(reportPath, std::ios::out | std::ios::app);
  if (!report)
  {
    ornlog_error << "The report " << reportPath << " cannot be opened for writing";
    return;
  }
  report << ReportHeaderLine();

  const std::string mappingPath = Join(criterionFolder, "mapping.csv");
  std::ifstream mapping(mappingPath);
  if (!mapping)
  {
    ornlog_error << "Path wrong: " << mappingPath << " cannot be found";
    this->ShowWarning("mapping.csv not found! Please select the correct data folder containing the mapping.csv file "
                      "and data sets, e.g. Stereo_SD_d_all.");
    return;
  }
  // The classic locale makes ids and names parse the same whatever global locale the GUI has set.
  mapping.imbue(std::locale::classic());

  std::vector<ValidationData> records;
  std::string token;
  // Tokens are scanned one at a time; only a token equal to the criterion starts an entry, whose
  // next three tokens are internal id, id and name. Example: "A 3 7 scan1" under criterion A gives
  // idInternal 3, id 7, name scan1.
  while (mapping >> token)
  {
    if (token != criterion)
    {
      continue;
    }
    if (m_Progress)
    {
      // Progress advances before any check, so entries skipped later still count one step.
      m_Progress->Progress(1);
    }
    DatasetEntry entry;
    if (!(mapping >> entry.idInternal >> entry.id >> entry.name))
    {
      ornlog_error << "The mapping file " << mappingPath << " ends in an incomplete " << criterion << " entry";
      break;
    }
    // The name is joined into paths below, so it must not be able to leave the criterion folder.
    if (!IsSafeDatasetName(entry.name))
    {
      ornlog_error << "The dataset name \"" << entry.name << "\" in " << mappingPath
                   << " is not a plain folder name; the entry is skipped";
      continue;
    }
    try
    {
      this->ValidateDataset(reference, criterion, entry, report, records);
    }
    catch (const std::exception & error)
    {
      // Out of memory on a damaged file, and other failures no reader foresaw.
      ornlog_error << "Dataset " << entry.name << " skipped: " << error.what();
    }
  }

  if (!records.empty())
  {
    // The overall statistics cover only datasets that produced a row in this run.
    report << FormatOverallStatistics(criterion, records) << "\n";
  }
  report.close();
  // close flushes the stream, so fail now also reports write errors that the earlier << calls did
  // not show.
  if (report.fail())
  {
    ornlog_error << "The report " << reportPath << " could not be written completely";
  }
}

std::string
ReconstructionValidationRun::FindReconstructionFile(const std::string & reference, const std::string & criterion,
                                                    const std::string & name) const
{
  const std::string fileName = name + "_result.xyz";
  // Candidates are tried in order: the dataset folder under the reference, the dataset folder
  // under the input path, the criterion folder under the input path, then the input path itself.
  // Example: name s1 and criterion A try reference//A//s1//s1_result.xyz first.
  const std::string candidates[] = { Join(Join(Join(reference, criterion), name), fileName),
                                     Join(Join(Join(m_InputPath, criterion), name), fileName),
                                     Join(Join(m_InputPath, criterion), fileName),
                                     Join(m_InputPath, fileName) };
  for (const std::string & candidate : candidates)
  {
    if (IsRegularFile(candidate))
    {
      return candidate;
    }
  }
  return {};
}

void
ReconstructionValidationRun::ValidateDataset(const std::string & reference, const std::string & criterion,
                                             const DatasetEntry & entry, std::ostream & report,
                                             std::vector<ValidationData> & records)
{
  const std::string & name = entry.name;
  const std::string datasetFolder = Join(Join(reference, criterion), name);
  // Surfaces are saved into the dataset folder: a link would lead the run's
  // output out of the reference folder.
  if (IsSymbolicLink(datasetFolder))
  {
    ornlog_error << "Dataset " << name << " skipped: its folder " << datasetFolder
                 << " is a symbolic link; only folders inside the reference folder are used";
    return;
  }
  const std::string reconstructionPath = this->FindReconstructionFile(reference, criterion, name);
  std::ifstream reconstructionFile(reconstructionPath);
  // An empty path means no candidate existed. The stream is checked too, since an existing file
  // may still fail to open.
  if (reconstructionPath.empty() || !reconstructionFile)
  {
    ornlog_info << name << "_result.xyz cannot be found";
    return;
  }
  reconstructionFile.imbue(std::locale::classic());

  // m_Rectified selects which mask file is read; the mask then filters points by their u, v.
  const std::string maskPath = Join(datasetFolder, name + (m_Rectified ? "_MASK_REC_eval.png" : "_MASK_eval.png"));
  vtkSmartPointer<vtkPoints> points;
  try
  {
    const EvaluationMask mask = EvaluationMask::Load(maskPath);
    // Both the mask load and the reader throw itk exceptions on bad input, and either one skips
    // the dataset.
    points = ReadReconstructionPoints(reconstructionFile, mask);
  }
  catch (const itk::ExceptionObject & error)
  {
    ornlog_error << "Dataset " << name << " skipped: " << error.GetDescription();
    return;
  }
  if (m_ResultSink)
  {
    // The sink receives the kept points even when no reference surface follows.
    m_ResultSink->ReconstructionRead(name, points);
  }

  // Example: criterion A with id 7 gives the folder reference//A//A_7 and the surface
  // A_7_CT_cut.stl.
  const std::string referenceName = criterion + "_" + std::to_string(entry.id);
  const std::string referenceFolder = Join(Join(reference, criterion), referenceName);
  const std::string surfacePath = Join(referenceFolder, referenceName + "_CT_cut.stl");
  // Without a reference surface, or with two or fewer kept points, the dataset ends silently with
  // no row and no log entry.
  if (!IsRegularFile(surfacePath) || points->GetNumberOfPoints() <= 2)
  {
    return;
  }
  Surface::Pointer referenceSurface;
  try
  {
    referenceSurface = LoadReferenceSurface(surfacePath);
  }
  catch (const itk::ExceptionObject & error)
  {
    ornlog_error << "Dataset " << name << " skipped: " << error.GetDescription();
    return;
  }

  PointSet::Pointer coveragePoints;
  const std::string coveragePath = Join(referenceFolder, referenceName + "_CT_cut_coverage.mps");
  if (IsRegularFile(coveragePath))
  {
    try
    {
      coveragePoints = LoadValidationData<PointSet>(coveragePath, "point set");
    }
    catch (const itk::ExceptionObject & error)
    {
      // A bad coverage file only sets the coverage to 0; the dataset still gets its distance row.
      ornlog_error << "Coverage of " << name << " set to 0: " << error.GetDescription();
    }
  }

  DistanceStatistics statistics;
  try
  {
    // This throws when the surface has no usable triangles, and then no row is written.
    statistics = ComputeDistanceStatistics(SquaredDistancesToSurface(referenceSurface->GetVtkPolyData(0), points));
  }
  catch (const itk::ExceptionObject & error)
  {
    ornlog_error << "Dataset " << name << " skipped: " << surfacePath << ": " << error.GetDescription();
    return;
  }
  ValidationData record;
  record.id = entry.id;
  record.idInternal = entry.idInternal;
  record.mean = statistics.mean;
  record.sd = statistics.sd;
  record.rms = statistics.rms;
  record.median = statistics.median;
  record.max = statistics.max;
  record.min = statistics.min;
  record.numberOfPoints = static_cast<int32_t>(points->GetNumberOfPoints());
  record.coverage = coveragePoints ? CheckCover(coveragePoints, points) : 0.0f;
  // The row is written before triangulating and saving, so a later save failure leaves the row in
  // place.
  report << FormatDatasetRow(record);
  records.push_back(record);

  auto reconstructionSurface = Surface::New();
  reconstructionSurface->SetVtkPolyData(TriangulateReconstruction(points));
  if (m_ResultSink)
  {
    ValidationSurfaceNode referenceNode;
    referenceNode.name = name + "_reference";
    referenceNode.surface = referenceSurface;
    referenceNode.opacity = 0.7f;
    ValidationSurfaceNode reconstructionNode;
    reconstructionNode.name = name + "_reconstruction";
    reconstructionNode.surface = reconstructionSurface;
    reconstructionNode.color = std::array<float, 3>{ 1.0f, 0.2f, 0.6f };
    m_ResultSink->SurfacesReady(referenceNode, reconstructionNode);
  }
  if (m_SaveSurfaces)
  {
    try
    {
      // A failed save is only logged; the report row and the records already hold this dataset's
      // result.
      SaveSurface(reconstructionSurface, Join(datasetFolder, name + "_SURFACE.stl"));
    }
    catch (const itk::ExceptionObject & error)
    {
      ornlog_error << error.GetDescription();
    }
  }

  const std::string separator(56, '!');
  ornlog_info << separator;
  ornlog_info << "Validation of " << name << "_result.xyz" << " is completed";
  ornlog_info << separator;
}
} // namespace vemo
