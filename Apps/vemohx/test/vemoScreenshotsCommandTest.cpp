/*
 * Before each test the fixture writes the demo case into its temporary directory and keeps the
 * path of its scene file. Run wraps ScreenshotsCommand so that a missing display becomes a skip
 * instead of a failure. The tests check the names, count and pixel size of the written PNGs and
 * the printed list. They also check that bad scenes throw before any output folder appears, and
 * that bad options throw UsageError.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>

#include "vemoCommandLine.h"
#include "vemoDemoCommand.h"
#include "vemoHostScene.h"
#include "vemoRenderCommand.h"
#include "vemoScreenshotsCommand.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

// `vemohx screenshots` on the demo's scene: the files of both series, their
// size, and the errors of bad scenes and options.
namespace vemo
{
namespace
{
namespace fs = std::filesystem;

class ScreenshotsCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    std::ostringstream out;
    // For --out case the demo puts its scene at case/scene/case.rs, which is the path kept below.
    ASSERT_EQ(DemoCommand::Run({ "--out", Path("case"), "--size", "small", "--seed", "3", "--no-pictures" }, out), 0);
    scene = Path("case/scene/case.rs");
  }

  /** Runs the command; false when there is no display to draw on. */
  bool
  Run(const std::vector<std::string> & arguments, std::string & output)
  {
    std::ostringstream out;
    try
    {
      ScreenshotsCommand::Run(arguments, out);
    }
    catch (const RenderCommand::VirtualDisplayNeeded &)
    {
      return false;
    }
    output = out.str();
    return true;
  }

  std::string scene;
};

TEST_F(ScreenshotsCommandTest, WritesBothSeriesMagnified)
{
  std::string output;
  if (!Run({ "--scene",
             scene,
             "--out",
             Path("shots"),
             "--proposal",
             "Couinaud proposal",
             "--size",
             "120",
             "90",
             "--magnification",
             "2" },
           output))
  {
    GTEST_SKIP() << "no X display";
  }
  std::string expected;
  // Two series of six views give twelve files named series_view.png, with the space in the
  // proposal name written as an underscore; the printed output must list these paths one per line
  // in exactly this order.
  for (const char * word : { "anatomy", "Couinaud_proposal" })
  {
    for (const char * view : { "anterior", "posterior", "sinister", "dexter", "cranial", "caudal" })
    {
      const std::string file = Path("shots") + "/" + word + "_" + view + ".png";
      expected += file + "\n";
      vtkNew<vtkPNGReader> reader;
      reader->SetFileName(file.c_str());
      reader->Update();
      int dims[3];
      reader->GetOutput()->GetDimensions(dims);
      // --size 120 90 with --magnification 2 gives 240 by 180 pixels.
      EXPECT_EQ(dims[0], 240) << file;
      EXPECT_EQ(dims[1], 180) << file;
    }
  }
  EXPECT_EQ(output, expected);
}

TEST_F(ScreenshotsCommandTest, RefusesBadScenesWithoutWriting)
{
  // A scene without liver: only the tumour mask.
  auto storage = DataStorage::New();
  HostScene::Add(storage, TestImages::Make<unsigned char>(8, 8, 8, [](int x, int, int) { return x > 3; }), "tumor");
  fs::create_directories(Path("noliver"));
  HostScene::Save(storage, Path("noliver/case.rs"));

  const struct
  {
    std::vector<std::string> arguments;
    const char * message;
  } cases[] = {
    { { "--scene", Path("missing.rs"), "--out", Path("shots") }, "no such file" },
    { { "--scene", Path("noliver/case.rs"), "--out", Path("shots") }, "no liver" },
    { { "--scene", scene, "--out", Path("shots"), "--proposal", "none" }, "no proposal named \"none\"" },
  };
  for (const auto & c : cases)
  {
    std::string output;
    try
    {
      // GTEST_SKIP returns from the whole test, so without a display the remaining cases are not
      // tried.
      if (!Run(c.arguments, output))
      {
        GTEST_SKIP() << "no X display";
      }
      ADD_FAILURE() << "no error for " << c.message;
    }
    catch (const std::runtime_error & error)
    {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
    // Checked after every case: the error must come before the output folder is created.
    EXPECT_FALSE(fs::exists(Path("shots"))) << c.message;
  }
}

TEST(ScreenshotsCommand, RefusesBadOptions)
{
  std::ostringstream out;
  // Missing --scene, missing --out, a zero width, a zero magnification and a stray argument; a.rs
  // does not exist, so getting UsageError rather than the "no such file" error shows the options
  // are refused before the scene is opened.
  const std::vector<std::vector<std::string>> bad = {
    { "--out", "dir" },
    { "--scene", "a.rs" },
    { "--scene", "a.rs", "--out", "dir", "--size", "0", "100" },
    { "--scene", "a.rs", "--out", "dir", "--magnification", "0" },
    { "--scene", "a.rs", "--out", "dir", "extra" },
  };
  for (const auto & arguments : bad)
  {
    EXPECT_THROW(ScreenshotsCommand::Run(arguments, out), UsageError) << arguments.size();
  }
}
} // namespace
} // namespace vemo
