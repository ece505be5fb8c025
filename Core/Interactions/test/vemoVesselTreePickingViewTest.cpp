#include <gtest/gtest.h>

#include <vtkImageData.h>
#include <vtkRenderer.h>

#include "vemoLogCapture.h"
#include "vemoVesselTreePickingView.h"
#include "vemoVesselTreeTestTrees.h"

// Pixels of the drawn picture against picks at those pixels. Needs an X
// display (xvfb-run); skips without one.
namespace vemo
{
namespace
{
/** Vessel 3 along x above the centre, vessel 9 along z on the patient's left
 * (the picture's right in the anterior view), vessel 5 hidden. */
VesselTreeHandle
MakeTree()
{
  const std::int32_t portal = VesselClassification::VT_PortalVein;
  const std::int32_t hepatic = VesselClassification::VT_HepaticVein;
  return testtrees::MakeTree({ { 3, -1, portal, 1, 1, true, { { -30, 0, 15, 6 }, { 0, 0, 15, 6 }, { 30, 0, 15, 6 } } },
                               { 9, 0, hepatic, 1, 1, true, { { 20, 0, -30, 4 }, { 20, 0, 0, 4 } } },
                               { 5, 0, hepatic, 1, 1, false, { { -20, 0, -30, 4 }, { -20, 0, 0, 4 } } } });
}

class VesselTreePickingViewTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    view = VesselTreePickingView::New();
    options.width = 120;
    options.height = 100;
    view->Draw(MakeTree(), "tree.ves", options);
  }

  /** True when the picture shows something at (column, row), row 0 at the top. */
  bool
  Drawn(int column, int row) const
  {
    const auto * pixel =
      static_cast<const unsigned char *>(view->GetImage()->GetScalarPointer(column, options.height - 1 - row, 0));
    return pixel[0] + pixel[1] + pixel[2] > 0;
  }

  VesselTreePickingView::Pointer view;
  ScenePngWriter::Options options;
};

TEST_F(VesselTreePickingViewTest, PixelCentresMapToDisplayPositions)
{
  const Point2D topLeft = VesselTreePickingView::DisplayPositionOfPixel(0, 0, 100);
  EXPECT_DOUBLE_EQ(topLeft[0], 0.5);
  EXPECT_DOUBLE_EQ(topLeft[1], 99.5);
  const Point2D bottomRight = VesselTreePickingView::DisplayPositionOfPixel(119, 99, 100);
  EXPECT_DOUBLE_EQ(bottomRight[0], 119.5);
  EXPECT_DOUBLE_EQ(bottomRight[1], 0.5);
}

TEST_F(VesselTreePickingViewTest, CellPicksAgreeWithThePictureAtEveryPixel)
{
  LogCapture log;
  // Pixels inside a drawn area or inside the background must agree; pixels at
  // the border of a silhouette nearly always (the picker's tolerance is a
  // small fraction of a pixel), while a picture shifted by a pixel against
  // the picks fails on about a third of them.
  int inside = 0;
  int insideAgree = 0;
  int border = 0;
  int borderAgree = 0;
  std::set<int> ids;
  for (int row = 0; row < options.height; ++row)
  {
    for (int column = 0; column < options.width; ++column)
    {
      const bool drawn = Drawn(column, row);
      bool isBorder = false;
      for (auto [dx, dy] : { std::pair{ -1, 0 }, std::pair{ 1, 0 }, std::pair{ 0, -1 }, std::pair{ 0, 1 } })
      {
        const int c = column + dx;
        const int r = row + dy;
        isBorder |= c >= 0 && r >= 0 && c < options.width && r < options.height && Drawn(c, r) != drawn;
      }
      const int id = view->PickAt(VesselTreePickingView::DisplayPositionOfPixel(column, row, options.height),
                                  VesselTreePicker::CellPickingMode);
      const bool agree = (id != VesselTreeData::ErrorId) == drawn;
      (isBorder ? border : inside) += 1;
      (isBorder ? borderAgree : insideAgree) += agree ? 1 : 0;
      if (id != VesselTreeData::ErrorId)
      {
        ids.insert(id);
      }
    }
  }
  EXPECT_EQ(insideAgree, inside);
  EXPECT_GT(border, 100);
  EXPECT_GE(borderAgree, 0.97 * border) << borderAgree << " of " << border;
  EXPECT_EQ(ids, (std::set<int>{ 3, 9 }));
  EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}

TEST_F(VesselTreePickingViewTest, EveryModePicksTheVesselAtItsProjectedCentre)
{
  vtkRenderer * renderer = view->GetRenderer()->GetVtkRenderer();
  const auto displayOf = [renderer](double x, double y, double z)
  {
    renderer->SetWorldPoint(x, y, z, 1.0);
    renderer->WorldToDisplay();
    Point2D display;
    display[0] = renderer->GetDisplayPoint()[0];
    display[1] = renderer->GetDisplayPoint()[1];
    return display;
  };
  struct Case
  {
    std::array<double, 3> world;
    int expected;
  };
  // On a sample of vessel 3, halfway between samples of vessel 9, on the
  // hidden vessel 5 and on the background.
  const Case cases[] = { { { 0, 0, 15 }, 3 },
                         { { 20, 0, -15 }, 9 },
                         { { -20, 0, -15 }, VesselTreeData::ErrorId },
                         { { 0, 0, -25 }, VesselTreeData::ErrorId } };
  for (const Case & c : cases)
  {
    const Point2D display = displayOf(c.world[0], c.world[1], c.world[2]);
    EXPECT_EQ(view->PickAt(display, VesselTreePicker::CellPickingMode), c.expected) << c.world[2];
    // The viewing ray meets sample spheres only: vessel 9 has none at z = -15.
    EXPECT_EQ(view->PickAt(display, VesselTreePicker::ViewingRayMode),
              c.expected == 9 ? VesselTreeData::ErrorId : c.expected)
      << c.world[2];
    EXPECT_EQ(view->PickWorld(Point3D(c.world.data())), c.expected == 9 ? VesselTreeData::ErrorId : c.expected)
      << c.world[2];
  }
  // The drawn surface point in front of a sample lies on its sphere.
  const Point2D onSample = displayOf(0, 0, 15);
  const Point3D surface = view->WorldPointAt(onSample);
  EXPECT_NEAR(surface[1], -3.0, 0.2); // a face of the ten-sided tube
  EXPECT_EQ(view->PickAt(onSample, VesselTreePicker::WorldPositionMode), 3);
  EXPECT_EQ(view->PickAt(displayOf(20, 0, 0), VesselTreePicker::WorldPositionMode), 9);
}
} // namespace
} // namespace vemo
