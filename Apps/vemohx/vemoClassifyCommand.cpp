/*
 * Implements `vemohx classify`. It reads the tree file name, the comma-separated vessel ids and
 * the optional type, segment and status into a VesselTreeSteps::Classification. It passes them
 * with the read tree to VesselTreeSteps::Classify, writes the tree that comes back and prints the
 * counts Classify returns. Each of the three values stays empty unless its option is given, and at
 * least one of them is required. Names are matched by CommandLine::ToChoice against lists built
 * from the classification's own name functions, so the accepted names follow whatever those
 * functions return.
 */
#include "vemoClassifyCommand.h"

#include <climits>
#include <ostream>
#include <sstream>

#include "vemoCommandLine.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeSteps.h"

namespace vemo
{
namespace
{
/** The names of the values 0 to count - 1 of a classification. */
template<class Value, class Name>
std::vector<std::string>
NamesOf(int count, Name name)
{
  // Position i of the result holds the name of value i, so a position in the list equals the value
  // it names; the casts of ToChoice's result in Run rely on this. For example, a count of 5 gives
  // the names of values 0 to 4.
  std::vector<std::string> names;
  for (int value = 0; value < count; ++value)
  {
    names.push_back(name(static_cast<Value>(value)));
  }
  return names;
}

// Splits the text at commas and converts each word with ToInteger over the whole int range, so a
// bad word is reported as an error of '--vessel'. Repeated ids are kept as given, in their order.
std::vector<int>
ParseIds(const std::string & text)
{
  std::vector<int> ids;
  std::istringstream in(text);
  std::string word;
  while (std::getline(in, word, ','))
  {
    ids.push_back(static_cast<int>(CommandLine::ToInteger("--vessel", word, INT_MIN, INT_MAX)));
  }
  // Only an empty text gets here, because getline then yields no word at all; a text such as ","
  // yields one empty word, which ToInteger judges.
  if (ids.empty())
  {
    throw UsageError("option '--vessel' needs vessel ids separated by commas");
  }
  return ids;
}
} // namespace

const char *
ClassifyCommand::Summary()
{
  return "set the blood vessel type, segment or resection status of vessels";
}

void
ClassifyCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx classify --tree IN --vessel ID[,ID...] [--subtree]\n"
         "         [--type TYPE] [--segment SEGMENT] [--status STATUS] --out OUT\n"
         "\n"
         "Selects the vessels as a user does by clicking them (with all their\n"
         "descendants when --subtree is given) and gives them the classification;\n"
         "at least one of --type, --segment and --status is needed. Values are names\n"
         "as 'vemohx tree info' prints them, in any case and with '-' or '_' for\n"
         "spaces (\"portal vein\", to-be-resected, S_V), their first words when these\n"
         "are unique (portal, hepatic), or numbers:\n"
         "  type     0 Undefined, 1 Hepatic vein, 2 Portal vein, 3 Artery, 4 Bile duct\n"
         "  segment  1 S_Undefined, 2 S_I to 10 S_VIII (5 S_IVa, 6 S_IVb), 11 S_All for\n"
         "           portal veins; 12 HS_LSV to 27 HS_RLS for hepatic veins\n"
         "  status   1 Undefined resection status, 2 Not to be resected,\n"
         "           3 To be resected, 4 Area at risk\n"
         "A segment that does not fit a vessel's type leaves its segment unchanged; a\n"
         "new type resets a segment the type cannot carry to S_Undefined. Prints how\n"
         "many vessels were selected and how many of them carry each value given.\n"
         "IN and OUT are vessel tree files (.ves, .vtp, .swc), chosen by extension.\n";
}

int
ClassifyCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments,
                   { { "--tree", 1 },
                     { "--vessel", 1 },
                     { "--subtree", 0 },
                     { "--type", 1 },
                     { "--segment", 1 },
                     { "--status", 1 },
                     { "--out", 1 } });
  // The command takes options only; any positional argument is a usage error.
  line.ExpectPositional(0, "no positional arguments");
  const std::string input = line.Require("--tree");
  // The ids are parsed before the output name is checked, so a bad id is reported first.
  const std::vector<int> ids = ParseIds(line.Require("--vessel"));
  const std::string output = line.RequireTreeOutput("--out");

  using Classification = VesselClassification;
  VesselTreeSteps::Classification classification;
  if (line.Has("--type"))
  {
    classification.type = static_cast<Classification::BloodVesselType>(
      CommandLine::ToChoice("--type",
                            line.Get("--type"),
                            NamesOf<Classification::BloodVesselType>(Classification::NumberOfBloodVesselTypes,
                                                                     Classification::GetNameOfBloodVesselType)));
  }
  if (line.Has("--segment"))
  {
    classification.segment = static_cast<Classification::SegmentType>(
      CommandLine::ToChoice("--segment",
                            line.Get("--segment"),
                            NamesOf<Classification::SegmentType>(Classification::NumberOfSegmentTypes,
                                                                 Classification::GetNameOfSegmentType)));
  }
  if (line.Has("--status"))
  {
    classification.status = static_cast<Classification::ResectionStatus>(
      CommandLine::ToChoice("--status",
                            line.Get("--status"),
                            NamesOf<Classification::ResectionStatus>(Classification::NumberOfResectionStatuses,
                                                                     Classification::GetNameOfResectionStatus)));
  }
  // This check runs before the tree is read, so a call that gives no value reads and writes no
  // file.
  if (!classification.type && !classification.segment && !classification.status)
  {
    throw UsageError("give at least one of '--type', '--segment' and '--status'");
  }

  // An id the tree does not hold is an error of the data, not of the usage.
  const VesselTreeSteps::Classified result =
    VesselTreeSteps::Classify(VesselTreeFiles::Read(input), ids, line.Has("--subtree"), classification);
  // The tree is written before anything is printed, so a failing write prints no counts.
  VesselTreeFiles::Write(result.tree, output);

  // The selection count includes the descendants added by --subtree; each line that follows
  // reports how many of the selected vessels carry that value after Classify.
  out << "selected " << result.selected << " vessels\n";
  if (classification.type)
  {
    out << "type " << Classification::GetNameOfBloodVesselType(*classification.type) << ": " << result.withType << "\n";
  }
  if (classification.segment)
  {
    out << "segment " << Classification::GetNameOfSegmentType(*classification.segment) << ": " << result.withSegment
        << "\n";
  }
  if (classification.status)
  {
    out << "status " << Classification::GetNameOfResectionStatus(*classification.status) << ": " << result.withStatus
        << "\n";
  }
  out << "written to " << output << "\n";
  return 0;
}
} // namespace vemo
