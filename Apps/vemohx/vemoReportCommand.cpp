/*
 * Implements `vemohx report`. It checks the thresholds, body weight and margin, then loads the
 * scene, finds its planning parts and writes one HTML report through PlanningReport. Drawing the
 * report needs a display, so RenderCommand::RequireDisplay runs after the option checks and before
 * anything is loaded.
 */
#include "vemoReportCommand.h"

#include <ostream>

#include "vemoCommandLine.h"
#include "vemoHostScene.h"
#include "vemoPlanningReport.h"
#include "vemoRenderCommand.h"

namespace vemo
{
const char *
ReportCommand::Summary()
{
  return "the planning report of a scene as one HTML file";
}

void
ReportCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx report --scene SCENE.rs --out REPORT.html [--body-weight KG]\n"
         "         [--min-remnant-percent P] [--min-remnant-bw-percent Q] [--margin-mm N]\n"
         "\n"
         "Writes one self-contained HTML file (pictures embedded, no scripts) for a\n"
         "browser or for printing: the patient's name and ID when the scene's data name\n"
         "them (a DICOM series); the six anatomical views; per resection proposal its\n"
         "views, its volumetry, its volume per label and the remnant's share of the organ,\n"
         "marked below P % (default 30), and with a body weight the remnant's weight as a\n"
         "share of the body weight, marked below Q % (default 0.5); for a cut its smallest\n"
         "distance to the tumour, marked below the safety margin N mm (default 10), and\n"
         "the vessels it crosses, largest first; a table of all proposals side by side;\n"
         "then the inputs and the program version. The thresholds are the clinician's to set. Without an X\n"
         "display the command runs itself again under xvfb-run when that is installed.\n";
}

int
ReportCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments,
                   { { "--scene", 1 },
                     { "--out", 1 },
                     { "--body-weight", 1 },
                     { "--min-remnant-percent", 1 },
                     { "--min-remnant-bw-percent", 1 },
                     { "--margin-mm", 1 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string scene = line.Require("--scene");
  const std::string output = line.Require("--out");
  PlanningReport::Options options;
  // Returns the fallback, the option's default, when the option is absent. Otherwise the value
  // must lie in (0, 100]: 0 or 150 throws and 100 passes. The negated test also refuses NaN.
  const auto percentage = [&line](const char * name, double fallback)
  {
    if (!line.Has(name))
    {
      return fallback;
    }
    const double value = CommandLine::ToReal(name, line.Get(name));
    if (!(value > 0.0 && value <= 100.0))
    {
      throw UsageError(std::string("option '") + name + "' needs a percentage above 0 and at most 100");
    }
    return value;
  };
  options.minimumRemnantPercent = percentage("--min-remnant-percent", options.minimumRemnantPercent);
  options.minimumRemnantBodyWeightPercent =
    percentage("--min-remnant-bw-percent", options.minimumRemnantBodyWeightPercent);
  if (line.Has("--margin-mm"))
  {
    // The accepted range is 0 up to, but not including, 1000 mm.
    options.marginMm = CommandLine::ToReal("--margin-mm", line.Get("--margin-mm"));
    if (!(options.marginMm >= 0.0 && options.marginMm < 1000.0))
    {
      throw UsageError("option '--margin-mm' needs a margin of 0 or more millimetres");
    }
  }
  if (line.Has("--body-weight"))
  {
    // The body weight in kg must lie strictly between 0 and 1000.
    options.bodyWeight = CommandLine::ToReal("--body-weight", line.Get("--body-weight"));
    if (!(options.bodyWeight > 0.0 && options.bodyWeight < 1000.0))
    {
      throw UsageError("option '--body-weight' needs a weight in kg above 0");
    }
  }

  // Placed after every usage check, so option errors are reported without a re-run under xvfb-run.
  RenderCommand::RequireDisplay();
  auto storage = DataStorage::New();
  const auto loaded = HostScene::Load(storage, scene);
  const auto parts = PlanningSceneParts::Find(storage);
  // The scene path and the data files the scene loaded are passed together as the report's inputs.
  PlanningReport::Write(storage, parts, { scene, loaded.dataFiles }, output, options);
  out << "report written to " << output << "\n";
  return 0;
}
} // namespace vemo
