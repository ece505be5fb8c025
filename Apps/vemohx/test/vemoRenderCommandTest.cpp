/*
 * Checks the render command on a phantom portal tree written by the phantom command into the
 * fixture's temporary folder: rendering it at a given size and view must give a PNG of that size
 * that is not entirely black, and each of several bad option sets must throw UsageError. When the
 * command throws VirtualDisplayNeeded the drawing test is skipped rather than failed.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <sstream>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkDataArray.h>

#include "vemoCommandLine.h"
#include "vemoPhantomCommand.h"
#include "vemoRenderCommand.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

class RenderCommandTest : public TemporaryDirectoryTest
{
};

TEST_F(RenderCommandTest, DrawsAPhantomTreeIntoAPictureOfTheAskedSize)
{
  const fs::path dir = m_Directory;
  std::ostringstream out;
  // A fixed seed keeps the phantom the same on every run; the tree file it writes, portal.ves, is
  // the one rendered below.
  ASSERT_EQ(PhantomCommand::Run({ "--out", dir.string(), "--seed", "2" }, out), 0);
  const std::string picture = (dir / "portal.png").string();
  try
  {
    RenderCommand::Run(
      { "--tree", (dir / "portal.ves").string(), "--out", picture, "--size", "200", "120", "--view", "cranial" }, out);
  }
  catch (const RenderCommand::VirtualDisplayNeeded &)
  {
    // GTEST_SKIP returns from the test, so the picture is never read when there is no display.
    GTEST_SKIP() << "no X display";
  }
  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(picture.c_str());
  reader->Update();
  int dimensions[3];
  reader->GetOutput()->GetDimensions(dimensions);
  EXPECT_EQ(dimensions[0], 200);
  EXPECT_EQ(dimensions[1], 120);
  // Something besides the black background was drawn.
  double range[2];
  // Only the range of the first scalar component is read; a maximum above zero means at least one
  // pixel has some of that channel.
  reader->GetOutput()->GetPointData()->GetScalars()->GetRange(range, 0);
  EXPECT_GT(range[1], 0.0);
}

TEST(RenderCommand, RefusesBadOptions)
{
  std::ostringstream out;
  // In order: no tree, both a tree and a scene, no output, an unknown view, and a zero width.
  const std::vector<std::vector<std::string>> bad = {
    { "--out", "x.png" },
    { "--tree", "a.ves", "--scene", "b.rs", "--out", "x.png" },
    { "--tree", "a.ves" },
    { "--tree", "a.ves", "--out", "x.png", "--view", "sideways" },
    { "--tree", "a.ves", "--out", "x.png", "--size", "0", "100" },
  };
  for (const auto & arguments : bad)
  {
    // The argument count is printed on failure to tell which case did not throw.
    EXPECT_THROW(RenderCommand::Run(arguments, out), UsageError) << arguments.size();
  }
}
} // namespace
} // namespace vemo
