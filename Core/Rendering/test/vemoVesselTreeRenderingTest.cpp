#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <vtkCommand.h>
#include <vtkGenericRenderWindowInteractor.h>
#include <vtkImageData.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkPNGReader.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include "vemoLogCapture.h"
#include "vemoScenePngWriter.h"
#include "vemoTemporaryDirectory.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVtkPropRenderer.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

// What the user sees of a vessel tree: drawn off screen, pixels checked at the
// projected positions of the vessels. Needs an X display (xvfb-run); skips
// without one.
namespace vemo
{
namespace
{
using Rgb = std::array<double, 3>;

const Rgb Black{ { 0, 0, 0 } };
const Rgb Red{ { 1, 0, 0 } };
const Rgb Green{ { 0, 1, 0 } };
const Rgb Blue{ { 0, 0, 1 } };
const Rgb Yellow{ { 1, 1, 0 } };

VesselTreeLookupTable::ColorType
Rgba(const Rgb & rgb)
{
  VesselTreeLookupTable::ColorType color;
  color.Set(rgb[0], rgb[1], rgb[2], 1.0);
  return color;
}

/** Vessel ids of the scene; each vessel is a straight tube along x in the
 * plane y = 0 at its own height z, so that the anterior view shows them one
 * above the other. */
enum VesselId
{
  PortalVein = 1,   // type colour: red
  ToBeResected = 2, // resection status colour: blue
  SegmentII = 3,    // segment colour: yellow
  Picked = 4,       // active colour: green
  Hidden = 5        // visibility flag off: not drawn
};
constexpr double Radius = 3.0;

double
HeightOf(int id)
{
  return 30.0 - 20.0 * (id - 1);
}

VesselTreeHandle
MakeScene()
{
  const auto vessel = [](int id, int parent, std::int32_t segment, std::int32_t status, bool visible)
  {
    const auto z = static_cast<float>(HeightOf(id));
    const auto d = static_cast<float>(2 * Radius);
    return testtrees::VesselDescription{ id,     parent,  VesselClassification::VT_PortalVein,  segment,
                                         status, visible, { { -40, 0, z, d }, { 40, 0, z, d } } };
  };
  const std::int32_t undefinedSegment = VesselClassification::S_Undefined;
  const std::int32_t undefinedStatus = VesselClassification::RS_Undefined;
  return testtrees::MakeTree({ vessel(PortalVein, -1, undefinedSegment, undefinedStatus, true),
                               vessel(ToBeResected, 0, undefinedSegment, VesselClassification::RS_ToBeResected, true),
                               vessel(SegmentII, 0, VesselClassification::S_II, undefinedStatus, true),
                               vessel(Picked, 0, undefinedSegment, undefinedStatus, true),
                               vessel(Hidden, 0, undefinedSegment, undefinedStatus, false) });
}

VesselTreeLookupTable::Pointer
MakeColours()
{
  auto table = VesselTreeLookupTable::New();
  table->SetColorForActive(Rgba(Green));
  auto byType = table->GetColorByType();
  byType[VesselClassification::VT_PortalVein] = Rgba(Red);
  table->SetColorByType(byType);
  auto byStatus = table->GetColorByResectionStatus();
  byStatus[VesselClassification::RS_ToBeResected] = Rgba(Blue);
  table->SetColorByResectionStatus(byStatus);
  auto bySegment = table->GetColorBySegment();
  bySegment[VesselClassification::S_II] = Rgba(Yellow);
  table->SetColorBySegment(bySegment);
  return table;
}

/** True when the pixel shows the colour: shading scales all channels alike,
 * so the channels relative to the brightest one are compared. */
bool
Shows(const unsigned char * pixel, const Rgb & expected)
{
  const int brightest = std::max({ pixel[0], pixel[1], pixel[2] });
  if (expected == Black)
  {
    return brightest < 20;
  }
  if (brightest < 60)
  {
    return false;
  }
  const double expectedBrightest = std::max({ expected[0], expected[1], expected[2] });
  for (int c = 0; c < 3; ++c)
  {
    if (std::abs(pixel[c] / static_cast<double>(brightest) - expected[c] / expectedBrightest) > 0.2)
    {
      return false;
    }
  }
  return true;
}

std::string
Describe(const unsigned char * pixel)
{
  return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

/** Pixels of an image that show the colour. */
int
CountShowing(vtkImageData * image, const Rgb & expected)
{
  int dims[3];
  image->GetDimensions(dims);
  int count = 0;
  for (int y = 0; y < dims[1]; ++y)
  {
    for (int x = 0; x < dims[0]; ++x)
    {
      count += Shows(static_cast<const unsigned char *>(image->GetScalarPointer(x, y, 0)), expected) ? 1 : 0;
    }
  }
  return count;
}

class VesselTreeRenderingTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    m_Creator = YetAnotherVesselTreeMapper3D::RegisterWithMapperFactory();
    data = VesselTreeData::New();
    data->SetVesselTreeData(MakeScene(), 0);
    data->SetPickedVesselId(Picked, 0);
    node = DataNode::New();
    node->SetData(data);
    node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(MakeColours()));
    storage = DataStorage::New();
    storage->Add(node);
    renderer = VtkPropRenderer::New("vessel.tree.test");
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
  }

  void
  TearDown() override
  {
    if (m_Creator != 0)
    {
      MapperFactory::UnregisterCreator(m_Creator);
    }
  }

  void
  Draw()
  {
    image = ScenePngWriter::RenderToImage(renderer, Options());
  }

  static ScenePngWriter::Options
  Options()
  {
    ScenePngWriter::Options options;
    options.width = 300;
    options.height = 300;
    return options;
  }

  /** The pixel where a world point is drawn in the last image. */
  const unsigned char *
  PixelAt(double x, double y, double z, int dx = 0, int dy = 0)
  {
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vtk->SetWorldPoint(x, y, z, 1.0);
    vtk->WorldToDisplay();
    const double * display = vtk->GetDisplayPoint();
    int dims[3];
    image->GetDimensions(dims);
    const int px = std::clamp(static_cast<int>(std::lround(display[0])) + dx, 0, dims[0] - 1);
    const int py = std::clamp(static_cast<int>(std::lround(display[1])) + dy, 0, dims[1] - 1);
    return static_cast<const unsigned char *>(image->GetScalarPointer(px, py, 0));
  }

  /** Checks a vessel at three places along its length. The point checked lies
   * half a radius above the centre line, where the surface is lit diffusely
   * but shows no specular highlight. */
  void
  ExpectVesselShows(int id, const Rgb & expected)
  {
    for (const double x : { -20.0, 0.0, 20.0 })
    {
      const unsigned char * pixel = this->PixelAt(x, 0.0, HeightOf(id) + 0.5 * Radius);
      EXPECT_TRUE(Shows(pixel, expected)) << "vessel " << id << " at x = " << x << ": " << Describe(pixel);
    }
  }

  /** With "Render skeleton" the centre line is one pixel wide: some pixel
   * next to the projected point shows the colour. */
  void
  ExpectCentreLineShows(int id, const Rgb & expected)
  {
    for (const double x : { -20.0, 0.0, 20.0 })
    {
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
      {
        for (int dx = -1; dx <= 1 && !found; ++dx)
        {
          found = Shows(this->PixelAt(x, 0.0, HeightOf(id), dx, dy), expected);
        }
      }
      EXPECT_TRUE(found) << "centre line of vessel " << id << " at x = " << x;
    }
  }

  VesselTreeData::Pointer data;
  DataNode::Pointer node;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
  vtkSmartPointer<vtkImageData> image;

private:
  MapperFactory::CreatorId m_Creator = 0;
};

TEST_F(VesselTreeRenderingTest, VesselsAreDrawnInTheirClassificationAndActiveColours)
{
  Draw();
  ExpectVesselShows(PortalVein, Red);
  ExpectVesselShows(ToBeResected, Blue);
  ExpectVesselShows(SegmentII, Yellow);
  ExpectVesselShows(Picked, Green);
  ExpectVesselShows(Hidden, Black);
  const unsigned char * between = PixelAt(0.0, 0.0, 0.5 * (HeightOf(PortalVein) + HeightOf(ToBeResected)));
  EXPECT_TRUE(Shows(between, Black)) << "background between two vessels: " << Describe(between);
}

TEST_F(VesselTreeRenderingTest, APickRecoloursTheScene)
{
  LogCapture capture;
  Draw();
  Draw();
  data->SetPickedVesselId(PortalVein, 0);
  Draw();
  Draw();
  ExpectVesselShows(PortalVein, Green);
  ExpectVesselShows(Picked, Red);
  ExpectVesselShows(ToBeResected, Blue);
  EXPECT_TRUE(capture.Warnings().empty()) << "redrawing is no reason for a warning: " << capture.Warnings().front();
}

TEST_F(VesselTreeRenderingTest, HidingTheActiveVesselRemovesIt)
{
  Draw();
  data->SetPickedVesselId(ToBeResected, 0);
  data->SetVisibilityForActive(false, 0);
  Draw();
  ExpectVesselShows(ToBeResected, Black);
  ExpectVesselShows(PortalVein, Red);
  ExpectVesselShows(SegmentII, Yellow);
}

TEST_F(VesselTreeRenderingTest, EditedTableColoursAreShown)
{
  Draw();
  auto * property = dynamic_cast<VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(property, nullptr);
  property->GetValue()->SetColorForActive(Rgba(Blue));
  Draw();
  ExpectVesselShows(Picked, Blue);
}

TEST_F(VesselTreeRenderingTest, SkeletonIsDrawnInTheSameColours)
{
  node->SetBoolProperty("Render skeleton", true);
  Draw();
  ExpectCentreLineShows(PortalVein, Red);
  ExpectCentreLineShows(ToBeResected, Blue);
  ExpectCentreLineShows(SegmentII, Yellow);
  ExpectCentreLineShows(Picked, Green);
  // Half a radius off the line there is nothing.
  ExpectVesselShows(PortalVein, Black);
}

TEST_F(VesselTreeRenderingTest, DraggingTheViewDrawsCentreLinesUntilTheButtonIsReleased)
{
  Draw();
  vtkRenderWindow * window = renderer->GetRenderWindow();
  // An interactor of no window system: the window stays off screen.
  vtkNew<vtkGenericRenderWindowInteractor> interactor;
  vtkNew<vtkInteractorStyleTrackballCamera> style;
  interactor->SetRenderWindow(window);
  interactor->SetInteractorStyle(style);
  interactor->Enable();
  const auto capture = [window]()
  {
    vtkNew<vtkWindowToImageFilter> filter;
    filter->SetInput(window);
    filter->SetInputBufferTypeToRGB();
    filter->ReadFrontBufferOff();
    filter->ShouldRerenderOff();
    filter->Update();
    vtkSmartPointer<vtkImageData> result = filter->GetOutput();
    return result;
  };
  // Press the left button in the middle and move the mouse without moving it
  // on: the trackball turns by nothing, so only the level of detail changes
  // (once the first drag has squared the camera's view-up and depth range).
  const int * size = window->GetSize();
  // (Twice: the last position is the same, so the move is by nothing.)
  interactor->SetEventInformation(size[0] / 2, size[1] / 2);
  interactor->SetEventInformation(size[0] / 2, size[1] / 2);
  const auto pressAndMove = [&interactor]()
  {
    interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
  };
  pressAndMove();
  interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  const vtkSmartPointer<vtkImageData> before = capture();

  pressAndMove();
  image = capture();
  ExpectCentreLineShows(PortalVein, Red);
  ExpectCentreLineShows(Picked, Green);
  ExpectVesselShows(PortalVein, Black);
  ExpectVesselShows(Picked, Black);

  interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  image = capture();
  ExpectVesselShows(PortalVein, Red);
  ExpectVesselShows(Picked, Green);
  // The still picture is the one from before the drag, pixel for pixel.
  int dims[3];
  image->GetDimensions(dims);
  int differing = 0;
  for (int y = 0; y < dims[1]; ++y)
  {
    for (int x = 0; x < dims[0]; ++x)
    {
      const auto * now = static_cast<const unsigned char *>(image->GetScalarPointer(x, y, 0));
      const auto * then = static_cast<const unsigned char *>(before->GetScalarPointer(x, y, 0));
      differing += std::equal(now, now + 3, then) ? 0 : 1;
    }
  }
  EXPECT_EQ(differing, 0);
}

class VesselTreeScenePngTest : public TemporaryDirectoryTest
{
};

TEST_F(VesselTreeScenePngTest, DataStorageWithAVesselTreeIsWrittenAsPng)
{
  if (!BaseRenderer::IsDisplayAvailable())
  {
    GTEST_SKIP() << "no X display; run under xvfb-run";
  }
  const MapperFactory::CreatorId creator = YetAnotherVesselTreeMapper3D::RegisterWithMapperFactory();
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(MakeScene(), 0);
  data->SetPickedVesselId(Picked, 0);
  auto node = DataNode::New();
  node->SetData(data);
  node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(MakeColours()));
  auto storage = DataStorage::New();
  storage->Add(node);

  const std::string file = Path("tree.png");
  ScenePngWriter::Options options;
  options.width = 256;
  options.height = 256;
  ScenePngWriter::Write(storage, file, options);
  MapperFactory::UnregisterCreator(creator);

  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(file.c_str());
  reader->Update();
  vtkImageData * png = reader->GetOutput();
  int dims[3];
  png->GetDimensions(dims);
  ASSERT_EQ(dims[0], 256);
  ASSERT_EQ(dims[1], 256);
  // Four tubes of 80 x 6 mm in a view about 90 mm wide: each covers well over
  // a thousand pixels.
  for (const Rgb & colour : { Red, Blue, Yellow, Green })
  {
    EXPECT_GT(CountShowing(png, colour), 1000) << colour[0] << " " << colour[1] << " " << colour[2];
  }
}
} // namespace
} // namespace vemo
