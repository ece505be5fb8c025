/*
 * Implements `vemohx validate`. Run sets up a ReconstructionValidationRun with the reference,
 * input and output folders and two flags. It attaches a result sink over a new data storage, a
 * progress bar and a WarningPrinter, then runs it while a logger sink echoes log records to
 * standard error. A run that reports it did not complete becomes a std::runtime_error that names
 * the reference folder.
 */
#include "vemoValidateCommand.h"

#include <iostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoLogger.h"
#include "vemoDataStorageValidationResults.h"
#include "vemoProgressBarValidationProgress.h"
#include "vemoReconstructionValidationRun.h"
#include "vemoValidationMessageSink.h"

namespace vemo
{
namespace
{
/** Prints the warnings the workbench would show in message boxes. */
class WarningPrinter : public ValidationMessageSink
{
public:
  // Keeps a reference to the stream, which must outlive the printer; Run passes std::cerr.
  explicit WarningPrinter(std::ostream & err)
    : m_Err(err)
  {
  }
  void
  ShowWarning(const std::string & text) override
  {
    // Each warning becomes one prefixed line on the stream.
    m_Err << "vemohx: warning: " << text << "\n";
  }

private:
  std::ostream & m_Err;
};
} // namespace

const char *
ValidateCommand::Summary()
{
  return "compare reconstructed point clouds with reference CT surfaces";
}

void
ValidateCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx validate --reference DIR [--out DIR] [--input DIR] [--rectified] [--save-surfaces]\n"
         "\n"
         "Validates every dataset of every criterion folder (Stereo_SD_d_all, _distance,\n"
         "_angle, _smoke, _blood, _complete) below the reference folder, or of the one\n"
         "criterion folder given as reference, and writes the distance and coverage\n"
         "statistics to results_<criterion>.csv in the output folder (a second run\n"
         "replaces them). The reference folder is never written to.\n"
         "\n"
         "--out DIR        the output folder, made when missing; not the reference folder\n"
         "                 nor a folder inside it (default: <reference>_validation beside\n"
         "                 the reference folder, or in the home folder when that is not\n"
         "                 writable)\n"
         "--input DIR      where else to look for <name>_result.xyz (default: the\n"
         "                 reference folder)\n"
         "--rectified      use the rectified evaluation masks (<name>_MASK_REC_eval.png)\n"
         "--save-surfaces  save each triangulated reconstruction as\n"
         "                 <criterion>/<name>_SURFACE.stl in the output folder\n"
         "\n"
         "Exit status 0 when the run completed, also when datasets were skipped (the\n"
         "log says why); 1 when no criterion folder was found or the output folder\n"
         "is refused.\n";
}

int
ValidateCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(
    arguments,
    { { "--reference", 1 }, { "--out", 1 }, { "--input", 1 }, { "--rectified", 0 }, { "--save-surfaces", 0 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string reference = line.Require("--reference");

  auto storage = DataStorage::New();
  // results, progress and warnings are handed to the run by address. They are declared before run,
  // so they outlive every call made on it here.
  DataStorageValidationResults results(storage);
  ProgressBarValidationProgress progress;
  WarningPrinter warnings(std::cerr);
  auto run = ReconstructionValidationRun::New();
  run->SetReferencePath(reference);
  // The input folder defaults to the reference folder, and the output folder to DefaultOutputPath
  // of the reference.
  run->SetInputPath(line.Get("--input", reference));
  run->SetOutputPath(line.Get("--out", ReconstructionValidationRun::DefaultOutputPath(reference)));
  run->SetRectified(line.Has("--rectified"));
  run->SetSaveSurfaces(line.Has("--save-surfaces"));
  // These are raw pointers to the locals above, so the run must not keep them beyond this
  // function.
  run->SetMessageSink(&warnings);
  run->SetResultSink(&results);
  run->SetProgress(&progress);
  // The run's log lines tell which datasets were validated or skipped and why.
  const int sink =
    Logger::AddSink([](const Logger::Record & record)
                    { std::cerr << "vemohx: " << Logger::LevelName(record.level) << ": " << record.message << "\n"; });
  bool completed = false;
  try
  {
    completed = run->Run();
  }
  catch (...)
  {
    // The sink is removed before the rethrow, so log records after this command never reach a sink
    // it added.
    Logger::RemoveSink(sink);
    throw;
  }
  Logger::RemoveSink(sink);
  if (!completed)
  {
    // The run's own warning, printed during the run, gives the cause.
    throw std::runtime_error("nothing validated in " + reference + " (see the warning above)");
  }
  // The path printed is read from the run after it has finished, not taken from --out.
  out << "validation completed; reports written to " << run->GetUsedOutputPath() << "\n";
  return 0;
}
} // namespace vemo
