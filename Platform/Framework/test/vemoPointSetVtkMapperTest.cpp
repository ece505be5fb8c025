#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include "vemoCameraProjection.h"
#include "vemoImage.h"
#include "vemoMapperFactory.h"
#include "vemoPointSet.h"
#include "vemoPointSetVtkMapper.h"
#include "vemoRenderingManager.h"
#include "vemoSliceNavigationController.h"
#include "vemoVtkPropRenderer.h"

// Point sets in a slice view: which points a slice shows, and the size of
// their discs, against the cut of a sphere with the slice plane. Drawing
// needs an X display (run under xvfb-run).
namespace vemo
{
namespace
{
Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

class PointSetVtkMapperSliceTest : public ::testing::Test
{
protected:
  static constexpr int Width = 300;
  static constexpr int Height = 300;

  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    // Axial slices 8 mm apart over a 60 mm square: half the spacing (4 mm)
    // is more than the spheres' radius (3 mm).
    const unsigned int dims[3] = { 60, 60, 5 };
    image = Image::New();
    image->Initialize(PixelType(PixelType::UChar), 3, dims);
    Vector3D spacing;
    spacing[0] = 1.0;
    spacing[1] = 1.0;
    spacing[2] = 8.0;
    image->GetGeometry()->SetSpacing(spacing);
    storage = DataStorage::New();
    renderer = VtkPropRenderer::New("pointset.slice.test", DataNode::Standard2D);
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    renderer->SetSize(Width, Height);
    renderer->GetSliceNavigationController()->SetViewDirection(PlaneGeometry::Axial);
    ASSERT_TRUE(RenderingManager::GetInstance()->InitializeView(renderer->GetRenderWindow(), image->GetTimeGeometry()));
    renderer->GetSliceNavigationController()->SelectSliceByPoint(P(0, 0, 16.0)); // the slice z = 16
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

  /** Whether the pixel (x from the left, y from the top) shows the default point colour (yellow). */
  static bool
  Yellow(vtkImageData * picture, int x, int y)
  {
    if (x < 0 || y < 0 || x >= Width || y >= Height)
    {
      return false;
    }
    const auto * rgb = static_cast<const unsigned char *>(picture->GetScalarPointer(x, Height - 1 - y, 0));
    return rgb[0] > 200 && rgb[1] > 200 && rgb[2] < 60;
  }

  Image::Pointer image;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
};

TEST_F(PointSetVtkMapperSliceTest, ASliceShowsThePointsNearItAsTheCutOfTheirSpheres)
{
  const double plane = 16.0;
  const double R = PointSetVtkMapper::DefaultRadius;
  const struct
  {
    double distance; // from the slice plane, mm
    bool shown;
    double radius; // of the disc, mm
  } cases[] = {
    { 0.0, true, R },                      // on the slice: the sphere's full radius
    { 2.0, true, std::sqrt(R * R - 4.0) }, // the sphere's cut
    { -2.9, true, 0.5 * R },               // a sliver of a cut: drawn at half the radius
    { 3.5, true, 0.5 * R },                // beyond the sphere, but this is its nearest slice
    { -4.5, false, 0.0 },                  // nearer the next slice
    { 9.0, false, 0.0 },
  };
  auto points = PointSet::New();
  for (int i = 0; i < 6; ++i)
  {
    // 10 mm apart along x inside the image's square, so that no two discs touch.
    points->InsertPoint(i, P(5.0 + 10.0 * i, 30.0, plane + cases[i].distance));
  }
  auto node = DataNode::New();
  node->SetData(points);
  storage->Add(node);
  const auto picture = Draw();
  auto * mapper = dynamic_cast<PointSetVtkMapper *>(node->GetMapper(DataNode::Standard2D));
  ASSERT_NE(mapper, nullptr) << "the factory gives point sets a slice mapper";
  const auto marks = mapper->GetMarks(renderer);

  vtkCamera * camera = renderer->GetVtkRenderer()->GetActiveCamera();
  const double mmPerPixel = 2.0 * camera->GetParallelScale() / Height;
  for (int i = 0; i < 6; ++i)
  {
    const auto & c = cases[i];
    const auto found = std::find_if(marks.begin(), marks.end(), [i](const auto & m) { return m.id == i; });
    ASSERT_EQ(found != marks.end(), c.shown) << "distance " << c.distance;
    const Point3D p = points->GetPoint(i);
    const auto xy = TestCamera::Project(camera, Width, Height, p);
    const int cx = static_cast<int>(std::floor(xy[0]));
    const int cy = static_cast<int>(std::floor(xy[1]));
    if (!c.shown)
    {
      EXPECT_FALSE(Yellow(picture, cx, cy)) << "distance " << c.distance;
      continue;
    }
    EXPECT_NEAR(found->radius, c.radius, 1e-9) << "distance " << c.distance;
    EXPECT_NEAR(found->centre[2], plane, 1e-9) << "the disc lies in the slice";
    // The drawn disc: its width through the centre, in pixels.
    int left = cx;
    int right = cx;
    while (Yellow(picture, left - 1, cy))
    {
      --left;
    }
    while (Yellow(picture, right + 1, cy))
    {
      ++right;
    }
    ASSERT_TRUE(Yellow(picture, cx, cy)) << "distance " << c.distance;
    EXPECT_NEAR((right - left + 1) * mmPerPixel, 2.0 * c.radius, 3.0 * mmPerPixel) << "distance " << c.distance;
  }
}
} // namespace
} // namespace vemo
