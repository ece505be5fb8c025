#include <gtest/gtest.h>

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
      EXPECT_NEAR(0.5 * (bounds[2 * c] + bounds[2 * c + 1]), e.centre[c], 1e-4) << "vessel " << e.id;
      // The default sphere reaches its radius along z only; x and y nearly.
      EXPECT_NEAR(0.5 * (bounds[2 * c + 1] - bounds[2 * c]), e.radius, 0.03 * e.radius + 1e-6) << "vessel " << e.id;
    }
  }
  int hidden = 0;
  BoundsOfVessel(spheres, 2, hidden);
  EXPECT_EQ(hidden, 0) << "a hidden vessel has no sphere";

  // Vessel 3's sphere is the sphere source's, point for point and cell for cell.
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
  const vtkIdType cellsPerSphere = expected->GetNumberOfPolys();
  EXPECT_EQ(spheres->GetNumberOfPolys(), 3 * cellsPerSphere);
  vtkNew<vtkIdList> a;
  vtkNew<vtkIdList> b;
  for (vtkIdType c = 0; c < cellsPerSphere; ++c)
  {
    expected->GetPolys()->GetCellAtId(c, a);
    spheres->GetPolys()->GetCellAtId(first / expected->GetNumberOfPoints() * cellsPerSphere + c, b);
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
  EXPECT_EQ(tubes->GetNumberOfPoints(), 5 * mapper->GetNumberOfTubeSides()) << "shared side vertices, no caps";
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

// A straight vessel along x: the tube's points around sample k lie at the
// sample's radius from the x axis.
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
  const int sides = mapper->GetNumberOfTubeSides();
  ASSERT_EQ(tubes->GetNumberOfPoints(), static_cast<vtkIdType>(c.diameters.size()) * sides);
  for (vtkIdType p = 0; p < tubes->GetNumberOfPoints(); ++p)
  {
    double x[3];
    tubes->GetPoint(p, x);
    ASSERT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2])) << "point " << p;
    EXPECT_NEAR(std::hypot(x[1], x[2]), c.radii[p / sides], 1e-4 + 1e-4 * c.radii[p / sides]) << "point " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Cases,
  VesselTreeMapperTubeRadiusTest,
  ::testing::Values(TubeRadiusCase{ "varying", { 8, 4, 2 }, { 4, 2, 1 } },
                    TubeRadiusCase{ "constant", { 3, 3, 3 }, { 1.5, 1.5, 1.5 } },
                    TubeRadiusCase{ "negative", { -6, 2 }, { 3, 1 } },
                    // A zero diameter is drawn with the minimum radius, the others keep theirs.
                    TubeRadiusCase{ "zeroAmongOthers", { 0, 10 }, { Mapper::MinimumTubeRadius, 5 } },
                    TubeRadiusCase{ "allZero", { 0, 0 }, { Mapper::MinimumTubeRadius, Mapper::MinimumTubeRadius } }),
  [](const ::testing::TestParamInfo<TubeRadiusCase> & info) { return std::string(info.param.name); });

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
