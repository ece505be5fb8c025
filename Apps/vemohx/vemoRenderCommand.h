#ifndef vemoRenderCommand_h
#define vemoRenderCommand_h

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "vemoScenePngWriter.h"

namespace vemo
{
class CommandLine;

/** `vemohx render`: see PrintHelp. */
class RenderCommand
{
public:
  /** Thrown when there is no display but xvfb-run could provide one: the host
   * then runs the same command line again under xvfb-run with the
   * environment variable VirtualDisplayEnvironment() set. */
  class VirtualDisplayNeeded : public std::runtime_error
  {
  public:
    VirtualDisplayNeeded()
      : std::runtime_error("no X display")
    {
    }
  };
  static const char *
  VirtualDisplayEnvironment();
  /** Returns when an X display is available; otherwise throws
   * VirtualDisplayNeeded when xvfb-run can provide one (and this is not
   * already the run under it), else std::runtime_error. For every command
   * that draws. */
  static void
  RequireDisplay();
  /** The picture options "--size W H" and "--view NAME" of a command line
   * that declares them; defaults where they are absent. */
  static ScenePngWriter::Options
  ReadViewOptions(const CommandLine & line);

  static const char *
  Summary();
  static void
  PrintHelp(std::ostream & out);
  static int
  Run(const std::vector<std::string> & arguments, std::ostream & out);
};
} // namespace vemo

#endif
