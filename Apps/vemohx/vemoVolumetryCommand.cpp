/*
 * Implements the volumetry command. It parses the options into a ResectionVolumetry, reads the
 * proposal file into it, computes a VolumetryReport from it and prints that report as text or
 * JSON. Each option falls back to the value the volumetry object or RemnantThresholds already
 * holds, so the defaults live there and not here. The remnant threshold can be given as a
 * percentage or as a ratio, but not both.
 */
#include "vemoVolumetryCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoExceptionText.h"
#include "vemoProposalFile.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
const char *
VolumetryCommand::Summary()
{
  return "volumes and maximal body weights of a proposal";
}

void
VolumetryCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx volumetry PROPOSAL.json [--json] [--density D]\n"
         "         [--min-remnant-bw-percent Q | --minimum-livermass M]\n"
         "         [--correction-factor C] [--regression-factor R] [--regression-intercept I]\n"
         "\n"
         "Per resection type: the volume (ml), its share of the whole organ (%; for the\n"
         "remaining part the future remnant), the volume corrected by the factor C and by\n"
         "the regression R*V+I, and the largest body weight (kg) at which such a remnant\n"
         "still weighs Q % of the body weight (the remnant-to-body-weight threshold of\n"
         "`vemohx report` and the workbench; M is the same as a ratio, Q/100), at liver\n"
         "density D (g/ml).\n"
         "Defaults: D 1.0, Q 0.5 (M 0.005), C 0.75, R 0.656, I 87.629.\n";
}

int
VolumetryCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments,
                   { { "--json", 0 },
                     { "--density", 1 },
                     { "--minimum-livermass", 1 },
                     { "--min-remnant-bw-percent", 1 },
                     { "--correction-factor", 1 },
                     { "--regression-factor", 1 },
                     { "--regression-intercept", 1 } });
  line.ExpectPositional(1, "volumetry PROPOSAL.json");
  auto volumetry = ResectionVolumetry::New();
  // Returns the option's value as a real number when the option is given, else the fallback.
  // Parsing is left to CommandLine::ToReal.
  auto real = [&line](const char * name, double fallback)
  { return line.Has(name) ? CommandLine::ToReal(name, line.Get(name)) : fallback; };
  volumetry->SetLiverDensity(real("--density", volumetry->GetLiverDensity()));
  // Both options end in the same SetMinimumLivermass call below, so one would silently override
  // the other. The command refuses the pair instead.
  if (line.Has("--minimum-livermass") && line.Has("--min-remnant-bw-percent"))
  {
    throw UsageError("options '--minimum-livermass' and '--min-remnant-bw-percent' set the same threshold: give one");
  }
  VolumetryReport::RemnantThresholds thresholds;
  thresholds.minimumRemnantBodyWeightPercent =
    real("--min-remnant-bw-percent", thresholds.minimumRemnantBodyWeightPercent);
  // The range is checked only when the option was given. Because the test is negated, a NaN
  // percentage is rejected too.
  if (line.Has("--min-remnant-bw-percent") &&
      !(thresholds.minimumRemnantBodyWeightPercent > 0.0 && thresholds.minimumRemnantBodyWeightPercent <= 100.0))
  {
    throw UsageError("option '--min-remnant-bw-percent' needs a percentage above 0 and at most 100");
  }
  // A given ratio wins. Otherwise the ratio is derived from the percentage: per the help, M is
  // Q/100, so '--min-remnant-bw-percent 2' gives 0.02.
  volumetry->SetMinimumLivermass(real("--minimum-livermass", thresholds.MinimumLivermass()));
  volumetry->SetCorrectionFactor(real("--correction-factor", volumetry->GetCorrectionFactor()));
  volumetry->SetRegressionFactor(real("--regression-factor", volumetry->GetRegressionFactor()));
  volumetry->SetRegressionIncercept(real("--regression-intercept", volumetry->GetRegressionIncercept()));
  // The check comes after the setter, so it covers the ratio whether it was given directly or
  // derived from the percentage.
  if (volumetry->GetMinimumLivermass() <= 0.0)
  {
    throw UsageError("option '--minimum-livermass' needs a ratio above 0");
  }
  const std::string & fileName = line.Positional()[0];
  volumetry->SetRPDescriptor(ProposalFile::Read(fileName));
  VolumetryReport report;
  // A framework error raised during the computation is rethrown as std::runtime_error with the
  // proposal's file name in front, so the message says which input failed.
  try
  {
    report = VolumetryReport::Of(*volumetry);
  }
  catch (const itk::ExceptionObject & error)
  {
    throw std::runtime_error(fileName + ": " + ExceptionText(error));
  }
  out << (line.Has("--json") ? report.ToJson() : report.ToText());
  return 0;
}
} // namespace vemo
