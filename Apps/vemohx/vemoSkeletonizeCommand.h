#ifndef vemoSkeletonizeCommand_h
#define vemoSkeletonizeCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx skeletonize`: the vessel tree of a vessel mask
 * (PlanningSteps::TreeFromMask), written by the tree file's extension. Takes
 * --mask, --out and optionally --start X,Y,Z (world mm), --type, --clean N and
 * --keep-endpoints; prints the tree's vessels, samples, depth and length.
 * Refuses unknown options, types and output formats as usage errors; a mask
 * it cannot read or skeletonize fails with the planning step's message. */
class SkeletonizeCommand
{
public:
  static const char *
  Summary();
  static void
  PrintHelp(std::ostream & out);
  static int
  Run(const std::vector<std::string> & arguments, std::ostream & out);
};
} // namespace vemo

#endif
