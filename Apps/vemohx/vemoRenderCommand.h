#ifndef vemoRenderCommand_h
#define vemoRenderCommand_h

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemo
{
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
    {}
  };
  static const char *
  VirtualDisplayEnvironment();

  static const char *
  Summary();
  static void
  PrintHelp(std::ostream & out);
  static int
  Run(const std::vector<std::string> & arguments, std::ostream & out);
};
} // namespace vemo

#endif
