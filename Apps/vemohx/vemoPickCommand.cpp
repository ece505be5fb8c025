/*
 * Implements the pick subcommand: Run draws a vessel tree as the render command does, with the
 * same view options, and prints the id of the vessel picked either at a pixel (by cell, viewing
 * ray or nearest world position) or at a given world point, or "nothing". All options are checked
 * and converted before a display is required and the tree is read and drawn.
 */
#include "vemoPickCommand.h"

#include <ostream>

#include "vemoCommandLine.h"
#include "vemoRenderCommand.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreePickingView.h"

namespace vemo
{
const char *
PickCommand::Summary()
{
  return "print the id of the vessel under a pixel of the rendered tree";
}

void
PickCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx pick --tree FILE --at X Y [--mode cell|ray|world]\n"
         "         [--size W H] [--view anterior|posterior|sinister|dexter|cranial|caudal]\n"
         "       vemohx pick --tree FILE --world X,Y,Z\n"
         "\n"
         "Draws the vessel tree as 'vemohx render' does with the same --tree, --view\n"
         "and --size (default anterior, 512 x 512 pixels) and prints the id of the\n"
         "vessel picked at pixel X Y of that picture, or \"nothing\". X counts columns\n"
         "from the left, Y rows from the top, both from 0, as in the PNG picture.\n"
         "\n"
         "cell   the vessel whose drawn surface covers the pixel (default)\n"
         "ray    of the sample points whose sphere (half the sample's diameter) the\n"
         "       viewing ray through the pixel meets, the one nearest to the camera\n"
         "world  the vessel with the sample point nearest to the surface point drawn\n"
         "       at the pixel, among those whose sphere is closer than 1 mm to it;\n"
         "       with --world, nearest to the given world point (mm) instead\n"
         "Hidden vessels are never picked. Without an X display the command runs\n"
         "itself again under xvfb-run when that is installed.\n";
}

int
PickCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(
    arguments, { { "--tree", 1 }, { "--at", 2 }, { "--mode", 1 }, { "--world", 1 }, { "--size", 2 }, { "--view", 1 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string file = line.Require("--tree");
  const ScenePngWriter::Options options = RenderCommand::ReadViewOptions(line);

  // Without --mode the mode is world when --world is given, else cell.
  const std::string modeName = line.Get("--mode", line.Has("--world") ? "world" : "cell");
  VesselTreePicker::PickingMode mode = VesselTreePicker::CellPickingMode;
  if (modeName == "world")
  {
    mode = VesselTreePicker::WorldPositionMode;
  }
  else if (modeName == "ray")
  {
    mode = VesselTreePicker::ViewingRayMode;
  }
  else if (modeName != "cell")
  {
    throw UsageError("option '--mode' needs cell, ray or world, not '" + modeName + "'");
  }
  if (line.Has("--world") && mode != VesselTreePicker::WorldPositionMode)
  {
    // --world requires world mode, and exactly one of --at and --world must be given.
    throw UsageError("option '--world' goes with '--mode world' only");
  }
  if (line.Has("--world") == line.Has("--at"))
  {
    throw UsageError("give either '--at X Y' or '--world X,Y,Z'");
  }
  Point2D display;
  Point3D world;
  if (line.Has("--world"))
  {
    const std::vector<double> numbers = CommandLine::ToReals("--world", line.Get("--world"), 3);
    for (unsigned int i = 0; i < 3; ++i)
    {
      world[i] = numbers[i];
    }
  }
  else
  {
    // Pixels must lie inside the picture: a width of 512 allows columns 0 to 511, and likewise
    // rows up to height - 1.
    const auto column = CommandLine::ToInteger("--at", line.Values("--at")[0], 0, options.width - 1);
    const auto row = CommandLine::ToInteger("--at", line.Values("--at")[1], 0, options.height - 1);
    display =
      VesselTreePickingView::DisplayPositionOfPixel(static_cast<int>(column), static_cast<int>(row), options.height);
  }

  // The display is required only after every argument has been checked, so usage errors need no
  // display.
  RenderCommand::RequireDisplay();
  auto view = VesselTreePickingView::New();
  view->Draw(VesselTreeFiles::Read(file), file, options);
  // A world point is picked with PickWorld regardless of the mode; ErrorId from either pick means
  // no vessel was hit.
  const int id = line.Has("--world") ? view->PickWorld(world) : view->PickAt(display, mode);
  if (id == VesselTreeData::ErrorId)
  {
    out << "nothing\n";
  }
  else
  {
    out << id << "\n";
  }
  return 0;
}
} // namespace vemo
