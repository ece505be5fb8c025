#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCubeSource.h>
#include <vtkImageData.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedIntArray.h>
#include <vtkWindowToImageFilter.h>

#include "vemoLogCapture.h"
#include "vemoScenePngWriter.h"
#include "vemoSurfaceBasedVesselTreeMapper3D.h"
#include "vemoVesselTreeDataVtkMapper3D.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVtkPropRenderer.h"

// The surface-based mapper and the self-contained smoothed-tube mapper:
// geometry and colours without drawing, pixels at projected positions with
// drawing (needs an X display, xvfb-run; those tests skip without one).
namespace vemo
{
namespace
{
using C = VesselClassification;

std::set<unsigned int>
IdsIn(vtkPolyData * polyData)
{
  std::set<unsigned int> ids;
  auto * array = vtkUnsignedIntArray::SafeDownCast(polyData->GetPointData()->GetAbstractArray("vesselIds"));
  for (vtkIdType i = 0; array != nullptr && i < array->GetNumberOfTuples(); ++i)
  {
    ids.insert(array->GetValue(i));
  }
  return ids;
}

/** Samples every 5 mm along x from -30 to 30 at height z. */
testtrees::VesselDescription
AlongX(int id, int parent, float z, std::int32_t type = C::VT_PortalVein, std::int32_t status = C::RS_Undefined)
{
  testtrees::VesselDescription vessel{ id, parent, type, C::S_Undefined, status, true, {} };
  for (int x = -30; x <= 30; x += 5)
  {
    vessel.elements.push_back({ static_cast<float>(x), 0, z, 4 });
  }
  return vessel;
}

/** A box of 70 x 10 x 10 mm centred at (0, 0, z). */
vtkSmartPointer<vtkPolyData>
Box(double z)
{
  vtkNew<vtkCubeSource> cube;
  cube->SetCenter(0, 0, z);
  cube->SetXLength(70);
  cube->SetYLength(10);
  cube->SetZLength(10);
  cube->Update();
  vtkSmartPointer<vtkPolyData> box = cube->GetOutput();
  return box;
}

Surface::Pointer
SurfaceOf(std::initializer_list<vtkSmartPointer<vtkPolyData>> parts)
{
  vtkNew<vtkAppendPolyData> append;
  for (const auto & part : parts)
  {
    append->AddInputData(part);
  }
  append->Update();
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->DeepCopy(append->GetOutput());
  auto surface = Surface::New();
  surface->SetVtkPolyData(polyData);
  return surface;
}

/** Vessel 1 at z = 20 (portal vein), vessel 2 at z = -20 (to be resected),
 * each inside its box of the input surface. */
class SurfaceBasedMapperTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    data = VesselTreeData::New();
    data->SetVesselTreeData(
      testtrees::MakeTree({ AlongX(1, -1, 20), AlongX(2, 0, -20, C::VT_PortalVein, C::RS_ToBeResected) }));
    node = DataNode::New();
    node->SetData(data);
    mapper = SurfaceBasedVesselTreeMapper3D::New();
    node->SetMapper(DataNode::Standard3D, mapper);
    mapper->SetDataNode(node);
    mapper->SetInputSurface(SurfaceOf({ Box(20), Box(-20) }));
  }

  /** Hides or shows a vessel the way a user does: pick, then set the visibility of the active vessels. */
  void
  SetVisible(int id, bool visible)
  {
    data->SetPickedVesselId(id, 0);
    data->SetVisibilityForActive(visible, 0);
  }

  /** Each box's triangles lie in its half (z > 0 or z < 0): the vessel they must belong to. */
  std::map<std::int64_t, int>
  ExpectedAssignment() const
  {
    std::map<std::int64_t, int> expected;
    vtkPolyData * triangles = mapper->GetPreprocessedSurface();
    for (vtkIdType i = 0; i < triangles->GetNumberOfCells(); ++i)
    {
      double bounds[6];
      triangles->GetCellBounds(i, bounds);
      expected[i] = bounds[4] > 0 ? 1 : 2;
    }
    return expected;
  }

  int
  Assignments(const LogCapture & log) const
  {
    int count = 0;
    for (const auto & record : log.LogRecords())
    {
      count += record.message == "Preprocess surface called..." ? 1 : 0;
    }
    return count;
  }

  VesselTreeData::Pointer data;
  DataNode::Pointer node;
  SurfaceBasedVesselTreeMapper3D::Pointer mapper;
};

TEST_F(SurfaceBasedMapperTest, GivesEveryTriangleTheNearestVessel)
{
  EXPECT_STREQ(mapper->GetNameOfClass(), "SurfaceBasedVesselTreeMapper3D");
  EXPECT_TRUE(mapper->GetUseTubedSurface());
  for (bool tubed : { true, false })
  {
    mapper->SetUseTubedSurface(tubed);
    mapper->SetInputSurface(SurfaceOf({ Box(20), Box(-20) }));
    mapper->GenerateData();
    ASSERT_TRUE(mapper->PreprocessedSurfaceAvailable());
    // Two boxes of six quads: 24 triangles.
    EXPECT_EQ(mapper->GetPreprocessedSurface()->GetNumberOfCells(), 24);
    EXPECT_EQ(mapper->GetTriangleMap(), ExpectedAssignment()) << "tubed " << tubed;
    vtkPolyData * drawn = mapper->GetSkeletonSurface();
    EXPECT_EQ(drawn->GetNumberOfCells(), 24);
    EXPECT_EQ(IdsIn(drawn), (std::set<unsigned int>{ 1, 2 }));
    EXPECT_NE(drawn->GetPointData()->GetNormals(), nullptr);
  }
}

TEST_F(SurfaceBasedMapperTest, HidingFiltersTrianglesWithoutANewAssignment)
{
  LogCapture log;
  mapper->GenerateData();
  EXPECT_EQ(Assignments(log), 1);
  SetVisible(2, false);
  mapper->GenerateData();
  EXPECT_EQ(Assignments(log), 1);
  EXPECT_EQ(IdsIn(mapper->GetSkeletonSurface()), (std::set<unsigned int>{ 1 }));
  EXPECT_EQ(mapper->GetSkeletonSurface()->GetNumberOfCells(), 12);
  SetVisible(2, true);
  mapper->GenerateData();
  EXPECT_EQ(Assignments(log), 1);
  EXPECT_EQ(IdsIn(mapper->GetSkeletonSurface()), (std::set<unsigned int>{ 1, 2 }));

  // A new input surface is assigned on the next build.
  mapper->SetInputSurface(SurfaceOf({ Box(20) }));
  mapper->GenerateData();
  EXPECT_EQ(Assignments(log), 2);
  EXPECT_EQ(mapper->GetSkeletonSurface()->GetNumberOfCells(), 12);
  EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}

TEST_F(SurfaceBasedMapperTest, AVesselHiddenBeforeTheAssignmentKeepsItsTriangles)
{
  // The triangles around vessel 2 are its own although it is hidden when
  // they are assigned: not drawn now, drawn in its colour once it is shown.
  SetVisible(2, false);
  mapper->GenerateData();
  EXPECT_EQ(mapper->GetTriangleMap(), ExpectedAssignment());
  EXPECT_EQ(IdsIn(mapper->GetSkeletonSurface()), (std::set<unsigned int>{ 1 }));
  SetVisible(2, true);
  mapper->GenerateData();
  EXPECT_EQ(IdsIn(mapper->GetSkeletonSurface()), (std::set<unsigned int>{ 1, 2 }));
}

TEST_F(SurfaceBasedMapperTest, WithoutInputSurfaceDrawsNothing)
{
  LogCapture log;
  mapper->SetInputSurface(nullptr);
  EXPECT_FALSE(mapper->InputSurfaceAvailable());
  mapper->GenerateData();
  EXPECT_TRUE(log.HasWarning("no input surface available"));
  EXPECT_TRUE(log.HasWarning("couldn't preprocess surface!"));
  EXPECT_EQ(mapper->GetSkeletonSurface()->GetNumberOfPoints(), 0);

  // Nothing visible: no skeleton to assign to.
  log.Clear();
  mapper->SetInputSurface(SurfaceOf({ Box(20) }));
  SetVisible(1, false);
  SetVisible(2, false);
  mapper->GenerateData();
  EXPECT_TRUE(log.HasWarning("Skeleton not available or empty..."));
  EXPECT_EQ(mapper->GetSkeletonSurface()->GetNumberOfPoints(), 0);
}

/** Shading scales all channels alike: the channels relative to the brightest one are compared. */
bool
Shows(const unsigned char * pixel, const std::array<double, 3> & expected)
{
  const int brightest = std::max({ pixel[0], pixel[1], pixel[2] });
  const double expectedBrightest = std::max({ expected[0], expected[1], expected[2] });
  if (expectedBrightest == 0.0)
  {
    return brightest < 20;
  }
  if (brightest < 40)
  {
    return false;
  }
  for (int c = 0; c < 3; ++c)
  {
    if (std::abs(pixel[c] / static_cast<double>(brightest) - expected[c] / expectedBrightest) > 0.25)
    {
      return false;
    }
  }
  return true;
}

/** A storage with one node drawn off screen from the anterior view. */
class Drawing
{
public:
  explicit Drawing(DataNode * node)
    : m_Storage(DataStorage::New())
    , m_Renderer(VtkPropRenderer::New("other.mappers.test"))
  {
    m_Storage->Add(node);
    m_Renderer->SetOffScreenRendering(true);
    m_Renderer->SetDataStorage(m_Storage);
  }

  /** Draws with the camera fitted to what is visible. */
  void
  Draw()
  {
    ScenePngWriter::Options options;
    options.width = 200;
    options.height = 200;
    m_Image = ScenePngWriter::RenderToImage(m_Renderer, options);
  }

  /** Draws again with the camera of the last drawing. */
  void
  Redraw()
  {
    m_Renderer->Render();
    vtkNew<vtkWindowToImageFilter> capture;
    capture->SetInput(m_Renderer->GetRenderWindow());
    capture->SetInputBufferTypeToRGB();
    capture->ReadFrontBufferOff();
    capture->ShouldRerenderOff();
    capture->Update();
    m_Image = capture->GetOutput();
  }

  /** True when the pixel where the world point is drawn shows the colour. */
  bool
  ShowsAt(double x, double y, double z, const std::array<double, 3> & colour, std::string & seen)
  {
    vtkRenderer * vtk = m_Renderer->GetVtkRenderer();
    vtk->SetWorldPoint(x, y, z, 1.0);
    vtk->WorldToDisplay();
    const double * display = vtk->GetDisplayPoint();
    int dims[3];
    m_Image->GetDimensions(dims);
    const int column = static_cast<int>(display[0]);
    const int row = static_cast<int>(display[1]);
    if (column < 0 || row < 0 || column >= dims[0] || row >= dims[1])
    {
      seen = "outside the picture";
      return false;
    }
    const auto * pixel = static_cast<const unsigned char *>(m_Image->GetScalarPointer(column, row, 0));
    seen = std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," + std::to_string(pixel[2]);
    return Shows(pixel, colour);
  }

private:
  DataStorage::Pointer m_Storage;
  VtkPropRenderer::Pointer m_Renderer;
  vtkSmartPointer<vtkImageData> m_Image;
};

TEST_F(SurfaceBasedMapperTest, DrawsTheSurfaceInTheVesselColours)
{
  if (!BaseRenderer::IsDisplayAvailable())
  {
    GTEST_SKIP() << "no X display; run under xvfb-run";
  }
  auto table = VesselTreeLookupTable::New();
  auto byType = table->GetColorByType();
  byType[C::VT_PortalVein].Set(1, 0, 0, 1);
  table->SetColorByType(byType);
  auto byStatus = table->GetColorByResectionStatus();
  byStatus[C::RS_ToBeResected].Set(0, 0, 1, 1);
  table->SetColorByResectionStatus(byStatus);
  // Flat faces towards the light: without specular reflection their colour is plain.
  table->GetSharedMaterialProperties()->SetSpecularCoefficient(0.0);
  node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(table));
  Drawing drawing(node);
  drawing.Draw();
  std::string seen;
  // The front faces of the boxes (y = -5), beside the vessels' axes and away
  // from the specular highlight in the middle of the flat faces.
  for (double x : { -25.0, -15.0, 15.0, 25.0 })
  {
    EXPECT_TRUE(drawing.ShowsAt(x, -5, 22, { 1, 0, 0 }, seen)) << x << ": " << seen;
    EXPECT_TRUE(drawing.ShowsAt(x, -5, -22, { 0, 0, 1 }, seen)) << x << ": " << seen;
  }
  EXPECT_TRUE(drawing.ShowsAt(0, -5, 0, { 0, 0, 0 }, seen)) << seen;
  SetVisible(2, false);
  drawing.Redraw();
  EXPECT_TRUE(drawing.ShowsAt(15, -5, -22, { 0, 0, 0 }, seen)) << seen;
  EXPECT_TRUE(drawing.ShowsAt(15, -5, 22, { 1, 0, 0 }, seen)) << seen;
}

/** Vessels of every type at heights 40, 20, 0, -20, -40 (ids 1 to 5 = type + 1),
 * vessel 6 hepatic and active at z = -60, vessel 7 a zig-zag artery. */
class SmoothedTubeMapperTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    std::vector<testtrees::VesselDescription> vessels;
    for (int type = 0; type <= 4; ++type)
    {
      vessels.push_back(AlongX(type + 1, type == 0 ? -1 : 0, static_cast<float>(40 - 20 * type), type));
    }
    vessels.push_back(AlongX(6, 0, -60, C::VT_HepaticVein));
    vessels.push_back({ 7,
                        0,
                        C::VT_Artery,
                        C::S_Undefined,
                        C::RS_Undefined,
                        true,
                        { { 40, 0, 0, 2 }, { 50, 0, 8, 2 }, { 60, 0, 0, 2 } } });
    tree = testtrees::MakeTree(vessels);
    data = VesselTreeData::New();
    data->SetVesselTreeData(tree);
    data->SetActivationMode(VesselTreeData::AM_Single, 0);
    data->SetPickedVesselId(6, 0);
    node = DataNode::New();
    node->SetData(data);
    mapper = VesselTreeDataVtkMapper3D::New();
    node->SetMapper(DataNode::Standard3D, mapper);
    mapper->SetDataNode(node);
  }

  std::array<double, 4>
  Entry(int id) const
  {
    std::array<double, 4> rgba;
    mapper->GetLookupTable()->GetTableValue(id, rgba.data());
    return rgba;
  }

  VesselTreeHandle tree;
  VesselTreeData::Pointer data;
  DataNode::Pointer node;
  VesselTreeDataVtkMapper3D::Pointer mapper;
};

TEST_F(SmoothedTubeMapperTest, ColoursByTypeWithActiveVesselsInGreen)
{
  EXPECT_STREQ(mapper->GetNameOfClass(), "VesselTreeDataVtkMapper3D");
  EXPECT_TRUE(mapper->GetRenderComplete());
  mapper->GenerateData();
  ASSERT_NE(mapper->GetLookupTable(), nullptr);
  EXPECT_EQ(mapper->GetLookupTable()->GetNumberOfTableValues(), 8);
  const float beige[3] = { 0.898039f, 0.8f, 0.6f };
  const std::map<int, std::array<double, 4>> expected = {
    { 1, { 0, 0, 0, 0 } },
    { 2, { 0, 0, 1, 1 } },
    { 3, { 1, 0, 1, 1 } },
    { 4, { 1, 0, 0, 1 } },
    { 5, { beige[0], beige[1], beige[2], 1 } },
    { 6, { 0, 1, 0, 1 } },
    { 7, { 1, 0, 0, 1 } },
  };
  for (const auto & [id, rgba] : expected)
  {
    for (int c = 0; c < 4; ++c)
    {
      // The table keeps 8 bits per channel.
      EXPECT_NEAR(Entry(id)[c], rgba[c], 0.5 / 255) << id << " " << c;
    }
  }
  // A vessel of undefined type is not drawn at all.
  vtkPolyData * tubes = vtkPolyDataMapper::SafeDownCast(mapper->GetTreeActor()->GetMapper())->GetInput();
  EXPECT_EQ(IdsIn(tubes), (std::set<unsigned int>{ 2, 3, 4, 5, 6, 7 }));
}

TEST_F(SmoothedTubeMapperTest, DrawsTheSmoothedCentreLines)
{
  mapper->GenerateData();
  vtkPolyData * tubes = vtkPolyDataMapper::SafeDownCast(mapper->GetTreeActor()->GetMapper())->GetInput();
  auto * ids = vtkUnsignedIntArray::SafeDownCast(tubes->GetPointData()->GetAbstractArray("vesselIds"));
  // The middle sample of vessel 7 goes from z = 8 to 4 and then 2 in two
  // passes; the tube of radius 1 around it reaches up to z = 3.
  double top = -1e30;
  for (vtkIdType p = 0; p < tubes->GetNumberOfPoints(); ++p)
  {
    if (ids->GetValue(p) == 7)
    {
      top = std::max(top, tubes->GetPoint(p)[2]);
    }
  }
  EXPECT_NEAR(top, 3.0, 0.05);
  // The input tree keeps its samples.
  EXPECT_EQ(testtrees::FindVessel(tree, 7)->getElement(1).z, 8.0f);
}

TEST_F(SmoothedTubeMapperTest, RecoloursWhenTheTreeReportsAChange)
{
  mapper->GenerateData();
  testtrees::FindVessel(tree, 3)->getProperties().setActive(true);
  VesselTreeIteratorHandle it(tree->preorderIterator());
  tree->informTreeChangeListener(*it);
  EXPECT_EQ(Entry(3), (std::array<double, 4>{ 0, 1, 0, 1 }));

  // A new tree in the data object is listened to after the next build; the
  // old one no longer reaches the mapper.
  const VesselTreeHandle replacement = testtrees::MakeTree({ AlongX(3, -1, 0, C::VT_Artery) });
  data->SetVesselTreeData(replacement);
  mapper->GenerateData();
  EXPECT_EQ(Entry(3), (std::array<double, 4>{ 1, 0, 0, 1 }));
  testtrees::FindVessel(replacement, 3)->getProperties().setActive(true);
  VesselTreeIteratorHandle newIt(replacement->preorderIterator());
  replacement->informTreeChangeListener(*newIt);
  EXPECT_EQ(Entry(3), (std::array<double, 4>{ 0, 1, 0, 1 }));
  testtrees::FindVessel(replacement, 3)->getProperties().setActive(false);
  tree->informTreeChangeListener(*it);
  EXPECT_EQ(Entry(3), (std::array<double, 4>{ 0, 1, 0, 1 }));
}

TEST_F(SmoothedTubeMapperTest, AMapperDestroyedFirstIsNoLongerCalled)
{
  mapper->GenerateData();
  const auto listener = reinterpret_cast<std::uintptr_t>(mapper->GetChangeListener());
  ASSERT_NE(listener, 0u);
  node->SetMapper(DataNode::Standard3D, nullptr);
  mapper = nullptr;
  // The tree lives on (held here and by the data object): the mapper's
  // listener is no longer registered with it, and a change reported now
  // reaches nothing.
  EXPECT_FALSE(tree->removeTreeChangeListener(reinterpret_cast<VesselTree::TreeChangeListener *>(listener)));
  VesselTreeIteratorHandle it(tree->preorderIterator());
  tree->informTreeChangeListener(*it);
}

TEST_F(SmoothedTubeMapperTest, PerVesselDisplayUsesTheReducedSamples)
{
  // Vessel 2: one reduced sample (a sphere), vessel 3: three (a tube),
  // the others none (no actor).
  VesselElement a;
  a.x = 0;
  a.z = 20;
  a.diameter = 4;
  testtrees::FindVessel(tree, 2)->getReducedEelementsList().add(a);
  for (float x : { -10.0f, 0.0f, 10.0f })
  {
    VesselElement b;
    b.x = x;
    b.diameter = 2;
    testtrees::FindVessel(tree, 3)->getReducedEelementsList().add(b);
  }
  LogCapture log;
  mapper->SetRenderComplete(false);
  mapper->GenerateData();
  EXPECT_EQ(mapper->GetVtkProp(nullptr), mapper->GetPropAssembly());
  vtkPropCollection * parts = mapper->GetPropAssembly()->GetParts();
  ASSERT_EQ(parts->GetNumberOfItems(), 2);
  std::vector<std::set<unsigned int>> ids;
  std::vector<vtkIdType> points;
  parts->InitTraversal();
  while (vtkProp * part = parts->GetNextProp())
  {
    vtkPolyData * geometry = vtkPolyDataMapper::SafeDownCast(vtkActor::SafeDownCast(part)->GetMapper())->GetInput();
    ids.push_back(IdsIn(geometry));
    points.push_back(geometry->GetNumberOfPoints());
  }
  EXPECT_EQ(ids, (std::vector<std::set<unsigned int>>{ { 2 }, { 3 } }));
  // A default sphere source has 50 points; a tube of 5 sides 15 over three samples.
  EXPECT_EQ(points, (std::vector<vtkIdType>{ 50, 15 }));
  // Built again, the assembly holds the same parts, not twice as many.
  mapper->GenerateData();
  EXPECT_EQ(mapper->GetPropAssembly()->GetParts()->GetNumberOfItems(), 2);
  EXPECT_TRUE(log.Warnings().empty());
}

TEST_F(SmoothedTubeMapperTest, DrawsTheColoursOfTheTable)
{
  if (!BaseRenderer::IsDisplayAvailable())
  {
    GTEST_SKIP() << "no X display; run under xvfb-run";
  }
  Drawing drawing(node);
  drawing.Draw();
  std::string seen;
  struct Case
  {
    double z;
    std::array<double, 3> colour;
  };
  // Half a radius in front of each axis.
  const Case cases[] = { { 40, { 0, 0, 0 } },  { 20, { 0, 0, 1 } },          { 0, { 1, 0, 1 } },
                         { -20, { 1, 0, 0 } }, { -40, { 0.898, 0.8, 0.6 } }, { -60, { 0, 1, 0 } } };
  for (const Case & c : cases)
  {
    EXPECT_TRUE(drawing.ShowsAt(-10, -1, c.z + 0.5, c.colour, seen)) << c.z << ": " << seen;
  }
}
} // namespace
} // namespace vemo
