/*
 * Implements `vemohx screenshots`. Run parses the options, calls RenderCommand::RequireDisplay,
 * loads the scene into a new data storage and finds its planning parts. It hands the parts to
 * PlanningScreenshots::Write and prints each file name that call returns. Summary and PrintHelp
 * only return or print fixed text.
 */
#include "vemoScreenshotsCommand.h"

#include <ostream>

#include "vemoCommandLine.h"
#include "vemoHostScene.h"
#include "vemoPlanningScreenshots.h"
#include "vemoRenderCommand.h"

namespace vemo
{
const char *
ScreenshotsCommand::Summary()
{
  return "pictures of a planning scene from the six anatomical views";
}

void
ScreenshotsCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx screenshots --scene SCENE.rs --out DIR [--proposal NAME]\n"
         "         [--size W H] [--magnification N]\n"
         "\n"
         "Writes the liver (half transparent), tumour, safety margin and vessel trees of\n"
         "the scene as PNG pictures from the anterior, posterior, sinister, dexter,\n"
         "cranial and caudal views: DIR/anatomy_VIEW.png. With --proposal, also the\n"
         "proposal's parts in place of the liver: DIR/NAME_VIEW.png (spaces in NAME\n"
         "become '_'). Parts given only as masks get surfaces. Pictures are W x H pixels\n"
         "(default 800 x 600) times N (default 1), with the patient's name and ID in the\n"
         "upper-left corner when the scene's data name them (a DICOM series). Without an\n"
         "X display the command runs itself again under xvfb-run when that is installed.\n";
}

int
ScreenshotsCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  // Each option is declared with the number of values it takes; --size takes two, so Values gives
  // both of them at indices 0 and 1.
  CommandLine line(
    arguments, { { "--scene", 1 }, { "--out", 1 }, { "--proposal", 1 }, { "--size", 2 }, { "--magnification", 1 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string scene = line.Require("--scene");
  const std::string folder = line.Require("--out");
  PlanningScreenshots::Options options;
  if (line.Has("--size"))
  {
    // ToInteger checks the width and the height against 16 to 8192 before the cast. Options left
    // out keep the defaults of PlanningScreenshots::Options.
    options.width = static_cast<int>(CommandLine::ToInteger("--size", line.Values("--size")[0], 16, 8192));
    options.height = static_cast<int>(CommandLine::ToInteger("--size", line.Values("--size")[1], 16, 8192));
  }
  if (line.Has("--magnification"))
  {
    options.magnification =
      static_cast<unsigned int>(CommandLine::ToInteger("--magnification", line.Get("--magnification"), 1, 16));
  }
  // The list is empty without --proposal and holds at most one name with it.
  std::vector<std::string> proposals;
  if (line.Has("--proposal"))
  {
    proposals.push_back(line.Get("--proposal"));
  }

  // This is called before anything is loaded, so whatever it does about a missing display happens
  // before the scene is read.
  RenderCommand::RequireDisplay();
  auto storage = DataStorage::New();
  HostScene::Load(storage, scene);
  const auto parts = PlanningSceneParts::Find(storage);
  // Prints one line per file, in the order Write returns them.
  for (const auto & file : PlanningScreenshots::Write(storage, parts, folder, proposals, options))
  {
    out << file << "\n";
  }
  return 0;
}
} // namespace vemo
