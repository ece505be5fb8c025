/*
 * Checks a monitor that watches the nodes of a data storage and reports changed nodes by name to
 * its node-changed observers. SetUp builds a storage with an image node and a surface node,
 * attaches a monitor with rendering requests off, and records each reported name in `changed`. The
 * first test expects property, data and in-place changes to be reported only by Poll, once per
 * changed node, and never again by the next Poll. The second turns rendering requests on and asks
 * the rendering manager which render windows were marked for an update. The third expects
 * additions and removals to reach the observer at once, and a storage swap to stop all reporting
 * from the old storage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "vemoDataStorageMonitor.h"
#include "vemoRenderingManager.h"
#include "vemoVtkPropRenderer.h"
#include "vemoImage.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLookupTableProperty.h"
#include "vemoSurface.h"

namespace vemo
{
namespace
{
// Builds a 4 x 3 x 2 image of unsigned chars; the "data replaced" case also uses it as fresh data
// that must count as a change.
Image::Pointer
SmallImage()
{
  auto image = Image::New();
  const unsigned int dims[3] = { 4, 3, 2 };
  image->Initialize(PixelType(PixelType::UChar), 3, dims);
  return image;
}

class DataStorageMonitorTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    storage = DataStorage::New();
    image = DataNode::New();
    image->SetName("image");
    image->SetData(SmallImage());
    storage->Add(image);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(0, 0, 0);
    polyData->SetPoints(points);
    auto surfaceData = Surface::New();
    surfaceData->SetVtkPolyData(polyData);
    surface = DataNode::New();
    surface->SetName("surface");
    surface->SetData(surfaceData);
    storage->Add(surface);

    monitor = DataStorageMonitor::New();
    // With rendering requests off, Poll only calls the observers and marks no render window; only
    // the second test turns them on.
    monitor->SetRequestsRendering(false);
    monitor->SetDataStorage(storage);
    // The observer captures `this` and appends to the fixture's vector, which each case clears
    // before making its change.
    monitor->AddNodeChangedObserver([this](DataNode * node) { changed.push_back(node->GetName()); });
  }

  DataStorage::Pointer storage;
  DataNode::Pointer image;
  DataNode::Pointer surface;
  DataStorageMonitor::Pointer monitor;
  std::vector<std::string> changed;
};

TEST_F(DataStorageMonitorTest, EveryKindOfChangeIsSeenOnceAndNothingElse)
{
  // Poll returns the number of changed nodes; 0 right after SetDataStorage shows that attaching
  // sets the baseline.
  EXPECT_EQ(monitor->Poll(), 0u) << "nothing changed since the monitor started";
  struct Case
  {
    const char * what;
    std::function<void()> change;
    std::vector<std::string> expected;
  };
  LevelWindow levelWindow;
  levelWindow.SetWindowBounds(0, 50);
  auto table = LookupTable::New();
  // The table is attached and polled once (1 change) before the cases, so the later in-place
  // recolour of `table` starts from a seen state.
  image->SetProperty("LookupTable", LookupTableProperty::New(table));
  EXPECT_EQ(monitor->Poll(), 1u);
  const Case cases[] = {
    { "colour", [&] { image->SetColor(1.0f, 0.0f, 0.0f); }, { "image" } },
    // The existing property's value is copied: only the property itself is modified.
    { "colour again", [&] { image->SetColor(0.0f, 1.0f, 0.0f); }, { "image" } },
    { "opacity", [&] { surface->SetOpacity(0.5f); }, { "surface" } },
    { "visibility", [&] { surface->SetVisibility(false); }, { "surface" } },
    { "grey-value window",
      [&] { image->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow)); },
      { "image" } },
    { "voxels changed in place",
      [&]
      {
        // Writing through the raw buffer alone is not noticed; the explicit Modified on the data
        // below is what the monitor sees.
        static_cast<unsigned char *>(static_cast<Image *>(image->GetData())->GetData())[0] = 7;
        image->GetData()->Modified();
      },
      { "image" } },
    { "poly data changed in place",
      [&]
      {
        // As with the voxels, only the Modified call on the poly data makes the moved point
        // visible.
        static_cast<Surface *>(surface->GetData())->GetVtkPolyData()->GetPoints()->SetPoint(0, 1, 2, 3);
        static_cast<Surface *>(surface->GetData())->GetVtkPolyData()->Modified();
      },
      { "surface" } },
    { "lookup table recoloured in place",
      [&]
      {
        const double red[4] = { 1.0, 0.0, 0.0, 1.0 };
        // Nothing is called on the node or its property, yet the case expects "image": a change
        // inside a table referenced by a property counts as a change of the node.
        table->SetTableValue(1, red);
      },
      { "image" } },
    { "data replaced", [&] { image->SetData(SmallImage()); }, { "image" } },
    { "two nodes",
      [&]
      {
        // The comparison below is exact, so the observer must be called with image first, then
        // surface.
        image->SetIntProperty("layer", 3);
        surface->SetBoolProperty("binary", false);
      },
      { "image", "surface" } },
    { "nothing", [] {}, {} },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    changed.clear();
    c.change();
    // The count from Poll must equal the number of names the observer received in this poll.
    EXPECT_EQ(monitor->Poll(), c.expected.size());
    EXPECT_EQ(changed, c.expected);
    // A second Poll at once returns 0, so each change is consumed by the poll that reports it.
    EXPECT_EQ(monitor->Poll(), 0u) << "seen once";
  }
}

TEST_F(DataStorageMonitorTest, MarksOnlyTheWindowsShowingTheChangedNode)
{
  // Marking needs no display.
  auto threeD = VtkPropRenderer::New("monitor.3d", DataNode::Standard3D);
  auto slices = VtkPropRenderer::New("monitor.2d", DataNode::Standard2D);
  threeD->SetDataStorage(storage);
  slices->SetDataStorage(storage);
  auto * manager = RenderingManager::GetInstance();
  // Asks whether the manager holds an update request for the renderer's window; each case checks
  // both windows.
  const auto pending = [manager](const VtkPropRenderer * renderer)
  { return manager->IsUpdatePending(renderer->GetRenderWindow()); };
  // From here Poll also marks the windows that show a changed node.
  monitor->SetRequestsRendering(true);
  struct Case
  {
    const char * what;
    std::function<void()> change;
    bool threeD;
    bool slices;
  };
  const Case cases[] = {
    { "a surface: 3D only", [&] { surface->SetColor(1.0f, 0.0f, 0.0f); }, true, false },
    { "an image: slices only", [&] { image->SetOpacity(0.5f); }, false, true },
    { "nothing", [] {}, false, false },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    // A fresh start: clears the marks of the windows (without drawing them).
    for (const VtkPropRenderer * renderer : { threeD.GetPointer(), slices.GetPointer() })
    {
      // Done inside the loop so each case starts with no window marked, and a mark left by one
      // case cannot satisfy the next.
      manager->RemoveRenderWindow(renderer->GetRenderWindow());
      manager->AddRenderWindow(renderer->GetRenderWindow());
    }
    c.change();
    // Only the marks matter here, so the count from Poll is ignored.
    monitor->Poll();
    // A surface change marks only the 3D window, an image change only the 2D one, and no change
    // marks neither.
    EXPECT_EQ(pending(threeD), c.threeD);
    EXPECT_EQ(pending(slices), c.slices);
  }
  // Work finished on another thread marks every window once taken over.
  manager->RemoveRenderWindow(threeD->GetRenderWindow());
  manager->AddRenderWindow(threeD->GetRenderWindow());
  // The thread is joined before the checks, so its request has been made but not yet applied to
  // any window.
  std::thread([manager] { manager->RequestUpdateAllFromAnyThread(); }).join();
  // A request from another thread marks nothing until TakeRequestsFromOtherThreads runs on this
  // thread; that returns true once, then false when no requests remain.
  EXPECT_FALSE(pending(threeD));
  EXPECT_TRUE(manager->TakeRequestsFromOtherThreads());
  EXPECT_TRUE(pending(threeD));
  EXPECT_FALSE(manager->TakeRequestsFromOtherThreads());
  // Turned off again so later Polls mark no window.
  monitor->SetRequestsRendering(false);
}

TEST_F(DataStorageMonitorTest, AddedAndRemovedNodesAreSeenAtOnce)
{
  auto added = DataNode::New();
  added->SetName("added");
  storage->Add(added);
  // The add is reported during Add itself, before any poll, and the next Poll returns 0, so an
  // addition is not counted twice.
  EXPECT_EQ(changed, std::vector<std::string>{ "added" }) << "without a poll";
  EXPECT_EQ(monitor->Poll(), 0u);
  storage->Remove(added);
  // The removal is reported at once under the same name, giving "added" twice.
  EXPECT_EQ(changed, (std::vector<std::string>{ "added", "added" }));
  EXPECT_EQ(monitor->Poll(), 0u);

  // Another storage: the old one is no longer watched.
  auto other = DataStorage::New();
  // After the swap, neither a property change nor an add in the old storage is reported.
  monitor->SetDataStorage(other);
  changed.clear();
  image->SetColor(0.2f, 0.2f, 0.2f);
  storage->Add(DataNode::New());
  EXPECT_EQ(monitor->Poll(), 0u);
  EXPECT_TRUE(changed.empty());
  // A null storage is accepted, and Poll then reports nothing.
  monitor->SetDataStorage(nullptr);
  EXPECT_EQ(monitor->Poll(), 0u);
}
} // namespace
} // namespace vemo
