/*
 * Drives a validation run. Run() finds the criterion folders, then settles and checks the output
 * folder, and calls ValidateCriterion for each criterion. ValidateCriterion reads the criterion's
 * mapping.csv and calls ValidateDataset for each matching entry. ValidateDataset finds the
 * reconstruction file, the mask and the reference CT surface, measures point-to-surface distances,
 * appends one row to the in-memory report and hands points, surfaces and results to the optional
 * sinks. Each criterion's report is built in a string stream and written once at the end of
 * ValidateCriterion, possibly with only its header. m_UsedOutputPath is set by Run() and read by
 * every later step.
 */
#include "vemoReconstructionValidationRun.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>

#include <unistd.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>

#include "vemoAtomicOutput.h"
#include "vemoDistanceColourMap.h"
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
  // The separator is doubled whatever the folder ends with: folder "/data/ref" and name "C" give
  // "/data/ref//C". POSIX file systems read the repeated slash as one.
  return folder + "//" + name;
}

bool
IsRegularFile(const std::string & path)
{
  // The error_code overload keeps a missing or unreadable path from throwing; any error reads as
  // "not a regular file".
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool
IsSymbolicLink(const std::string & path)
{
  // Tests the entry itself, not its target, so a link counts as a link wherever it points; errors
  // read as false.
  std::error_code error;
  return std::filesystem::is_symlink(path, error);
}

/** The absolute form of a path with links resolved as far as it exists. */
std::filesystem::path
Resolved(const std::string & path)
{
  std::error_code error;
  // weakly_canonical resolves links in the existing leading part and normalises the rest
  // lexically, so an output folder that does not exist yet still compares properly with the
  // reference.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  if (error)
  {
    // Fallback when resolution fails: the absolute path normalised without touching the file
    // system, so links stay unresolved.
    resolved = std::filesystem::absolute(path, error).lexically_normal();
  }
  // "a/b/" and "a/b" name the same folder.
  if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
  {
    // After normalisation "/data/ref/" keeps an empty last element; dropping it lets
    // IsSameOrInside compare element by element. The root "/" is left as it is.
    resolved = resolved.parent_path();
  }
  return resolved;
}

/** True when `path` is `folder` or lies below it (both resolved). */
bool
IsSameOrInside(const std::filesystem::path & path, const std::filesystem::path & folder)
{
  // Compares whole path elements, not characters. With folder "/data/ref", "/data/ref/out" is
  // inside, while "/data/reference" fails at "reference" != "ref". A path shorter than the folder
  // runs out first and is not inside.
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
  {
    if (p == path.end() || *p != *f)
    {
      return false;
    }
  }
  return true;
}

/** Writes a report under a temporary name and renames it into place. */
void
WriteReport(const std::string & path, const std::string & text)
{
  // A failure is logged, not thrown, so the run goes on; the stage argument is ignored.
  AtomicOutput::WriteFile(path,
                          text,
                          [&path](const std::string & problem, AtomicOutput::Stage)
                          { ornlog_error << "The report " << path << " cannot be written: " << problem; });
}
} // namespace

std::string
ReconstructionValidationRun::DefaultOutputPath(const std::string & referencePath)
{
  if (referencePath.empty())
  {
    return {};
  }
  // Resolving first means a trailing slash still yields a folder name: "/data/Stereo/" gives
  // "Stereo_validation".
  const std::filesystem::path reference = Resolved(referencePath);
  const std::string name =
    (reference.has_filename() ? reference.filename().string() + "_" : std::string()) + "validation";
  const std::filesystem::path parent = reference.parent_path();
  // The folder goes beside the reference only when this process can write to the parent now. For
  // example, reference "/data/Stereo" with "/data" writable gives "/data/Stereo_validation".
  if (!parent.empty() && ::access(parent.c_str(), W_OK) == 0)
  {
    return (parent / name).string();
  }
  // Otherwise HOME is used, and the system temporary folder when HOME is unset or empty.
  const char * home = std::getenv("HOME");
  std::error_code error;
  const std::filesystem::path base =
    home != nullptr && *home != '\0' ? std::filesystem::path(home) : std::filesystem::temp_directory_path(error);
  return (base / name).string();
}

std::string
ReconstructionValidationRun::CheckOutputPath(const std::string & referencePath, const std::string & outputPath)
{
  // The checks run in this order and the first reason found is returned; an empty reference skips
  // the inside check.
  if (outputPath.empty())
  {
    return "No output folder is chosen. Please choose a folder for the validation results.";
  }
  if (!referencePath.empty() && IsSameOrInside(Resolved(outputPath), Resolved(referencePath)))
  {
    return "The output folder " + outputPath + " is inside the reference folder " + referencePath +
           ". The reference data is kept unchanged: please choose an output folder outside it.";
  }
  std::error_code error;
  // Errors from exists or is_directory count as false, so an unreadable path is not refused here;
  // Run() meets it when it tries to create the folder.
  if (std::filesystem::exists(outputPath, error) && !std::filesystem::is_directory(outputPath, error))
  {
    return "The output folder " + outputPath + " is a file, not a folder. Please choose a folder.";
  }
  return {};
}

bool
ReconstructionValidationRun::IsSafeDatasetName(const std::string & name)
{
  // Names are later joined into paths, where "." and ".." would name the criterion folder or its
  // parent.
  if (name.empty() || name == "." || name == "..")
  {
    return false;
  }
  // Bytes are read unsigned, so UTF-8 bytes at 0x80 and above pass, while bytes below 0x20 and DEL
  // are refused. "a/b" and "..\x" fail on the separator.
  for (unsigned char c : name)
  {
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
  // Without a message sink the warning is dropped.
  if (m_MessageSink)
  {
    m_MessageSink->ShowWarning(text);
  }
}

bool
ReconstructionValidationRun::Run()
{
  // The step count is reported before any check, so the progress total is set even when the run
  // stops on a refused output folder.
  const CriteriaDiscovery found = FindCriteria(m_ReferencePath);
  if (m_Progress)
  {
    m_Progress->AddStepsToDo(found.steps);
  }
  if (found.criteria.empty())
  {
    this->ShowWarning("No valid input Folders were found. Please select a valid Folder!");
    return false;
  }
  // The chosen folder is stored before it is checked, so GetUsedOutputPath shows it even for a
  // refused run.
  m_UsedOutputPath = m_OutputPath.empty() ? DefaultOutputPath(m_ReferencePath) : m_OutputPath;
  const std::string refused = CheckOutputPath(m_ReferencePath, m_UsedOutputPath);
  if (!refused.empty())
  {
    this->ShowWarning(refused);
    return false;
  }
  std::error_code error;
  // The creation error is ignored: the is_directory test afterwards covers a failed creation as
  // well as a folder that already existed.
  std::filesystem::create_directories(m_UsedOutputPath, error);
  if (!std::filesystem::is_directory(m_UsedOutputPath, error))
  {
    this->ShowWarning("The output folder " + m_UsedOutputPath + " cannot be made. Please choose another folder.");
    return false;
  }
  ornlog_info << "Found " << found.criteria.size() << " valid folders with " << found.steps << " reconstructions.";
  ornlog_info << "The reports go to " << m_UsedOutputPath;
  // Criteria are joined to the reference folder that FindCriteria reports, not to m_ReferencePath
  // as given.
  for (const std::string & criterion : found.criteria)
  {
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
  // Joined with the path operator, not Join, so there is a single separator: output "/out" and
  // criterion "C" give "/out/results_C.csv".
  const std::string reportPath = (std::filesystem::path(m_UsedOutputPath) / ("results_" + criterion + ".csv")).string();
  std::ostringstream report;
  // The classic locale keeps the decimal point and ungrouped integers whatever the user's locale,
  // so the CSV reads the same everywhere.
  report.imbue(std::locale::classic());
  report << ReportHeaderLine();

  const std::string mappingPath = Join(criterionFolder, "mapping.csv");
  std::ifstream mapping(mappingPath);
  if (!mapping)
  {
    ornlog_error << "Path wrong: " << mappingPath << " cannot be found";
    this->ShowWarning("mapping.csv not found! Please select the correct data folder containing the mapping.csv file "
                      "and data sets, e.g. Stereo_SD_d_all.");
    // The header-only report still replaces any earlier report of this criterion.
    WriteReport(reportPath, report.str());
    return;
  }
  mapping.imbue(std::locale::classic());

  std::vector<ValidationData> records;
  std::string token;
  // The mapping is read as a flat stream of tokens. Every token equal to the criterion starts an
  // entry of three more tokens (internal id, id, name), and all other tokens are skipped one by
  // one. With criterion "C", "C 3 7 scene07" gives idInternal 3, id 7 and name "scene07".
  while (mapping >> token)
  {
    if (token != criterion)
    {
      continue;
    }
    if (m_Progress)
    {
      // Progress advances once per matching entry, before any check, so datasets skipped later
      // count too.
      m_Progress->Progress(1);
    }
    DatasetEntry entry;
    if (!(mapping >> entry.idInternal >> entry.id >> entry.name))
    {
      ornlog_error << "The mapping file " << mappingPath << " ends in an incomplete " << criterion << " entry";
      // A non-numeric id or a missing field ends reading of this mapping; datasets already
      // validated stay in the report.
      break;
    }
    if (!IsSafeDatasetName(entry.name))
    {
      ornlog_error << "The dataset name \"" << entry.name << "\" in " << mappingPath
                   << " is not a plain folder name; the entry is skipped";
      continue;
    }
    try
    {
      // A dataset that throws leaves the rows of earlier datasets in the report.
      this->ValidateDataset(reference, criterion, entry, reportPath, report, records);
    }
    catch (const std::exception & error)
    {
      // Out of memory on a damaged file, and other failures no reader foresaw.
      ornlog_error << "Dataset " << entry.name << " skipped: " << error.what();
    }
  }

  if (!records.empty())
  {
    // Overall statistics need at least one validated dataset; otherwise the report ends after the
    // header.
    report << FormatOverallStatistics(criterion, records) << "\n";
  }
  // Written once, after all datasets, so a half-finished criterion never shows up as the report
  // file.
  WriteReport(reportPath, report.str());
}

std::string
ReconstructionValidationRun::FindReconstructionFile(const std::string & reference,
                                                    const std::string & criterion,
                                                    const std::string & name) const
{
  // Candidates in order of preference, for reference "/r", criterion "C", name "n" and input "/i":
  // "/r//C//n//n_result.xyz", "/i//C//n//n_result.xyz", "/i//C//n_result.xyz", "/i//n_result.xyz".
  // The first regular file wins.
  const std::string fileName = name + "_result.xyz";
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
ReconstructionValidationRun::ValidateDataset(const std::string & reference,
                                             const std::string & criterion,
                                             const DatasetEntry & entry,
                                             const std::string & reportPath,
                                             std::ostream & report,
                                             std::vector<ValidationData> & records)
{
  const std::string & name = entry.name;
  const std::string datasetFolder = Join(Join(reference, criterion), name);
  // Only data inside the reference folder is compared: a link could lead the
  // run to any folder of the machine.
  if (IsSymbolicLink(datasetFolder))
  {
    ornlog_error << "Dataset " << name << " skipped: its folder " << datasetFolder
                 << " is a symbolic link; only folders inside the reference folder are used";
    return;
  }
  const std::string reconstructionPath = this->FindReconstructionFile(reference, criterion, name);
  std::ifstream reconstructionFile(reconstructionPath);
  // Also covers a file that exists but cannot be opened.
  if (reconstructionPath.empty() || !reconstructionFile)
  {
    ornlog_info << name << "_result.xyz cannot be found";
    return;
  }
  // The classic locale makes coordinates parse with a decimal point.
  reconstructionFile.imbue(std::locale::classic());

  // The rectified flag selects which mask of the dataset folder filters the points.
  const std::string maskPath = Join(datasetFolder, name + (m_Rectified ? "_MASK_REC_eval.png" : "_MASK_eval.png"));
  vtkSmartPointer<vtkPoints> points;
  try
  {
    // Mask and points share one handler: a missing or unreadable mask skips the dataset before its
    // points are read.
    const EvaluationMask mask = EvaluationMask::Load(maskPath);
    points = ReadReconstructionPoints(reconstructionFile, mask);
  }
  catch (const itk::ExceptionObject & error)
  {
    ornlog_error << "Dataset " << name << " skipped: " << error.GetDescription();
    return;
  }
  if (m_ResultSink)
  {
    // The points reach the sink before any reference check, so a dataset without a reference
    // surface is still shown.
    m_ResultSink->ReconstructionRead(name, points);
  }

  // The reference is found by id, not by name. Criterion "C" and id 7 give folder "C_7", surface
  // "C_7_CT_cut.stl" and coverage "C_7_CT_cut_coverage.mps".
  const std::string referenceName = criterion + "_" + std::to_string(entry.id);
  const std::string referenceFolder = Join(Join(reference, criterion), referenceName);
  const std::string surfacePath = Join(referenceFolder, referenceName + "_CT_cut.stl");
  // Without a reference surface, or with two points or fewer, the dataset ends silently and gets
  // no report row.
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
      // A coverage file that fails to load only costs the coverage value; the dataset is still
      // measured.
      coveragePoints = LoadValidationData<PointSet>(coveragePath, "point set");
    }
    catch (const itk::ExceptionObject & error)
    {
      ornlog_error << "Coverage of " << name << " set to 0: " << error.GetDescription();
    }
  }

  DistanceStatistics statistics;
  std::vector<double> squaredDistances;
  try
  {
    // squaredDistances stays in point order, so entry i belongs to point i; the colour loop below
    // relies on that.
    squaredDistances = SquaredDistancesToSurface(referenceSurface->GetVtkPolyData(0), points);
    statistics = ComputeDistanceStatistics(squaredDistances);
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
  // Without a coverage file the coverage is 0, the same as for a coverage file that failed to
  // load.
  record.coverage = coveragePoints ? CheckCover(coveragePoints, points) : 0.0f;
  // The row and record are stored before the surfaces are built, so a later failure leaves the
  // dataset in the report and in the overall statistics.
  report << FormatDatasetRow(record);
  records.push_back(record);

  // Each point carries its distance and the colour the scale gives it.
  std::vector<double> distances(squaredDistances.size());
  auto distanceArray = vtkSmartPointer<vtkFloatArray>::New();
  distanceArray->SetName("distance [mm]");
  distanceArray->SetNumberOfTuples(static_cast<vtkIdType>(distances.size()));
  for (std::size_t i = 0; i < distances.size(); ++i)
  {
    // The array keeps single precision, while the colour scale uses the double distances.
    distances[i] = std::sqrt(squaredDistances[i]);
    distanceArray->SetValue(static_cast<vtkIdType>(i), static_cast<float>(distances[i]));
  }
  const double scaleMaximum = DistanceColourMap::ScaleMaximum(distances);
  vtkSmartPointer<vtkPolyData> triangulated = TriangulateReconstruction(points);
  triangulated->GetPointData()->AddArray(distanceArray);
  // The colours become the active scalars, so viewers colour by them; the float distances travel
  // along as a named extra array.
  triangulated->GetPointData()->SetScalars(DistanceColourMap::ColourPoints(distances, scaleMaximum));
  auto reconstructionSurface = Surface::New();
  reconstructionSurface->SetVtkPolyData(triangulated);
  if (m_ResultSink)
  {
    ValidationSurfaceNode referenceNode;
    referenceNode.name = name + "_reference";
    referenceNode.surface = referenceSurface;
    // The reference is drawn at half opacity in a fixed colour; the reconstruction takes its
    // colours from the point scalars.
    referenceNode.opacity = 0.5f;
    referenceNode.color = DistanceColourMap::ReferenceColour;
    ValidationSurfaceNode reconstructionNode;
    reconstructionNode.name = name + "_reconstruction";
    reconstructionNode.surface = reconstructionSurface;
    reconstructionNode.scalarColours = true;
    m_ResultSink->SurfacesReady(referenceNode, reconstructionNode);

    ValidationResult result;
    result.criterion = criterion;
    result.datasetName = name;
    result.reportPath = reportPath;
    result.data = record;
    result.colourScaleMaximum = scaleMaximum;
    m_ResultSink->DatasetValidated(result);
  }
  if (m_SaveSurfaces)
  {
    try
    {
      const std::filesystem::path folder = std::filesystem::path(m_UsedOutputPath) / criterion;
      std::error_code error;
      // A creation error is not checked here; saving into a missing folder is left to SaveSurface.
      std::filesystem::create_directories(folder, error);
      SaveSurface(reconstructionSurface, (folder / (name + "_SURFACE.stl")).string());
    }
    catch (const itk::ExceptionObject & error)
    {
      // A failed save is only logged; the dataset stays validated.
      ornlog_error << error.GetDescription();
    }
  }

  const std::string separator(56, '!');
  ornlog_info << separator;
  ornlog_info << "Validation of " << name << "_result.xyz"
              << " is completed";
  ornlog_info << separator;
}
} // namespace vemo
