#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkUnsignedIntArray.h>

#include "vemoLogCapture.h"
#include "vemoSurface.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

// Geometry, colours and rebuild rules of the vessel tree mapper, without drawing.
namespace vemo
{
namespace
{
using testtrees::MakeTree;
using testtrees::VesselDescription;
using Mapper = YetAnotherVesselTreeMapper3D;

VesselTreeLookupTable::ColorType
Rgba(double r, double g, double b)
{
  VesselTreeLookupTable::ColorType color;
  color.Set(r, g, b, 1.0);
  return color;
}

vtkUnsignedIntArray *
VesselIds(vtkPolyData * polyData)
{
  return vtkUnsignedIntArray::SafeDownCast(polyData->GetPointData()->GetAbstractArray("vesselIds"));
}

vtkFloatArray *
Diameters(vtkPolyData * polyData)
{
  return vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetAbstractArray("diameters"));
}

/** Bounds of the points that carry a vessel id. */
std::array<double, 6>
BoundsOfVessel(vtkPolyData * polyData, unsigned int id, int & count)
{
  std::array<double, 6> bounds{ { 1e30, -1e30, 1e30, -1e30, 1e30, -1e30 } };
  count = 0;
  vtkUnsignedIntArray * ids = VesselIds(polyData);
  for (vtkIdType p = 0; p < polyData->GetNumberOfPoints(); ++p)
  {
    if (ids->GetValue(p) != id)
    {
      continue;
    }
    ++count;
    double x[3];
    polyData->GetPoint(p, x);
    for (int c = 0; c < 3; ++c)
    {
      bounds[2 * c] = std::min(bounds[2 * c], x[c]);
      bounds[2 * c + 1] = std::max(bounds[2 * c + 1], x[c]);
    }
  }
  return bounds;
}

class VesselTreeMapperTest : public ::testing::Test
{
protected:
  /** Binds a new mapper to a node holding the tree. */
  void
  Use(const VesselTreeHandle & tree)
  {
    data = VesselTreeData::New();
    data->SetVesselTreeData(tree, 0);
    node = DataNode::New();
    node->SetData(data);
    mapper = Mapper::New();
    mapper->SetDataNode(node);
  }

  /** The colour the mapper's lookup table gives a vessel id. */
  std::array<double, 3>
  ColorOf(int id) const
  {
    vtkLookupTable * table = vtkLookupTable::SafeDownCast(mapper->GetVtkPolyDataMapper()->GetLookupTable());
    if (table == nullptr)
    {
      ADD_FAILURE() << "no lookup table on the poly data mapper";
      return { -1, -1, -1 };
    }
    double rgba[4];
    table->GetTableValue(id, rgba);
    return { rgba[0], rgba[1], rgba[2] };
  }

  VesselTreeData::Pointer data;
  DataNode::Pointer node;
  Mapper::Pointer mapper;
};

// 1: three samples; 2: hidden; 3: one sample; 4: two samples, negative diameter.
VesselTreeHandle
MakeMixedTree()
{
  return MakeTree({
    { 1, -1, 2, 1, 1, true, { { 0, 0, 0, 4 }, { 10, 0, 0, 4 }, { 20, 0, 0, 2 } } },
    { 2, 0, 2, 1, 1, false, { { 20, 0, 0, 2 }, { 20, 10, 0, 2 } } },
    { 3, 0, 2, 1, 1, true, { { 5, 5, 5, 6 } } },
    { 4, 0, 2, 1, 1, true, { { 20, 0, 0, 2 }, { 20, 0, 10, -3 } } },
  });
}

TEST_F(VesselTreeMapperTest, SkeletonHasOnePolylinePerDrawnVesselWithRunningPointIds)
{
  Use(MakeMixedTree());
  mapper->GenerateData();
  vtkPolyData * skeleton = mapper->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  // Vessel 2 is hidden and vessel 3 has a single sample: neither has a line.
  ASSERT_EQ(skeleton->GetNumberOfLines(), 2);
  ASSERT_EQ(skeleton->GetNumberOfPoints(), 5);
  vtkNew<vtkIdList> line;
  skeleton->GetLines()->GetCellAtId(0, line);
  EXPECT_EQ(line->GetNumberOfIds(), 3);
  skeleton->GetLines()->GetCellAtId(1, line);
  ASSERT_EQ(line->GetNumberOfIds(), 2);
  EXPECT_EQ(line->GetId(0), 3) << "the second vessel continues the point ids";
  EXPECT_EQ(line->GetId(1), 4);

  vtkUnsignedIntArray * ids = VesselIds(skeleton);
  vtkFloatArray * diameters = Diameters(skeleton);
  ASSERT_NE(ids, nullptr);
  ASSERT_NE(diameters, nullptr);
  EXPECT_EQ(skeleton->GetPointData()->GetScalars(), diameters) << "diameters are the active scalars";
  const unsigned int expectedIds[] = { 1, 1, 1, 4, 4 };
  // Half the absolute diameter: the negative value of vessel 4 gives 1.5.
  const float expectedRadii[] = { 2, 2, 1, 1, 1.5f };
  for (vtkIdType p = 0; p < 5; ++p)
  {
    EXPECT_EQ(ids->GetValue(p), expectedIds[p]) << "point " << p;
    EXPECT_FLOAT_EQ(diameters->GetValue(p), expectedRadii[p]) << "point " << p;
  }
  double x[3];
  skeleton->GetPoint(4, x);
  EXPECT_DOUBLE_EQ(x[2], 10.0);
}

TEST_F(VesselTreeMapperTest, SpheresSitAtTheLastSampleOfEveryVisibleVessel)
{
  Use(MakeMixedTree());
  mapper->GenerateData();
  vtkPolyData * spheres = mapper->GetSpheres();
  ASSERT_NE(spheres, nullptr);
  ASSERT_NE(VesselIds(spheres), nullptr);
  struct Expected
  {
    unsigned int id;
    std::array<double, 3> centre;
    double radius;
  };
  // Vessel 3 (one sample) gets a sphere; vessel 4's radius is -1.5, which
  // the sphere source takes as 0: the sphere collapses to its centre.
  for (const Expected & e :
       { Expected{ 1, { 20, 0, 0 }, 1.0 }, Expected{ 3, { 5, 5, 5 }, 3.0 }, Expected{ 4, { 20, 0, 10 }, 0.0 } })
  {
    int count = 0;
    const auto bounds = BoundsOfVessel(spheres, e.id, count);
    ASSERT_GT(count, 0) << "vessel " << e.id;
    for (int c = 0; c < 3; ++c)
    {
      // A sphere reaches its radius along z only; x and y within the tolerance
      // (and an odd number of sides only on one side: the middle of the
      // bounds moves by at most half the tolerance).
      EXPECT_NEAR(0.5 * (bounds[2 * c] + bounds[2 * c + 1]), e.centre[c], 0.5 * Mapper::TubeChordTolerance + 1e-4)
        << "vessel " << e.id;
      EXPECT_NEAR(0.5 * (bounds[2 * c + 1] - bounds[2 * c]), e.radius, Mapper::TubeChordTolerance + 1e-6)
        << "vessel " << e.id;
    }
  }
  int hidden = 0;
  BoundsOfVessel(spheres, 2, hidden);
  EXPECT_EQ(hidden, 0) << "a hidden vessel has no sphere";

  // Vessel 3's sphere (radius 3: thick enough for the most sides) is the
  // default sphere source's, point for point and cell for cell.
  vtkNew<vtkSphereSource> source;
  source->SetCenter(5, 5, 5);
  source->SetRadius(3);
  source->Update();
  vtkPolyData * expected = source->GetOutput();
  vtkUnsignedIntArray * ids = VesselIds(spheres);
  vtkIdType first = 0;
  while (first < spheres->GetNumberOfPoints() && ids->GetValue(first) != 3)
  {
    ++first;
  }
  ASSERT_LE(first + expected->GetNumberOfPoints(), spheres->GetNumberOfPoints());
  for (vtkIdType p = 0; p < expected->GetNumberOfPoints(); ++p)
  {
    double a[3];
    double b[3];
    expected->GetPoint(p, a);
    spheres->GetPoint(first + p, b);
    ASSERT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.0, 1e-5) << "point " << p;
    expected->GetPointData()->GetNormals()->GetTuple(p, a);
    spheres->GetPointData()->GetNormals()->GetTuple(first + p, b);
    ASSERT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 0.0, 1e-6) << "normal " << p;
  }
  // Vessel 1's sphere before it has radius 1: 1 - cos(pi / 6) = 0.134 is
  // beyond the tolerance, 1 - cos(pi / 7) = 0.099 within, so resolution 7.
  // Vessel 4's of radius 0 has the fewest sides, 4.
  const auto cellsOfSphere = [](int resolution)
  {
    vtkNew<vtkSphereSource> sphere;
    sphere->SetThetaResolution(resolution);
    sphere->SetPhiResolution(resolution);
    sphere->Update();
    return sphere->GetOutput()->GetNumberOfPolys();
  };
  const vtkIdType cellsPerSphere = expected->GetNumberOfPolys();
  EXPECT_EQ(spheres->GetNumberOfPolys(), cellsOfSphere(7) + cellsPerSphere + cellsOfSphere(4));
  vtkNew<vtkIdList> a;
  vtkNew<vtkIdList> b;
  for (vtkIdType c = 0; c < cellsPerSphere; ++c)
  {
    expected->GetPolys()->GetCellAtId(c, a);
    spheres->GetPolys()->GetCellAtId(cellsOfSphere(7) + c, b);
    ASSERT_EQ(a->GetNumberOfIds(), b->GetNumberOfIds());
    for (vtkIdType k = 0; k < a->GetNumberOfIds(); ++k)
    {
      ASSERT_EQ(a->GetId(k) + first, b->GetId(k)) << "cell " << c;
    }
  }
}

TEST_F(VesselTreeMapperTest, SurfaceIsTubesThenSpheresAndCarriesVesselIds)
{
  Use(MakeMixedTree());
  mapper->GenerateData();
  vtkPolyData * surface = mapper->GetSkeletonSurface();
  vtkPolyData * tubes = mapper->GetTubes();
  vtkPolyData * spheres = mapper->GetSpheres();
  ASSERT_NE(surface, nullptr);
  ASSERT_NE(tubes, nullptr);
  // Vessel 1 (3 samples, largest radius 2: 2 (1 - cos(pi / 10)) = 0.098)
  // has 10 sides; vessel 4 (2 samples, largest radius 1.5: 1.5 (1 - cos(pi /
  // 9)) = 0.090, 1.5 (1 - cos(pi / 8)) = 0.114) has 9. Vessel 1's middle
  // sample stays: its radius is 2 where the straight tube would have 1.5.
  EXPECT_EQ(tubes->GetNumberOfPoints(), 3 * 10 + 2 * 9) << "shared side vertices, no caps";
  EXPECT_EQ(surface->GetNumberOfPoints(), tubes->GetNumberOfPoints() + spheres->GetNumberOfPoints());
  vtkUnsignedIntArray * ids = VesselIds(surface);
  ASSERT_NE(ids, nullptr);
  EXPECT_EQ(ids->GetValue(0), 1u);
  EXPECT_EQ(ids->GetValue(tubes->GetNumberOfPoints()), 1u) << "first sphere point: vessel 1's sphere";
  EXPECT_EQ(mapper->GetVtkPolyDataMapper()->GetInput(), surface);
}

struct TubeRadiusCase
{
  const char * name;
  std::vector<float> diameters;
  /** Expected radius per sample. */
  std::vector<double> radii;
  /** Expected sides: from the largest radius r, the fewest n >= 4 with
   * r (1 - cos(pi / n)) <= 0.1 mm, at most 10. */
  int sides;
  /** Expected rings: samples a straight tube needs. */
  int rings;
};

void
PrintTo(const TubeRadiusCase & c, std::ostream * os)
{
  *os << c.name;
}

class VesselTreeMapperTubeRadiusTest
  : public VesselTreeMapperTest
  , public ::testing::WithParamInterface<TubeRadiusCase>
{
};

// A straight vessel along x with samples 10 mm apart: the tube's points lie
// at the radius of their sample, or, where a sample of constant radius was
// left out, at the radius between the samples around it.
TEST_P(VesselTreeMapperTubeRadiusTest, TubeRadiusFollowsTheSampleDiameters)
{
  const TubeRadiusCase & c = GetParam();
  VesselDescription vessel{ 1, -1 };
  for (std::size_t k = 0; k < c.diameters.size(); ++k)
  {
    vessel.elements.push_back({ 10.0f * k, 0, 0, c.diameters[k] });
  }
  Use(MakeTree({ vessel }));
  mapper->GenerateData();
  vtkPolyData * tubes = mapper->GetTubes();
  ASSERT_EQ(tubes->GetNumberOfPoints(), static_cast<vtkIdType>(c.rings) * c.sides);
  for (vtkIdType p = 0; p < tubes->GetNumberOfPoints(); ++p)
  {
    double x[3];
    tubes->GetPoint(p, x);
    ASSERT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2])) << "point " << p;
    const auto k = std::min(static_cast<std::size_t>(std::lround(x[0] / 10.0)), c.radii.size() - 1);
    EXPECT_NEAR(x[0], 10.0 * k, 1e-4) << "point " << p << " lies on a ring of a sample";
    EXPECT_NEAR(std::hypot(x[1], x[2]), c.radii[k], 1e-4 + 1e-4 * c.radii[k]) << "point " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Cases,
  VesselTreeMapperTubeRadiusTest,
  ::testing::Values(
    TubeRadiusCase{ "varying", { 8, 4, 2 }, { 4, 2, 1 }, 10, 3 },
    TubeRadiusCase{ "constant", { 3, 3, 3 }, { 1.5, 1.5, 1.5 }, 9, 2 },
    TubeRadiusCase{ "negative", { -6, 2 }, { 3, 1 }, 10, 2 },
    // A zero diameter is drawn with the minimum radius, the others keep theirs.
    TubeRadiusCase{ "zeroAmongOthers", { 0, 10 }, { Mapper::MinimumTubeRadius, 5 }, 10, 2 },
    TubeRadiusCase{ "allZero", { 0, 0 }, { Mapper::MinimumTubeRadius, Mapper::MinimumTubeRadius }, 4, 2 }),
  [](const ::testing::TestParamInfo<TubeRadiusCase> & info) { return std::string(info.param.name); });

struct TubeSidesCase
{
  double radius;
  /** The fewest sides n >= 4 with radius (1 - cos(pi / n)) <= 0.1, at most 10, worked out by hand. */
  int sides;
};

// The sides of a straight tube of constant radius, and how far its polygon
// strays from the circle: half way along each side, measured on the tube.
TEST_F(VesselTreeMapperTest, TubeSidesFollowTheRadius)
{
  for (const TubeSidesCase & c : { TubeSidesCase{ 0.05, 4 },
                                   TubeSidesCase{ 0.3, 4 },  // 0.3 (1 - cos 45 deg) = 0.088
                                   TubeSidesCase{ 0.6, 6 },  // 0.6 (1 - cos 36 deg) = 0.115, cos 30 deg: 0.080
                                   TubeSidesCase{ 1.0, 7 },  // 1 - cos 30 deg = 0.134, cos 25.7 deg: 0.099
                                   TubeSidesCase{ 2.0, 10 }, // 2 (1 - cos 20 deg) = 0.121, cos 18 deg: 0.098
                                   TubeSidesCase{ 8.0, 10 } })
  {
    SCOPED_TRACE("radius " + std::to_string(c.radius));
    const auto d = static_cast<float>(2 * c.radius);
    Use(MakeTree({ VesselDescription{ 1, -1, 0, 1, 1, true, { { 0, 0, 0, d }, { 10, 0, 0, d } } } }));
    mapper->GenerateData();
    vtkPolyData * tubes = mapper->GetTubes();
    ASSERT_EQ(tubes->GetNumberOfPoints(), 2 * c.sides);
    EXPECT_EQ(Mapper::GetNumberOfTubeSides(c.radius), c.sides);
    double worst = 0.0;
    for (int k = 0; k < c.sides; ++k)
    {
      double a[3];
      double b[3];
      tubes->GetPoint(k, a);
      tubes->GetPoint((k + 1) % c.sides, b);
      worst = std::max(worst, c.radius - std::hypot(0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])));
    }
    if (c.sides < Mapper::MaximumTubeSides)
    {
      EXPECT_LE(worst, Mapper::TubeChordTolerance + 1e-6);
    }
  }
}

struct TubeShapeCase
{
  const char * name;
  /** Samples every 0.5 mm: x, y, z, diameter. */
  std::function<std::array<float, 4>(double s)> sample;
  double length;
  /** Distance of a point from the true tube's surface. */
  std::function<double(const double *)> offSurface;
  /** At most this many rings: the samples the shape needs. */
  int rings;
};

// Rings are left out where the tube through the remaining samples stays
// within the tolerance of the true one. Checked between the rings, where
// leaving out too much would show: the middle of each side's segment from
// one ring to the next lies within the tolerance of the true surface (plus
// the sag of the polygon between two sides, which the ring points avoid).
TEST_F(VesselTreeMapperTest, TubesKeepTheSamplesTheirShapeNeeds)
{
  constexpr double Bend = 20.0; // radius of the arc
  const double pi = std::acos(-1.0);
  const std::vector<TubeShapeCase> cases = {
    { "quarterArc",
      [&](double s)
      {
        const double angle = s / Bend;
        return std::array<float, 4>{
          static_cast<float>(Bend * std::cos(angle)), static_cast<float>(Bend * std::sin(angle)), 0.0f, 2.0f
        };
      },
      0.5 * pi * Bend,
      [&](const double * x) { return std::fabs(std::hypot(std::hypot(x[0], x[1]) - Bend, x[2]) - 1.0); },
      // A chord of length L sags L^2 / (8 x 20) below the arc: 0.1 mm for L = 4 mm, so about 8 segments.
      20 },
    { "radiusStep",
      [](double s) {
        return std::array<float, 4>{ static_cast<float>(s), 0.0f, 0.0f, s < 10.0 ? 2.0f : 4.0f };
      },
      20.0,
      // The radius grows from 1 to 2 between the samples at 9.5 and 10 mm.
      [](const double * x)
      { return std::fabs(std::hypot(x[1], x[2]) - (1.0 + std::clamp((x[0] - 9.5) / 0.5, 0.0, 1.0))); },
      // Both ends and the two samples around the step.
      4 },
    { "straight",
      [](double s) {
        return std::array<float, 4>{ 0.0f, static_cast<float>(s), static_cast<float>(s), 1.0f };
      },
      30.0,
      [](const double * x) { return std::fabs(std::hypot(x[0], (x[1] - x[2]) / std::sqrt(2.0)) - 0.5); },
      2 },
  };
  for (const TubeShapeCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    VesselDescription vessel{ 1, -1 };
    for (double s = 0.0; s <= c.length + 1e-9; s += 0.5)
    {
      vessel.elements.push_back(c.sample(s));
    }
    Use(MakeTree({ vessel }));
    mapper->GenerateData();
    vtkPolyData * tubes = mapper->GetTubes();
    const vtkIdType sides = tubes->GetNumberOfStrips();
    ASSERT_GT(sides, 0);
    const vtkIdType rings = tubes->GetNumberOfPoints() / sides;
    EXPECT_LE(rings, c.rings);
    EXPECT_GE(rings, 2);
    double largestRadius = 0.0;
    for (const auto & e : vessel.elements)
    {
      largestRadius = std::max(largestRadius, 0.5 * e[3]);
    }
    const double sag = largestRadius * (1.0 - std::cos(pi / sides));
    for (vtkIdType r = 0; r + 1 < rings; ++r)
    {
      for (vtkIdType k = 0; k < sides; ++k)
      {
        double a[3];
        double b[3];
        tubes->GetPoint(r * sides + k, a);
        tubes->GetPoint((r + 1) * sides + k, b);
        const double middle[3] = { 0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2]) };
        ASSERT_LE(c.offSurface(a), sag + 1e-3) << "ring " << r << " side " << k;
        ASSERT_LE(c.offSurface(middle), Mapper::TubeChordTolerance + sag + 1e-3) << "ring " << r << " side " << k;
      }
    }
  }
}

TEST_F(VesselTreeMapperTest, RenderSkeletonDrawsTheCentreLines)
{
  Use(MakeMixedTree());
  EXPECT_FALSE(mapper->RenderSkeleton()) << "false without the property";
  node->SetBoolProperty("Render skeleton", true);
  EXPECT_TRUE(mapper->RenderSkeleton());
  mapper->GenerateData();
  EXPECT_EQ(mapper->GetVtkPolyDataMapper()->GetInput(), mapper->GetSkeleton());
  node->SetBoolProperty("Render skeleton", false);
  mapper->GenerateData(nullptr);
  EXPECT_EQ(mapper->GetVtkPolyDataMapper()->GetInput(), mapper->GetSkeletonSurface());
}

TEST_F(VesselTreeMapperTest, ColoursComeFromTheNodesLookupTableByVesselId)
{
  Use(MakeTree({ { 1, -1, VesselClassification::VT_PortalVein, 1, 1, true, { { 0, 0, 0, 2 }, { 1, 0, 0, 2 } } },
                 { 2,
                   0,
                   VesselClassification::VT_PortalVein,
                   1,
                   VesselClassification::RS_ToBeResected,
                   true,
                   { { 1, 0, 0, 2 }, { 2, 0, 0, 2 } } } }));
  auto table = VesselTreeLookupTable::New();
  table->SetColorForActive(Rgba(0.0, 1.0, 0.0));
  auto byType = table->GetColorByType();
  byType[VesselClassification::VT_PortalVein] = Rgba(1.0, 0.0, 0.0);
  table->SetColorByType(byType);
  auto byStatus = table->GetColorByResectionStatus();
  byStatus[VesselClassification::RS_ToBeResected] = Rgba(0.0, 0.0, 1.0);
  table->SetColorByResectionStatus(byStatus);
  node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(table));

  mapper->GenerateData();
  vtkPolyDataMapper * polyDataMapper = mapper->GetVtkPolyDataMapper();
  EXPECT_TRUE(polyDataMapper->GetScalarVisibility());
  EXPECT_EQ(polyDataMapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
  EXPECT_STREQ(polyDataMapper->GetArrayName(), "vesselIds");
  EXPECT_EQ(polyDataMapper->GetScalarRange()[1], 2.0);
  EXPECT_EQ(ColorOf(1), (std::array<double, 3>{ 1, 0, 0 }));
  EXPECT_EQ(ColorOf(2), (std::array<double, 3>{ 0, 0, 1 }));

  vtkPolyData * geometry = mapper->GetSkeletonSurface();
  data->SetPickedVesselId(1, 0);
  mapper->GenerateData();
  EXPECT_EQ(ColorOf(1), (std::array<double, 3>{ 0, 1, 0 })) << "the picked vessel in the active colour";
  EXPECT_EQ(mapper->GetSkeletonSurface(), geometry) << "a pick recolours without new geometry";

  // Editing the node's table is seen by the per-renderer step alone.
  auto * nodeTable = dynamic_cast<VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(nodeTable, nullptr);
  nodeTable->GetValue()->SetColorForActive(Rgba(1.0, 1.0, 0.0));
  mapper->GenerateData(nullptr);
  EXPECT_EQ(ColorOf(1), (std::array<double, 3>{ 1, 1, 0 }));
  EXPECT_EQ(mapper->GetSkeletonSurface(), geometry);
}

TEST_F(VesselTreeMapperTest, SharedMaterialOfTheTableSetsTheSurfaceProperty)
{
  Use(MakeMixedTree());
  auto table = VesselTreeLookupTable::New();
  auto material = Material::New();
  material->SetSpecularCoefficient(0.25);
  material->SetSpecularPower(42.0);
  material->SetOpacity(0.5);
  material->SetRepresentation(Material::Wireframe);
  table->SetSharedMaterialProperties(material);
  node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(table));
  mapper->GenerateData();
  vtkProperty * property = mapper->GetActor()->GetProperty();
  EXPECT_DOUBLE_EQ(property->GetSpecular(), 0.25);
  EXPECT_DOUBLE_EQ(property->GetSpecularPower(), 42.0);
  EXPECT_DOUBLE_EQ(property->GetOpacity(), 0.5);
  EXPECT_EQ(property->GetRepresentation(), VTK_WIREFRAME);
}

TEST_F(VesselTreeMapperTest, GeometryIsRebuiltOnTopologyOrVisibilityChangesOnly)
{
  Use(MakeMixedTree());
  mapper->GenerateData();
  vtkPolyData * first = mapper->GetSkeletonSurface();

  data->SetPickedVesselId(3, 0);
  mapper->GenerateData();
  EXPECT_EQ(mapper->GetSkeletonSurface(), first) << "activation is an attribute";

  // Hiding the active vessel 3 (an attribute change) removes its sphere.
  data->SetVisibilityForActive(false, 0);
  mapper->GenerateData();
  vtkPolyData * second = mapper->GetSkeletonSurface();
  EXPECT_NE(second, first);
  int count = 0;
  BoundsOfVessel(mapper->GetSpheres(), 3, count);
  EXPECT_EQ(count, 0);

  data->TopologyModified();
  mapper->GenerateData();
  EXPECT_NE(mapper->GetSkeletonSurface(), second);
}

TEST_F(VesselTreeMapperTest, RepeatedUpdatesWithoutChangesKeepQuiet)
{
  Use(MakeMixedTree());
  LogCapture capture;
  mapper->GenerateData();
  mapper->GenerateData(nullptr);
  // The mapper's own attribute stamp from the colour update is no change of the tree.
  mapper->GenerateData();
  mapper->GenerateData(nullptr);
  EXPECT_TRUE(capture.Warnings().empty()) << capture.Warnings().front();

  data->Modified();
  mapper->GenerateData();
  EXPECT_TRUE(capture.HasWarning("Strange: generate data was called, but vessels seem to be up to date!"));
}

TEST_F(VesselTreeMapperTest, VisibilityPerRendererSwitchesTheActor)
{
  Use(MakeMixedTree());
  mapper->GenerateData();
  node->SetVisibility(false);
  mapper->GenerateData(nullptr);
  EXPECT_FALSE(mapper->GetActor()->GetVisibility());
  node->SetVisibility(true);
  mapper->GenerateData(nullptr);
  EXPECT_TRUE(mapper->GetActor()->GetVisibility());
  EXPECT_EQ(mapper->GetVtkProp(nullptr), mapper->GetActor());
}

/** Leaves the "diameters" array out of the skeleton. */
class SkeletonWithoutDiametersMapper : public Mapper
{
public:
  vemoClassMacro(SkeletonWithoutDiametersMapper, Mapper);
  vemoNewMacro(Self);
  void
  BuildSkeleton() override
  {
    Mapper::BuildSkeleton();
    this->GetSkeleton()->GetPointData()->RemoveArray("diameters");
  }
};

TEST_F(VesselTreeMapperTest, ProblemsAreWarnings)
{
  LogCapture capture;
  struct Case
  {
    const char * warning;
    std::function<void()> action;
  };
  const std::vector<Case> cases = {
    { "Input to vessel mapper is NULL!",
      []
      {
        auto unbound = Mapper::New();
        unbound->GenerateData();
        EXPECT_EQ(unbound->GetSkeleton(), nullptr);
      } },
    { "associated node is NULL!", [] { EXPECT_FALSE(Mapper::New()->RenderSkeleton()); } },
    { "Skeleton of the vessel tree is NULL!",
      []
      {
        auto fresh = Mapper::New();
        fresh->BuildSkeletonTubes();
        EXPECT_EQ(fresh->GetTubes(), nullptr);
      } },
    { "vessel ids not available for lut generation",
      [this]
      {
        Use(MakeMixedTree());
        mapper->BuildLookupTable();
        EXPECT_NE(mapper->GetVtkPolyDataMapper()->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA)
          << "colouring unchanged";
      } },
    { "Output of vessel tree smoother is NULL!",
      [this]
      {
        Use(VesselTreeHandle());
        data->ResizeTimesteps(1);
        mapper->BuildSkeleton();
        ASSERT_NE(mapper->GetSkeleton(), nullptr);
        EXPECT_EQ(mapper->GetSkeleton()->GetNumberOfPoints(), 0);
      } },
    { "diameters or vessel ids not available for surface generation",
      [this]
      {
        Use(MakeMixedTree());
        auto broken = SkeletonWithoutDiametersMapper::New();
        broken->SetDataNode(node);
        broken->BuildSkeleton();
        broken->BuildSkeletonTubes();
        EXPECT_EQ(broken->GetTubes(), nullptr);
      } },
  };
  for (const Case & c : cases)
  {
    capture.Clear();
    c.action();
    EXPECT_TRUE(capture.HasWarning(c.warning)) << c.warning;
  }
}

TEST(VesselTreeMapperFactoryTest, CreatesTheMapperForVesselTreesIn3D)
{
  auto treeNode = DataNode::New();
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeSmallTree(), 0);
  treeNode->SetData(data);
  auto surfaceNode = DataNode::New();
  surfaceNode->SetData(Surface::New());

  EXPECT_EQ(dynamic_cast<Mapper *>(MapperFactory::CreateMapper(treeNode, DataNode::Standard3D).GetPointer()), nullptr);
  const MapperFactory::CreatorId id = Mapper::RegisterWithMapperFactory();
  VtkMapper::Pointer created = MapperFactory::CreateMapper(treeNode, DataNode::Standard3D);
  ASSERT_NE(dynamic_cast<Mapper *>(created.GetPointer()), nullptr);
  EXPECT_EQ(created->GetDataNode(), treeNode.GetPointer());
  EXPECT_EQ(dynamic_cast<Mapper *>(MapperFactory::CreateMapper(treeNode, DataNode::Standard2D).GetPointer()), nullptr);
  EXPECT_EQ(dynamic_cast<Mapper *>(MapperFactory::CreateMapper(surfaceNode, DataNode::Standard3D).GetPointer()),
            nullptr);
  EXPECT_TRUE(MapperFactory::UnregisterCreator(id));
}
} // namespace
} // namespace vemo
