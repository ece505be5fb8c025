#include <gtest/gtest.h>

#include <cstdlib>

#include <vtkSphereSource.h>

#include "vemoRenderingManager.h"
#include "vemoScenePngWriter.h"
#include "vemoSurface.h"
#include "vemoVtkPropRenderer.h"

// Runs as its own process: the process connects to the display once, so the
// display must be missing before anything draws.
namespace vemo
{
namespace
{
TEST(RenderingWithoutDisplayTest, DrawingThrowsInsteadOfAborting)
{
  // A display number that no server serves.
  setenv("DISPLAY", ":4711", 1);
  ASSERT_FALSE(BaseRenderer::IsDisplayAvailable());

  vtkNew<vtkSphereSource> sphere;
  sphere->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(sphere->GetOutput());
  auto node = DataNode::New();
  node->SetData(surface);
  auto storage = DataStorage::New();
  storage->Add(node);

  try
  {
    ScenePngWriter::RenderToImage(storage, ScenePngWriter::Options());
    ADD_FAILURE() << "no exception";
  }
  catch (const itk::ExceptionObject & error)
  {
    EXPECT_NE(std::string(error.GetDescription()).find("no X display"), std::string::npos) << error.GetDescription();
  }

  auto renderer = VtkPropRenderer::New("no.display");
  renderer->SetDataStorage(storage);
  auto * manager = RenderingManager::GetInstance();
  manager->RequestUpdateAll(); // marking needs no display
  EXPECT_TRUE(manager->IsUpdatePending(renderer->GetRenderWindow()));
  EXPECT_THROW(manager->ExecutePendingRequests(), itk::ExceptionObject);
  EXPECT_THROW(renderer->Render(), itk::ExceptionObject);
}
} // namespace
} // namespace vemo
