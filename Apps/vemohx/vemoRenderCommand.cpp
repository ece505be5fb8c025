/*
 * Implements `vemohx render` and the display check that other drawing commands share. Run checks
 * the options, makes sure an X display exists, loads either a scene or one vessel tree into a
 * DataStorage and draws it to a PNG file. Without a display, RequireDisplay throws
 * VirtualDisplayNeeded so the host re-runs the command under xvfb-run with UnderVirtualDisplay
 * set. It throws a plain error when xvfb-run is missing or this run is already the re-run.
 */
#include "vemoRenderCommand.h"

#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include <unistd.h>

#include "vemoBaseRenderer.h"
#include "vemoCommandLine.h"
#include "vemoDataStorage.h"
#include "vemoHostScene.h"
#include "vemoScenePngWriter.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
namespace
{
/** Set while the command runs again under a virtual display, so that it does not try twice. */
constexpr const char * UnderVirtualDisplay = "VEMOHX_UNDER_XVFB";

// Searches each PATH entry for an executable file, treating an empty entry as the current
// directory. For example, "/usr/bin::/bin" tries /usr/bin/NAME, ./NAME and /bin/NAME. The <= bound
// keeps the empty entry after a trailing colon. An unset PATH counts as empty, which still tries
// ./NAME.
bool
ProgramOnPath(const std::string & name)
{
  const char * path = std::getenv("PATH");
  std::string paths = path ? path : "";
  std::size_t start = 0;
  while (start <= paths.size())
  {
    const auto end = paths.find(':', start);
    const std::string dir = paths.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
    {
      return true;
    }
    if (end == std::string::npos)
    {
      break;
    }
    start = end + 1;
  }
  return false;
}
} // namespace

const char *
RenderCommand::Summary()
{
  return "draw a vessel tree or a scene into a PNG picture";
}

void
RenderCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx render (--tree FILE | --scene SCENE.rs) --out IMAGE.png\n"
         "         [--size W H] [--view anterior|posterior|sinister|dexter|cranial|caudal]\n"
         "\n"
         "Draws the vessel tree (tubes coloured by classification) or every visible node\n"
         "of a scene in 3D, seen from the given side of the patient (default anterior,\n"
         "512 x 512 pixels). Without an X display the command runs itself again under\n"
         "xvfb-run when that is installed.\n";
}

int
RenderCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--tree", 1 }, { "--scene", 1 }, { "--out", 1 }, { "--size", 2 }, { "--view", 1 } });
  line.ExpectPositional(0, "no positional arguments");
  // Equal results mean both or neither were given; exactly one is required.
  if (line.Has("--tree") == line.Has("--scene"))
  {
    throw UsageError("give either '--tree FILE' or '--scene SCENE.rs'");
  }
  const std::string output = line.Require("--out");
  // Options are read before the display check, so usage errors are reported without a re-run under
  // xvfb-run.
  const ScenePngWriter::Options options = ReadViewOptions(line);

  // Checked before any loading, so no data is read in a run that is about to be repeated under
  // xvfb-run.
  RequireDisplay();

  auto storage = DataStorage::New();
  if (line.Has("--scene"))
  {
    HostScene::Load(storage, line.Get("--scene"));
  }
  else
  {
    const std::string file = line.Get("--tree");
    HostScene::AddVesselTree(storage, VesselTreeFiles::Read(file), file);
  }
  ScenePngWriter::Write(storage, output, options);
  out << "picture written to " << output << "\n";
  return 0;
}

const char *
RenderCommand::VirtualDisplayEnvironment()
{
  return UnderVirtualDisplay;
}

ScenePngWriter::Options
RenderCommand::ReadViewOptions(const CommandLine & line)
{
  ScenePngWriter::Options options;
  if (line.Has("--size"))
  {
    // --size takes two values, width then height, each from 16 to 8192 pixels.
    options.width = static_cast<int>(CommandLine::ToInteger("--size", line.Values("--size")[0], 16, 8192));
    options.height = static_cast<int>(CommandLine::ToInteger("--size", line.Values("--size")[1], 16, 8192));
  }
  // GetStandardViewByName fills options.view for a known name. For an unknown name it returns
  // false, which becomes a usage error.
  if (line.Has("--view") && !CameraController::GetStandardViewByName(line.Get("--view"), options.view))
  {
    throw UsageError("option '--view' needs anterior, posterior, sinister, dexter, cranial or caudal, not '" +
                     line.Get("--view") + "'");
  }
  return options;
}

void
RenderCommand::RequireDisplay()
{
  if (!BaseRenderer::IsDisplayAvailable())
  {
    // The re-run has this variable set, so a run under xvfb-run that still finds no display fails
    // instead of starting yet another run.
    if (!std::getenv(UnderVirtualDisplay) && ProgramOnPath("xvfb-run"))
    {
      throw VirtualDisplayNeeded();
    }
    throw std::runtime_error("no X display to draw on: set DISPLAY, or install xvfb (xvfb-run) to draw without one");
  }
}
} // namespace vemo
