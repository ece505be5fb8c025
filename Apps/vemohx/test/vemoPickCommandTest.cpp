/*
 * Renders a two-vessel tree to a PNG with the render command, redraws it with
 * VesselTreePickingView and requires identical pixels, then asks the pick command for the vessel
 * under chosen pixels and world points. The pixels come from the view's own renderer projecting
 * known world points, so the cases follow whatever camera the view sets. Without a display the
 * test is skipped; a second test lists option sets that must be refused.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <cmath>
#include <sstream>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkRenderer.h>

#include "vemoCommandLine.h"
#include "vemoPickCommand.h"
#include "vemoRenderCommand.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreePickingView.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
/** Vessel 3 along x at z = 15, vessel 9 along z at x = 20. */
class PickCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    const std::int32_t portal = VesselClassification::VT_PortalVein;
    VesselTreeFiles::Write(
      testtrees::MakeTree({ { 3, -1, portal, 1, 1, true, { { -30, 0, 15, 6 }, { 0, 0, 15, 6 }, { 30, 0, 15, 6 } } },
                            { 9, 0, portal, 1, 1, true, { { 20, 0, -30, 4 }, { 20, 0, 0, 4 } } } }),
      Path("tree.ves"));
  }

  std::string
  Pick(std::vector<std::string> arguments)
  {
    // Tree, size and posterior view are appended so every pick uses the picture the render
    // produced.
    arguments.insert(arguments.end(), { "--tree", Path("tree.ves"), "--size", "120", "100", "--view", "posterior" });
    std::ostringstream out;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function.
    EXPECT_EQ(PickCommand::Run(arguments, out), 0);
    return out.str();
  }
};

TEST_F(PickCommandTest, PicksWhatThePictureShowsAtThePixel)
{
  std::ostringstream out;
  try
  {
    RenderCommand::Run(
      { "--tree", Path("tree.ves"), "--out", Path("tree.png"), "--size", "120", "100", "--view", "posterior" }, out);
  }
  catch (const RenderCommand::VirtualDisplayNeeded &)
  {
    GTEST_SKIP() << "no X display";
  }
  // The pick draws exactly the picture that render writes.
  auto view = VesselTreePickingView::New();
  ScenePngWriter::Options options;
  options.width = 120;
  options.height = 100;
  options.view = CameraController::Posterior;
  view->Draw(VesselTreeFiles::Read(Path("tree.ves")), Path("tree.ves"), options);
  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(Path("tree.png").c_str());
  reader->Update();
  vtkImageData * png = reader->GetOutput();
  vtkImageData * drawn = view->GetImage();
  int differing = 0;
  for (int y = 0; y < 100; ++y)
  {
    for (int x = 0; x < 120; ++x)
    {
      for (int c = 0; c < 3; ++c)
      {
        // Counts differing colour components; a single one fails the test.
        differing += png->GetScalarComponentAsDouble(x, y, 0, c) != drawn->GetScalarComponentAsDouble(x, y, 0, c);
      }
    }
  }
  EXPECT_EQ(differing, 0);

  // The PNG pixel (column, row from the top) where a world point is drawn.
  vtkRenderer * renderer = view->GetRenderer()->GetVtkRenderer();
  const auto pixelOf = [renderer](double x, double y, double z)
  {
    renderer->SetWorldPoint(x, y, z, 1.0);
    renderer->WorldToDisplay();
    const double * display = renderer->GetDisplayPoint();
    // Display coordinates count rows from the bottom; 99 - floor(y) turns them into a row from the
    // top of the 100-pixel-high picture.
    return std::vector<std::string>{ "--at",
                                     std::to_string(static_cast<int>(std::floor(display[0]))),
                                     std::to_string(99 - static_cast<int>(std::floor(display[1]))) };
  };
  struct Case
  {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const std::vector<std::string> vessel3 = pixelOf(0, 0, 15);
  const std::vector<std::string> vessel9 = pixelOf(20, 0, -30);
  // Vessel 9 runs at x 20 and vessel 3 at z 15, so (0, 0, -20) hits neither.
  const std::vector<std::string> background = pixelOf(0, 0, -20);
  const auto with = [](std::vector<std::string> a, const std::vector<std::string> & b)
  {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
    { vessel3, "3\n" },
    { with(vessel3, { "--mode", "ray" }), "3\n" },
    { with(vessel3, { "--mode", "world" }), "3\n" },
    { with(vessel9, { "--mode", "cell" }), "9\n" },
    { background, "nothing\n" },
    { with(background, { "--mode", "ray" }), "nothing\n" },
    { { "--world", "0,0,15" }, "3\n" },
    { { "--world", "0 0 -20", "--mode", "world" }, "nothing\n" },
  };
  for (const Case & c : cases)
  {
    std::string line;
    for (const auto & argument : c.arguments)
    {
      line += argument + " ";
    }
    EXPECT_EQ(Pick(c.arguments), c.expected) << line;
  }
}

TEST_F(PickCommandTest, RefusesBadOptions)
{
  // In order: --tree without a value, a column equal to the width, a negative row, an unknown
  // mode, both --at and --world, ray mode with a world point, two coordinates, and a mode with no
  // position.
  const std::vector<std::vector<std::string>> bad = {
    { "--at", "10", "10", "--tree" },
    { "--at", "120", "10" },
    { "--at", "10", "-1" },
    { "--at", "10", "10", "--mode", "nearest" },
    { "--at", "10", "10", "--world", "0,0,0" },
    { "--world", "0,0,0", "--mode", "ray" },
    { "--world", "0,0" },
    { "--mode", "cell" },
  };
  for (const auto & arguments : bad)
  {
    std::ostringstream out;
    std::vector<std::string> line = arguments;
    // Only the first set, ending in --tree, is left without the appended tree and size.
    if (line.back() != "--tree")
    {
      line.insert(line.end(), { "--tree", Path("tree.ves"), "--size", "120", "100" });
    }
    EXPECT_THROW(PickCommand::Run(line, out), UsageError) << arguments[0] << " " << arguments[1];
  }
}
} // namespace
} // namespace vemo
