/*
 * Tests the geometry classes. Geometry3D is checked against an ITK image built with the same
 * origin, spacing and direction, which serves as the reference for index-to-world mapping and
 * nearest-voxel rounding. Further tests check that setters keep the other parts and refuse bad
 * input, and that image bounds cover half a voxel around the centres. They also cover
 * PlaneGeometry distances, side tests and standard planes. The last tests show that a TimeGeometry
 * shares its step-0 geometry while cloning later steps, and that BaseData keeps the very geometry
 * object it is given.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <itkImage.h>
#include <itkVersor.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>

#include "vemoBaseData.h"
#include "vemoGeometry2DData.h"
#include "vemoImage.h"
#include "vemoPlaneGeometry.h"
#include "vemoTimeGeometry.h"

namespace vemo
{
namespace
{
// Converts degrees to radians and turns about the normalised axis (1, 2, 3), giving a direction
// with no world-aligned column.
Matrix3D
Rotation(double angleDegrees)
{
  itk::Versor<double> versor;
  itk::Versor<double>::VectorType axis;
  axis[0] = 1.0;
  axis[1] = 2.0;
  axis[2] = 3.0;
  axis.Normalize();
  versor.Set(axis, angleDegrees * M_PI / 180.0);
  return versor.GetMatrix();
}

Point3D
MakePoint(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** An anisotropic, rotated and shifted image grid, and the same grid as an ITK image. */
class GeometryTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    origin = MakePoint(-121.6119, -83.2294, -394.1724);
    spacing[0] = 0.7;
    spacing[1] = 1.3;
    spacing[2] = 2.5;
    direction = Rotation(30.0);
    geometry = Geometry3D::New();
    geometry->SetOrigin(origin);
    geometry->SetDirection(direction);
    geometry->SetSpacing(spacing);

    // The ITK image is never allocated, because only its index and point transforms are used as a
    // reference.
    itkImage = ItkImage::New();
    ItkImage::SizeType size = { { 20, 30, 40 } };
    itkImage->SetRegions(size);
    itkImage->SetOrigin(origin);
    itkImage->SetSpacing(spacing);
    itkImage->SetDirection(direction);
  }

  using ItkImage = itk::Image<unsigned char, 3>;
  Point3D origin;
  Vector3D spacing;
  Matrix3D direction;
  Geometry3D::Pointer geometry;
  ItkImage::Pointer itkImage;
};

TEST_F(GeometryTest, IndexToWorldFollowsTheItkConvention)
{
  EXPECT_EQ(geometry->GetOrigin(), origin);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(geometry->GetSpacing()[i], spacing[i], 1e-12);
    for (unsigned int j = 0; j < 3; ++j)
    {
      EXPECT_NEAR(geometry->GetDirection()[i][j], direction[i][j], 1e-12);
    }
  }
  // The indices include points outside the 20×30×40 grid and fractional ones; the mapping is
  // affine, so these must agree too. For the nearest voxel, 2.5 goes to 3, 3.49 to 3 and -0.5 to
  // 0.
  const double indices[][3] = { { 0, 0, 0 }, { 1, 0, 0 }, { 19, 29, 39 }, { -1.5, 3.25, 7.75 }, { 2.5, 3.49, -0.5 } };
  for (const auto & values : indices)
  {
    ContinuousIndex3D index;
    itk::ContinuousIndex<double, 3> itkIndex;
    for (unsigned int i = 0; i < 3; ++i)
    {
      index[i] = itkIndex[i] = values[i];
    }
    Point3D world;
    geometry->IndexToWorld(index, world);
    Point3D itkWorld;
    itkImage->TransformContinuousIndexToPhysicalPoint(itkIndex, itkWorld);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(world[i], itkWorld[i], 1e-9);
    }

    ContinuousIndex3D back;
    // The inverse mapping must return the original continuous index.
    geometry->WorldToIndex(world, back);
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(back[i], values[i], 1e-9);
    }

    // The nearest voxel is the one ITK finds (halves round up).
    Index3D nearest;
    geometry->WorldToIndex(world, nearest);
    ItkImage::IndexType itkNearest;
    itkImage->TransformPhysicalPointToIndex(world, itkNearest);
    EXPECT_EQ(nearest, itkNearest);
  }
}

TEST_F(GeometryTest, SettersKeepTheOtherParts)
{
  // Changing the spacing must leave the direction and origin alone, and the next lines check the
  // reverse for SetDirection.
  geometry->SetSpacing(Vector3D(2.0));
  EXPECT_NEAR(geometry->GetDirection()[0][1], direction[0][1], 1e-12);
  EXPECT_EQ(geometry->GetOrigin(), origin);
  Matrix3D identity;
  identity.SetIdentity();
  geometry->SetDirection(identity * 3.0); // columns are normalised
  EXPECT_NEAR(geometry->GetSpacing()[2], 2.0, 1e-12);
  EXPECT_NEAR(geometry->GetDirection()[2][2], 1.0, 1e-12);

  Matrix3D singular;
  singular.Fill(1.0);
  // An all-ones matrix is singular, and zero or negative spacing is refused. After both refusals
  // the spacing must still be 2.0.
  EXPECT_THROW(geometry->SetDirection(singular), itk::ExceptionObject);
  Vector3D bad(1.0);
  bad[1] = 0.0;
  EXPECT_THROW(geometry->SetSpacing(bad), itk::ExceptionObject);
  bad[1] = -1.0;
  EXPECT_THROW(geometry->SetSpacing(bad), itk::ExceptionObject);
  EXPECT_NEAR(geometry->GetSpacing()[1], 2.0, 1e-12);

  vtkNew<vtkMatrix4x4> matrix;
  geometry->Translate(Vector3D(1.0));
  // After the translation by (1, 1, 1), the VTK matrix's last column holds the new origin. Its
  // upper 3×3 block is direction times spacing, so element (1, 1) is 2.0 for the identity
  // direction.
  geometry->GetVtkMatrix(matrix);
  EXPECT_DOUBLE_EQ(matrix->GetElement(0, 3), origin[0] + 1.0);
  EXPECT_DOUBLE_EQ(matrix->GetElement(1, 1), 2.0);
  EXPECT_DOUBLE_EQ(matrix->GetElement(3, 3), 1.0);
}

TEST_F(GeometryTest, ImageBoxCoversHalfAVoxelAroundTheCentres)
{
  auto image = Image::New();
  const unsigned int dims[] = { 20, 30, 40 };
  image->Initialize(MakePixelType<unsigned char>(), 3, dims);
  Geometry3D * imageGeometry = image->GetGeometry();
  imageGeometry->SetIndexToWorldTransform(geometry->GetIndexToWorldTransform());

  // Image bounds are in index units, half a voxel beyond the centres: -0.5 to 39.5 along axis 2
  // for 40 voxels, which is 40 × 2.5 = 100 mm.
  EXPECT_DOUBLE_EQ(imageGeometry->GetBounds()[0], -0.5);
  EXPECT_DOUBLE_EQ(imageGeometry->GetBounds()[5], 39.5);
  EXPECT_NEAR(imageGeometry->GetExtentInMM(2), 40 * 2.5, 1e-9);

  Point3D lastCentre;
  imageGeometry->IndexToWorld(Index3D{ { 19, 29, 39 } }, lastCentre);
  EXPECT_TRUE(imageGeometry->IsInside(lastCentre));
  Point3D outside;
  // The centre of voxel (20, 0, 0) is one full voxel past the last centre, so it lies outside the
  // half-voxel box.
  imageGeometry->IndexToWorld(Index3D{ { 20, 0, 0 } }, outside);
  EXPECT_FALSE(imageGeometry->IsInside(outside));
  EXPECT_TRUE(imageGeometry->IsIndexInside(Index3D{ { 0, 0, 0 } }));
  EXPECT_FALSE(imageGeometry->IsIndexInside(Index3D{ { 0, -1, 0 } }));

  // Corner 7 is the far corner of the last voxel.
  ContinuousIndex3D farCorner;
  farCorner[0] = 19.5;
  farCorner[1] = 29.5;
  farCorner[2] = 39.5;
  Point3D expected;
  imageGeometry->IndexToWorld(farCorner, expected);
  EXPECT_NEAR(imageGeometry->GetCornerPoint(7).EuclideanDistanceTo(expected), 0.0, 1e-9);

  // Clones are independent.
  Geometry3D::Pointer clone = imageGeometry->Clone();
  clone->SetOrigin(MakePoint(0, 0, 0));
  EXPECT_EQ(imageGeometry->GetOrigin(), origin);
  EXPECT_EQ(clone->GetBounds(), imageGeometry->GetBounds());
}

TEST(PlaneGeometry, AboveTestSignedDistanceAndProjection)
{
  auto plane = PlaneGeometry::New();
  Vector3D normal;
  normal[0] = 0.0;
  normal[1] = 3.0;
  normal[2] = 4.0;
  // The normal (0, 3, 4) is normalised to (0, 0.6, 0.8).
  plane->InitializePlane(MakePoint(1, 2, 3), normal);
  EXPECT_NEAR(plane->GetNormal()[1], 0.6, 1e-12);

  struct Case
  {
    Point3D point;
    double distance;
    bool above;
  };
  // Worked example: (5, 2.6, 3.8) minus (1, 2, 3) is (4, 0.6, 0.8), whose dot product with the
  // normal is 0.36 + 0.64 = 1. The x offset never counts. A point on the plane is not above it, so
  // the above test is strict.
  const Case cases[] = {
    { MakePoint(1, 2, 3), 0.0, false },
    { MakePoint(5, 2.6, 3.8), 1.0, true },
    { MakePoint(-7, 1.4, 2.2), -1.0, false },
    { MakePoint(100, 2.003, 3.004), 0.005, true },
  };
  for (const Case & c : cases)
  {
    EXPECT_NEAR(plane->SignedDistance(c.point), c.distance, 1e-9);
    EXPECT_EQ(plane->IsAbove(c.point), c.above);
    // The same answer through the 2D base, which works in index space.
    const Geometry2D & base = *plane;
    // The qualified call bypasses any override, so the base class's height must agree with the
    // plane's own signed distance.
    EXPECT_EQ(base.Geometry2D::HeightAbove(c.point) > 0.0, c.above);
    EXPECT_NEAR(base.Geometry2D::HeightAbove(c.point), c.distance, 1e-9);
    EXPECT_NEAR(plane->Distance(plane->ProjectPointOntoPlane(c.point)), 0.0, 1e-9);
  }
  // A zero normal cannot be normalised and must be refused.
  EXPECT_THROW(plane->InitializePlane(MakePoint(0, 0, 0), Vector3D(0.0)), itk::ExceptionObject);
}

TEST_F(GeometryTest, StandardPlanesOfAnImageGeometry)
{
  // Bounds in index units covering the whole 20×30×40 grid, so a standard plane can span a full
  // slice.
  geometry->SetBounds(Geometry3D::BoundsArrayType{ { -0.5, 19.5, -0.5, 29.5, -0.5, 39.5 } });
  struct Case
  {
    PlaneGeometry::PlaneOrientation orientation;
    unsigned int normalAxis;
    unsigned int first;
    unsigned int second;
  };
  // Each orientation names the image axis that is its normal and the two image axes that span it.
  // For example, Sagittal has normal axis 0 and is spanned by axes 1 and 2.
  const Case cases[] = { { PlaneGeometry::Axial, 2, 0, 1 },
                         { PlaneGeometry::Sagittal, 0, 1, 2 },
                         { PlaneGeometry::Frontal, 1, 0, 2 } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.orientation);
    for (bool frontSide : { true, false })
    {
      for (bool rotated : { false, true })
      {
        auto plane = PlaneGeometry::New();
        plane->InitializeStandardPlane(geometry, c.orientation, 4.0, frontSide, rotated);
        // Every voxel centre of index 4 along the normal axis lies on the plane.
        ContinuousIndex3D index;
        index.Fill(0.0);
        index[c.normalAxis] = 4.0;
        index[c.first] = 7.0;
        index[c.second] = 11.0;
        Point3D onPlane;
        geometry->IndexToWorld(index, onPlane);
        EXPECT_NEAR(plane->SignedDistance(onPlane), 0.0, 1e-9);
        // One step along the normal axis: one spacing away, on the front side when frontSide is set.
        index[c.normalAxis] = 5.0;
        Point3D next;
        geometry->IndexToWorld(index, next);
        // frontSide decides the sign of the normal: one slice further along the normal axis is
        // plus or minus one spacing away.
        EXPECT_NEAR(plane->SignedDistance(next), (frontSide ? 1.0 : -1.0) * spacing[c.normalAxis], 1e-9);
        EXPECT_EQ(plane->IsAbove(next), frontSide);
        // The plane covers the slice: its four corners are those of the image's slice.
        EXPECT_NEAR(plane->GetExtentInMM(0), geometry->GetExtentInMM(c.first), 1e-9);
        EXPECT_NEAR(plane->GetExtentInMM(1), geometry->GetExtentInMM(c.second), 1e-9);
        ContinuousIndex3D low;
        low.Fill(-0.5);
        low[c.normalAxis] = 4.0;
        Point3D lowCorner;
        geometry->IndexToWorld(low, lowCorner);
        // Without rotation, corner 0 of the plane is expected to project onto the slice corner at
        // index -0.5 on both in-plane axes; with rotation, corner 3 is.
        const Point3D planeCorner = plane->GetCornerPoint(rotated ? 3 : 0);
        EXPECT_NEAR(plane->ProjectPointOntoPlane(planeCorner).EuclideanDistanceTo(lowCorner), 0.0, 1e-9);
      }
    }
  }
}

TEST(TimeGeometry, StepZeroIsSharedLaterStepsAreClones)
{
  auto geometry = Geometry3D::New();
  geometry->SetOrigin(MakePoint(1, 2, 3));
  auto time = TimeGeometry::New();
  time->SetTimeBounds(10.0, 2.5);
  // The time bounds give steps [10, 12.5), [12.5, 15) and [15, 17.5).
  time->InitializeEvenlyTimed(geometry, 3);
  ASSERT_EQ(time->GetTimeSteps(), 3u);
  EXPECT_EQ(time->GetGeometry3D(0), geometry.GetPointer());
  EXPECT_NE(time->GetGeometry3D(2), geometry.GetPointer());
  EXPECT_EQ(time->GetGeometry3D(2)->GetOrigin(), geometry->GetOrigin());
  // Indices outside the three steps return null.
  EXPECT_EQ(time->GetGeometry3D(3), nullptr);
  EXPECT_EQ(time->GetGeometry3D(-1), nullptr);

  EXPECT_DOUBLE_EQ(time->TimeStepToTimePoint(2), 15.0);
  // 12.4 falls in step 0 and 12.5 starts step 1. Points before the start or at the exclusive end
  // give 3, the step count.
  EXPECT_EQ(time->TimePointToTimeStep(12.4), 0u);
  EXPECT_EQ(time->TimePointToTimeStep(12.5), 1u);
  EXPECT_EQ(time->TimePointToTimeStep(9.9), 3u);
  EXPECT_EQ(time->TimePointToTimeStep(17.5), 3u);
  EXPECT_FALSE(time->IsValidTimePoint(17.5));
  // A zero duration is refused.
  EXPECT_THROW(time->SetTimeBounds(0.0, 0.0), itk::ExceptionObject);

  // Re-initialising with its own step 0 must not lose that geometry.
  time->InitializeEvenlyTimed(time->GetGeometry3D(0), 1);
  EXPECT_EQ(time->GetGeometry3D(0), geometry.GetPointer());

  auto before = time->GetMTime();
  geometry->SetOrigin(MakePoint(0, 0, 0));
  // Changing the shared step-0 geometry must raise the time geometry's modification time.
  EXPECT_GT(time->GetMTime(), before);
}

TEST(BaseData, SetGeometrySharesTheObject)
{
  auto data = Geometry2DData::New();
  EXPECT_FALSE(data->IsInitialized());
  auto plane = PlaneGeometry::New();
  // The data keeps the same plane object, not a copy; a plain Geometry3D is refused because the
  // data needs a 2D geometry.
  data->SetGeometry(plane);
  EXPECT_EQ(data->GetGeometry(), plane.GetPointer());
  EXPECT_EQ(data->GetGeometry2D(), plane.GetPointer());
  EXPECT_TRUE(data->IsInitialized());
  EXPECT_THROW(data->SetGeometry(Geometry3D::New()), itk::ExceptionObject);

  auto image = Image::New();
  // The fourth dimension of size 3 gives three time steps. The given geometry is kept as step 0,
  // while later steps get their own copies.
  const unsigned int dims[] = { 2, 2, 2, 3 };
  image->Initialize(MakePixelType<short>(), 4, dims);
  auto shared = Geometry3D::New();
  image->SetGeometry(shared);
  EXPECT_EQ(image->GetTimeSteps(), 3u);
  EXPECT_EQ(image->GetGeometry(0), shared.GetPointer());
  EXPECT_NE(image->GetGeometry(2), shared.GetPointer());
}
} // namespace
} // namespace vemo
