#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include "vemoCameraController.h"
#include "vemoImage.h"
#include "vemoImageVtkMapper2D.h"
#include "vemoLevelWindowProperty.h"
#include "vemoRenderingManager.h"
#include "vemoSliceNavigationController.h"
#include "vemoVtkPropRenderer.h"

// Slices of images drawn in 2D renderers. Drawing needs an X display (run
// under xvfb-run); the slice stack itself is checked without one.
namespace vemo
{
namespace
{
using Rgb = std::array<int, 3>;

/** A 40 x 30 x 20 image with spacing 1.5, 2, 2.5, an oblique direction and an
 * origin away from zero; a block of value 255 at index [5, 9] x [10, 14] x
 * [8, 11], elsewhere `background`. */
Image::Pointer
MakeBlockImage(unsigned char background, bool identityDirection = false)
{
  const unsigned int dims[3] = { 40, 30, 20 };
  auto image = Image::New();
  image->Initialize(PixelType(PixelType::UChar), 3, dims);
  auto * voxels = static_cast<unsigned char *>(image->GetData());
  for (unsigned int k = 0; k < dims[2]; ++k)
  {
    for (unsigned int j = 0; j < dims[1]; ++j)
    {
      for (unsigned int i = 0; i < dims[0]; ++i)
      {
        const bool inBlock = i >= 5 && i <= 9 && j >= 10 && j <= 14 && k >= 8 && k <= 11;
        voxels[i + dims[0] * (j + dims[1] * k)] = inBlock ? 255 : background;
      }
    }
  }
  Geometry3D * geometry = image->GetGeometry();
  Vector3D spacing;
  spacing[0] = 1.5;
  spacing[1] = 2.0;
  spacing[2] = 2.5;
  geometry->SetSpacing(spacing);
  Point3D origin;
  origin[0] = 10.0;
  origin[1] = -20.0;
  origin[2] = 5.0;
  geometry->SetOrigin(origin);
  if (!identityDirection)
  {
    // Turned by 30 degrees about z.
    const double c = std::cos(M_PI / 6.0);
    const double s = std::sin(M_PI / 6.0);
    Matrix3D direction;
    direction.SetIdentity();
    direction[0][0] = c;
    direction[0][1] = -s;
    direction[1][0] = s;
    direction[1][1] = c;
    geometry->SetDirection(direction);
  }
  return image;
}

/** World position of a continuous index, from the values MakeBlockImage sets. */
Point3D
WorldOf(double i, double j, double k, bool identityDirection = false)
{
  const double x = 1.5 * i;
  const double y = 2.0 * j;
  const double z = 2.5 * k;
  const double c = identityDirection ? 1.0 : std::cos(M_PI / 6.0);
  const double s = identityDirection ? 0.0 : std::sin(M_PI / 6.0);
  Point3D world;
  world[0] = 10.0 + c * x - s * y;
  world[1] = -20.0 + s * x + c * y;
  world[2] = 5.0 + z;
  return world;
}

TEST(SliceNavigationControllerTest, StacksOneSlicePerVoxelAlongTheViewDirection)
{
  auto image = MakeBlockImage(0);
  auto navigation = SliceNavigationController::New();
  EXPECT_EQ(navigation->GetNumberOfSlices(), 0u);
  EXPECT_EQ(navigation->GetCurrentPlaneGeometry(), nullptr);
  EXPECT_FALSE(navigation->Scroll(1));

  struct Case
  {
    PlaneGeometry::PlaneOrientation orientation;
    unsigned int slices;
    unsigned int stackAxis;
  };
  for (const Case c : { Case{ PlaneGeometry::Axial, 20, 2 },
                        Case{ PlaneGeometry::Sagittal, 40, 0 },
                        Case{ PlaneGeometry::Frontal, 30, 1 } })
  {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    navigation->SetViewDirection(c.orientation);
    navigation->SetInputWorldGeometry(image->GetGeometry());
    ASSERT_EQ(navigation->GetNumberOfSlices(), c.slices);
    EXPECT_EQ(navigation->GetSlice(), c.slices / 2);

    // Slice 3 passes through the voxel centres of index 3 along the stack axis.
    EXPECT_TRUE(navigation->SetSlice(3));
    double index[3] = { 7.0, 12.0, 9.0 };
    index[c.stackAxis] = 3.0;
    const Point3D onSlice = WorldOf(index[0], index[1], index[2]);
    EXPECT_NEAR(navigation->GetCurrentPlaneGeometry()->SignedDistance(onSlice), 0.0, 1e-9);
    index[c.stackAxis] = 4.0;
    const Point3D nextSlice = WorldOf(index[0], index[1], index[2]);
    const double stepLength = c.stackAxis == 0 ? 1.5 : (c.stackAxis == 1 ? 2.0 : 2.5);
    EXPECT_NEAR(navigation->GetCurrentPlaneGeometry()->Distance(nextSlice), stepLength, 1e-9);

    // The slice of a point is its nearest voxel centre along the stack axis.
    index[c.stackAxis] = 6.4;
    EXPECT_EQ(navigation->GetSliceOfPoint(WorldOf(index[0], index[1], index[2])), 6u);
    index[c.stackAxis] = 6.6;
    EXPECT_TRUE(navigation->SelectSliceByPoint(WorldOf(index[0], index[1], index[2])));
    EXPECT_EQ(navigation->GetSlice(), 7u);
    index[c.stackAxis] = -50.0;
    EXPECT_EQ(navigation->GetSliceOfPoint(WorldOf(index[0], index[1], index[2])), 0u);

    // Scrolling stops at both ends.
    EXPECT_TRUE(navigation->Scroll(-2));
    EXPECT_EQ(navigation->GetSlice(), 5u);
    EXPECT_TRUE(navigation->Scroll(-100));
    EXPECT_EQ(navigation->GetSlice(), 0u);
    EXPECT_FALSE(navigation->Scroll(-1));
    EXPECT_TRUE(navigation->Scroll(1000));
    EXPECT_EQ(navigation->GetSlice(), c.slices - 1);
    EXPECT_FALSE(navigation->SetSlice(c.slices + 5));
  }
}

TEST(SliceNavigationControllerTest, ViewDirectionsFollowThePatientAxes)
{
  // An image in patient axes: x to the patient's left, y posterior, z cranial.
  auto image = MakeBlockImage(0, true);
  auto navigation = SliceNavigationController::New();
  navigation->SetInputWorldGeometry(image->GetGeometry());
  struct Case
  {
    PlaneGeometry::PlaneOrientation orientation;
    std::array<double, 3> right;
    std::array<double, 3> up;
  };
  for (const Case & c : { Case{ PlaneGeometry::Axial, { 1, 0, 0 }, { 0, -1, 0 } },
                          Case{ PlaneGeometry::Sagittal, { 0, 1, 0 }, { 0, 0, 1 } },
                          Case{ PlaneGeometry::Frontal, { 1, 0, 0 }, { 0, 0, 1 } } })
  {
    navigation->SetViewDirection(c.orientation);
    for (unsigned int r = 0; r < 3; ++r)
    {
      EXPECT_DOUBLE_EQ(navigation->GetViewRight()[r], c.right[r]) << static_cast<int>(c.orientation);
      EXPECT_DOUBLE_EQ(navigation->GetViewUp()[r], c.up[r]) << static_cast<int>(c.orientation);
    }
  }
}

class ImageVtkMapper2DTest : public ::testing::Test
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
    renderer = VtkPropRenderer::New("slice.test", DataNode::Standard2D);
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    renderer->SetSize(Width, Height);
  }

  DataNode::Pointer
  AddImage(Image * image, const std::string & name)
  {
    auto node = DataNode::New();
    node->SetData(image);
    node->SetName(name);
    storage->Add(node);
    return node;
  }

  /** Shows the image's slices in an orientation, on the slice through `world`. */
  void
  ShowSliceThrough(const Image * image, PlaneGeometry::PlaneOrientation orientation, const Point3D & world)
  {
    SliceNavigationController * navigation = renderer->GetSliceNavigationController();
    navigation->SetViewDirection(orientation);
    ASSERT_TRUE(RenderingManager::GetInstance()->InitializeView(renderer->GetRenderWindow(), image->GetTimeGeometry()));
    navigation->SelectSliceByPoint(world);
  }

  vtkSmartPointer<vtkImageData>
  Draw()
  {
    renderer->Render();
    vtkNew<vtkWindowToImageFilter> grab;
    grab->SetInput(renderer->GetRenderWindow());
    grab->SetInputBufferTypeToRGB();
    grab->ReadFrontBufferOff();
    grab->Update();
    auto picture = vtkSmartPointer<vtkImageData>::New();
    picture->DeepCopy(grab->GetOutput());
    return picture;
  }

  /** The colour drawn at a world point, projected through the camera's own
   * parameters (parallel projection): screen right is the direction of
   * projection crossed with the view-up, the parallel scale is half the
   * window height in millimetres. */
  Rgb
  ColourAt(vtkImageData * picture, const Point3D & world)
  {
    vtkCamera * camera = renderer->GetVtkRenderer()->GetActiveCamera();
    EXPECT_TRUE(camera->GetParallelProjection());
    double focal[3];
    double position[3];
    double up[3];
    camera->GetFocalPoint(focal);
    camera->GetPosition(position);
    camera->GetViewUp(up);
    Vector3D dop;
    Vector3D viewUp;
    Vector3D offset;
    for (int r = 0; r < 3; ++r)
    {
      dop[r] = focal[r] - position[r];
      viewUp[r] = up[r];
      offset[r] = world[r] - focal[r];
    }
    dop.Normalize();
    Vector3D right = CrossProduct(dop, viewUp);
    right.Normalize();
    const Vector3D trueUp = CrossProduct(right, dop);
    const double scale = camera->GetParallelScale();
    const double x = 0.5 * Width + (offset * right) / scale * 0.5 * Height;
    const double y = 0.5 * Height + (offset * trueUp) / scale * 0.5 * Height;
    const int px = static_cast<int>(std::floor(x));
    const int py = static_cast<int>(std::floor(y));
    if (px < 0 || py < 0 || px >= Width || py >= Height)
    {
      ADD_FAILURE() << "world point outside the window: " << x << ", " << y;
      return { -1, -1, -1 };
    }
    const auto * pixel = static_cast<const unsigned char *>(picture->GetScalarPointer(px, py, 0));
    return { pixel[0], pixel[1], pixel[2] };
  }

  static constexpr int Width = 240;
  static constexpr int Height = 200;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
};

constexpr int ImageVtkMapper2DTest::Width;
constexpr int ImageVtkMapper2DTest::Height;

TEST_F(ImageVtkMapper2DTest, GreySliceShowsTheVoxelsOfTheImageGeometryInEveryOrientation)
{
  auto image = MakeBlockImage(0);
  AddImage(image, "block");
  const Point3D blockCentre = WorldOf(7, 12, 9.5);
  // Inside the image, in every slice through the block centre, far from the block.
  const Point3D awayInAxial = WorldOf(30, 25, 9.5);
  const Point3D awayInSagittal = WorldOf(7, 25, 3);
  const Point3D awayInFrontal = WorldOf(30, 12, 3);
  struct Case
  {
    PlaneGeometry::PlaneOrientation orientation;
    Point3D away;
    Point3D otherSlice; // the block centre moved out of the block along the stack axis
  };
  for (const Case & c : { Case{ PlaneGeometry::Axial, awayInAxial, WorldOf(7, 12, 16) },
                          Case{ PlaneGeometry::Sagittal, awayInSagittal, WorldOf(20, 12, 9.5) },
                          Case{ PlaneGeometry::Frontal, awayInFrontal, WorldOf(7, 3, 9.5) } })
  {
    SCOPED_TRACE(static_cast<int>(c.orientation));
    ShowSliceThrough(image, c.orientation, blockCentre);
    auto picture = Draw();
    EXPECT_EQ(ColourAt(picture, blockCentre), (Rgb{ 255, 255, 255 })) << "the block";
    EXPECT_EQ(ColourAt(picture, c.away), (Rgb{ 0, 0, 0 })) << "beside the block";

    // The same screen position on a slice that misses the block.
    renderer->GetSliceNavigationController()->SelectSliceByPoint(c.otherSlice);
    picture = Draw();
    EXPECT_EQ(ColourAt(picture, blockCentre), (Rgb{ 0, 0, 0 })) << "slice without the block";
  }
}

TEST_F(ImageVtkMapper2DTest, LevelWindowMapsGreyValues)
{
  auto image = MakeBlockImage(100);
  auto node = AddImage(image, "block");
  const Point3D blockCentre = WorldOf(7, 12, 9.5);
  const Point3D away = WorldOf(30, 25, 9.5);
  ShowSliceThrough(image, PlaneGeometry::Axial, blockCentre);

  // Without a level window the range [100, 255] spans black to white.
  auto picture = Draw();
  EXPECT_EQ(ColourAt(picture, away), (Rgb{ 0, 0, 0 }));
  EXPECT_EQ(ColourAt(picture, blockCentre), (Rgb{ 255, 255, 255 }));

  // Window [50, 150]: 100 lies in the middle (grey 127 or 128), 255 above it.
  LevelWindow levelWindow;
  levelWindow.SetRangeMinMax(0, 255);
  levelWindow.SetWindowBounds(50, 150);
  node->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));
  picture = Draw();
  const Rgb grey = ColourAt(picture, away);
  EXPECT_NEAR(grey[0], 127.5, 2.0);
  EXPECT_EQ(grey[0], grey[1]);
  EXPECT_EQ(grey[1], grey[2]);
  EXPECT_EQ(ColourAt(picture, blockCentre), (Rgb{ 255, 255, 255 }));
}

TEST_F(ImageVtkMapper2DTest, BinaryMaskLiesOverTheGreyImageInItsColour)
{
  // The grey image comes after the mask in the storage: masks still lie on top.
  auto mask = MakeBlockImage(0);
  auto maskNode = AddImage(mask, "mask");
  maskNode->SetBoolProperty("binary", true);
  maskNode->SetColor(1.0f, 0.0f, 0.0f);
  auto grey = MakeBlockImage(100);
  auto greyNode = AddImage(grey, "grey");
  LevelWindow levelWindow;
  levelWindow.SetRangeMinMax(0, 255);
  levelWindow.SetWindowBounds(0, 200);
  greyNode->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));

  const Point3D blockCentre = WorldOf(7, 12, 9.5);
  const Point3D away = WorldOf(30, 25, 9.5);
  ShowSliceThrough(grey, PlaneGeometry::Axial, blockCentre);
  auto picture = Draw();
  EXPECT_EQ(ColourAt(picture, blockCentre), (Rgb{ 255, 0, 0 })) << "mask voxel in the mask's colour";
  const Rgb beside = ColourAt(picture, away);
  EXPECT_NEAR(beside[0], 127.5, 2.0) << "zero mask voxels are transparent";
  EXPECT_EQ(beside[0], beside[2]);

  // Half opacity blends the colour with the grey value of 255 below it (white).
  maskNode->SetFloatProperty("opacity", 0.5f);
  picture = Draw();
  const Rgb blended = ColourAt(picture, blockCentre);
  EXPECT_EQ(blended[0], 255);
  EXPECT_NEAR(blended[1], 127.5, 3.0);
  EXPECT_NEAR(blended[2], 127.5, 3.0);

  // A hidden mask is not drawn.
  maskNode->SetBoolProperty("visible", false);
  picture = Draw();
  EXPECT_EQ(ColourAt(picture, blockCentre), (Rgb{ 255, 255, 255 }));
}

TEST_F(ImageVtkMapper2DTest, LaterMasksCoverEarlierOnesWhereBothHoldTheVoxel)
{
  // An outer mask everywhere but one corner, the block mask over it.
  auto outer = MakeBlockImage(1);
  auto * voxels = static_cast<unsigned char *>(outer->GetData());
  voxels[0] = 0;
  auto outerNode = AddImage(outer, "outer");
  outerNode->SetBoolProperty("binary", true);
  outerNode->SetColor(0.0f, 0.0f, 1.0f);
  auto inner = MakeBlockImage(0);
  auto innerNode = AddImage(inner, "inner");
  innerNode->SetBoolProperty("binary", true);
  innerNode->SetColor(1.0f, 1.0f, 0.0f);

  const Point3D blockCentre = WorldOf(7, 12, 9.5);
  const Point3D away = WorldOf(30, 25, 9.5);
  ShowSliceThrough(inner, PlaneGeometry::Axial, blockCentre);
  auto picture = Draw();
  EXPECT_EQ(ColourAt(picture, blockCentre), (Rgb{ 255, 255, 0 }));
  EXPECT_EQ(ColourAt(picture, away), (Rgb{ 0, 0, 255 }));
}
} // namespace
} // namespace vemo
