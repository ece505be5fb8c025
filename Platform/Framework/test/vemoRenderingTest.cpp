/*
 * Drawing tests that render scenes into 200 x 200 images and judge them by pixel colour. Each
 * fixture gets a fresh DataStorage and an off-screen VtkPropRenderer drawing that storage, and
 * skips itself when no X display exists. Draw renders through ScenePngWriter::RenderToImage with a
 * chosen standard view. PixelAtWorld then reuses the renderer's camera from that same draw to find
 * where a world point landed, and Classify reduces RGB to black, one pure hue or Other.
 * RenderingManager is a singleton shared by every test, so tests clear pending requests before
 * they check them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <tuple>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkReverseSense.h>
#include <vtkSphereSource.h>

#include "vemoCameraController.h"
#include "vemoGeometry2DData.h"
#include "vemoGeometry2DDataVtkMapper3D.h"
#include "vemoImage.h"
#include "vemoProperties.h"
#include "vemoThinPlateSplineCurvedGeometry.h"
#include "vemoRenderingManager.h"
#include "vemoScenePngWriter.h"
#include "vemoSurface.h"
#include "vemoVtkPropRenderer.h"

// Drawing tests: they need an X display (run under xvfb-run) and skip without one.
namespace vemo
{
namespace
{
using Rgb = std::array<int, 3>;

// The order matters: Red, Green and Blue follow Black, so channel index c maps to the hue c + 1 in
// Classify and back again in MakeSphere.
enum class Hue
{
  Black,
  Red,
  Green,
  Blue,
  Other
};

Hue
Classify(const Rgb & rgb)
{
  // A channel counts as dark below 20. Example: {200, 10, 5} is Red; {30, 5, 5} is neither black
  // (30 is not dark) nor red (30 is below 60), so it is Other, as are shaded mixtures.
  const int dark = 20;
  if (rgb[0] < dark && rgb[1] < dark && rgb[2] < dark)
  {
    return Hue::Black;
  }
  for (int c = 0; c < 3; ++c)
  {
    if (rgb[c] >= 60 && rgb[(c + 1) % 3] < dark && rgb[(c + 2) % 3] < dark)
    {
      // c = 0 gives Red, 1 Green, 2 Blue, matching the enum order.
      return static_cast<Hue>(c + 1);
    }
  }
  return Hue::Other;
}

Rgb
PixelAt(vtkImageData * image, int x, int y)
{
  int dims[3];
  image->GetDimensions(dims);
  // ADD_FAILURE marks the test failed but lets it continue, so callers still receive a value.
  if (x < 0 || y < 0 || x >= dims[0] || y >= dims[1])
  {
    ADD_FAILURE() << "pixel " << x << ", " << y << " outside the image";
    return { -1, -1, -1 };
  }
  // Reads the first three components of the pixel in slice 0, as unsigned char.
  const auto * pixel = static_cast<const unsigned char *>(image->GetScalarPointer(x, y, 0));
  return { pixel[0], pixel[1], pixel[2] };
}

/** The pixel where a world point is drawn in the renderer's last image. */
Rgb
PixelAtWorld(vtkImageData * image, BaseRenderer * renderer, double x, double y, double z)
{
  // Projects through the renderer's current camera. It is only valid after the draw that produced
  // the image and before any camera change. The display point is rounded to the nearest pixel.
  vtkRenderer * vtk = renderer->GetVtkRenderer();
  vtk->SetWorldPoint(x, y, z, 1.0);
  vtk->WorldToDisplay();
  const double * display = vtk->GetDisplayPoint();
  return PixelAt(image, static_cast<int>(std::lround(display[0])), static_cast<int>(std::lround(display[1])));
}

struct Centroid
{
  double x = 0;
  double y = 0;
  int count = 0;
};

/** Centre of the pixels of one hue, relative to the image centre (y up). */
Centroid
CentroidOf(vtkImageData * image, Hue hue)
{
  int dims[3];
  image->GetDimensions(dims);
  Centroid centroid;
  for (int y = 0; y < dims[1]; ++y)
  {
    for (int x = 0; x < dims[0]; ++x)
    {
      if (Classify(PixelAt(image, x, y)) == hue)
      {
        centroid.x += x;
        centroid.y += y;
        ++centroid.count;
      }
    }
  }
  if (centroid.count > 0)
  {
    // Converts the mean pixel position to an offset from the image centre. For 200 pixels the
    // centre is 99.5, so hits at x = 99 and x = 100 average to 99.5 and give 0. With no hits the
    // result stays 0, 0 with count 0, so callers must check count.
    centroid.x = centroid.x / centroid.count - 0.5 * (dims[0] - 1);
    centroid.y = centroid.y / centroid.count - 0.5 * (dims[1] - 1);
  }
  return centroid;
}

DataNode::Pointer
MakeSphere(const std::string & name, double x, double y, double z, double radius, Hue hue)
{
  vtkNew<vtkSphereSource> source;
  source->SetCenter(x, y, z);
  source->SetRadius(radius);
  source->SetThetaResolution(32);
  source->SetPhiResolution(32);
  source->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(source->GetOutput());
  auto node = DataNode::New();
  node->SetName(name);
  node->SetData(surface);
  // Red gives c = 0 and the colour (1, 0, 0). Black gives c = -1, which is all zeros.
  const int c = static_cast<int>(hue) - 1;
  node->SetColor(c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f);
  return node;
}

class RenderingTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // GTEST_SKIP only leaves this SetUp, so derived fixtures must check IsSkipped before doing
    // their own setup.
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    storage = DataStorage::New();
    // MakeRenderer attaches the fixture's storage, so it may only be called once the storage has
    // been created.
    renderer = MakeRenderer("rendering.test");
  }

  VtkPropRenderer::Pointer
  MakeRenderer(const std::string & name)
  {
    auto result = VtkPropRenderer::New(name);
    // Off-screen drawing still needs the X display checked in SetUp.
    result->SetOffScreenRendering(true);
    result->SetDataStorage(storage);
    return result;
  }

  vtkSmartPointer<vtkImageData>
  Draw(BaseRenderer * target, CameraController::StandardView view = CameraController::Anterior)
  {
    ScenePngWriter::Options options;
    options.width = Size;
    options.height = Size;
    options.view = view;
    // Drawing a renderer sets its camera to the given view. The tests rely on that camera
    // afterwards when they call PixelAtWorld.
    return ScenePngWriter::RenderToImage(target, options);
  }

  static constexpr int Size = 200;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
};

TEST_F(RenderingTest, SurfaceIsDrawnInItsColourOnTheBackground)
{
  storage->Add(MakeSphere("sphere", 0, 0, 0, 10, Hue::Red));
  auto image = Draw(renderer);
  int dims[3];
  image->GetDimensions(dims);
  ASSERT_EQ(dims[0], Size);
  ASSERT_EQ(dims[1], Size);
  // The centre pixel and the projected origin must both be red, and the four corners must be
  // background. The red pixels must be centred within 1 pixel and cover more than 40000 / 5 = 8000
  // pixels.
  EXPECT_EQ(Classify(PixelAt(image, Size / 2, Size / 2)), Hue::Red);
  EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 0, 0, 0)), Hue::Red) << "projected centre";
  for (const auto & [x, y] : { std::pair{ 0, 0 }, { Size - 1, 0 }, { 0, Size - 1 }, { Size - 1, Size - 1 } })
  {
    EXPECT_EQ(Classify(PixelAt(image, x, y)), Hue::Black) << "corner " << x << ", " << y;
  }
  const Centroid red = CentroidOf(image, Hue::Red);
  EXPECT_NEAR(red.x, 0.0, 1.0);
  EXPECT_NEAR(red.y, 0.0, 1.0);
  EXPECT_GT(red.count, Size * Size / 5) << "the camera is fitted to the sphere";
}

struct VisibilityCase
{
  const char * name;
  // -1 in these three fields means the property is not set at all.
  int global; // -1: no property
  int here;   // -1: no property for the drawing renderer
  int there;  // -1: no property for the other renderer
  bool shownHere;
  bool shownThere;
};

class RenderingVisibilityTest
  : public RenderingTest
  , public ::testing::WithParamInterface<VisibilityCase>
{
};

TEST_P(RenderingVisibilityTest, HiddenNodesAreNotDrawn)
{
  const VisibilityCase & c = GetParam();
  auto other = MakeRenderer("rendering.other");
  auto subject = MakeSphere("subject", 0, 0, 0, 5, Hue::Red);
  storage->Add(subject);
  // Always visible: shows that the view was drawn.
  storage->Add(MakeSphere("landmark", 30, 0, 0, 5, Hue::Green));
  // Both renderers get bounds from x = -10 to 40, so the subject at the origin and the landmark at
  // x = 30 are both in view.
  for (BaseRenderer * view : { static_cast<BaseRenderer *>(renderer), static_cast<BaseRenderer *>(other) })
  {
    view->GetCameraController()->SetViewBounds({ -10, 40, -10, 10, -10, 10 });
  }
  // A per-renderer visibility wins over the global one for that renderer only. For example,
  // "ShownInOneRendererOnly" has global 0 and here 1, so the subject appears here and not there.
  if (c.global >= 0)
  {
    subject->SetVisibility(c.global != 0);
  }
  if (c.here >= 0)
  {
    subject->SetVisibility(c.here != 0, renderer);
  }
  if (c.there >= 0)
  {
    subject->SetVisibility(c.there != 0, other);
  }

  auto imageHere = Draw(renderer);
  EXPECT_EQ(Classify(PixelAtWorld(imageHere, renderer, 0, 0, 0)), c.shownHere ? Hue::Red : Hue::Black);
  EXPECT_EQ(Classify(PixelAtWorld(imageHere, renderer, 30, 0, 0)), Hue::Green);
  auto imageThere = Draw(other);
  EXPECT_EQ(Classify(PixelAtWorld(imageThere, other, 0, 0, 0)), c.shownThere ? Hue::Red : Hue::Black);
  // The shown props are the landmark's, plus the subject's when it is visible in this renderer.
  EXPECT_EQ(renderer->GetShownProps().size(), c.shownHere ? 2u : 1u);
}

// In "HiddenInOneRenderer", the other renderer has no property of its own and falls back to the
// global 1, so it still shows the subject. Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Cases,
                         RenderingVisibilityTest,
                         ::testing::Values(VisibilityCase{ "NoProperty", -1, -1, -1, true, true },
                                           VisibilityCase{ "GloballyHidden", 0, -1, -1, false, false },
                                           VisibilityCase{ "HiddenInOneRenderer", 1, 0, -1, false, true },
                                           VisibilityCase{ "ShownInOneRendererOnly", 0, 1, -1, true, false },
                                           VisibilityCase{ "HiddenInBothRenderers", -1, 0, 0, false, false }),
                         [](const auto & info) { return std::string(info.param.name); });

TEST_F(RenderingTest, NodesAddedOrRemovedBetweenDrawingsAreFollowed)
{
  auto red = MakeSphere("red", 0, 0, 0, 5, Hue::Red);
  auto green = MakeSphere("green", 20, 0, 0, 5, Hue::Green);
  storage->Add(red);
  renderer->GetCameraController()->SetViewBounds({ -10, 30, -10, 10, -10, 10 });
  auto image = Draw(renderer);
  EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 0, 0, 0)), Hue::Red);
  EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 20, 0, 0)), Hue::Black);

  storage->Add(green);
  image = Draw(renderer);
  EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 20, 0, 0)), Hue::Green);

  storage->Remove(red);
  image = Draw(renderer);
  EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 0, 0, 0)), Hue::Black);
  EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 20, 0, 0)), Hue::Green);
  // After the removal only the green sphere's prop is left.
  EXPECT_EQ(renderer->GetShownProps().size(), 1u);

  renderer->SetDataStorage(nullptr);
  // Without a storage, preparing must drop every shown prop and remove all props from the VTK
  // renderer.
  renderer->PrepareRender();
  EXPECT_TRUE(renderer->GetShownProps().empty());
  EXPECT_EQ(renderer->GetVtkRenderer()->GetViewProps()->GetNumberOfItems(), 0);
}

TEST_F(RenderingTest, ColourAndOpacityArePerRenderer)
{
  auto other = MakeRenderer("rendering.colour");
  auto node = MakeSphere("sphere", 0, 0, 0, 10, Hue::Red);
  // The green colour applies to the other renderer only. The fixture's renderer keeps the node's
  // global red.
  node->SetColor(0.0f, 1.0f, 0.0f, other);
  storage->Add(node);
  EXPECT_EQ(Classify(PixelAt(Draw(renderer), Size / 2, Size / 2)), Hue::Red);
  EXPECT_EQ(Classify(PixelAt(Draw(other), Size / 2, Size / 2)), Hue::Green);

  // At zero opacity in the other renderer, the black background shows at the centre.
  node->SetOpacity(0.0f, other);
  auto image = Draw(other);
  EXPECT_EQ(Classify(PixelAt(image, Size / 2, Size / 2)), Hue::Black) << "fully transparent there";
  EXPECT_EQ(Classify(PixelAt(Draw(renderer), Size / 2, Size / 2)), Hue::Red) << "still opaque here";
}

TEST_F(RenderingTest, RendererTimeStepSelectsThePolyData)
{
  auto node = MakeSphere("moving", 0, 0, 0, 5, Hue::Red);
  auto * surface = static_cast<Surface *>(node->GetData());
  vtkNew<vtkSphereSource> moved;
  moved->SetCenter(20, 0, 0);
  moved->SetRadius(5);
  moved->Update();
  // The surface now has the origin sphere at step 0 and the shifted sphere at step 1.
  surface->SetVtkPolyData(moved->GetOutput(), 1);
  storage->Add(node);
  renderer->GetCameraController()->SetViewBounds({ -10, 30, -10, 10, -10, 10 });

  // Step 5 is past the last step, yet it is expected to show step 1's data, the same as step 1.
  const std::pair<unsigned int, bool> cases[] = { { 0, false }, { 1, true }, { 5, true } };
  for (const auto & [step, shifted] : cases)
  {
    renderer->SetTimeStep(step);
    auto image = Draw(renderer);
    EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 0, 0, 0)), shifted ? Hue::Black : Hue::Red) << "step " << step;
    EXPECT_EQ(Classify(PixelAtWorld(image, renderer, 20, 0, 0)), shifted ? Hue::Red : Hue::Black) << "step " << step;
  }
}

/** Where a part of the scene appears in the image. */
enum class Place
{
  Right,
  Left,
  Up,
  Down,
  Centre
};

struct ViewCase
{
  CameraController::StandardView view;
  // Each Place field says where that sphere's centroid must appear in the image for this view.
  Place left;      // sphere at +x, the patient's left (red)
  Place posterior; // sphere at +y (green)
  Place cranial;   // sphere at +z (blue)
};

class StandardViewTest
  : public RenderingTest
  , public ::testing::WithParamInterface<ViewCase>
{
};

// Offsets are in pixels: "far" means more than 20 from the centre, "near" means within 3. The
// ASSERT ends only this helper, so the checks for the other spheres still run.
void
ExpectPlace(const Centroid & centroid, Place place, const char * part)
{
  SCOPED_TRACE(part);
  ASSERT_GT(centroid.count, 0) << "not visible";
  const double far = 20.0;
  const double near = 3.0;
  switch (place)
  {
    case Place::Right:
      EXPECT_GT(centroid.x, far);
      EXPECT_NEAR(centroid.y, 0.0, near);
      break;
    case Place::Left:
      EXPECT_LT(centroid.x, -far);
      EXPECT_NEAR(centroid.y, 0.0, near);
      break;
    case Place::Up:
      EXPECT_NEAR(centroid.x, 0.0, near);
      EXPECT_GT(centroid.y, far);
      break;
    case Place::Down:
      EXPECT_NEAR(centroid.x, 0.0, near);
      EXPECT_LT(centroid.y, -far);
      break;
    case Place::Centre:
      EXPECT_NEAR(centroid.x, 0.0, near);
      EXPECT_NEAR(centroid.y, 0.0, near);
      break;
  }
}

TEST_P(StandardViewTest, PatientDirectionsAppearWhereTheViewPutsThem)
{
  const ViewCase & c = GetParam();
  storage->Add(MakeSphere("left", 12, 0, 0, 3, Hue::Red));
  storage->Add(MakeSphere("posterior", 0, 12, 0, 3, Hue::Green));
  storage->Add(MakeSphere("cranial", 0, 0, 12, 3, Hue::Blue));
  // Centred on the origin, so that the spheres' places are measured from the image centre.
  renderer->GetCameraController()->SetViewBounds({ -15, 15, -15, 15, -15, 15 });
  auto image = Draw(renderer, c.view);
  ExpectPlace(CentroidOf(image, Hue::Red), c.left, "left (+x)");
  ExpectPlace(CentroidOf(image, Hue::Green), c.posterior, "posterior (+y)");
  ExpectPlace(CentroidOf(image, Hue::Blue), c.cranial, "cranial (+z)");
}

// Reading the Anterior case: +x shows right, +y is hidden behind the centre, and +z shows up.
// Cranial looks down the z axis, so +x shows left and +y down. Tests are named by
// GetStandardViewName.
INSTANTIATE_TEST_SUITE_P(
  Views,
  StandardViewTest,
  ::testing::Values(ViewCase{ CameraController::Anterior, Place::Right, Place::Centre, Place::Up },
                    ViewCase{ CameraController::Posterior, Place::Left, Place::Centre, Place::Up },
                    ViewCase{ CameraController::Sinister, Place::Centre, Place::Right, Place::Up },
                    ViewCase{ CameraController::Dexter, Place::Centre, Place::Left, Place::Up },
                    ViewCase{ CameraController::Cranial, Place::Left, Place::Down, Place::Centre },
                    ViewCase{ CameraController::Caudal, Place::Right, Place::Down, Place::Centre }),
  [](const auto & info) { return std::string(CameraController::GetStandardViewName(info.param.view)); });

TEST(CameraControllerTest, ViewNamesRoundTrip)
{
  const char * names[] = { "anterior", "posterior", "sinister", "dexter", "cranial", "caudal" };
  for (int i = 0; i < CameraController::NumberOfStandardViews; ++i)
  {
    const auto view = static_cast<CameraController::StandardView>(i);
    EXPECT_STREQ(CameraController::GetStandardViewName(view), names[i]);
    CameraController::StandardView found;
    ASSERT_TRUE(CameraController::GetStandardViewByName(names[i], found));
    EXPECT_EQ(found, view);
  }
  CameraController::StandardView unused;
  EXPECT_FALSE(CameraController::GetStandardViewByName("Anterior", unused));

  // A controller with no renderer reports failure from both SetStandardView and Fit.
  auto detached = CameraController::New();
  detached->SetViewBounds({ 0, 1, 0, 1, 0, 1 });
  EXPECT_FALSE(detached->SetStandardView(CameraController::Anterior)) << "no renderer";
  EXPECT_FALSE(detached->Fit());
}

TEST_F(RenderingTest, InitializeViewFitsTheCameraToTheTimeGeometry)
{
  auto node = MakeSphere("far away", 100, 200, 300, 10, Hue::Red);
  storage->Add(node);
  auto * manager = RenderingManager::GetInstance();
  // InitializeView must aim the camera at the centre of the geometry's bounds, here the sphere
  // centre (100, 200, 300), and mark the window as pending.
  ASSERT_TRUE(manager->InitializeView(renderer->GetRenderWindow(), node->GetData()->GetTimeGeometry()));
  EXPECT_TRUE(manager->IsUpdatePending(renderer->GetRenderWindow()));
  double focal[3];
  renderer->GetVtkRenderer()->GetActiveCamera()->GetFocalPoint(focal);
  EXPECT_NEAR(focal[0], 100, 1e-6);
  EXPECT_NEAR(focal[1], 200, 1e-6);
  EXPECT_NEAR(focal[2], 300, 1e-6);
  const Centroid tight = CentroidOf(Draw(renderer), Hue::Red);
  EXPECT_NEAR(tight.x, 0.0, 1.0);
  EXPECT_GT(tight.count, Size * Size / 5);

  // A larger geometry around the same centre shows the sphere smaller.
  auto box = Geometry3D::New();
  Geometry3D::BoundsArrayType bounds;
  // These bounds have the same centre (100, 200, 300) but are 200 mm wide against the 20 mm
  // sphere, so the sphere must cover under a tenth of its tight pixel count.
  const double values[6] = { 0, 200, 100, 300, 200, 400 };
  std::copy_n(values, 6, bounds.begin());
  box->SetBounds(bounds);
  auto wide = TimeGeometry::New();
  // Two time steps, with the renderer set to step 1. InitializeView is expected to put it back to
  // step 0.
  wide->InitializeEvenlyTimed(box, 2);
  renderer->SetTimeStep(1);
  ASSERT_TRUE(manager->InitializeView(renderer->GetRenderWindow(), wide));
  EXPECT_EQ(renderer->GetTimeStep(), 0u);
  const Centroid loose = CentroidOf(Draw(renderer), Hue::Red);
  EXPECT_NEAR(loose.x, 0.0, 1.0);
  EXPECT_LT(loose.count, tight.count / 10);
}

TEST_F(RenderingTest, PendingRequestsAreDrawnOnce)
{
  storage->Add(MakeSphere("sphere", 0, 0, 0, 5, Hue::Red));
  auto other = MakeRenderer("rendering.requests");
  int drawings = 0;
  // The observer on each window's EndEvent counts finished drawings of these two windows only.
  vtkNew<vtkCallbackCommand> count;
  count->SetClientData(&drawings);
  count->SetCallback([](vtkObject *, unsigned long, void * data, void *) { ++*static_cast<int *>(data); });
  renderer->GetRenderWindow()->AddObserver(vtkCommand::EndEvent, count);
  other->GetRenderWindow()->AddObserver(vtkCommand::EndEvent, count);

  auto * manager = RenderingManager::GetInstance();
  manager->RequestUpdateAll();
  // This window is already marked, so the second request must not cause a second drawing: the two
  // windows give exactly 2.
  manager->RequestUpdate(renderer->GetRenderWindow());
  EXPECT_EQ(drawings, 0) << "requests only mark";
  manager->ExecutePendingRequests();
  EXPECT_EQ(drawings, 2);
  EXPECT_FALSE(manager->IsUpdatePending(renderer->GetRenderWindow()));
  manager->ExecutePendingRequests();
  EXPECT_EQ(drawings, 2) << "nothing pending";

  // ForceImmediateUpdate draws straight away, without waiting for ExecutePendingRequests.
  manager->ForceImmediateUpdate(other->GetRenderWindow());
  EXPECT_EQ(drawings, 3);
  EXPECT_EQ(other->GetShownProps().size(), 1u) << "drawing through the manager prepares the props";
}

// A change of one node marks only the windows whose renderer draws it: a
// surface is drawn in 3D only, an image in the slice views (2D) only.
TEST_F(RenderingTest, RequestsForANodeMarkTheWindowsThatDrawIt)
{
  // A slice-view renderer, using the 2D mapper slot.
  auto slice = VtkPropRenderer::New("rendering.requests.2d", DataNode::Standard2D);
  slice->SetOffScreenRendering(true);
  slice->SetDataStorage(storage);
  auto sphere = MakeSphere("sphere", 0, 0, 0, 5, Hue::Red);
  storage->Add(sphere);
  auto image = DataNode::New();
  image->SetData(Image::New());
  auto plane = DataNode::New();
  plane->SetData(Geometry2DData::New());
  auto empty = DataNode::New();
  struct Case
  {
    const char * name;
    DataNode * node;
    bool in3D;
    bool in2D;
  };
  // A null node marks every window, and a node without data marks none. The plane's Geometry2DData
  // is drawn in 3D only.
  for (const Case & c : { Case{ "surface", sphere, true, false },
                          Case{ "image", image, false, true },
                          Case{ "plane", plane, true, false },
                          Case{ "no data", empty, false, false },
                          Case{ "no node", nullptr, true, true } })
  {
    SCOPED_TRACE(c.name);
    auto * manager = RenderingManager::GetInstance();
    // Clears the marks left by the previous case, so that only this case's request is checked.
    manager->ExecutePendingRequests();
    manager->RequestUpdateOfWindowsShowing(c.node);
    EXPECT_EQ(manager->IsUpdatePending(renderer->GetRenderWindow()), c.in3D);
    EXPECT_EQ(manager->IsUpdatePending(slice->GetRenderWindow()), c.in2D);
  }
  // A node whose mapper the 3D renderer made when drawing it is found by that mapper.
  RenderingManager::GetInstance()->ExecutePendingRequests();
  // Drawing has given the sphere a 3D mapper, and the lookup must now go through that mapper.
  ASSERT_NE(sphere->GetMapper(DataNode::Standard3D), nullptr);
  RenderingManager::GetInstance()->RequestUpdateOfWindowsShowing(sphere);
  EXPECT_TRUE(RenderingManager::GetInstance()->IsUpdatePending(renderer->GetRenderWindow()));
  EXPECT_FALSE(RenderingManager::GetInstance()->IsUpdatePending(slice->GetRenderWindow()));
  RenderingManager::GetInstance()->ExecutePendingRequests();
}

class ScenePngWriterTest : public RenderingTest
{
protected:
  void
  SetUp() override
  {
    RenderingTest::SetUp();
    // The base SetUp's skip does not stop this override, so it has to return here.
    if (IsSkipped())
    {
      return;
    }
    // A per-process folder under gtest's temp directory keeps parallel test processes apart. When
    // the test is skipped, directory stays empty and TearDown removes nothing.
    directory = std::filesystem::path(::testing::TempDir()) / ("vemo_png_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
  }
  void
  TearDown() override
  {
    if (!directory.empty())
    {
      std::filesystem::remove_all(directory);
    }
  }
  std::filesystem::path directory;
};

TEST_F(ScenePngWriterTest, WritesTheSceneAtTheAskedSize)
{
  storage->Add(MakeSphere("sphere", 0, 0, 0, 10, Hue::Red));
  ScenePngWriter::Options options;
  options.width = 320;
  options.height = 240;
  options.background = { 0.0, 0.0, 1.0 };
  const std::string file = (directory / "scene.png").string();
  ScenePngWriter::Write(storage, file, options);

  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(file.c_str());
  reader->Update();
  int dims[3];
  reader->GetOutput()->GetDimensions(dims);
  EXPECT_EQ(dims[0], 320);
  EXPECT_EQ(dims[1], 240);
  EXPECT_EQ(Classify(PixelAt(reader->GetOutput(), 160, 120)), Hue::Red);
  // The corner shows the requested blue background instead of the default black.
  EXPECT_EQ(Classify(PixelAt(reader->GetOutput(), 0, 0)), Hue::Blue) << "background";
}

TEST_F(ScenePngWriterTest, FailuresThrowWithTheReason)
{
  auto sphere = MakeSphere("sphere", 0, 0, 0, 10, Hue::Red);
  storage->Add(sphere);
  ScenePngWriter::Options options;
  ScenePngWriter::Options empty;
  empty.width = 0;
  auto hidden = DataStorage::New();
  auto hiddenNode = MakeSphere("hidden", 0, 0, 0, 10, Hue::Red);
  hiddenNode->SetVisibility(false);
  hidden->Add(hiddenNode);

  struct Case
  {
    const char * name;
    DataStorage * storage;
    std::string file;
    ScenePngWriter::Options options;
    const char * reason;
  };
  // Each case must throw with its reason in the description.
  const Case cases[] = {
    { "missing folder",
      storage,
      (directory / "missing" / "scene.png").string(),
      options,
      "scene.png\": No such file or directory" },
    { "empty file name", storage, "", options, "empty file name" },
    { "zero size", storage, (directory / "zero.png").string(), empty, "invalid image size" },
    { "nothing visible", hidden, (directory / "hidden.png").string(), options, "nothing visible" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    try
    {
      ScenePngWriter::Write(c.storage, c.file, c.options);
      ADD_FAILURE() << "no exception";
    }
    catch (const itk::ExceptionObject & error)
    {
      EXPECT_NE(std::string(error.GetDescription()).find(c.reason), std::string::npos) << error.GetDescription();
    }
    // No case may leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(c.file));
  }
}

/** A 20 x 20 mm square plane in the x-z plane through the origin, its upper
 * side towards -y (towards the anterior camera); blue in front, red behind. */
class CuttingPlaneRenderingTest : public RenderingTest
{
protected:
  void
  SetUp() override
  {
    RenderingTest::SetUp();
    if (IsSkipped())
      return;
    // Right (20, 0, 0) and down (0, 0, 20) from corner (-10, 0, -10) span x and z from -10 to 10
    // at y = 0. The normal is right × down = (0, -400, 0), which points towards -y.
    plane = PlaneGeometry::New();
    Vector3D right, down;
    right.Fill(0.0);
    down.Fill(0.0);
    right[0] = 20.0;
    down[2] = 20.0;
    Point3D corner;
    corner[0] = -10.0;
    corner[1] = 0.0;
    corner[2] = -10.0;
    plane->InitializeStandardPlane(right, down, corner);
    node = DataNode::New();
    auto data = Geometry2DData::New();
    data->SetGeometry2D(plane);
    node->SetData(data);
    // The mapper reads these properties: two-sided colouring, and a 20 x 20 grid.
    node->SetBoolProperty("color two sides", true);
    node->SetIntProperty("xresolution", 20);
    node->SetIntProperty("yresolution", 20);
    storage->Add(node);
  }

  /** Bends the node's plane through landmarks given as (x, y, z) and returns the curved geometry. */
  ThinPlateSplineCurvedGeometry::Pointer
  CurveThrough(std::initializer_list<std::tuple<double, double, double>> points)
  {
    // The projector maps the landmarks onto the flat plane. The spline then bends the plane so
    // those projected points reach the given targets.
    auto projector = PlaneLandmarkProjector::New();
    projector->SetProjectionPlane(plane);
    auto curved = ThinPlateSplineCurvedGeometry::New();
    curved->SetLandmarkProjector(projector);
    std::vector<Point3D> landmarks;
    for (const auto & [x, y, z] : points)
    {
      Point3D p;
      p[0] = x;
      p[1] = y;
      p[2] = z;
      landmarks.push_back(p);
    }
    curved->SetTargetLandmarks(landmarks);
    curved->ComputeGeometry();
    // Replaces the node's geometry, so the next draw uses the curved one.
    dynamic_cast<Geometry2DData *>(node->GetData())->SetGeometry2D(curved);
    return curved;
  }

  PlaneGeometry::Pointer plane;
  DataNode::Pointer node;
};

TEST_F(CuttingPlaneRenderingTest, FrontAndBackColoursFollowTheSideSeen)
{
  // The anterior view sees the side the -y normal faces, so it sees the blue front.
  ASSERT_LT(plane->GetNormal()[1], -0.99);
  auto front = Draw(renderer);
  EXPECT_NE(dynamic_cast<Geometry2DDataVtkMapper3D *>(node->GetMapper(DataNode::Standard3D)), nullptr);
  EXPECT_EQ(Classify(PixelAtWorld(front, renderer, 0, 0, 0)), Hue::Blue);
  EXPECT_EQ(Classify(PixelAtWorld(front, renderer, 8, 0, -8)), Hue::Blue);
  EXPECT_EQ(Classify(PixelAt(front, 0, 0)), Hue::Black);
  // The posterior view sees the back of the plane, which is red.
  EXPECT_EQ(Classify(PixelAtWorld(Draw(renderer, CameraController::Posterior), renderer, 0, 0, 0)), Hue::Red);

  // Inverted normals make the lower side the front.
  node->SetBoolProperty("invert normals", true);
  EXPECT_EQ(Classify(PixelAtWorld(Draw(renderer), renderer, 0, 0, 0)), Hue::Red);

  // One colour for both sides without "color two sides"; nothing when hidden.
  node->SetBoolProperty("color two sides", false);
  node->SetColor(0.0f, 1.0f, 0.0f);
  EXPECT_EQ(Classify(PixelAtWorld(Draw(renderer, CameraController::Posterior), renderer, 0, 0, 0)), Hue::Green);
  node->SetVisibility(false);
  // Once the only node is hidden, RenderToImage has nothing to draw and throws.
  EXPECT_THROW(Draw(renderer), itk::ExceptionObject) << "nothing left to draw";
}

TEST_F(CuttingPlaneRenderingTest, CurvedPlaneIsDrawnThroughItsLandmarks)
{
  // The corners stay, the middle bulges 6 mm towards -y. Seen from above
  // (cranial, looking along -z) the flat plane would be a line at y = 0; the
  // curved one covers y from 0 to -6 over x = 0.
  CurveThrough(
    { { -10.0, 0.0, -10.0 }, { 10.0, 0.0, -10.0 }, { -10.0, 0.0, 10.0 }, { 10.0, 0.0, 10.0 }, { 0.0, -6.0, 0.0 } });
  node->SetColor(0.0f, 1.0f, 0.0f);
  node->SetBoolProperty("color two sides", false);

  // The cranial view looks along the z axis, so x and y locate the point in the image. The bulge
  // covers y from 0 to -6, so -3 and -4.5 are inside it, while -8 and +3 are outside.
  auto top = Draw(renderer, CameraController::Cranial);
  EXPECT_EQ(Classify(PixelAtWorld(top, renderer, 0, -3, 10)), Hue::Green) << "the bulge";
  EXPECT_EQ(Classify(PixelAtWorld(top, renderer, 0, -4.5, 10)), Hue::Green) << "near the landmark";
  EXPECT_EQ(Classify(PixelAtWorld(top, renderer, 0, -8, 10)), Hue::Black) << "beyond the landmark";
  EXPECT_EQ(Classify(PixelAtWorld(top, renderer, 0, 3, 10)), Hue::Black) << "the other side";
}

// The drawn grid's normals and winding are those VTK's normals filter (and,
// with inverted normals, its reverse-sense filter) gives the same grid.
TEST_F(CuttingPlaneRenderingTest, CurvedGridHasTheNormalsOfTheNormalsFilter)
{
  const auto curved = CurveThrough(
    { { -10.0, 2.0, -10.0 }, { 10.0, 0.0, -10.0 }, { -10.0, -1.0, 10.0 }, { 10.0, 3.0, 10.0 }, { 0.0, -6.0, 0.0 } });
  node->SetIntProperty("xresolution", 7);
  node->SetIntProperty("yresolution", 5);
  for (const bool inverted : { false, true })
  {
    SCOPED_TRACE(inverted ? "inverted" : "upright");
    node->SetBoolProperty("invert normals", inverted);
    Draw(renderer);
    auto * mapper = dynamic_cast<Geometry2DDataVtkMapper3D *>(node->GetMapper(DataNode::Standard3D));
    ASSERT_NE(mapper, nullptr);
    vtkPolyData * drawn = mapper->GetSurface();
    ASSERT_NE(drawn, nullptr);

    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(curved->CreateSurfaceMesh(7, 5));
    // Consistency, auto-orientation and splitting are switched off. The filter then only computes
    // normals from the given winding and neither reorders cells nor duplicates points, so ids stay
    // aligned with the drawn grid.
    normals->ConsistencyOff();
    normals->AutoOrientNormalsOff();
    normals->SplittingOff();
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputConnection(normals->GetOutputPort());
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    // With inverted normals the reference is the reverse filter's output, which flips both the
    // winding and the normals.
    vtkAlgorithm * last = inverted ? static_cast<vtkAlgorithm *>(reverse) : normals;
    last->Update();
    vtkPolyData * expected = vtkPolyData::SafeDownCast(last->GetOutputDataObject(0));

    ASSERT_EQ(drawn->GetNumberOfPoints(), expected->GetNumberOfPoints());
    ASSERT_EQ(drawn->GetNumberOfPolys(), expected->GetNumberOfPolys());
    for (vtkIdType p = 0; p < expected->GetNumberOfPoints(); ++p)
    {
      double a[3];
      double b[3];
      drawn->GetPoint(p, a);
      expected->GetPoint(p, b);
      // Points must match to 1e-9, normals to 1e-5.
      ASSERT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.0, 1e-9) << "point " << p;
      drawn->GetPointData()->GetNormals()->GetTuple(p, a);
      expected->GetPointData()->GetNormals()->GetTuple(p, b);
      ASSERT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.0, 1e-5) << "normal " << p;
    }
    vtkNew<vtkIdList> a;
    vtkNew<vtkIdList> b;
    // Comparing each polygon's point ids in order checks the winding as well as which points it
    // uses.
    for (vtkIdType c = 0; c < expected->GetNumberOfPolys(); ++c)
    {
      drawn->GetPolys()->GetCellAtId(c, a);
      expected->GetPolys()->GetCellAtId(c, b);
      ASSERT_EQ(a->GetNumberOfIds(), b->GetNumberOfIds());
      for (vtkIdType k = 0; k < a->GetNumberOfIds(); ++k)
      {
        ASSERT_EQ(a->GetId(k), b->GetId(k)) << "cell " << c;
      }
    }
  }
}

} // namespace
} // namespace vemo
