/*
 * Tests the screenshot generator by building a scene of coloured spheres and a green portal-vein
 * tube, rendering it off screen into image files in a temporary directory, and reading pixels
 * back. SetUp builds the storage, then the renderer, then the generator, and hands the generator
 * its renderer, writer, target folder, liver, tumour and vessel nodes. Each test calls a Generate
 * method and then inspects the written files. PixelAt finds where a world point lands in a picture
 * by putting the renderer's camera back into that picture's view. Shows then judges the pixel's
 * colour independently of shading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <vtkAppendPolyData.h>
#include <vtkBMPWriter.h>
#include <vtkImageData.h>
#include <vtkImageReader2.h>
#include <vtkJPEGReader.h>
#include <vtkJPEGWriter.h>
#include <vtkPNGReader.h>
#include <vtkPNGWriter.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include "vemoCameraController.h"
#include "vemoGroupTagProperty.h"
#include "vemoHostScene.h"
#include "vemoResectionScreenshotGenerator.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVtkPropRenderer.h"

// The screenshot series of a planning scene, drawn off screen and checked by
// the colours of the pixels where the scene's parts project. Needs an X
// display (xvfb-run); skips without one.
namespace vemo
{
namespace
{
using Rgb = std::array<double, 3>;
// Colours are pure, so Shows can compare channel ratios against 0 and 1. AddSurface gives these
// colours to the nodes, and the tests expect them back in the pictures.
const Rgb White{ { 1, 1, 1 } };
const Rgb Red{ { 1, 0, 0 } };
const Rgb Yellow{ { 1, 1, 0 } };
const Rgb Green{ { 0, 1, 0 } };
const Rgb Blue{ { 0, 0, 1 } };
const Rgb Magenta{ { 1, 0, 1 } };
const Rgb Cyan{ { 0, 1, 1 } };

/** World positions (mm; x to the patient's left, y posterior, z cranial). The
 * liver has a large right lobe and a small left lobe; tumour, vessel and the
 * other objects lie between them, inside the liver's bounds (which the views
 * are fitted to) but outside both lobes. */
const std::array<double, 3> RightLobe{ { -30, 0, 0 } };
// Worked bounds: the right lobe spans x -50 to -10, the left lobe x 32 to 48, and the tumour x 0
// to 10. Between the lobes there is room for the tumour, the vessel and the unrelated sphere at x
// = 5.
constexpr double RightLobeRadius = 20;
const std::array<double, 3> LeftLobe{ { 40, 0, 0 } };
constexpr double LeftLobeRadius = 8;
const std::array<double, 3> Tumor{ { 5, 0, 14 } };
constexpr double TumorRadius = 5;
// The tube spans z -16 to -10, well below the tumour's z 9 to 19. The two therefore never cover
// each other in the anterior or posterior view.
constexpr double VesselZ = -13;
constexpr double VesselRadius = 3;

/** True when the pixel shows the colour: shading scales all channels alike,
 * so the channels relative to the brightest one are compared. */
bool
Shows(const unsigned char * pixel, const Rgb & expected)
{
  // A dark pixel fails every colour, white included. Otherwise tiny channel values would give
  // ratios that match by chance.
  const int brightest = std::max({ pixel[0], pixel[1], pixel[2] });
  if (brightest < 60)
  {
    return false;
  }
  // Ratios cannot tell white from grey, since both give 1, 1, 1. White therefore needs every
  // channel above 245, so (200, 200, 200) fails.
  if (expected == White)
  {
    return std::min({ pixel[0], pixel[1], pixel[2] }) > 245;
  }
  // Each channel over the brightest must be within 0.2 of the expected value. For example, (180,
  // 30, 20) gives 1, 0.17, 0.11 and counts as red, while (180, 120, 20) gives 0.67 for green and
  // fails.
  for (int c = 0; c < 3; ++c)
  {
    if (std::abs(pixel[c] / static_cast<double>(brightest) - expected[c]) > 0.2)
    {
      return false;
    }
  }
  return true;
}

std::string
Describe(const unsigned char * pixel)
{
  // Used only in failure messages, so a wrong pixel shows its raw channels.
  return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

Surface::Pointer
Sphere(const std::array<double, 3> & centre, double radius)
{
  vtkNew<vtkSphereSource> source;
  source->SetCenter(centre.data());
  source->SetRadius(radius);
  // Finer than the source's default tessellation, so the shaded sphere has small facets.
  source->SetThetaResolution(48);
  source->SetPhiResolution(48);
  source->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(source->GetOutput());
  return surface;
}

/** Both lobes in one surface. */
Surface::Pointer
Liver()
{
  vtkNew<vtkSphereSource> right;
  right->SetCenter(RightLobe.data());
  right->SetRadius(RightLobeRadius);
  right->SetThetaResolution(48);
  right->SetPhiResolution(48);
  vtkNew<vtkSphereSource> left;
  left->SetCenter(LeftLobe.data());
  left->SetRadius(LeftLobeRadius);
  // Merging both spheres makes the liver a single node with a single colour and opacity. Some
  // tests therefore see red in both lobes.
  vtkNew<vtkAppendPolyData> both;
  both->AddInputConnection(right->GetOutputPort());
  both->AddInputConnection(left->GetOutputPort());
  both->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(both->GetOutput());
  return surface;
}

class ResectionScreenshotGeneratorTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    // The base SetUp runs first so the temporary directory exists even when the test is skipped.
    // GTEST_SKIP in SetUp stops the test body from running.
    TemporaryDirectoryTest::SetUp();
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    HostScene::StartModule();
    storage = DataStorage::New();
    liver = AddSurface(Liver(), "liver", Red);
    tumor = AddSurface(Sphere(Tumor, TumorRadius), "tumor", Yellow);
    // A proposal's part where the right lobe is, and a part of another proposal in the left lobe.
    part = AddSurface(Sphere(RightLobe, 12), "Proposal remnant", Blue);
    // The "Proposal" tag is the name the proposal test passes to the generator. The other part
    // carries a different tag and must stay hidden in that series.
    part->AddProperty("Proposal", GroupTagProperty::New());
    otherPart = AddSurface(Sphere(LeftLobe, 5), "Other part", Magenta);
    otherPart->AddProperty("Other", GroupTagProperty::New());
    // This sphere is never handed to the generator. At (5, 0, 0) it sits clear of the tumour and
    // vessel, so the anterior view must show white there if it is hidden.
    unrelated = AddSurface(Sphere({ { 5, 0, 0 } }, 4), "supply areas", Cyan);

    auto data = VesselTreeData::New();
    // The centre line runs from x = -5 to 25 at z = VesselZ. The fourth value of each point is
    // twice VesselRadius.
    const auto z = static_cast<float>(VesselZ);
    const auto d = static_cast<float>(2 * VesselRadius);
    data->SetVesselTreeData(
      testtrees::MakeTree(
        { { 1, -1, VesselClassification::VT_PortalVein, 1, 1, true, { { -5, 0, z, d }, { 25, 0, z, d } } } }),
      0);
    tree = HostScene::Add(storage, data, "portal vein");
    // Only the portal-vein entry of the table is changed, to pure green, so vessel pixels match
    // Green. The other type colours are written back as read.
    auto table = VesselTreeLookupTable::New();
    auto byType = table->GetColorByType();
    byType[VesselClassification::VT_PortalVein].Set(0.0, 1.0, 0.0, 1.0);
    table->SetColorByType(byType);
    tree->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(table));

    // Pictures come out at 320 x 240, which the first test checks, unless a magnification factor
    // is set.
    renderer = VtkPropRenderer::New("screenshot.test");
    renderer->SetOffScreenRendering(true);
    renderer->SetSize(Width, Height);
    renderer->SetDataStorage(storage);
    generator = ResectionScreenshotGenerator::New();
    generator->SetRenderer(renderer);
    // Every test starts with PNG output. Read picks its reader from the file extension.
    generator->SetWriter(vtkSmartPointer<vtkPNGWriter>::New());
    generator->SetTargetPath(m_Directory.string());
    generator->SetLiverSurface(liver);
    generator->SetTumorSurface(tumor);
    generator->SetPortalVeinTree(tree);
  }

  DataNode::Pointer
  AddSurface(Surface * surface, const std::string & name, const Rgb & colour)
  {
    auto node = HostScene::Add(storage, surface, name);
    node->SetColor(static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2]));
    return node;
  }

  static vtkSmartPointer<vtkImageData>
  Read(const std::string & path)
  {
    // Only a ".jpg" suffix switches to the JPEG reader. BMP files written by one case are checked
    // for existence only, never read.
    vtkSmartPointer<vtkImageReader2> reader = vtkSmartPointer<vtkPNGReader>::New();
    if (path.size() > 4 && path.substr(path.size() - 4) == ".jpg")
    {
      reader = vtkSmartPointer<vtkJPEGReader>::New();
    }
    reader->SetFileName(path.c_str());
    reader->Update();
    return reader->GetOutput();
  }

  /** The pixel of the picture of a view where a world point projects: the
   * camera is put back into that view (the view bounds of the run are kept). */
  const unsigned char *
  PixelAt(vtkImageData * image, CameraController::StandardView view, const std::array<double, 3> & point)
  {
    renderer->GetCameraController()->SetStandardView(view);
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vtk->SetWorldPoint(point[0], point[1], point[2], 1.0);
    // Display coordinates count from the lower-left corner, as do the rows VTK's image readers
    // produce. The projected x and y therefore index the picture without flipping.
    vtk->WorldToDisplay();
    const double * display = vtk->GetDisplayPoint();
    int dims[3];
    image->GetDimensions(dims);
    // Rounding and clamping keep a point that projects off the picture on its border. For example,
    // display x 330.4 at width 320 reads column 319 rather than past the buffer.
    const int px = std::clamp(static_cast<int>(std::lround(display[0])), 0, dims[0] - 1);
    const int py = std::clamp(static_cast<int>(std::lround(display[1])), 0, dims[1] - 1);
    // Points at the pixel's first channel. The next two bytes are green and blue, as Shows and
    // Describe expect.
    return static_cast<const unsigned char *>(image->GetScalarPointer(px, py, 0));
  }

  std::string
  File(const std::string & word, CameraController::StandardView view, const std::string & extension = ".png") const
  {
    // Builds names as word, underscore, view name, extension inside the temporary directory, e.g.
    // "anatomy_anterior.png". This matches the order and names the first test lists.
    return this->Path(word + "_" + CameraController::GetStandardViewName(view) + extension);
  }

  static constexpr int Width = 320;
  static constexpr int Height = 240;
  DataStorage::Pointer storage;
  DataNode::Pointer liver, tumor, part, otherPart, unrelated, tree;
  VtkPropRenderer::Pointer renderer;
  ResectionScreenshotGenerator::Pointer generator;
};

TEST_F(ResectionScreenshotGeneratorTest, AnatomicalSeriesHasSixViewsInOrder)
{
  generator->GenerateAnatomicalScreenshots();
  std::vector<std::string> expected;
  for (const char * view : { "anterior", "posterior", "sinister", "dexter", "cranial", "caudal" })
  {
    expected.push_back(this->Path(std::string("anatomy_") + view + ".png"));
  }
  EXPECT_EQ(generator->GetWrittenFiles(), expected);
  // Six view names match the six files written per series.
  EXPECT_EQ(ResectionScreenshotGenerator::GetViewNames().size(), 6u);
  for (const auto & file : expected)
  {
    ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
    int dims[3];
    Read(file)->GetDimensions(dims);
    EXPECT_EQ(dims[0], Width);
    EXPECT_EQ(dims[1], Height);
  }
  // Nothing but the six pictures: no temporary files are left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_Directory), std::filesystem::directory_iterator()), 6);
}

TEST_F(ResectionScreenshotGeneratorTest, PartsShowInTheirColoursWherePartsProject)
{
  // An opaque liver gives plain shaded red. At the default half opacity it would blend with the
  // white background and fail the Red check.
  generator->SetLiverOpacity(1.0);
  generator->GenerateAnatomicalScreenshots();
  using V = CameraController::StandardView;
  struct Case
  {
    V view;
    std::array<double, 3> point;
    Rgb colour;
    const char * what;
  };
  // Vessel points lie half a radius off the centre line, towards the camera's
  // up direction, where the tube shows no highlight.
  const Case cases[] = {
    { V::Anterior, RightLobe, Red, "liver" },
    { V::Anterior, Tumor, Yellow, "tumour" },
    { V::Anterior, { { 20, 0, VesselZ + 1.5 } }, Green, "vessel" },
    { V::Anterior, { { 5, 0, 0 } }, White, "hidden node" },
    { V::Anterior, { { 5, 0, -25 } }, White, "background" },
    { V::Posterior, RightLobe, Red, "liver" },
    { V::Posterior, Tumor, Yellow, "tumour" },
    { V::Posterior, { { 20, 0, VesselZ + 1.5 } }, Green, "vessel" },
    { V::Cranial, RightLobe, Red, "liver" },
    { V::Cranial, Tumor, Yellow, "tumour" },
    { V::Caudal, RightLobe, Red, "liver" },
    { V::Caudal, { { 20, 2.2, VesselZ } }, Green, "vessel" },
    { V::Sinister, LeftLobe, Red, "left lobe" },
    { V::Dexter, RightLobe, Red, "right lobe" },
  };
  // The "hidden node" case expects white at (5, 0, 0). There the unrelated sphere lies, and
  // nothing else the generator draws covers that point in the anterior view.
  for (const auto & c : cases)
  {
    auto image = Read(File("anatomy", c.view));
    const unsigned char * pixel = PixelAt(image, c.view, c.point);
    EXPECT_TRUE(Shows(pixel, c.colour)) << c.what << " in the " << CameraController::GetStandardViewName(c.view)
                                        << " view: " << Describe(pixel);
  }
  // The picture's corner shows the background colour.
  auto anterior = Read(File("anatomy", V::Anterior));
  EXPECT_TRUE(Shows(static_cast<unsigned char *>(anterior->GetScalarPointer(0, 0, 0)), White));
}

TEST_F(ResectionScreenshotGeneratorTest, AnteriorViewShowsThePatientsRightOnTheLeft)
{
  generator->SetLiverOpacity(1.0);
  generator->GenerateAnatomicalScreenshots();
  // Columns of the (large) right lobe's red pixels: left half in the
  // anterior view, right half in the posterior view.
  auto meanRedColumn = [](vtkImageData * image)
  {
    int dims[3];
    image->GetDimensions(dims);
    double sum = 0;
    long count = 0;
    for (int y = 0; y < dims[1]; ++y)
    {
      for (int x = 0; x < dims[0]; ++x)
      {
        if (Shows(static_cast<unsigned char *>(image->GetScalarPointer(x, y, 0)), Red))
        {
          sum += x;
          ++count;
        }
      }
    }
    return count > 0 ? sum / count : -1.0;
  };
  const double anterior = meanRedColumn(Read(File("anatomy", CameraController::Anterior)));
  const double posterior = meanRedColumn(Read(File("anatomy", CameraController::Posterior)));
  ASSERT_GE(anterior, 0.0);
  ASSERT_GE(posterior, 0.0);
  EXPECT_LT(anterior, Width / 2.0);
  EXPECT_GT(posterior, Width / 2.0);
}

TEST_F(ResectionScreenshotGeneratorTest, HalfTransparentLiverLetsTheBackgroundThrough)
{
  // The second run overwrites the same anterior file. The first image stays alive in
  // "transparent", and its green channel is copied into an int before the rerun.
  generator->GenerateAnatomicalScreenshots(); // liver opacity 0.5 by default
  auto transparent = Read(File("anatomy", CameraController::Anterior));
  const unsigned char * light = PixelAt(transparent, CameraController::Anterior, RightLobe);
  const int lightGreen = light[1];
  generator->SetLiverOpacity(1.0);
  generator->GenerateAnatomicalScreenshots();
  auto opaque = Read(File("anatomy", CameraController::Anterior));
  const unsigned char * dark = PixelAt(opaque, CameraController::Anterior, RightLobe);
  // White shines through the half-transparent red liver: much more green.
  EXPECT_GT(lightGreen, dark[1] + 60) << Describe(dark);
  float opacity = 0;
  // After the run, the renderer-specific opacity of the liver equals the value set on the
  // generator.
  ASSERT_TRUE(liver->GetOpacity(opacity, renderer));
  EXPECT_FLOAT_EQ(opacity, 1.0f);
}

TEST_F(ResectionScreenshotGeneratorTest, ProposalSeriesHidesTheLiverAndShowsTheTaggedParts)
{
  generator->SetLiverOpacity(1.0);
  // The tag name selects the parts to show, and "plan" replaces "anatomy" as the file-name word.
  generator->GenerateResectionProposalScreenshots("Proposal", "plan");
  EXPECT_EQ(generator->GetWrittenFiles().front(), this->Path("plan_anterior.png"));
  EXPECT_EQ(generator->GetWrittenFiles().size(), 6u);
  auto image = Read(File("plan", CameraController::Anterior));
  const struct
  {
    std::array<double, 3> point;
    Rgb colour;
    const char * what;
  } cases[] = { { RightLobe, Blue, "the proposal's part, liver hidden" },
                { LeftLobe, White, "another proposal's part and the hidden liver" },
                { Tumor, Yellow, "tumour" },
                { { { 20, 0, VesselZ + 1.5 } }, Green, "vessel" } };
  for (const auto & c : cases)
  {
    const unsigned char * pixel = PixelAt(image, CameraController::Anterior, c.point);
    EXPECT_TRUE(Shows(pixel, c.colour)) << c.what << ": " << Describe(pixel);
  }
}

TEST_F(ResectionScreenshotGeneratorTest, OtherRenderersKeepTheirVisibility)
{
  // This second renderer exists before the run. Its values, and the node's renderer-independent
  // values read with nullptr, must come out unchanged.
  auto other = VtkPropRenderer::New("screenshot.test.other");
  // Set without a renderer. Afterwards only the generator's renderer reads 0.5, while the other
  // still reads 0.9.
  liver->SetOpacity(0.9f);
  generator->GenerateAnatomicalScreenshots();
  EXPECT_FALSE(unrelated->IsVisible(renderer));
  EXPECT_TRUE(unrelated->IsVisible(other));
  EXPECT_TRUE(unrelated->IsVisible(nullptr));
  float opacity = 0;
  ASSERT_TRUE(liver->GetOpacity(opacity, renderer));
  EXPECT_FLOAT_EQ(opacity, 0.5f);
  ASSERT_TRUE(liver->GetOpacity(opacity, other));
  EXPECT_FLOAT_EQ(opacity, 0.9f);
}

TEST_F(ResectionScreenshotGeneratorTest, MagnificationEnlargesThePictures)
{
  // A factor of 2 doubles both dimensions, to 640 x 480.
  generator->SetMagnificationFactor(2);
  generator->GenerateAnatomicalScreenshots();
  for (const auto & file : generator->GetWrittenFiles())
  {
    int dims[3];
    Read(file)->GetDimensions(dims);
    EXPECT_EQ(dims[0], 2 * Width) << file;
    EXPECT_EQ(dims[1], 2 * Height) << file;
  }
}

TEST_F(ResectionScreenshotGeneratorTest, FileNamesFollowTheWriterAndTheTargetPath)
{
  const struct
  {
    vtkSmartPointer<vtkImageWriter> writer;
    std::string target;
    std::string extension;
  } cases[] = { { vtkSmartPointer<vtkPNGWriter>::New(), m_Directory.string() + "/", ".png" },
                { vtkSmartPointer<vtkJPEGWriter>::New(), m_Directory.string(), ".jpg" },
                { vtkSmartPointer<vtkBMPWriter>::New(), m_Directory.string(), "" } };
  for (const auto & c : cases)
  {
    generator->SetWriter(c.writer);
    generator->SetTargetPath(c.target);
    generator->GenerateAnatomicalScreenshots();
    ASSERT_EQ(generator->GetWrittenFiles().size(), 6u);
    EXPECT_EQ(generator->GetWrittenFiles()[0], m_Directory.string() + "/anatomy_anterior" + c.extension);
    EXPECT_EQ(generator->GetWrittenFiles()[5], m_Directory.string() + "/anatomy_caudal" + c.extension);
    EXPECT_TRUE(std::filesystem::is_regular_file(generator->GetWrittenFiles()[5]));
  }
}

TEST_F(ResectionScreenshotGeneratorTest, RefusesEmptyTargetAndMissingLiverWithoutWriting)
{
  generator->SetTargetPath("");
  // Each refusal throws itk::ExceptionObject.
  EXPECT_THROW(generator->GenerateAnatomicalScreenshots(), itk::ExceptionObject);

  generator->SetTargetPath(m_Directory.string());
  generator->SetLiverSurface(nullptr);
  try
  {
    generator->GenerateAnatomicalScreenshots();
    ADD_FAILURE() << "no error without liver surface";
  }
  catch (const itk::ExceptionObject & error)
  {
    // The description must name the missing liver surface, not just fail.
    EXPECT_NE(std::string(error.GetDescription()).find("no liver surface"), std::string::npos)
      << error.GetDescription();
  }
  generator->SetLiverSurface(DataNode::New()); // a node without data
  EXPECT_THROW(generator->GenerateAnatomicalScreenshots(), itk::ExceptionObject);

  generator->SetLiverSurface(liver);
  generator->SetTargetPath(this->Path("missing-folder"));
  // After every refusal the directory is still empty, so the checks run before any picture is
  // written.
  EXPECT_THROW(generator->GenerateAnatomicalScreenshots(), itk::ExceptionObject);
  EXPECT_TRUE(std::filesystem::is_empty(m_Directory));

  // Without a writer nothing happens.
  generator->SetTargetPath(m_Directory.string());
  generator->SetWriter(nullptr);
  // A null writer is not an error: the run returns quietly and writes nothing.
  EXPECT_NO_THROW(generator->GenerateAnatomicalScreenshots());
  EXPECT_TRUE(std::filesystem::is_empty(m_Directory));
}
} // namespace
} // namespace vemo
