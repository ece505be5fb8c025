#include "vemoTreeCommand.h"

#include <ostream>

#include "vemoCommandLine.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeSummary.h"

namespace vemo
{
const char *
TreeCommand::Summary()
{
  return "show or convert a vessel tree file (.ves, .vtp, .swc)";
}

void
TreeCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx tree info FILE [--json]\n"
         "       vemohx tree convert IN OUT\n"
         "\n"
         "info     vessels, elements, depth, id range, bounds, and the vessels per\n"
         "         blood vessel type, segment and resection status\n"
         "convert  between .ves (tree stream), .vtp (VTK XML poly data, one polyline per\n"
         "         vessel) and .swc (seven columns), chosen by extension; .ves to .vtp\n"
         "         and back is lossless\n";
}

int
TreeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  if (arguments.empty())
  {
    throw UsageError("tree: expected 'info' or 'convert'");
  }
  const std::string action = arguments.front();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (action == "info")
  {
    CommandLine line(rest, { { "--json", 0 } });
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
    const std::string & output = line.Positional()[1];
    if (!VesselTreeFiles::CanWrite(output))
    {
      std::string possible;
      for (const std::string & extension : VesselTreeFiles::GetWritableExtensions())
      {
        possible += (possible.empty() ? "" : ", ") + extension;
      }
      throw UsageError("tree convert: unknown output format of '" + output + "' (possible: " + possible + ")");
    }
    VesselTreeFiles::Write(VesselTreeFiles::Read(line.Positional()[0]), output);
    return 0;
  }
  throw UsageError("tree: unknown action '" + action + "' (expected 'info' or 'convert')");
}
} // namespace vemo
