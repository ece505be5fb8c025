#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include <vtkPolyData.h>

#include "vemoCuttingSurface.h"
#include "vemoPlanningSteps.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
// Images of 48 x 40 x 36 voxels of 2 x 2 x 2.5 mm, origin (-40, -30, 10).
constexpr int Nx = 48, Ny = 40, Nz = 36;
const double Spacing[3] = { 2.0, 2.0, 2.5 };
const double Origin[3] = { -40.0, -30.0, 10.0 };

Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

Point3D
Centre(int i, int j, int k)
{
  return P(Origin[0] + i * Spacing[0], Origin[1] + j * Spacing[1], Origin[2] + k * Spacing[2]);
}

/** A mask on the test grid: voxel (i, j, k) is 1 where `inside` holds at its centre. */
Image::Pointer
Mask(const std::function<bool(const Point3D &)> & inside)
{
  auto image =
    TestImages::Make<unsigned char>(Nx, Ny, Nz, [&](int i, int j, int k) { return inside(Centre(i, j, k)) ? 1 : 0; });
  image->SetSpacing(TestImages::MakeVector(Spacing[0], Spacing[1], Spacing[2]));
  image->SetOrigin(P(Origin[0], Origin[1], Origin[2]));
  return image;
}

/** An ellipsoid organ with half axes 40, 30, 35 mm around (5, 10, 55). */
bool
InEllipsoid(const Point3D & p)
{
  const double x = (p[0] - 5.0) / 40.0, y = (p[1] - 10.0) / 30.0, z = (p[2] - 55.0) / 35.0;
  return x * x + y * y + z * z <= 1.0;
}

std::function<bool(const Point3D &)>
Ball(const Point3D & centre, double radius)
{
  return [centre, radius](const Point3D & p) { return p.EuclideanDistanceTo(centre) <= radius; };
}

/** Voxel-by-voxel label check of a proposal against a side function computed
 * here: organ voxels with side > tolerance must carry `aboveLabel`'s type,
 * those with side < -tolerance the other. Returns the organ voxels per side. */
struct Split
{
  long positive = 0;
  long negative = 0;
};

Split
CheckLabels(const PlanningSteps::PlaneProposal & proposal,
            const Image * organ,
            const std::function<double(const Point3D &)> & side,
            bool positiveResected)
{
  Split split;
  const Image * labels = proposal.generator->GetResectionImage();
  const auto * descriptor = proposal.generator->GetRPDescriptor();
  const auto * organVoxels = static_cast<const unsigned char *>(organ->GetData());
  const auto * labelVoxels = static_cast<const unsigned char *>(labels->GetData());
  long wrong = 0;
  std::size_t n = 0;
  for (int k = 0; k < Nz; ++k)
    for (int j = 0; j < Ny; ++j)
      for (int i = 0; i < Nx; ++i, ++n)
      {
        if (!organVoxels[n])
          continue;
        const double s = side(Centre(i, j, k));
        (s > 0.0 ? split.positive : split.negative) += 1;
        if (std::abs(s) < 1e-6)
          continue;
        const bool resected = descriptor->GetResectionType(labelVoxels[n]) == 3;
        wrong += resected != ((s > 0.0) == positiveResected) ? 1 : 0;
      }
  EXPECT_EQ(wrong, 0);
  return split;
}

long
CountWhere(const Image * mask, const std::function<bool(const Point3D &)> & test)
{
  const auto * voxels = static_cast<const unsigned char *>(mask->GetData());
  long count = 0;
  std::size_t n = 0;
  for (int k = 0; k < Nz; ++k)
    for (int j = 0; j < Ny; ++j)
      for (int i = 0; i < Nx; ++i, ++n)
        count += voxels[n] && test(Centre(i, j, k)) ? 1 : 0;
  return count;
}

double
ResectedMl(const PlanningSteps::PlaneProposal & proposal)
{
  double ml = 0.0;
  for (const auto & d : proposal.generator->GetRPDescriptor()->GetLabelDesriptorSet())
    ml += d.resectionType == 3 ? d.volume : 0.0;
  return ml;
}

const double VoxelMl = 2.0 * 2.0 * 2.5 / 1000.0;

TEST(CuttingSurface, SideRuleResectsTheTumourSideThenTheMarginSideThenTheSmallerPart)
{
  const auto organ = Mask(InEllipsoid);
  // Five points on an oblique plane through the organ, off its centre so the
  // parts differ in size.
  const Vector3D normal = []
  {
    Vector3D n = TestImages::MakeVector(1.0, 0.35, -0.2);
    n.Normalize();
    return n;
  }();
  const Point3D onPlane = P(17.3, 10.1, 55.2); // off the voxel centres
  Vector3D u = itk::CrossProduct(normal, TestImages::MakeVector(0.0, 0.0, 1.0));
  u.Normalize();
  const Vector3D v = itk::CrossProduct(normal, u);
  const std::vector<Point3D> points = { onPlane + u * 20.0 + v * 20.0,
                                        onPlane - u * 20.0 + v * 20.0,
                                        onPlane + u * 20.0 - v * 25.0,
                                        onPlane - u * 15.0 - v * 25.0,
                                        onPlane + u * 3.0 };
  const auto side = [&](const Point3D & p) { return (p - onPlane) * normal; };

  // A tumour ball deep on either side, and margins around other balls.
  const auto tumourLow = Mask(Ball(P(-15.0, 10.0, 55.0), 8.0));
  const auto tumourHigh = Mask(Ball(P(30.0, 10.0, 55.0), 5.0));
  const auto marginLow = Mask(Ball(P(-10.0, 0.0, 45.0), 12.0));
  const auto marginHigh = Mask(Ball(P(32.0, 12.0, 60.0), 6.0));
  struct Case
  {
    const char * what;
    std::vector<const Image *> tumours;
    const Image * margin;
    bool flip;
    CuttingSurface::SideReason reason;
    /** The side expected resected: +1 positive side, -1 negative, 0 the side with fewer organ voxels. */
    int expected;
  };
  using Reason = CuttingSurface::SideReason;
  const Case cases[] = {
    { "tumour on the large side", { tumourLow }, nullptr, false, Reason::Tumour, -1 },
    { "tumour on the small side", { tumourHigh }, marginLow, false, Reason::Tumour, +1 },
    { "tumour, flipped", { tumourHigh }, nullptr, true, Reason::Tumour, -1 },
    { "two tumours: the side holding more", { tumourHigh, tumourLow }, nullptr, false, Reason::Tumour, -1 },
    { "margin only", {}, marginHigh, false, Reason::Margin, +1 },
    { "margin only, flipped", {}, marginHigh, true, Reason::Margin, -1 },
    { "neither", {}, nullptr, false, Reason::SmallerPart, 0 },
    { "neither, flipped", {}, nullptr, true, Reason::SmallerPart, 2 },
  };
  const long organPositive = CountWhere(organ, [&](const Point3D & p) { return side(p) > 0.0; });
  const long organNegative = CountWhere(organ, [&](const Point3D & p) { return side(p) <= 0.0; });
  ASSERT_LT(organPositive, organNegative); // the positive side is the smaller part
  ASSERT_GT(organPositive, 1000);
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    // Expected side from voxel counts against the analytic plane.
    long tumourPositive = 0, tumourNegative = 0;
    for (const Image * tumour : c.tumours)
    {
      tumourPositive += CountWhere(tumour, [&](const Point3D & p) { return side(p) > 0.0; });
      tumourNegative += CountWhere(tumour, [&](const Point3D & p) { return side(p) <= 0.0; });
    }
    int expected = c.expected == 0 ? +1 : c.expected == 2 ? -1 : c.expected;
    if (c.reason == Reason::Tumour)
      ASSERT_EQ(expected, (tumourPositive > tumourNegative) != c.flip ? +1 : -1);

    const auto proposal = PlanningSteps::ProposeByPlane(organ, points, c.flip, c.tumours, c.margin);
    EXPECT_EQ(proposal.side.reason, c.reason);
    EXPECT_EQ(proposal.cut->GetPlaneChoice(), CuttingSurface::PlaneChoice::BestFit);
    const Split split = CheckLabels(proposal, organ, side, expected > 0);
    EXPECT_EQ(split.positive, organPositive);
    EXPECT_NEAR(ResectedMl(proposal), (expected > 0 ? organPositive : organNegative) * VoxelMl, 1e-9);
    if (c.reason == Reason::Tumour)
    {
      // The tumour counts agree with the analytic plane up to voxels on it.
      const auto & t = proposal.side.tumour;
      EXPECT_NEAR(static_cast<double>(t.above), static_cast<double>(tumourPositive), 2.0);
      EXPECT_NEAR(static_cast<double>(t.below), static_cast<double>(tumourNegative), 2.0);
      // Tumour left in the remnant: the tumour voxels on the kept side, inside the organ.
      long inRemnant = 0;
      for (const Image * tumour : c.tumours)
        inRemnant +=
          CountWhere(tumour, [&](const Point3D & p) { return InEllipsoid(p) && (side(p) > 0.0) != (expected > 0); });
      EXPECT_NEAR(proposal.generator->GetRPDescriptor()->GetTumourInRemnantMl(), inRemnant * VoxelMl, 1e-9);
      EXPECT_EQ(inRemnant > 0, c.flip || c.tumours.size() > 1);
    }
    else
    {
      EXPECT_FALSE(proposal.generator->GetRPDescriptor()->HasTumourInRemnant());
    }
  }
}

TEST(CuttingSurface, DrawnMeshLiesOnTheBoundaryBetweenTheLabelledSides)
{
  const auto organ = Mask(InEllipsoid);
  // A curved cut: the points bend the surface by several voxels.
  const std::vector<Point3D> points = { P(0.0, -10.0, 30.0), P(8.0, 30.0, 35.0),  P(-4.0, -12.0, 80.0),
                                        P(6.0, 28.0, 78.0),  P(14.0, 10.0, 55.0), P(2.0, 10.0, 40.0) };
  const auto proposal = PlanningSteps::ProposeByPlane(organ, points, false);
  const auto mesh = proposal.cut->Mesh(120);
  vtkPolyData * polyData = mesh->GetVtkPolyData();
  ASSERT_GT(polyData->GetNumberOfPoints(), 1000);
  const Image * labels = proposal.generator->GetResectionImage();
  const auto * organVoxels = static_cast<const unsigned char *>(organ->GetData());
  const auto * labelVoxels = static_cast<const unsigned char *>(labels->GetData());
  long checked = 0, straddling = 0;
  for (vtkIdType id = 0; id < polyData->GetNumberOfPoints(); ++id)
  {
    double p[3];
    polyData->GetPoint(id, p);
    // The eight voxel centres around the vertex: the surface passes between
    // them, so where all are organ both labels must occur among them.
    int lower[3];
    for (int a = 0; a < 3; ++a)
      lower[a] = static_cast<int>(std::floor((p[a] - Origin[a]) / Spacing[a]));
    if (lower[0] < 0 || lower[1] < 0 || lower[2] < 0 || lower[0] + 1 >= Nx || lower[1] + 1 >= Ny || lower[2] + 1 >= Nz)
      continue;
    bool allOrgan = true;
    unsigned int seen = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
      const std::size_t n = (lower[0] + (corner & 1)) + Nx * ((lower[1] + ((corner >> 1) & 1)) +
                                                              Ny * static_cast<std::size_t>(lower[2] + (corner >> 2)));
      allOrgan = allOrgan && organVoxels[n];
      seen |= 1u << labelVoxels[n];
    }
    if (!allOrgan)
      continue;
    ++checked;
    straddling += seen == ((1u << 1) | (1u << 2)) ? 1 : 0;
  }
  EXPECT_GT(checked, 500);
  EXPECT_EQ(straddling, checked);
  // The surface passes through every point.
  for (const Point3D & p : points)
    EXPECT_NEAR(proposal.cut->SideOf(p), 0.0, 1e-4) << p;
}

TEST(CuttingSurface, PointsAlongTheOrgansSurfaceCutAcrossTheOrgan)
{
  const auto box =
    Mask([](const Point3D & p)
         { return std::abs(p[0] - 5.0) <= 35.0 && std::abs(p[1] - 10.0) <= 25.0 && std::abs(p[2] - 55.0) <= 30.0; });
  const auto ellipsoid = Mask(InEllipsoid);
  const double top = 85.0; // the box's upper face
  struct Case
  {
    const char * what;
    const Image * organ;
    std::vector<Point3D> points;
    CuttingSurface::PlaneChoice choice;
    /** The plane y = cutY the cut must follow exactly; NaN when the cut is only checked for sense. */
    double cutY;
  };
  using Choice = CuttingSurface::PlaneChoice;
  const double nan = std::nan("");
  // Points on the ellipsoid's upper surface along y = 18: they lie in that plane.
  std::vector<Point3D> arc;
  for (double x : { -25.0, -10.0, 0.0, 12.0, 30.0 })
  {
    const double fx = (x - 5.0) / 40.0, fy = (18.0 - 10.0) / 30.0;
    arc.push_back(P(x, 18.0, 55.0 + 35.0 * std::sqrt(1.0 - fx * fx - fy * fy)));
  }
  const Case cases[] = {
    { "a straight line on the top face",
      box,
      { P(-20.0, 4.0, top), P(0.0, 4.0, top), P(25.0, 4.0, top) },
      Choice::AcrossOrgan,
      4.0 },
    { "an arc over the curved surface", ellipsoid, arc, Choice::BestFit, 18.0 },
    { "a patch on the top face",
      box,
      { P(-20.0, 3.0, top),
        P(0.0, 5.0, top),
        P(20.0, 3.0, top),
        P(-10.0, 7.0, top),
        P(10.0, 8.0, top),
        P(25.0, 6.0, top) },
      Choice::AcrossOrgan,
      nan },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    const auto proposal = PlanningSteps::ProposeByPlane(c.organ, c.points, false);
    EXPECT_EQ(proposal.cut->GetPlaneChoice(), c.choice);
    const auto * descriptor = proposal.generator->GetRPDescriptor();
    double parts[2] = { 0.0, 0.0 };
    for (const auto & d : descriptor->GetLabelDesriptorSet())
      parts[d.resectionType == 3 ? 0 : 1] += d.volume;
    const double total = parts[0] + parts[1];
    if (!std::isnan(c.cutY))
    {
      // The smaller side of y = cutY is resected.
      const auto side = [&](const Point3D & p) { return p[1] - c.cutY; };
      const long positive = CountWhere(c.organ, [&](const Point3D & p) { return side(p) > 0.0; });
      const long negative = CountWhere(c.organ, [&](const Point3D & p) { return side(p) < 0.0; });
      CheckLabels(proposal, c.organ, side, positive < negative);
    }
    // Not a shell: both parts are a real share of the organ.
    EXPECT_GT(std::min(parts[0], parts[1]), 0.2 * total);
  }

  // Points inside the organ that allow no surface, and the message naming why.
  const struct
  {
    const char * what;
    std::vector<Point3D> points;
    const char * message;
  } refused[] = {
    { "one line", { P(-20.0, 4.0, 50.0), P(0.0, 4.0, 50.0), P(25.0, 4.0, 50.0) }, "one line" },
    { "the fourth nearly above the first",
      { P(-20.0, -5.0, 50.0),
        P(20.0, -3.0, 51.0),
        P(0.0, 20.0, 49.0),
        P(20.0, 25.0, 50.0),
        P(0.0, 0.0, 50.5),
        P(-10.0, 10.0, 49.5),
        P(-20.0, -5.0, 53.0) },
      "points 1 and 7 lie one behind the other" },
  };
  for (const auto & r : refused)
  {
    SCOPED_TRACE(r.what);
    try
    {
      PlanningSteps::ProposeByPlane(box, r.points, false);
      ADD_FAILURE() << "accepted";
    }
    catch (const std::runtime_error & e)
    {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
}
} // namespace
} // namespace vemo
