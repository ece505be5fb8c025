/*
 * Builds a liver planning scene from the synthetic phantom, saves it with SorvanSceneIO and loads
 * it back through the fixture's Load. The scene holds images for liver, tumour and margin, a
 * portal vein tree, a resection proposal with two sphere surfaces, landmarks and a helper point
 * set, all linked through source lists. The helpers compare each loaded node with its original:
 * data by dynamic type, global and per-renderer property lists by key set and value, and sources
 * by name. Node names are compared after sorting, because loading may put the nodes in a different
 * order.
 */
#include <cstring>

#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include "vemoColorProperty.h"
#include "vemoCoreObjectFactory.h"
#include "vemoImage.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLiverPhantom.h"
#include "vemoMaterial.h"
#include "vemoPhantomData.h"
#include "vemoPointSet.h"
#include "vemoProperties.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSorvanSceneTestSupport.h"
#include "vemoSurface.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFileTestFiles.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVtkPropRenderer.h"

namespace vemo
{
namespace
{
using scenetest::NamesOf;
using scenetest::SceneTest;

// Builds a surface from a VTK sphere of the given radius, always centred at (100, 120, 80), so two
// calls differ only in radius and point positions.
Surface::Pointer
MakeSphere(double radius)
{
  auto source = vtkSmartPointer<vtkSphereSource>::New();
  source->SetRadius(radius);
  source->SetCenter(100.0, 120.0, 80.0);
  // Update must run before GetOutput; without it the output poly data holds no points.
  source->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(source->GetOutput());
  return surface;
}

// Compares the dimension count, each extent, pixel type, spacing, origin and then the raw bytes of
// volume 0. The dimension count and byte size use ASSERT because the loop and the memcmp depend on
// them being equal.
void
ExpectSameImage(const Image & a, const Image & b, const std::string & name)
{
  ASSERT_EQ(a.GetDimension(), b.GetDimension()) << name;
  for (unsigned int i = 0; i < a.GetDimension(); ++i)
  {
    EXPECT_EQ(a.GetDimension(i), b.GetDimension(i)) << name;
  }
  EXPECT_EQ(a.GetPixelType(), b.GetPixelType()) << name;
  EXPECT_EQ(a.GetGeometry()->GetSpacing(), b.GetGeometry()->GetSpacing()) << name;
  EXPECT_EQ(a.GetGeometry()->GetOrigin(), b.GetGeometry()->GetOrigin()) << name;
  ASSERT_EQ(a.GetVolumeSizeInBytes(), b.GetVolumeSizeInBytes()) << name;
  // Only timestep 0 is compared; with equal byte sizes asserted above, memcmp reads no further
  // than either buffer.
  EXPECT_EQ(std::memcmp(a.GetVolumeData(0), b.GetVolumeData(0), a.GetVolumeSizeInBytes()), 0) << name;
}

// Dispatches on the dynamic type of the original's data; the class name assert lets each branch
// static_cast the loaded data to that same type.
void
ExpectSameData(const DataNode & original, const DataNode & loaded)
{
  const std::string name = original.GetName();
  const BaseData * a = original.GetData();
  const BaseData * b = loaded.GetData();
  // Either both nodes have data or neither has; a pair without data passes with nothing more to
  // compare.
  ASSERT_EQ(a == nullptr, b == nullptr) << name;
  if (a == nullptr)
  {
    return;
  }
  ASSERT_STREQ(a->GetNameOfClass(), b->GetNameOfClass()) << name;
  if (const auto * image = dynamic_cast<const Image *>(a))
  {
    ExpectSameImage(*image, static_cast<const Image &>(*b), name);
  }
  else if (const auto * surface = dynamic_cast<const Surface *>(a))
  {
    vtkPolyData * polyA = surface->GetVtkPolyData();
    vtkPolyData * polyB = static_cast<const Surface &>(*b).GetVtkPolyData();
    ASSERT_NE(polyB, nullptr) << name;
    EXPECT_EQ(polyA->GetNumberOfPoints(), polyB->GetNumberOfPoints()) << name;
    EXPECT_EQ(polyA->GetNumberOfPolys(), polyB->GetNumberOfPolys()) << name;
    // Samples every seventh point (indices 0, 7, 14, ...) and compares only its z coordinate,
    // within 1e-5.
    for (vtkIdType i = 0; i < polyA->GetNumberOfPoints(); i += 7)
    {
      EXPECT_NEAR(polyA->GetPoint(i)[2], polyB->GetPoint(i)[2], 1e-5) << name << " point " << i;
    }
  }
  else if (const auto * points = dynamic_cast<const PointSet *>(a))
  {
    EXPECT_EQ(points->GetPositions(), static_cast<const PointSet &>(*b).GetPositions()) << name;
  }
  else if (const auto * tree = dynamic_cast<const VesselTreeData *>(a))
  {
    // Vessel trees are compared only at timestep 0, through the tree comparison of the file test
    // helpers.
    EXPECT_TRUE(
      filetest::SameTree(tree->GetVesselTreeData(0), static_cast<const VesselTreeData &>(*b).GetVesselTreeData(0)))
      << name;
  }
}

// The key lists must match in map order, then each original value must compare equal to the loaded
// one; a failure prints both values as strings. A null loaded list stops this helper at once.
void
ExpectSameProperties(const PropertyList * original, const PropertyList * loaded, const std::string & where)
{
  ASSERT_NE(loaded, nullptr) << where;
  std::vector<std::string> originalNames;
  std::vector<std::string> loadedNames;
  for (const auto & entry : original->GetMap())
  {
    originalNames.push_back(entry.first);
  }
  for (const auto & entry : loaded->GetMap())
  {
    loadedNames.push_back(entry.first);
  }
  EXPECT_EQ(loadedNames, originalNames) << where;
  for (const auto & [name, property] : original->GetMap())
  {
    const BaseProperty * read = loaded->GetProperty(name);
    ASSERT_NE(read, nullptr) << where << " " << name;
    EXPECT_TRUE(*read == *property) << where << " " << name << ": " << read->GetValueAsString() << " instead of "
                                    << property->GetValueAsString();
  }
}

/** A complete planning case of the synthetic phantom: saved, loaded back into
 * a new storage, and compared node by node. */
TEST_F(SceneTest, WholePlanningCaseReadsBackEqual)
{
  // Two renderers, so per-renderer property lists can be set on the originals and then looked up
  // by renderer on the loaded nodes.
  auto axial = VtkPropRenderer::New("planning.axial", DataNode::Standard2D);
  auto threeD = VtkPropRenderer::New("planning.3d", DataNode::Standard3D);
  const PhantomCase phantom = LiverPhantom::Generate(PhantomParameters{});

  auto storage = DataStorage::New();
  // Creates a node with data and name, applies the factory defaults so it carries the same default
  // properties a loaded node gets, and adds it with the given parents as sources. Returns the node
  // so callers can set further properties.
  const auto add = [&storage](const std::string & name, BaseData * data, std::vector<DataNode *> parents = {})
  {
    auto node = DataNode::New();
    node->SetData(data);
    node->SetName(name);
    CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
    auto sources = DataStorage::SetOfObjects::New();
    for (DataNode * parent : parents)
    {
      sources->push_back(parent);
    }
    storage->Add(node, sources);
    return node;
  };

  auto liver = add("liver.pic.gz", PhantomData::ToImage(phantom.volume, phantom.volume.liver));
  LevelWindow levelWindow(0.5, 1.0);
  levelWindow.SetRangeMinMax(0.0, 1.0);
  levelWindow.SetDefaultLevelWindow(0.5, 1.0);
  liver->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));
  liver->SetBoolProperty("binary", true);
  liver->SetColor(0.8f, 0.3f, 0.2f);
  liver->SetOpacity(0.4f);
  liver->SetIntProperty("layer", 1);
  // Set only for the 3D renderer, so the liver has a non-empty 3D renderer list to compare.
  liver->SetBoolProperty("visible", false, threeD);

  auto tumor = add("tumor", PhantomData::ToImage(phantom.volume, phantom.volume.tumor), { liver });
  tumor->SetBoolProperty("segmentation", true);
  tumor->SetFloatProperty("volume", 65.4321f);
  tumor->SetDoubleProperty("margin width", 10.0);

  // A copy of the tumour mask, so the margin image has exactly the tumour's voxels.
  auto marginMask = phantom.volume.tumor; // stands for the margin around the tumour
  auto margin = add("tumor margin", PhantomData::ToImage(phantom.volume, marginMask), { tumor });
  margin->SetColor(1.0f, 1.0f, 0.0f, axial);

  auto treeData = VesselTreeData::New();
  treeData->SetVesselTreeData(PhantomData::ToVesselTree(phantom.portal), 0);
  auto tree = add("portal vein", treeData);
  // The lookup table property comes from the defaults applied in add; both asserts guard the
  // dereference below.
  auto * colors = dynamic_cast<VesselTreeLookupTableProperty *>(tree->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(colors, nullptr);
  ASSERT_NE(colors->GetValue(), nullptr);
  // The user's own colour for picked vessels and a material for the tree.
  colors->GetValue()->SetColorForActive(
    VesselTreeLookupTable::ColorType(std::array<double, 4>{ 0.1, 0.9, 0.4, 1.0 }.data()));
  auto material = Material::New(0.6, 0.1, 0.1, 0.9);
  material->SetSpecularPower(40.0);
  tree->SetProperty("material", material);

  // Two sources, so the loaded source list must keep both, in order.
  auto proposal = add("proposal", PhantomData::ToImage(phantom.volume, phantom.volume.liver), { liver, tree });
  auto descriptor = ResectionProposalDescriptorProperty::New();
  descriptor->SetResectionProposalName("Segment VIII");
  // The volume with many digits checks that doubles keep their precision through the text file.
  descriptor->AddLabelDescriptor({ 1, "Remnant", 2, 1234.567890123, 0.2f, 0.8f, 0.2f, 0 });
  descriptor->AddLabelDescriptor({ 2, "Resection", 3, 345.6, 0.9f, 0.2f, 0.1f, 1 });
  proposal->SetProperty("ResectionProposalDescriptor", descriptor);
  add("Remnant", MakeSphere(60.0), { proposal });
  add("Resection", MakeSphere(25.0), { proposal });

  auto landmarks = PointSet::New();
  landmarks->InsertPoint(0, Point3D(std::array<double, 3>{ 101.25, 87.5, 40.0 }.data()));
  // Point ids 0 and 3 leave a gap, and 1/3 and 1e-3 need full precision to compare equal after
  // loading.
  landmarks->InsertPoint(3, Point3D(std::array<double, 3>{ -2.0, 1.0 / 3.0, 1e-3 }.data()));
  add("landmarks", landmarks);
  // The helper is added last; the pop_back below relies on GetAll listing it last.
  auto helper = add("helper", PointSet::New());
  helper->SetBoolProperty("helper object", true);

  auto sceneIO = SorvanSceneIO::New();
  ASSERT_TRUE(sceneIO->SaveScene(storage, "planning.rs", Directory()));

  const auto loaded = Load("planning.rs");
  // Nodes without sources are added first, so the order may differ.
  std::vector<std::string> expectedNames = NamesOf(storage->GetAll());
  // Drops the last name, the helper's, since helper objects are not written.
  expectedNames.pop_back(); // the helper object is not saved
  std::vector<std::string> loadedNames = NamesOf(loaded->GetAll());
  // Both lists are sorted, because on loading nodes without sources are added first.
  std::sort(expectedNames.begin(), expectedNames.end());
  std::sort(loadedNames.begin(), loadedNames.end());
  ASSERT_EQ(loadedNames, expectedNames);
  const DataStorage::SetOfObjects::Pointer originals = storage->GetAll();
  for (const DataNode::Pointer & original : *originals)
  {
    // The helper has no loaded counterpart; it is skipped here as its name was removed above.
    if (original == helper)
    {
      continue;
    }
    const std::string name = original->GetName();
    SCOPED_TRACE(name);
    DataNode * copy = loaded->GetNamedNode(name);
    ASSERT_NE(copy, nullptr);
    ExpectSameData(*original, *copy);
    ExpectSameProperties(original->GetPropertyList(), copy->GetPropertyList(), "global");
    // Only renderer lists that exist and are non-empty on the original are checked, since an empty
    // renderer list is not written to the file.
    for (const VtkPropRenderer * renderer : { axial.GetPointer(), threeD.GetPointer() })
    {
      const PropertyList * list = original->GetRendererPropertyList(renderer);
      if (list != nullptr && !list->IsEmpty())
      {
        ExpectSameProperties(list, copy->GetRendererPropertyList(renderer), renderer->GetName());
      }
    }
    // Source names must match in order, which checks that the links survived through the saved
    // identifiers.
    EXPECT_EQ(NamesOf(loaded->GetSources(copy)), NamesOf(storage->GetSources(original)));
  }
}
} // namespace
} // namespace vemo
