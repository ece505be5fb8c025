/*
 * Tests a filter that clips or labels the voxels of an image by which side of a 2D geometry they
 * lie on. The geometry is either a flat plane or a thin-plate-spline surface fitted through
 * landmarks. The fixture builds a rotated, anisotropic byte image holding an ellipsoid of ones.
 * MakeSurface builds a curved geometry over the image's first sagittal slice, and LabelSides runs
 * the filter with auto-oriented two-sided labels. CheckSides then compares every voxel's label (1
 * above, 2 below, 0 background) with a signed height the test computes itself. Further tests cover
 * plain clip mode, refused inputs and the automatic outside value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <itkImageRegionIteratorWithIndex.h>
#include <itkVersor.h>
#include <vnl/algo/vnl_svd.h>
#include <vnl/vnl_matrix.h>
#include <vnl/vnl_vector.h>

#include "vemoGeometryClipImageFilter.h"
#include "vemoImage.h"
#include "vemoImageCast.h"
#include "vemoPlaneGeometry.h"
#include "vemoThinPlateSplineCurvedGeometry.h"

namespace vemo
{
namespace
{
using ByteImage = itk::Image<unsigned char, 3>;

Point3D
MakePoint(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** An ellipsoidal organ (1) in a rotated, anisotropic grid (0 around it). */
class GeometryClipTest : public ::testing::Test
{
protected:
  // Builds a 36×30×24 grid whose ellipsoid is defined in index space: centre (17.5, 14.5, 11.5),
  // semi-axes 15, 12 and 10 voxels. The spacing and direction make it stretched and oblique in
  // world space, so no test can pass by relying on world-aligned axes.
  void
  SetUp() override
  {
    auto itkImage = ByteImage::New();
    ByteImage::SizeType size = { { 36, 30, 24 } };
    itkImage->SetRegions(size);
    itk::Versor<double> versor;
    itk::Versor<double>::VectorType axis;
    axis[0] = 1.0;
    axis[1] = -2.0;
    axis[2] = 0.5;
    axis.Normalize();
    // The angle is in radians, so this is a turn of about 20 degrees about a normalised axis that
    // is not parallel to any world axis.
    versor.Set(axis, 0.35);
    itkImage->SetDirection(versor.GetMatrix());
    ByteImage::SpacingType spacing;
    spacing[0] = 0.8;
    spacing[1] = 1.1;
    spacing[2] = 1.7;
    itkImage->SetSpacing(spacing);
    itkImage->SetOrigin(MakePoint(-12.0, 30.0, 5.0));
    itkImage->Allocate();
    organVoxels = 0;
    for (itk::ImageRegionIteratorWithIndex<ByteImage> it(itkImage, itkImage->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      const auto & i = it.GetIndex();
      // Worked example: index (2, 14, 11) gives a = -1.033, so it lies outside whatever b and c
      // are, while index (17, 14, 11) gives a sum of about 0.004 and lies inside.
      const double a = (i[0] - 17.5) / 15.0;
      const double b = (i[1] - 14.5) / 12.0;
      const double c = (i[2] - 11.5) / 10.0;
      const bool inside = a * a + b * b + c * c <= 1.0;
      it.Set(inside ? 1 : 0);
      organVoxels += inside ? 1 : 0;
    }
    // Every test reads this converted image; organVoxels already holds its count of ones and is
    // used by CheckSides to check the label totals.
    organ = ImportItkImage(itkImage.GetPointer());
  }

  /** The curved geometry over the image's sagittal plane (index 0) through the landmarks. */
  ThinPlateSplineCurvedGeometry::Pointer
  MakeSurface(const std::vector<Point3D> & landmarks)
  {
    auto plane = PlaneGeometry::New();
    // The frame plane is the slice at index 0 along image axis 0, front side true and not rotated,
    // so landmark heights are measured along image axis 0.
    plane->InitializeStandardPlane(organ->GetGeometry(0), PlaneGeometry::Sagittal, 0.0, true, false);
    auto projector = PlaneLandmarkProjector::New();
    projector->SetProjectionPlane(plane);
    auto surface = ThinPlateSplineCurvedGeometry::New();
    surface->SetFrameGeometry(organ->GetGeometry(0));
    surface->SetLandmarkProjector(projector);
    surface->SetTargetLandmarks(landmarks);
    // Must follow the frame, projector and landmark setters; it throws for landmark sets that
    // cannot define a surface, as UnusableLandmarksAreRefused expects.
    surface->ComputeGeometry();
    return surface;
  }

  Image::Pointer
  LabelSides(const Geometry3D * geometry)
  {
    // Asks for two-sided labels oriented automatically, so the checks compare against OrientedAxis
    // rather than the surface's own normal.
    auto filter = GeometryClipImageFilter::New();
    filter->SetInput(organ);
    filter->SetClippingGeometry(geometry);
    filter->AutoOutsideValueOn();
    filter->LabelBothSidesOn();
    filter->AutoOrientLabelsOn();
    filter->ClipPartAboveGeometryOn();
    filter->Update();
    // For unsigned char the lowest voxel value is 0, so the automatic outside value must equal the
    // background.
    EXPECT_EQ(filter->GetOutsideValue(), 0.0);
    return filter->GetOutput();
  }

  /** Checks every organ voxel against an independently computed signed height
   * (positive: the side the auto-oriented labels call above). Centres within
   * `tolerance` of the surface may go either way. */
  template<typename THeight>
  void
  CheckSides(const Image * labels, THeight height, double tolerance)
  {
    // ASSERT failures inside this helper return from it only; the calling test goes on, but it is
    // still marked as failed.
    ByteImage::Pointer in;
    ByteImage::Pointer out;
    CastToItkImage(organ.GetPointer(), in);
    CastToItkImage(labels, out);
    unsigned int above = 0, below = 0, undecided = 0;
    itk::ImageRegionConstIteratorWithIndex<ByteImage> it(in, in->GetLargestPossibleRegion());
    for (; !it.IsAtEnd(); ++it)
    {
      const unsigned char label = out->GetPixel(it.GetIndex());
      if (it.Get() == 0)
      {
        // Background voxels must stay 0 whatever side of the surface they are on.
        ASSERT_EQ(label, 0) << it.GetIndex();
        continue;
      }
      Point3D world;
      in->TransformIndexToPhysicalPoint(it.GetIndex(), world);
      // Voxels whose height lies within the tolerance count as undecided and may carry either
      // label. Every other voxel must be labelled 1 when its height is positive and 2 when it is
      // negative.
      const double h = height(world);
      if (std::abs(h) <= tolerance)
      {
        ++undecided;
        ASSERT_TRUE(label == 1 || label == 2) << it.GetIndex();
        (label == 1 ? above : below)++;
        continue;
      }
      ASSERT_EQ(label, h > 0.0 ? 1 : 2) << it.GetIndex() << " height " << h;
      (label == 1 ? above : below)++;
    }
    // These checks require that every organ voxel got a label and that each side holds more than a
    // tenth of the organ. They also require that fewer than one percent of voxels lie close enough
    // to the surface to be undecided; all three use integer division.
    EXPECT_EQ(above + below, organVoxels);
    EXPECT_GT(above, organVoxels / 10);
    EXPECT_GT(below, organVoxels / 10);
    EXPECT_LT(undecided, organVoxels / 100);
  }

  /** World direction of image index axis `a`, turned so that its largest component is positive. */
  Vector3D
  OrientedAxis(unsigned int a) const
  {
    // Column a of the direction matrix is the world direction of image index axis a.
    const Matrix3D direction = organ->GetGeometry(0)->GetDirection();
    Vector3D v;
    for (unsigned int r = 0; r < 3; ++r)
      v[r] = direction[r][a];
    unsigned int largest = 0;
    for (unsigned int r = 1; r < 3; ++r)
      if (std::abs(v[r]) > std::abs(v[largest]))
        largest = r;
    // Example: column (0.2, -0.9, 0.3) has its largest component -0.9, so it is returned as (-0.2,
    // 0.9, -0.3).
    return v[largest] < 0 ? -v : v;
  }

  Point3D
  IndexPoint(double i, double j, double k) const
  {
    ContinuousIndex3D index;
    index[0] = i;
    index[1] = j;
    index[2] = k;
    Point3D world;
    // Landmarks are given in continuous image indices and mapped through the organ's geometry, so
    // they follow the rotated grid.
    organ->GetGeometry(0)->IndexToWorld(index, world);
    return world;
  }

  Image::Pointer organ;
  unsigned int organVoxels = 0;
};

TEST_F(GeometryClipTest, FlatPlaneThroughCoplanarLandmarksSplitsTheOrganByTheirPlane)
{
  // Three and then five points of one oblique plane, crossing the organ.
  const Point3D p0 = IndexPoint(14.0, 3.0, 2.0);
  const Point3D p1 = IndexPoint(20.0, 27.0, 5.0);
  const Point3D p2 = IndexPoint(18.5, 9.0, 21.0);
  const Vector3D e1 = p1 - p0, e2 = p2 - p0;
  // The two extra points of the second case are combinations of p0, e1 and e2, so they lie on the
  // same plane as the first three. A spline through coplanar points is expected to reduce to that
  // plane.
  std::vector<std::vector<Point3D>> cases = { { p0, p1, p2 },
                                              { p0, p1, p2, p0 + e1 * 0.5 + e2 * 0.25, p0 + e1 * 0.9 + e2 * 0.7 } };
  // The cross product of two edges is the plane's normal. It is flipped to agree with
  // OrientedAxis(0), because that decides which side the auto-oriented labels call above.
  Vector3D normal = itk::CrossProduct(e1, e2);
  normal.Normalize();
  if (normal * OrientedAxis(0) < 0.0)
    normal = -normal;
  for (const auto & landmarks : cases)
  {
    SCOPED_TRACE(landmarks.size());
    const auto surface = MakeSurface(landmarks);
    CheckSides(
      LabelSides(surface), [&](const Point3D & x) { return (x - p0) * normal; }, 1e-6);
  }
}

TEST_F(GeometryClipTest, CurvedPlaneFollowsTheClosedFormThinPlateSpline)
{
  // Eight landmarks at different depths along image axis 0, so the fitted surface is curved.
  const std::vector<Point3D> landmarks = { IndexPoint(14, 2, 2),   IndexPoint(22, 27, 3),  IndexPoint(16, 4, 21),
                                           IndexPoint(21, 26, 22), IndexPoint(10, 15, 12), IndexPoint(24, 8, 12),
                                           IndexPoint(18, 20, 7),  IndexPoint(13, 22, 17) };
  const auto surface = MakeSurface(landmarks);

  // Thin-plate spline of the heights over the plane spanned by image axes 1
  // and 2: f(u, v) = a0 + a1 u + a2 v + sum w_i U(r_i), U(r) = r^2 log r.
  const Point3D origin = IndexPoint(0, 0, 0);
  const Matrix3D direction = organ->GetGeometry(0)->GetDirection();
  Vector3D axes[3];
  for (unsigned int a = 0; a < 3; ++a)
    for (unsigned int r = 0; r < 3; ++r)
      axes[a][r] = direction[r][a];
  // u and v are the positions along image axes 1 and 2, and d is the depth along axis 0, all
  // measured from the world point of index (0, 0, 0). That point lies on the frame plane at slice
  // 0, so d is the height above that plane.
  auto coordinates = [&](const Point3D & x, double & u, double & v, double & d)
  {
    u = (x - origin) * axes[1];
    v = (x - origin) * axes[2];
    d = (x - origin) * axes[0];
  };
  // Uses the limit U(0) = 0, so the diagonal of the kernel block and any landmark's own term are
  // zero.
  auto kernel = [](double r) { return r > 0.0 ? r * r * std::log(r) : 0.0; };
  const unsigned int n = landmarks.size();
  // The system has n + 3 rows: the n×n kernel block is bordered by rows (1, u_i, v_i), and the
  // bottom-right 3×3 block is zero. For 8 landmarks it is 11×11. The last three right-hand entries
  // stay 0, which makes the weights sum to zero and leaves no net linear part.
  vnl_matrix<double> system(n + 3, n + 3, 0.0);
  vnl_vector<double> rhs(n + 3, 0.0);
  std::vector<double> us(n), vs(n);
  for (unsigned int i = 0; i < n; ++i)
  {
    double d;
    coordinates(landmarks[i], us[i], vs[i], d);
    rhs[i] = d;
  }
  for (unsigned int i = 0; i < n; ++i)
  {
    for (unsigned int j = 0; j < n; ++j)
      system(i, j) = kernel(std::hypot(us[i] - us[j], vs[i] - vs[j]));
    system(i, n) = system(n, i) = 1.0;
    system(i, n + 1) = system(n + 1, i) = us[i];
    system(i, n + 2) = system(n + 2, i) = vs[i];
  }
  // Entries 0 to n-1 of the solution are the kernel weights, and entries n to n+2 are a0, a1 and
  // a2.
  const vnl_vector<double> coefficients = vnl_svd<double>(system).solve(rhs);
  auto splineHeight = [&](double u, double v)
  {
    double f = coefficients[n] + coefficients[n + 1] * u + coefficients[n + 2] * v;
    for (unsigned int i = 0; i < n; ++i)
      f += coefficients[i] * kernel(std::hypot(u - us[i], v - vs[i]));
    return f;
  };
  // Image axis 0 is the plane's normal; auto-orientation may turn it round.
  const double sign = OrientedAxis(0) * axes[0] > 0.0 ? 1.0 : -1.0;
  CheckSides(
    LabelSides(surface),
    [&](const Point3D & x)
    {
      double u, v, d;
      coordinates(x, u, v, d);
      // Signed depth of x above the spline surface along image axis 0; the looser 1e-4 tolerance
      // allows for the curved fit.
      return sign * (d - splineHeight(u, v));
    },
    1e-4);

  // The surface passes through every landmark, and Map agrees with the spline.
  for (unsigned int i = 0; i < n; ++i)
  {
    // The spline interpolates, so every landmark lies on the surface.
    EXPECT_NEAR(surface->HeightAbove(landmarks[i]), 0.0, 1e-5);
  }
  Point2D onPlane;
  onPlane[0] = 9.0;
  onPlane[1] = 21.0;
  Point3D mapped;
  // The 2D point is in millimetres along image axes 1 and 2 from the frame origin, which is why
  // mapped u and v must come back as 9 and 21.
  surface->Map(onPlane, mapped);
  double u, v, d;
  coordinates(mapped, u, v, d);
  EXPECT_NEAR(u, 9.0, 1e-6);
  EXPECT_NEAR(v, 21.0, 1e-6);
  EXPECT_NEAR(d, splineHeight(9.0, 21.0), 1e-5);
}

TEST_F(GeometryClipTest, UnusableLandmarksAreRefused)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // In order: no landmarks, and two landmarks. Then three landmarks on one 3D line, and three
  // landmarks whose (j, k) positions (5,5), (10,10), (15,15) lie on one line of the plane. Then
  // two landmarks sharing plane position (2, 2), and finally a NaN coordinate. Each must make
  // MakeSurface throw.
  const std::vector<std::vector<Point3D>> cases = {
    {},
    { IndexPoint(10, 2, 2), IndexPoint(12, 20, 4) },
    // on one line
    { IndexPoint(10, 2, 2), IndexPoint(12, 6, 4), IndexPoint(14, 10, 6) },
    // a line seen along the plane's normal: different depths, same plane position pattern
    { IndexPoint(2, 5, 5), IndexPoint(30, 10, 10), IndexPoint(15, 15, 15) },
    // two landmarks over the same point of the plane
    { IndexPoint(10, 2, 2), IndexPoint(20, 2, 2), IndexPoint(14, 10, 16) },
    { IndexPoint(10, 2, 2), MakePoint(nan, 0, 0), IndexPoint(14, 10, 16) },
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
  {
    SCOPED_TRACE(i);
    EXPECT_THROW(MakeSurface(cases[i]), itk::ExceptionObject);
  }
}

TEST_F(GeometryClipTest, ClipModeAndLabelOrientation)
{
  // A flat plane through the organ's centre, across image axis 0.
  auto plane = PlaneGeometry::New();
  // Slice 17.5 lies halfway between voxel centres 17 and 18, so no centre lies on the plane. The
  // reversed plane differs only in the front-side argument, which flips its normal.
  plane->InitializeStandardPlane(organ->GetGeometry(0), PlaneGeometry::Sagittal, 17.5, true, false);
  auto reversed = PlaneGeometry::New();
  reversed->InitializeStandardPlane(organ->GetGeometry(0), PlaneGeometry::Sagittal, 17.5, false, false);
  const double sign = OrientedAxis(0) * plane->GetNormal() > 0.0 ? 1.0 : -1.0;
  auto side = [&](const Point3D & x) { return sign * plane->SignedDistance(x); };

  // Auto-oriented labels do not depend on which way the plane's normal points.
  CheckSides(LabelSides(plane), side, 1e-6);
  CheckSides(LabelSides(reversed), side, 1e-6);

  // Clip mode keeps the voxels below and sets the others to the outside value.
  auto filter = GeometryClipImageFilter::New();
  filter->SetInput(organ);
  filter->SetClippingGeometry(plane);
  filter->SetOutsideValue(7.0);
  // With no label or orientation options set, the filter is expected to replace voxels on the
  // positive side of the plane by the outside value 7, background included, and to keep the rest.
  filter->Update();
  ByteImage::Pointer in, out;
  CastToItkImage(organ.GetPointer(), in);
  CastToItkImage(filter->GetOutput(), out);
  for (itk::ImageRegionConstIteratorWithIndex<ByteImage> it(in, in->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    Point3D world;
    in->TransformIndexToPhysicalPoint(it.GetIndex(), world);
    const bool clipped = it.Get() != 7 && plane->SignedDistance(world) > 0.0;
    ASSERT_EQ(out->GetPixel(it.GetIndex()), clipped ? 7 : it.Get()) << it.GetIndex();
  }

  // Refusals: no geometry, a geometry that is not 2D.
  auto missing = GeometryClipImageFilter::New();
  missing->SetInput(organ);
  // Update must throw when no clipping geometry was set. Setting a Geometry3D, which is not a 2D
  // geometry, must throw as soon as it is set.
  EXPECT_THROW(missing->Update(), itk::ExceptionObject);
  auto box = Geometry3D::New();
  EXPECT_THROW(missing->SetClippingGeometry(box), itk::ExceptionObject);
}

TEST_F(GeometryClipTest, AutomaticOutsideValueIsTheLowestValueOfTheVoxelType)
{
  using ShortImage = itk::Image<short, 3>;
  auto itkImage = ShortImage::New();
  ShortImage::SizeType size = { { 4, 3, 2 } };
  itkImage->SetRegions(size);
  itkImage->Allocate();
  itkImage->FillBuffer(0);
  ShortImage::IndexType corner = { { 0, 0, 0 } };
  itkImage->SetPixel(corner, std::numeric_limits<short>::lowest());
  auto plane = PlaneGeometry::New();
  // Plane at slice 1.5 across axis 0 of a 4×3×2 short image, so indices 0 and 1 lie on one side
  // and indices 2 and 3 on the other.
  plane->InitializeStandardPlane(ImportItkImage(itkImage.GetPointer())->GetGeometry(0), PlaneGeometry::Sagittal, 1.5);

  auto filter = GeometryClipImageFilter::New();
  filter->SetInput(ImportItkImage(itkImage.GetPointer()));
  filter->SetClippingGeometry(plane);
  filter->AutoOutsideValueOn();
  filter->LabelBothSidesOn();
  filter->Update();
  // With AutoOutsideValueOn the outside value is the lowest short, not 0.
  EXPECT_EQ(filter->GetOutsideValue(), std::numeric_limits<short>::lowest());
  ShortImage::Pointer out;
  CastToItkImage(filter->GetOutput(), out);
  for (itk::ImageRegionConstIteratorWithIndex<ShortImage> it(out, out->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    const auto & i = it.GetIndex();
    // Worked cases: index (3, 1, 1) gets 1 and (1, 2, 0) gets 2. The corner already holding the
    // lowest value keeps it instead of being labelled.
    const short expected = i == corner ? std::numeric_limits<short>::lowest() : (i[0] >= 2 ? 1 : 2);
    EXPECT_EQ(it.Get(), expected) << i;
  }
}
} // namespace
} // namespace vemo
