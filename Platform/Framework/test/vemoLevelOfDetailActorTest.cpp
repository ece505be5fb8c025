#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPlaneSource.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkWindowToImageFilter.h>

#include "vemoBaseRenderer.h"
#include "vemoLevelOfDetailActor.h"
#include "vemoScenePngWriter.h"
#include "vemoSurface.h"
#include "vemoSurfaceVtkMapper3D.h"
#include "vemoVtkPropRenderer.h"

// The lighter drawing while a view is moved: which geometry is drawn, seen in
// the pixels. Needs an X display (run under xvfb-run) and skips without one.
namespace vemo
{
namespace
{
using Rgb = std::array<int, 3>;

vtkSmartPointer<vtkImageData>
Capture(vtkRenderWindow * window)
{
  vtkNew<vtkWindowToImageFilter> capture;
  capture->SetInput(window);
  capture->SetInputBufferTypeToRGB();
  capture->ReadFrontBufferOff();
  capture->ShouldRerenderOff();
  capture->Update();
  vtkSmartPointer<vtkImageData> image = capture->GetOutput();
  return image;
}

Rgb
PixelAt(vtkImageData * image, int x, int y)
{
  const auto * pixel = static_cast<const unsigned char *>(image->GetScalarPointer(x, y, 0));
  return { pixel[0], pixel[1], pixel[2] };
}

/** Pixels whose red channel is lit and the others dark. */
int
CountRed(vtkImageData * image)
{
  int dims[3];
  image->GetDimensions(dims);
  int count = 0;
  for (int y = 0; y < dims[1]; ++y)
  {
    for (int x = 0; x < dims[0]; ++x)
    {
      const Rgb rgb = PixelAt(image, x, y);
      count += rgb[0] > 40 && rgb[1] < 20 && rgb[2] < 20 ? 1 : 0;
    }
  }
  return count;
}

vtkSmartPointer<vtkPolyDataMapper>
MakeSquare(double halfWidth)
{
  vtkNew<vtkPlaneSource> plane;
  plane->SetOrigin(-halfWidth, -halfWidth, 0.0);
  plane->SetPoint1(halfWidth, -halfWidth, 0.0);
  plane->SetPoint2(-halfWidth, halfWidth, 0.0);
  plane->Update();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(plane->GetOutput());
  return mapper;
}

/** One actor in a window of Size x Size pixels that sees the square
 * [-1, 1] x [-1, 1] of the plane z = 0 exactly. The full mapper draws that
 * square, the moving mapper a small square in the middle; the actor is
 * unlit red, so every drawn pixel is red. */
struct SquareScene
{
  static constexpr int Size = 100;

  SquareScene()
  {
    actor->SetMapper(MakeSquare(1.0));
    actor->GetProperty()->SetColor(1.0, 0.0, 0.0);
    actor->GetProperty()->LightingOff();
    renderer->AddActor(actor);
    renderer->SetBackground(0.0, 0.0, 0.0);
    vtkCamera * camera = renderer->GetActiveCamera();
    camera->ParallelProjectionOn();
    camera->SetPosition(0.0, 0.0, 10.0);
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    camera->SetParallelScale(1.0);
    camera->SetClippingRange(1.0, 20.0);
    window->SetOffScreenRendering(1);
    window->SetMultiSamples(0);
    window->SetSize(Size, Size);
    window->AddRenderer(renderer);
  }

  /** Pixel of the world point (x, y, 0). */
  static std::array<int, 2>
  PixelOf(double x, double y)
  {
    return { static_cast<int>(std::lround((x + 1.0) * 0.5 * (Size - 1))),
             static_cast<int>(std::lround((y + 1.0) * 0.5 * (Size - 1))) };
  }

  vtkNew<LevelOfDetailActor> actor;
  vtkNew<vtkRenderer> renderer;
  vtkNew<vtkRenderWindow> window;
  vtkNew<vtkRenderWindowInteractor> interactor;
};

struct MovingCase
{
  const char * name;
  bool withInteractor;
  bool withMovingMapper;
  bool interactiveRate; // the window asks for the interactor's desired update rate
  bool drawsMovingMapper;
};

class LevelOfDetailActorTest : public ::testing::TestWithParam<MovingCase>
{
protected:
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
  }
};

TEST_P(LevelOfDetailActorTest, MovingMapperIsDrawnOnlyWhileTheWindowMoves)
{
  const MovingCase & c = GetParam();
  SquareScene scene;
  vtkSmartPointer<vtkPolyDataMapper> full = vtkPolyDataMapper::SafeDownCast(scene.actor->GetMapper());
  vtkSmartPointer<vtkPolyDataMapper> moving = MakeSquare(0.2);
  if (c.withMovingMapper)
  {
    scene.actor->SetMovingMapper(moving);
  }
  if (c.withInteractor)
  {
    scene.interactor->SetRenderWindow(scene.window);
  }
  scene.window->SetDesiredUpdateRate(c.interactiveRate ? scene.interactor->GetDesiredUpdateRate()
                                                       : scene.interactor->GetStillUpdateRate());
  EXPECT_EQ(LevelOfDetailActor::IsMoving(scene.window), c.withInteractor && c.interactiveRate);

  scene.window->Render();
  auto image = Capture(scene.window);
  const auto centre = SquareScene::PixelOf(0.0, 0.0);
  const auto nearCorner = SquareScene::PixelOf(0.8, 0.8);
  EXPECT_GT(PixelAt(image, centre[0], centre[1])[0], 40) << "both squares cover the middle";
  EXPECT_EQ(PixelAt(image, nearCorner[0], nearCorner[1])[0] > 40, !c.drawsMovingMapper)
    << "only the full square reaches (0.8, 0.8)";
  // The small square covers (0.4 x 0.4) / (2 x 2) of the window, the large one all of it.
  const double share = static_cast<double>(CountRed(image)) / (SquareScene::Size * SquareScene::Size);
  EXPECT_NEAR(share, c.drawsMovingMapper ? 0.04 : 1.0, 0.02);
  EXPECT_EQ(scene.actor->GetLastDrawnMapper(), c.drawsMovingMapper ? moving.Get() : full.Get());

  // Everything but the drawing stays with the full mapper: picking hits the
  // full square where the moving one is not drawn.
  EXPECT_EQ(scene.actor->GetMapper(), full.Get());
  vtkNew<vtkCellPicker> picker;
  EXPECT_EQ(picker->Pick(nearCorner[0], nearCorner[1], 0.0, scene.renderer), 1);
  EXPECT_EQ(picker->GetActor(), scene.actor.Get());
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         LevelOfDetailActorTest,
                         ::testing::Values(MovingCase{ "Still", true, true, false, false },
                                           MovingCase{ "Moving", true, true, true, true },
                                           MovingCase{ "MovingWithoutMovingMapper", true, false, true, false },
                                           MovingCase{ "FastWindowWithoutInteractor", false, true, true, false }),
                         [](const auto & info) { return std::string(info.param.name); });

/** A sphere surface in the middle of a view, drawn red and unlit. */
class SurfaceMovingCloudTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    storage = DataStorage::New();
    renderer = VtkPropRenderer::New("moving.cloud.test");
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    interactor->SetRenderWindow(renderer->GetRenderWindow());
  }

  DataNode::Pointer
  AddSphere(int resolution)
  {
    vtkNew<vtkSphereSource> source;
    source->SetRadius(10.0);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->Update();
    auto surface = Surface::New();
    surface->SetVtkPolyData(source->GetOutput());
    auto node = DataNode::New();
    node->SetData(surface);
    node->SetColor(1.0f, 0.0f, 0.0f);
    storage->Add(node);
    return node;
  }

  /** The still drawing, fitted to the sphere. */
  vtkSmartPointer<vtkImageData>
  DrawStill()
  {
    renderer->GetRenderWindow()->SetDesiredUpdateRate(interactor->GetStillUpdateRate());
    ScenePngWriter::Options options;
    options.width = Size;
    options.height = Size;
    return ScenePngWriter::RenderToImage(renderer, options);
  }

  /** A drawing with the same camera while the view moves. */
  vtkSmartPointer<vtkImageData>
  DrawMoving()
  {
    renderer->GetRenderWindow()->SetDesiredUpdateRate(interactor->GetDesiredUpdateRate());
    renderer->Render();
    return Capture(renderer->GetRenderWindow());
  }

  static constexpr int Size = 200;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
  vtkNew<vtkRenderWindowInteractor> interactor;
};

TEST_F(SurfaceMovingCloudTest, ALargeSurfaceIsAPointCloudWhileMoving)
{
  auto node = AddSphere(120);
  const vtkIdType points = dynamic_cast<Surface *>(node->GetData())->GetVtkPolyData()->GetNumberOfPoints();
  ASSERT_GT(points, 5 * SurfaceVtkMapper3D::MovingPointCount);
  const int stillRed = CountRed(DrawStill());
  const int movingRed = CountRed(DrawMoving());
  // The still sphere covers a disc; the cloud at most one pixel per point,
  // half of the points lying on the far side.
  EXPECT_GT(stillRed, Size * Size / 8);
  EXPECT_GT(movingRed, 0);
  EXPECT_LE(movingRed, SurfaceVtkMapper3D::MovingPointCount) << "still: " << stillRed;
  EXPECT_EQ(CountRed(DrawStill()), stillRed) << "the still drawing comes back";
}

TEST_F(SurfaceMovingCloudTest, ASmallSurfaceIsDrawnInFullWhileMoving)
{
  AddSphere(16);
  auto still = DrawStill();
  auto moving = DrawMoving();
  EXPECT_GT(CountRed(still), Size * Size / 8);
  EXPECT_EQ(CountRed(moving), CountRed(still));
}
} // namespace
} // namespace vemo
