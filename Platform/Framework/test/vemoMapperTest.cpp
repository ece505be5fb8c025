/*
 * Tests how VtkMapper updates. CountingMapper counts how often the base class runs the shared and
 * the per-renderer generation steps, and the tests check when data is rebuilt, how visibility and
 * time steps are chosen per renderer, and how material and node properties reach a vtkProperty.
 * MapperFactory asks registered creators, newest first, ahead of the framework's surface creator.
 * Further tests cover the renderer registry by name and by render window, and the
 * RenderingManager, which only marks windows as needing an update.
 */
#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>

#include "vemoBaseRenderer.h"
#include "vemoCameraController.h"
#include "vemoMapperFactory.h"
#include "vemoMaterial.h"
#include "vemoRenderingManager.h"
#include "vemoSurface.h"
#include "vemoSurfaceVtkMapper3D.h"
#include "vemoVtkPropRenderer.h"

// Mappers, their factory and the renderer registry; nothing here draws, so no
// display is needed.
namespace vemo
{
namespace
{
/** Counts the update steps the base class runs. */
class CountingMapper : public VtkMapper
{
public:
  vemoClassMacro(CountingMapper, VtkMapper);
  vemoNewMacro(Self);

  vtkProp *
  GetVtkProp(BaseRenderer *) override
  {
    // The same actor serves every renderer, so visibility checks read what the last update set.
    return m_Actor;
  }
  void
  GenerateData() override
  {
    ++generated;
  }
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override
  {
    ++generatedForRenderer;
    // Calling the superclass keeps whatever the base class does per renderer, such as applying
    // visibility to the prop.
    Superclass::GenerateDataForRenderer(renderer);
  }

  int generated = 0;
  int generatedForRenderer = 0;

protected:
  // The constructor is protected, so instances come only from New().
  CountingMapper() = default;

private:
  vtkNew<vtkActor> m_Actor;
};

DataNode::Pointer
MakeNode(BaseData * data)
{
  // Null data is allowed, which gives a node without data for the factory tests.
  auto node = DataNode::New();
  node->SetData(data);
  return node;
}

TEST(VtkMapperTest, UpdateGeneratesDataOnlyWhenVisibleAndChanged)
{
  auto renderer = VtkPropRenderer::New("mapper.update");
  auto node = MakeNode(Surface::New());
  auto mapper = CountingMapper::New();
  mapper->SetDataNode(node);

  // Trace: the first update generates (1), an unchanged second update does not (still 1), and a
  // data change generates (2). While hidden, the change waits (still 2). Shown again, it generates
  // (3), and a new node generates (4).
  mapper->Update(renderer);
  EXPECT_EQ(mapper->generated, 1);
  mapper->Update(renderer);
  EXPECT_EQ(mapper->generated, 1) << "nothing changed";
  EXPECT_EQ(mapper->generatedForRenderer, 2) << "the per-renderer step runs on every update";

  node->GetData()->Modified();
  mapper->Update(renderer);
  EXPECT_EQ(mapper->generated, 2) << "data changed";

  node->SetVisibility(false, renderer);
  node->GetData()->Modified();
  mapper->Update(renderer);
  EXPECT_EQ(mapper->generated, 2) << "hidden nodes are not rebuilt";
  EXPECT_FALSE(mapper->GetVtkProp(renderer)->GetVisibility());

  node->SetVisibility(true, renderer);
  mapper->Update(renderer);
  EXPECT_EQ(mapper->generated, 3) << "the change missed while hidden is caught up";
  EXPECT_TRUE(mapper->GetVtkProp(renderer)->GetVisibility());

  auto other = MakeNode(Surface::New());
  mapper->SetDataNode(other);
  mapper->Update(renderer);
  EXPECT_EQ(mapper->generated, 4) << "another node";
}

TEST(VtkMapperTest, VisibilityFollowsTheRendererSpecificProperty)
{
  auto first = VtkPropRenderer::New("mapper.visibility.1");
  auto second = VtkPropRenderer::New("mapper.visibility.2");
  auto node = MakeNode(Surface::New());
  auto mapper = CountingMapper::New();
  EXPECT_FALSE(mapper->IsVisible(first)) << "no node";
  mapper->SetDataNode(node);
  EXPECT_TRUE(mapper->IsVisible(first)) << "visible by default";

  // The node-wide false applies to first. The renderer-specific true overrides it for second. A
  // null renderer sees only the node-wide value.
  node->SetVisibility(false);
  node->SetVisibility(true, second);
  EXPECT_FALSE(mapper->IsVisible(first));
  EXPECT_TRUE(mapper->IsVisible(second));
  EXPECT_FALSE(mapper->IsVisible(nullptr));
}

TEST(VtkMapperTest, TimeStepIsLimitedToTheDataSteps)
{
  auto renderer = VtkPropRenderer::New("mapper.time");
  auto surface = Surface::New();
  surface->Expand(3);
  auto node = MakeNode(surface);
  auto mapper = CountingMapper::New();
  mapper->SetDataNode(node);
  // A renderer step beyond the data's last step, 7 here, maps to the last step, 2.
  for (const auto & [rendererStep, dataStep] : { std::pair{ 0u, 0u }, { 2u, 2u }, { 7u, 2u } })
  {
    renderer->SetTimeStep(rendererStep);
    EXPECT_EQ(mapper->GetTimeStep(renderer), dataStep) << "renderer step " << rendererStep;
  }
}

TEST(VtkMapperTest, MaterialAndNodePropertiesReachTheVtkProperty)
{
  // The four arguments become the diffuse colour and the opacity. The colour coefficient becomes
  // the diffuse coefficient.
  auto material = Material::New(0.2, 0.4, 0.6, 0.8);
  material->SetColorCoefficient(0.7);
  material->SetSpecularColor(0.1, 0.2, 0.3);
  material->SetSpecularCoefficient(0.5);
  material->SetSpecularPower(33.0);
  material->SetInterpolation(Material::Phong);
  material->SetRepresentation(Material::Wireframe);

  vtkNew<vtkActor> actor;
  VtkMapper::ApplyMaterial(*material, actor->GetProperty());
  vtkProperty * property = actor->GetProperty();
  double rgb[3];
  property->GetDiffuseColor(rgb);
  EXPECT_DOUBLE_EQ(rgb[0], 0.2);
  EXPECT_DOUBLE_EQ(rgb[1], 0.4);
  EXPECT_DOUBLE_EQ(rgb[2], 0.6);
  EXPECT_DOUBLE_EQ(property->GetOpacity(), 0.8);
  EXPECT_DOUBLE_EQ(property->GetDiffuse(), 0.7);
  property->GetSpecularColor(rgb);
  EXPECT_DOUBLE_EQ(rgb[2], 0.3);
  EXPECT_DOUBLE_EQ(property->GetSpecular(), 0.5);
  EXPECT_DOUBLE_EQ(property->GetSpecularPower(), 33.0);
  EXPECT_EQ(property->GetInterpolation(), VTK_PHONG);
  EXPECT_EQ(property->GetRepresentation(), VTK_WIREFRAME);

  // "color" and "opacity" override the material, per renderer.
  auto renderer = VtkPropRenderer::New("mapper.material");
  auto node = MakeNode(Surface::New());
  node->ReplaceProperty("material", material);
  // The colour is set for all renderers and the opacity only for this renderer, so the two
  // overrides are checked at different levels.
  node->SetColor(1.0f, 0.0f, 0.0f);
  node->SetOpacity(0.25f, renderer);
  auto mapper = CountingMapper::New();
  mapper->SetDataNode(node);
  vtkNew<vtkActor> nodeActor;
  mapper->ApplyColorAndOpacityProperties(renderer, nodeActor);
  nodeActor->GetProperty()->GetDiffuseColor(rgb);
  EXPECT_DOUBLE_EQ(rgb[0], 1.0);
  EXPECT_DOUBLE_EQ(rgb[1], 0.0);
  nodeActor->GetProperty()->GetSpecularColor(rgb);
  EXPECT_DOUBLE_EQ(rgb[2], 0.3) << "the node's colour leaves the material's specular colour";
  EXPECT_DOUBLE_EQ(nodeActor->GetProperty()->GetOpacity(), 0.25);
  EXPECT_EQ(nodeActor->GetProperty()->GetRepresentation(), VTK_WIREFRAME) << "from the material";
  // Without a renderer only node-wide properties apply, so the opacity falls back to the
  // material's 0.8.
  mapper->ApplyColorAndOpacityProperties(nullptr, nodeActor);
  EXPECT_DOUBLE_EQ(nodeActor->GetProperty()->GetOpacity(), 0.8) << "the global list has the material's opacity only";
}

class MapperFactoryTest : public ::testing::Test
{
protected:
  void
  TearDown() override
  {
    // Creators live in the factory for the whole process, so each one a test registered is removed
    // here to leave later tests with the framework's creator alone.
    for (const auto id : registered)
    {
      MapperFactory::UnregisterCreator(id);
    }
  }
  MapperFactory::CreatorId
  Register(MapperFactory::Creator creator)
  {
    // The id is kept for TearDown and returned so a test can remove the creator itself.
    registered.push_back(MapperFactory::RegisterCreator(std::move(creator)));
    return registered.back();
  }
  std::vector<MapperFactory::CreatorId> registered;
};

TEST_F(MapperFactoryTest, FrameworkCreatesSurfaceMappersFor3DOnly)
{
  auto node = MakeNode(Surface::New());
  auto mapper = MapperFactory::CreateMapper(node, DataNode::Standard3D);
  ASSERT_NE(dynamic_cast<SurfaceVtkMapper3D *>(mapper.GetPointer()), nullptr);
  EXPECT_EQ(mapper->GetDataNode(), node.GetPointer());
  // The factory binds the node to the mapper but does not store the mapper in the node.
  EXPECT_EQ(node->GetMapper(DataNode::Standard3D), nullptr) << "the node's slot is the caller's business";

  EXPECT_TRUE(MapperFactory::CreateMapper(node, DataNode::Standard2D).IsNull());
  // A node without data and a null node both give no mapper.
  EXPECT_TRUE(MapperFactory::CreateMapper(MakeNode(nullptr), DataNode::Standard3D).IsNull());
  EXPECT_TRUE(MapperFactory::CreateMapper(nullptr, DataNode::Standard3D).IsNull());
}

TEST_F(MapperFactoryTest, LatestCreatorIsAskedFirstAndCanBeRemoved)
{
  std::vector<std::string> asked;
  const auto declining = this->Register(
    [&](DataNode *, DataNode::MapperSlotId)
    {
      asked.push_back("declining");
      return VtkMapper::Pointer();
    });
  const auto counting = this->Register(
    [&](DataNode *, DataNode::MapperSlotId slot) -> VtkMapper::Pointer
    {
      asked.push_back("counting");
      if (slot != DataNode::Standard3D)
      {
        return nullptr;
      }
      return VtkMapper::Pointer(CountingMapper::New());
    });
  EXPECT_NE(declining, counting);

  auto node = MakeNode(Surface::New());
  auto mapper = MapperFactory::CreateMapper(node, DataNode::Standard3D);
  EXPECT_NE(dynamic_cast<CountingMapper *>(mapper.GetPointer()), nullptr) << "overrides the framework's surface mapper";
  EXPECT_EQ(mapper->GetDataNode(), node.GetPointer()) << "bound by the factory";
  // Counting answers first, so the older declining creator is never asked.
  EXPECT_EQ(asked, std::vector<std::string>{ "counting" });

  asked.clear();
  EXPECT_TRUE(MapperFactory::CreateMapper(node, DataNode::Standard2D).IsNull());
  // When every creator declines, all are asked, newest first, and the framework's creator also
  // declines for 2D.
  EXPECT_EQ(asked, (std::vector<std::string>{ "counting", "declining" }));

  EXPECT_TRUE(MapperFactory::UnregisterCreator(counting));
  EXPECT_FALSE(MapperFactory::UnregisterCreator(counting));
  EXPECT_FALSE(MapperFactory::UnregisterCreator(0)) << "the framework's creator stays";
  // With counting gone, declining returns null and the framework's surface mapper answers again.
  EXPECT_NE(dynamic_cast<SurfaceVtkMapper3D *>(MapperFactory::CreateMapper(node, DataNode::Standard3D).GetPointer()),
            nullptr);
  // A null creator is refused with id 0, so it is never registered and TearDown has nothing to
  // remove for it.
  EXPECT_EQ(MapperFactory::RegisterCreator(nullptr), 0u);
}

TEST_F(MapperFactoryTest, RendererKeepsTheCreatedMapperInTheNode)
{
  auto renderer = VtkPropRenderer::New("factory.renderer");
  auto node = MakeNode(Surface::New());
  // The mapper is created for the renderer's mapper slot, which is 3D by default here, and stored
  // in the node. Later calls return the stored mapper.
  VtkMapper * mapper = renderer->GetOrCreateMapper(node);
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(node->GetMapper(DataNode::Standard3D), mapper);
  EXPECT_EQ(renderer->GetOrCreateMapper(node), mapper) << "made once";

  auto flat = VtkPropRenderer::New("factory.renderer.2d", DataNode::Standard2D);
  // No creator makes a 2D mapper for a surface, so a 2D renderer gets none.
  EXPECT_EQ(flat->GetOrCreateMapper(node), nullptr);
}

TEST(BaseRendererTest, RenderersAreFoundByNameAndWindowWhileTheyLive)
{
  auto * manager = RenderingManager::GetInstance();
  // The window pointer is kept past the renderers' lifetime so the manager can be asked about it
  // afterwards.
  vtkRenderWindow * window = nullptr;
  {
    auto front = VtkPropRenderer::New("registry.front");
    auto side = VtkPropRenderer::New("registry.side", DataNode::Standard2D);
    window = front->GetRenderWindow();
    EXPECT_EQ(BaseRenderer::GetByName("registry.front"), front.GetPointer());
    EXPECT_EQ(BaseRenderer::GetByName("registry.side"), side.GetPointer());
    EXPECT_EQ(side->GetMapperID(), DataNode::Standard2D);
    EXPECT_EQ(BaseRenderer::GetInstance(window), front.GetPointer());
    EXPECT_EQ(BaseRenderer::GetInstance(side->GetRenderWindow()), side.GetPointer());
    EXPECT_EQ(BaseRenderer::GetByName("registry.none"), nullptr);
    EXPECT_EQ(BaseRenderer::GetInstance(nullptr), nullptr);
    EXPECT_TRUE(manager->IsRegistered(window));
    const auto & windows = manager->GetAllRegisteredRenderWindows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), side->GetRenderWindow()), windows.end());

    // Renaming moves the registry entry, and the old name finds nothing.
    side->SetName("registry.renamed");
    EXPECT_EQ(BaseRenderer::GetByName("registry.side"), nullptr);
    EXPECT_EQ(BaseRenderer::GetByName("registry.renamed"), side.GetPointer());

    manager->RequestUpdate(window);
    EXPECT_TRUE(manager->IsUpdatePending(window));
  }
  EXPECT_EQ(BaseRenderer::GetByName("registry.front"), nullptr);
  EXPECT_EQ(BaseRenderer::GetByName("registry.renamed"), nullptr);
  EXPECT_FALSE(manager->IsRegistered(window));
  // Destroying a renderer removes its name, its window registration and any pending request for
  // that window.
  EXPECT_FALSE(manager->IsUpdatePending(window)) << "requests of a closed window are forgotten";
}

TEST(BaseRendererTest, DefaultNamesAreUnique)
{
  auto first = VtkPropRenderer::New();
  auto second = VtkPropRenderer::New();
  // Unnamed renderers get distinct generated names and are registered under them.
  EXPECT_NE(first->GetName(), second->GetName());
  EXPECT_EQ(BaseRenderer::GetByName(second->GetName()), second.GetPointer());
}

TEST(RenderingManagerTest, RequestsOnlyMarkWindows)
{
  // Marking never draws, so it works without a display.
  auto * manager = RenderingManager::GetInstance();
  auto first = VtkPropRenderer::New("requests.1");
  auto second = VtkPropRenderer::New("requests.2");
  manager->RequestUpdate(first->GetRenderWindow());
  EXPECT_TRUE(manager->IsUpdatePending(first->GetRenderWindow()));
  EXPECT_FALSE(manager->IsUpdatePending(second->GetRenderWindow()));
  // RequestUpdateAll marks every registered window.
  manager->RequestUpdateAll();
  EXPECT_TRUE(manager->IsUpdatePending(second->GetRenderWindow()));

  vtkNew<vtkRenderWindow> stranger;
  // A window no renderer registered is ignored.
  manager->RequestUpdate(stranger);
  EXPECT_FALSE(manager->IsUpdatePending(stranger)) << "not registered";
}

TEST(RenderingManagerTest, InitializeViewRefusesWhatItCannotShow)
{
  auto * manager = RenderingManager::GetInstance();
  auto renderer = VtkPropRenderer::New("initialize.refused");
  // Null geometry, geometry without time steps and an unregistered window are each refused. The
  // camera controller is left without view bounds.
  EXPECT_FALSE(manager->InitializeView(renderer->GetRenderWindow(), nullptr));
  EXPECT_FALSE(manager->InitializeView(renderer->GetRenderWindow(), TimeGeometry::New())) << "no time steps";
  EXPECT_FALSE(renderer->GetCameraController()->HasViewBounds());
  vtkNew<vtkRenderWindow> stranger;
  EXPECT_FALSE(manager->InitializeView(stranger, Surface::New()->GetTimeGeometry()));
}
} // namespace
} // namespace vemo
