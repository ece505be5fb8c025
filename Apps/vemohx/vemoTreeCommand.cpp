/*
 * Implements `vemohx tree`. Run takes the first argument as the action and parses the rest with
 * that action's own option set. It then reads the input tree and runs either one VesselTreeSteps
 * function or the general file conversion. It writes the result and prints a short report. Each
 * output format is checked before the input is read, so a wrong extension is a usage error that
 * costs no reading. WithUsageErrors turns std::invalid_argument from a step into a UsageError that
 * names the action.
 */
#include "vemoTreeCommand.h"

#include <array>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoFileConversion.h"
#include "vemoFileWriterRegistry.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeSteps.h"
#include "vemoVesselTreeSummary.h"

namespace vemo
{
namespace
{
/** The output tree file of an action; a usage error for a format no writer has. */
std::string
RequireTreeOutput(const std::string & action, const std::string & output)
{
  // CanWrite decides by the file name. The loop puts ", " only between entries, so two writable
  // extensions give "A, B" with no trailing comma.
  if (!VesselTreeFiles::CanWrite(output))
  {
    std::string possible;
    for (const std::string & extension : VesselTreeFiles::GetWritableExtensions())
    {
      possible += (possible.empty() ? "" : ", ") + extension;
    }
    throw UsageError("tree " + action + ": unknown output format of '" + output + "' (possible: " + possible + ")");
  }
  return output;
}

/** A resection status by number (0 to 4) or by its name. */
VesselClassification::ResectionStatus
ParseStatus(const std::string & text)
{
  // The names are collected in enum order, so the index from ToChoice casts straight back to the
  // status; a number or a name both work.
  std::vector<std::string> names;
  for (int status = 0; status < VesselClassification::NumberOfResectionStatuses; ++status)
  {
    names.push_back(
      VesselClassification::GetNameOfResectionStatus(static_cast<VesselClassification::ResectionStatus>(status)));
  }
  return static_cast<VesselClassification::ResectionStatus>(CommandLine::ToChoice("--status", text, names));
}

// The position in this list is the type number passed to VesselTreeSteps::Points: "all" is 0 and
// "artery" is 5, so the order matters.
const std::array<const char *, 6> PointTypes = { "all", "active", "undefined", "hepatic", "portal", "artery" };

/** Runs a library step, turning its refusal of a parameter into a usage error. */
template<class Step>
auto
WithUsageErrors(const std::string & action, Step step)
{
  // The step runs inside the try, and its result is returned unchanged. Only std::invalid_argument
  // is converted; every other exception propagates as it is.
  try
  {
    return step();
  }
  catch (const std::invalid_argument & e)
  {
    throw UsageError("tree " + action + ": " + e.what());
  }
}

// Gives the vessel count of a tree; the actions use it for their before and after reports.
long
CountVessels(const VesselTreeHandle & tree)
{
  return VesselTreeSummary::Of(tree).vessels;
}
} // namespace

const char *
TreeCommand::Summary()
{
  return "show, convert, transform, prune, smooth, clip or sample a vessel tree file";
}

void
TreeCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx tree info FILE [--json]\n"
         "       vemohx tree convert IN OUT\n"
         "       vemohx tree transform IN --matrix \"16 numbers\" --out OUT\n"
         "       vemohx tree prune IN --threshold T --out OUT\n"
         "       vemohx tree smooth IN --iterations N --out OUT\n"
         "       vemohx tree clip IN --plane X,Y,Z,NX,NY,NZ [--status S] --out OUT\n"
         "       vemohx tree points IN --out POINTS [--type TYPE]\n"
         "\n"
         "info     vessels, elements, depth, id range, bounds, and the vessels per\n"
         "         blood vessel type, segment and resection status\n"
         "convert  between .ves (tree stream), .vtp (VTK XML poly data, one polyline per\n"
         "         vessel), .swc (seven columns) and .tre (MetaIO tubes with parent\n"
         "         ids; radius = diameter / 2), chosen by extension; .ves to .vtp and\n"
         "         back is lossless\n"
         "transform moves every element by the 4x4 matrix given row by row (last row\n"
         "         0 0 0 1); diameters stay\n"
         "prune    removes terminal branches whose length divided by the parent's\n"
         "         diameter at the branch point is below T; prints the vessels\n"
         "         before and after\n"
         "smooth   smooths centre lines and diameters along every vessel with the\n"
         "         kernel (1 2 1)/4, N passes (0 copies); the first and last sample of\n"
         "         every vessel stay\n"
         "clip     cuts the vessels where they cross the plane through X,Y,Z with\n"
         "         normal NX,NY,NZ; pieces on the side the normal points to get the\n"
         "         resection status S (number 0-4 or name, default \"area at risk\")\n"
         "points   writes the distinct element positions of the vessels of TYPE (all,\n"
         "         active, undefined, hepatic, portal, artery; default all) as a point\n"
         "         set (.mps, .mrk.json or .csv) and prints their number\n"
         "IN and OUT are vessel tree files of any format above, chosen by extension.\n";
}

int
TreeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  // Without an action, no option set can be chosen, so the command fails as a usage error that
  // lists the actions.
  if (arguments.empty())
  {
    throw UsageError("tree: expected 'info', 'convert', 'transform', 'prune', 'smooth', 'clip' or 'points'");
  }
  const std::string action = arguments.front();
  // rest drops the action, so each CommandLine sees only that action's positional arguments and
  // options.
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (action == "info")
  {
    CommandLine line(rest, { { "--json", 0 } });
    // Exactly one positional argument, the file. --json switches the summary from text to JSON.
    line.ExpectPositional(1, "tree info FILE");
    const auto tree = VesselTreeFiles::Read(line.Positional()[0]);
    const auto summary = VesselTreeSummary::Of(tree);
    out << (line.Has("--json") ? summary.ToJson() : summary.ToText());
    return 0;
  }
  if (action == "convert")
  {
    CommandLine line(rest, {});
    line.ExpectPositional(2, "tree convert IN OUT");
    // OUT is checked against the tree writers before anything is converted; the format of IN is
    // left to FileConversion.
    const std::string output = RequireTreeOutput(action, line.Positional()[1]);
    // The one conversion of every kind of file, held to vessel trees.
    FileConversion::Options options;
    options.kind = "vessel tree";
    FileConversion::Convert(line.Positional()[0], output, options);
    return 0;
  }
  if (action == "transform")
  {
    CommandLine line(rest, { { "--matrix", 1 }, { "--out", 1 } });
    line.ExpectPositional(1, "tree transform IN");
    // All sixteen numbers come in one argument, row by row, and ToReals is asked for exactly 16 of
    // them.
    const std::vector<double> numbers = CommandLine::ToReals("--matrix", line.Require("--matrix"), 16);
    const std::string output = RequireTreeOutput(action, line.Require("--out"));
    std::array<double, 16> matrix;
    // numbers holds 16 values, so the copy fills the matrix completely.
    std::copy(numbers.begin(), numbers.end(), matrix.begin());
    const auto tree = VesselTreeFiles::Read(line.Positional()[0]);
    // Only Transform runs inside WithUsageErrors; a failure while writing keeps its own exception
    // type.
    VesselTreeFiles::Write(WithUsageErrors(action, [&] { return VesselTreeSteps::Transform(tree, matrix); }), output);
    // The count is taken from the input tree.
    out << "transformed " << CountVessels(tree) << " vessels into " << output << "\n";
    return 0;
  }
  if (action == "prune")
  {
    CommandLine line(rest, { { "--threshold", 1 }, { "--out", 1 } });
    line.ExpectPositional(1, "tree prune IN");
    // The threshold is parsed as a double and narrowed to float for Prune.
    const double threshold = CommandLine::ToReal("--threshold", line.Require("--threshold"));
    const std::string output = RequireTreeOutput(action, line.Require("--out"));
    const auto tree = VesselTreeFiles::Read(line.Positional()[0]);
    // Prune runs outside WithUsageErrors, so an std::invalid_argument from it is not turned into a
    // usage error.
    const auto pruned = VesselTreeSteps::Prune(tree, static_cast<float>(threshold));
    VesselTreeFiles::Write(pruned, output);
    out << "vessels before: " << CountVessels(tree) << "\nvessels after: " << CountVessels(pruned) << "\n";
    return 0;
  }
  if (action == "smooth")
  {
    CommandLine line(rest, { { "--iterations", 1 }, { "--out", 1 } });
    line.ExpectPositional(1, "tree smooth IN");
    // 0 to 100000 passes are allowed; by the help, 0 passes copies the tree.
    const auto iterations =
      static_cast<unsigned int>(CommandLine::ToInteger("--iterations", line.Require("--iterations"), 0, 100000));
    const std::string output = RequireTreeOutput(action, line.Require("--out"));
    const auto tree = VesselTreeFiles::Read(line.Positional()[0]);
    VesselTreeFiles::Write(VesselTreeSteps::Smooth(tree, iterations), output);
    out << "smoothed " << CountVessels(tree) << " vessels " << iterations << " times into " << output << "\n";
    return 0;
  }
  if (action == "clip")
  {
    CommandLine line(rest, { { "--plane", 1 }, { "--status", 1 }, { "--out", 1 } });
    line.ExpectPositional(1, "tree clip IN");
    const std::vector<double> plane = CommandLine::ToReals("--plane", line.Require("--plane"), 6);
    // The default status is given by its name and goes through the same parsing as --status.
    const auto status = ParseStatus(line.Get("--status", "area at risk"));
    const std::string output = RequireTreeOutput(action, line.Require("--out"));
    Point3D origin;
    Vector3D normal;
    // The first three numbers are the point and the last three the normal. For example,
    // 0,0,10,0,0,1 is the plane z = 10, and pieces on its +z side get the status.
    for (unsigned int i = 0; i < 3; ++i)
    {
      origin[i] = plane[i];
      normal[i] = plane[i + 3];
    }
    const auto tree = VesselTreeFiles::Read(line.Positional()[0]);
    const auto clipped =
      WithUsageErrors(action, [&] { return VesselTreeSteps::ClipAbovePlane(tree, origin, normal, status); });
    VesselTreeFiles::Write(clipped, output);
    out << "vessels before: " << CountVessels(tree) << "\nvessels after: " << CountVessels(clipped) << "\n";
    return 0;
  }
  if (action == "points")
  {
    CommandLine line(rest, { { "--out", 1 }, { "--type", 1 } });
    line.ExpectPositional(1, "tree points IN");
    const std::string output = line.Require("--out");
    const std::string typeName = line.Get("--type", "all");
    // Every entry is compared and a match overwrites type. The names are distinct, so at most one
    // matches, and -1 remains for an unknown name.
    int type = -1;
    for (std::size_t i = 0; i < PointTypes.size(); ++i)
    {
      type = typeName == PointTypes[i] ? static_cast<int>(i) : type;
    }
    if (type < 0)
    {
      throw UsageError("option '--type' needs all, active, undefined, hepatic, portal or artery, not '" + typeName +
                       "'");
    }
    // The empty point set only serves to ask the writer registry whether OUT's extension has a
    // point set writer, and it asks before the tree is read.
    auto noPoints = PointSet::New();
    if (!FileWriterRegistry::GetWriter(noPoints, output))
    {
      std::string possible;
      for (const std::string & extension : FileWriterRegistry::GetExtensions(noPoints))
      {
        possible += (possible.empty() ? "" : ", ") + extension;
      }
      throw UsageError("tree points: unknown output format of '" + output + "' (possible: " + possible + ")");
    }
    // type is the index into PointTypes.
    auto points = VesselTreeSteps::Points(VesselTreeFiles::Read(line.Positional()[0]), type);
    FileWriterRegistry::Write(points, output);
    // Reports the number of points in the set that was written.
    out << points->GetSize(0) << " points written to " << output << "\n";
    return 0;
  }
  // Reached only when the action matched none of the seven names.
  throw UsageError("tree: unknown action '" + action +
                   "' (expected 'info', 'convert', 'transform', 'prune', 'smooth', 'clip' or 'points')");
}
} // namespace vemo
