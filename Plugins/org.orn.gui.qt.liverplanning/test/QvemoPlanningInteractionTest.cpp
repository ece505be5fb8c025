/*
 * Drives the liver planning view through a shown multi-widget, with real mouse and key events, and
 * checks the results against camera projections and the phantom's own geometry. A single phantom
 * is generated once per suite. Each test then gets a fresh data storage holding the phantom's
 * liver mask and portal tree, a multi-widget showing that storage, and a planning view wired to
 * the widget. The fixture's helpers flush rendering, grab framebuffers, project world points to
 * widget pixels, click, and measure how much of a small disc shows a given colour. The tests
 * compare picked start points, vessel selections, landmark positions, undo steps and drawn colours
 * with those projections. When no GUI application could be made, SetUp skips every test before any
 * of this is built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBox>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <QWidget>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "QvemoLiverPlanningView.h"
#include "QvemoPlanningInteraction.h"
#include "QvemoStdMultiWidget.h"
#include "vemoDeformablePlane.h"
#include "vemoHostScene.h"
#include "vemoIOUtil.h"
#include "vemoLiverPhantom.h"
#include "vemoNodeSelector.h"
#include "vemoPhantomData.h"
#include "vemoPlanningClickTesting.h"
#include "vemoPointSet.h"
#include "vemoPointSetVtkMapper.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoRenderingManager.h"
#include "vemoUndoController.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoWorldPointPicker.h"

// The planning view's clicks in a real multi-widget (X display, real OpenGL):
// start points from slice and 3D views, vessel picking in 3D with the
// classification palette, and the cutting landmarks with the curved plane.
// Expected positions come from the cameras and the phantom's own samples.
namespace
{
using vemo::DataNode;
using vemo::Point3D;
using vemo::clicktesting::BestChromaDistance;
using vemo::clicktesting::BoundaryVoxels;
using vemo::clicktesting::DistanceToNearest;
using vemo::clicktesting::FindLoneVessel;
using vemo::clicktesting::LiverPixels;
using vemo::clicktesting::VesselTarget;

using vemo::clicktesting::GuiEnvironment;
// Registers the GUI environment during static initialisation, so it is in place before the tests
// run; gtest takes ownership of the object and deletes it.
const ::testing::Environment * const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// Builds a Point3D from three coordinates, for the offsets and positions written out in the tests.
Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

// The centre of a phantom vessel sample as a point, for measuring how far a pick lies from the
// vessel's centre line.
Point3D
ToPoint(const vemo::PhantomSample & s)
{
  return P(s.x, s.y, s.z);
}

/** The small phantom's liver and portal tree in a shown multi-widget, the view on it. */
class PlanningInteractionTest : public ::testing::Test
{
protected:
  // Starts the host module and generates the phantom with default parameters, once for the whole
  // suite, and only when a GUI application exists; otherwise s_Phantom stays null and SetUp skips
  // each test before reading it.
  static void
  SetUpTestSuite()
  {
    if (GuiEnvironment::application)
    {
      vemo::HostScene::StartModule();
      s_Phantom = new vemo::PhantomCase(vemo::LiverPhantom::Generate(vemo::PhantomParameters{}));
    }
  }
  // Deleting a null pointer does nothing, so this also holds when no display made the suite skip.
  static void
  TearDownTestSuite()
  {
    delete s_Phantom;
    s_Phantom = nullptr;
  }

  // The order matters: the storage is filled before the widget gets it, the widget is shown and
  // exposed before its views are initialised, and the view is handed the widget only after its
  // controls exist in m_Parent.
  void
  SetUp() override
  {
    // GTEST_SKIP inside SetUp skips the test body, and no data is built for it.
    if (!GuiEnvironment::application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    const auto & volume = s_Phantom->volume;
    m_Storage = vemo::DataStorage::New();
    m_Liver = vemo::HostScene::Add(m_Storage, vemo::PhantomData::ToImage(volume, volume.liver), "liver");
    // The liver image carries the "binary" property before any widget is given the storage.
    m_Liver->SetBoolProperty("binary", true);
    m_Tree = vemo::VesselTreeData::New();
    m_Tree->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->portal), 0);
    m_TreeNode = vemo::HostScene::Add(m_Storage, m_Tree, "portal vein");

    m_Widget = std::make_unique<QvemoStdMultiWidget>();
    m_Widget->resize(900, 700);
    m_Widget->SetDataStorage(m_Storage);
    m_Widget->show();
    // The render widgets need an exposed window before InitializeViews can render; an ASSERT
    // failing here ends the test before the view is made.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Widget.get()));
    ASSERT_TRUE(m_Widget->InitializeViews());

    m_View = std::make_unique<QvemoLiverPlanningView>();
    m_View->SetDataStorage(m_Storage);
    m_Parent = std::make_unique<QWidget>();
    // The controls go into a parent that stays hidden; ShowPageOf shows it for the tests that need
    // the controls to take input.
    m_View->CreatePartControl(m_Parent.get());
    // From here on, the view's interaction acts on clicks in this widget's render windows.
    m_View->StdMultiWidgetAvailable(*m_Widget);
    this->Draw();
  }

  // The view is destroyed first, while its parent and the widget it was given still exist.
  // Clearing the undo controller, which is shared by all tests, keeps each test's undo step counts
  // and descriptions starting from an empty history.
  void
  TearDown() override
  {
    m_View.reset();
    m_Parent.reset();
    m_Widget.reset();
    vemo::UndoController::GetInstance()->Clear();
  }

  // Finds a control in the view's parent by object name. A miss records a non-fatal failure that
  // names the control and returns nullptr.
  template<class T>
  T *
  Child(const char * name) const
  {
    auto * child = m_Parent->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  /** Draws what was asked for, as the workbench's timer does. */
  void
  Draw()
  {
    // Events are delivered first, so that render requests posted by the last input are queued
    // before they are executed. Events again after rendering pick up anything the rendering
    // posted.
    QApplication::processEvents();
    vemo::RenderingManager::GetInstance()->ExecutePendingRequests();
    m_Widget->RenderViews();
    QApplication::processEvents();
  }

  QImage
  Grab(int view)
  {
    // Draws first, so the picture shows the state after the last input rather than an earlier
    // frame.
    this->Draw();
    QImage picture = m_Widget->GetRenderWidget(view)->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
    // If VEMO_TEST_PICTURES names a folder, each grab is saved there as test-view-counter, e.g. a
    // folder /tmp gives /tmp/SomeTest-3-0.png for the first grab of view 3.
    if (const char * folder = std::getenv("VEMO_TEST_PICTURES"))
    {
      picture.save(QString("%1/%2-%3-%4.png")
                     .arg(folder, ::testing::UnitTest::GetInstance()->current_test_info()->name())
                     .arg(view)
                     .arg(m_Pictures++));
    }
    return picture;
  }

  vtkCamera *
  Camera(int view) const
  {
    return m_Widget->GetRenderer(view)->GetVtkRenderer()->GetActiveCamera();
  }

  // Projects with the widget's logical size and floors rather than rounds, so a projection at
  // (10.7, 4.2) gives pixel (10, 4), the pixel that holds the point.
  QPoint
  PixelOf(int view, const Point3D & world) const
  {
    QWidget * widget = m_Widget->GetRenderWidget(view);
    const auto xy = vemo::TestCamera::Project(Camera(view), widget->width(), widget->height(), world);
    return QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1])));
  }

  // Draws after the click, so the checks that follow see the rendered result of the click.
  void
  Click(int view, const QPoint & pixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::mouseClick(m_Widget->GetRenderWidget(view), Qt::LeftButton, modifiers, pixel);
    this->Draw();
  }

  /** The vessel that the 3D view shows alone, closer up and without the
   * plane outlines (which would be drawn over it). */
  std::optional<VesselTarget>
  LoneVessel()
  {
    // Every call zooms the 3D camera by another factor of 2, so a test calls this once and
    // searches for more vessels with FindLoneVessel directly.
    m_Widget->SetWidgetPlanesVisibility(false);
    Camera(QvemoStdMultiWidget::ThreeD)->Zoom(2.0);
    // Renders the hidden planes and the zoomed camera before the search, so the screen matches the
    // camera the search projects with.
    Grab(QvemoStdMultiWidget::ThreeD);
    QWidget * widget = m_Widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
    return FindLoneVessel(s_Phantom->portal, Camera(QvemoStdMultiWidget::ThreeD), widget->width(), widget->height());
  }

  /** Millimetres per pixel of a slice view (its camera is parallel). */
  double
  PixelSize(int view) const
  {
    // A parallel camera's parallel scale is half the view height in world units. For example, a
    // scale of 100 mm in a 350 pixel high view gives 200 / 350 ≈ 0.57 mm per pixel.
    return 2.0 * Camera(view)->GetParallelScale() / m_Widget->GetRenderWidget(view)->height();
  }

  /** The smallest ChromaDistance of the pixels within `reach` of a pixel. */
  static double
  ChromaNear(const QImage & picture, const QPoint & pixel, const float rgb[3], int reach = 1)
  {
    double best = std::numeric_limits<double>::infinity();
    for (int dy = -reach; dy <= reach; ++dy)
    {
      for (int dx = -reach; dx <= reach; ++dx)
      {
        const QPoint p = pixel + QPoint(dx, dy);
        if (picture.rect().contains(p))
        {
          best = std::min(best, vemo::clicktesting::ChromaDistance(picture.pixelColor(p), rgb[0], rgb[1], rgb[2]));
        }
      }
    }
    return best;
  }

  /** The share of the pixels within `radius` pixels of a pixel that show the
   * colour's hue (ChromaDistance below 0.1) and are not dark. */
  static double
  ColouredShare(const QImage & picture, const QPoint & centre, double radius, const float rgb[3])
  {
    // Counts only the disc pixels that lie inside the picture, so a disc cut by the picture's edge
    // is measured over its visible part. A centre far off the picture gives 0. For example, radius
    // 2 gives reach 2 and 13 pixels in the disc: the centre, 4 at distance 1, 4 diagonal ones at
    // about 1.41, and 4 at distance 2.
    int inside = 0;
    int coloured = 0;
    const int reach = static_cast<int>(std::ceil(radius));
    for (int dy = -reach; dy <= reach; ++dy)
    {
      for (int dx = -reach; dx <= reach; ++dx)
      {
        const QPoint p = centre + QPoint(dx, dy);
        if (std::hypot(dx, dy) > radius || !picture.rect().contains(p))
        {
          continue;
        }
        ++inside;
        const QColor colour = picture.pixelColor(p);
        // The value test rejects dark pixels, so a near-black pixel whose hue happens to be close
        // still does not count as coloured.
        if (colour.valueF() > 0.25 && vemo::clicktesting::ChromaDistance(colour, rgb[0], rgb[1], rgb[2]) < 0.1)
        {
          ++coloured;
        }
      }
    }
    return inside > 0 ? static_cast<double>(coloured) / inside : 0.0;
  }

  /** Radius in pixels of a sphere of `radius` millimetres around the point, from the camera alone. */
  double
  RadiusPixels(int view, const Point3D & centre, double radius) const
  {
    double up[3];
    Camera(view)->GetViewUp(up);
    QWidget * widget = m_Widget->GetRenderWidget(view);
    const auto a = vemo::TestCamera::Project(Camera(view), widget->width(), widget->height(), centre);
    const auto b =
      vemo::TestCamera::Project(Camera(view),
                                widget->width(),
                                widget->height(),
                                P(centre[0] + radius * up[0], centre[1] + radius * up[1], centre[2] + radius * up[2]));
    return std::hypot(b[0] - a[0], b[1] - a[1]);
  }

  /** Shows the planning page that holds the widget, in a shown parent, so that it takes mouse and keys. */
  void
  ShowPageOf(QWidget * child)
  {
    // Mouse and key events only reach visible widgets, so the hidden parent is given a size, shown
    // and waited for before the page is chosen.
    m_Parent->resize(420, 900);
    m_Parent->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Parent.get()));
    auto * pages = Child<QToolBox>("pages");
    // Chooses the toolbox page that contains the child; the child becomes visible only on the
    // current page, which the final ASSERT checks.
    for (int i = 0; i < pages->count(); ++i)
    {
      if (pages->widget(i)->isAncestorOf(child))
      {
        pages->setCurrentIndex(i);
      }
    }
    QApplication::processEvents();
    ASSERT_TRUE(child->isVisible());
  }

  /** The coordinates a row of the landmark table shows. */
  static Point3D
  RowPosition(QTableWidget * table, int row)
  {
    // Columns 1 to 3 hold x, y and z; column 0 holds the point's number. Text that is not a number
    // reads as 0.
    Point3D p;
    for (int c = 0; c < 3; ++c)
    {
      p[c] = table->item(row, c + 1)->text().toDouble();
    }
    return p;
  }

  // Shared by every test of the suite; it stays null when there is no display.
  static vemo::PhantomCase * s_Phantom;
  vemo::DataStorage::Pointer m_Storage;
  DataNode::Pointer m_Liver;
  vemo::VesselTreeData::Pointer m_Tree;
  DataNode::Pointer m_TreeNode;
  std::unique_ptr<QvemoStdMultiWidget> m_Widget;
  std::unique_ptr<QvemoLiverPlanningView> m_View;
  std::unique_ptr<QWidget> m_Parent;
  // Counts the saved pictures of one test, so that grabs of the same view get distinct file names.
  // Each test has its own fixture, so the count starts at 0 in every test.
  int m_Pictures = 0;
};

vemo::PhantomCase * PlanningInteractionTest::s_Phantom = nullptr;

TEST_F(PlanningInteractionTest, AClickInEachSliceViewGivesThePointOfItsPlaneUnderTheMouse)
{
  // The crosshair position after InitializeViews, which every case returns to.
  const Point3D centre = m_Widget->GetCrosshairPosition();
  const struct
  {
    int view;
    Point3D offset; // in the view's plane
  } cases[] = { { QvemoStdMultiWidget::Axial, P(12.0, -9.0, 0.0) },
                { QvemoStdMultiWidget::Sagittal, P(0.0, 7.0, -11.0) },
                { QvemoStdMultiWidget::Coronal, P(-10.0, 0.0, 8.0) } };
  for (const auto & c : cases)
  {
    // The crosshair is put back, so every view shows the slice through the centre.
    m_Widget->MoveCrosshair(centre);
    this->Draw();
    // Subtracting the origin turns the offset into a vector that can be added to a point. Each
    // offset has zero along its view's normal; for example, the axial case keeps z and moves 12 mm
    // in x and -9 mm in y, so the target stays on the shown slice.
    const Point3D target = centre + (c.offset - P(0, 0, 0));
    // Clearing first means the has_value check can only pass because of this click.
    m_View->ClearStartPoint();
    Child<QPushButton>("pickStartButton")->click();
    ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::StartPoint);
    this->Click(c.view, PixelOf(c.view, target));
    const auto picked = m_View->GetStartPoint();
    ASSERT_TRUE(picked.has_value()) << "view " << c.view;
    // Flooring in PixelOf can move the click by up to one pixel in x and one in y, which is √2 ≈
    // 1.41 pixels on the diagonal, inside the 1.5 pixel tolerance.
    EXPECT_LT(picked->EuclideanDistanceTo(target), 1.5 * PixelSize(c.view)) << "view " << c.view;
    EXPECT_FALSE(Child<QPushButton>("pickStartButton")->isChecked()) << "one click, one start point";
    EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
  }
  // Without the button pressed a click moves the crosshair only.
  const auto before = m_View->GetStartPoint();
  // The view has returned to Mode::None, so this click goes to the multi-widget's own handling.
  this->Click(QvemoStdMultiWidget::Axial, PixelOf(QvemoStdMultiWidget::Axial, centre));
  EXPECT_EQ(m_View->GetStartPoint(), before);
}

TEST_F(PlanningInteractionTest, AClickInThe3DViewTakesTheDrawnSurfaceAndIgnoresTheBackground)
{
  const auto target = LoneVessel();
  ASSERT_TRUE(target.has_value()) << "the 3D view shows no vessel apart from the others";
  Child<QPushButton>("pickStartButton")->click();
  // The corner (3, 3) of the zoomed 3D view shows background. The pick must fail there and leave
  // the mode armed for a later click.
  this->Click(QvemoStdMultiWidget::ThreeD, QPoint(3, 3));
  EXPECT_FALSE(m_View->GetStartPoint().has_value()) << "nothing is drawn in the corner";
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::StartPoint) << "still waiting";

  this->Click(QvemoStdMultiWidget::ThreeD, target->pixel);
  const auto picked = m_View->GetStartPoint();
  ASSERT_TRUE(picked.has_value());
  // On the tube around the sample: at most a radius (and a pixel's worth) from its centre line.
  const double distance = picked->EuclideanDistanceTo(ToPoint(target->sample));
  // A hit on the surface lies at most half the diameter from the centre line, plus 1 mm for the
  // pixel; for example, a 4 mm vessel allows 3 mm.
  EXPECT_LT(distance, 0.5 * target->sample.diameter + 1.0);
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
}

TEST_F(PlanningInteractionTest, ClicksOnVesselsSelectAddRemoveAndClearWithUndoAndTheColoursFollow)
{
  // Two vessels, each alone on the screen.
  const auto first = LoneVessel();
  ASSERT_TRUE(first.has_value());
  QWidget * threeD = m_Widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  // Called directly, excluding the first vessel's id, rather than through LoneVessel, which would
  // zoom again and move the first vessel's pixel.
  const auto second = FindLoneVessel(
    s_Phantom->portal, Camera(QvemoStdMultiWidget::ThreeD), threeD->width(), threeD->height(), first->vesselId);
  ASSERT_TRUE(second.has_value());
  const QPoint empty(3, 3);

  auto * tree = m_View->GetSelector("classificationTreeSelector");
  // Vessel picking acts on the tree chosen in this selector, so the portal tree is chosen before
  // the button is pressed.
  ASSERT_TRUE(tree->SetSelectedNode(m_TreeNode));
  Child<QPushButton>("pickVesselsButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Vessels);

  // The node's colours (the mapper may give the node a new table object as it draws).
  auto colours = [this]()
  {
    auto * property =
      dynamic_cast<vemo::VesselTreeLookupTableProperty *>(m_TreeNode->GetProperty("VesselTreeLookupTable"));
    return property != nullptr ? vemo::VesselTreeLookupTable::Pointer(property->GetValue()) : nullptr;
  };
  ASSERT_NE(colours(), nullptr);
  // The active colour is read once; the colours lambda is called again later for the segment
  // colours.
  const auto active = colours()->GetColorForActive();
  // Each call grabs a fresh picture, so the measured colour is the one drawn after the last click.
  auto activeDistance = [&](const VesselTarget & t)
  { return BestChromaDistance(Grab(QvemoStdMultiWidget::ThreeD), t, active[0], active[1], active[2]); };
  auto selected = [&](int id)
  {
    const auto ids = m_Tree->GetActiveVesselIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  // Checks the vessel's colour before any click. Without this, a match later on would not show
  // that the selection changed the colour.
  ASSERT_GT(activeDistance(*first), 0.2) << "the vessel's own colour is far from the active one";

  // A plain click sets the selection to the clicked vessel, a Shift click toggles one vessel in or
  // out, and a plain click on background clears the selection.
  const struct
  {
    QPoint pixel;
    Qt::KeyboardModifiers modifiers;
    bool firstSelected;
    bool secondSelected;
    const char * what;
  } clicks[] = { { first->pixel, Qt::NoModifier, true, false, "select the first" },
                 { second->pixel, Qt::ShiftModifier, true, true, "add the second" },
                 { first->pixel, Qt::ShiftModifier, false, true, "remove the first" },
                 { empty, Qt::NoModifier, false, false, "clear" } };
  // history[0] holds the selection before any click and history[k] the selection after click k,
  // giving five entries for four clicks.
  std::vector<std::vector<int>> history{ m_Tree->GetActiveVesselIds() };
  for (const auto & c : clicks)
  {
    this->Click(QvemoStdMultiWidget::ThreeD, c.pixel, c.modifiers);
    EXPECT_EQ(selected(first->vesselId), c.firstSelected) << c.what;
    EXPECT_EQ(selected(second->vesselId), c.secondSelected) << c.what;
    // The drawn colour of the first vessel is the active colour exactly while it is selected.
    const double distance = activeDistance(*first);
    if (c.firstSelected)
    {
      EXPECT_LT(distance, 0.05) << c.what;
    }
    else
    {
      EXPECT_GT(distance, 0.2) << c.what;
    }
    history.push_back(m_Tree->GetActiveVesselIds());
  }
  // The view's undo and redo step through the selections.
  for (std::size_t k = history.size() - 1; k > 0; --k)
  {
    Child<QPushButton>("undoButton")->click();
    EXPECT_EQ(m_Tree->GetActiveVesselIds(), history[k - 1]) << "undo of " << clicks[k - 1].what;
  }
  Child<QPushButton>("redoButton")->click();
  EXPECT_EQ(m_Tree->GetActiveVesselIds(), history[1]);
  EXPECT_LT(activeDistance(*first), 0.05) << "redo shows the selection at once";

  // The palette classifies what was clicked; the vessel then shows its segment's colour.
  auto * segments = Child<QComboBox>("segmentCombo");
  const auto segment = vemo::VesselClassification::S_VI;
  // Finds the combo entry whose data is the segment's enum value.
  segments->setCurrentIndex(segments->findData(static_cast<int>(segment)));
  Child<QPushButton>("assignSegmentButton")->click();
  // Only the entry for the first vessel, the one selected after the redo, is checked for the new
  // segment.
  for (const auto & e : m_Tree->GetClassifications())
  {
    if (e.id == first->vesselId)
    {
      EXPECT_EQ(e.segment, segment);
    }
  }
  const auto bySegment = colours()->GetColorBySegment();
  // Guards the indexing by the segment's enum value on the next line.
  ASSERT_GT(bySegment.size(), static_cast<std::size_t>(segment));
  const auto segmentColour = bySegment[segment];
  EXPECT_LT(
    BestChromaDistance(Grab(QvemoStdMultiWidget::ThreeD), *first, segmentColour[0], segmentColour[1], segmentColour[2]),
    0.05);

  // Switching off gives the left button back to the camera: a click selects nothing.
  Child<QPushButton>("pickVesselsButton")->click();
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
  this->Click(QvemoStdMultiWidget::ThreeD, second->pixel);
  // The check asks for no active vessel at all, not only that the second vessel stayed unselected.
  EXPECT_TRUE(m_Tree->GetActiveVesselIds().empty());
}

TEST_F(PlanningInteractionTest, PickingFollowsTheChosenTreeStopsWhenItLeavesTheStorageAndRefusesWithoutOne)
{
  auto hepatic = vemo::VesselTreeData::New();
  hepatic->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->hepatic), 0);
  // A second tree is added, so the test can show that picking moves from one chosen tree to
  // another.
  DataNode::Pointer hepaticNode = vemo::HostScene::Add(m_Storage, hepatic, "hepatic veins");
  auto * tree = m_View->GetSelector("classificationTreeSelector");
  ASSERT_TRUE(tree->SetSelectedNode(hepaticNode));
  Child<QPushButton>("pickVesselsButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Vessels);
  // While picking, the interactor's active tree is the node chosen in the selector.
  EXPECT_EQ(vemo::YetAnotherVesselTreeInteractor::GetActiveVesselTree(), hepaticNode.GetPointer());
  // Choosing another tree while the mode is on must move the mode, the active tree and the
  // interactor to it, with no need to press the button again.
  ASSERT_TRUE(tree->SetSelectedNode(m_TreeNode));
  EXPECT_EQ(m_View->GetInteraction()->GetModeNode(), m_TreeNode.GetPointer()) << "picking follows the chosen tree";
  EXPECT_EQ(vemo::YetAnotherVesselTreeInteractor::GetActiveVesselTree(), m_TreeNode.GetPointer());
  EXPECT_EQ(hepaticNode->GetInteractor(), nullptr) << "the other tree's interactor is taken off";
  // Removing the chosen tree from the storage must end the mode and uncheck the button.
  m_Storage->Remove(m_TreeNode);
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
  EXPECT_FALSE(Child<QPushButton>("pickVesselsButton")->isChecked());
  EXPECT_EQ(vemo::YetAnotherVesselTreeInteractor::GetActiveVesselTree(), nullptr);

  // With both trees gone nothing can be chosen, so pressing the button must leave it unchecked and
  // show a message on the classification page.
  m_Storage->Remove(hepaticNode);
  Child<QPushButton>("pickVesselsButton")->click();
  EXPECT_FALSE(Child<QPushButton>("pickVesselsButton")->isChecked());
  EXPECT_TRUE(m_View->GetPageMessage("classification").contains("Choose a tree"));
}
} // namespace

TEST_F(PlanningInteractionTest, ShiftClicksPlaceLandmarksOnTheOrganAndADragMovesOneWithTheCurvedPlane)
{
  // Landmarks are placed on the organ chosen here; without one the button leaves the view in
  // another mode, and the message shows why.
  ASSERT_TRUE(m_View->GetSelector("proposalOrganSelector")->SetSelectedNode(m_Liver));
  // The vessels would stand in front of the liver's surface.
  m_TreeNode->SetVisibility(false);
  // The camera position before any click, compared after the placements to show that Shift clicks
  // leave the view as it was.
  double eye[3];
  Camera(QvemoStdMultiWidget::ThreeD)->GetPosition(eye);
  Child<QPushButton>("placeLandmarksButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Landmarks)
    << m_View->GetPageMessage("proposals").toStdString();
  // Pressing the button creates an empty point set and chooses it in the landmark selector.
  DataNode::Pointer landmarkNode = m_View->GetSelector("landmarkSelector")->GetSelectedNode();
  ASSERT_NE(landmarkNode, nullptr) << "a point set was made for the clicks";
  auto * points = dynamic_cast<vemo::PointSet *>(landmarkNode->GetData());
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->GetSize(), 0u);
  this->Draw();

  const int threeD = QvemoStdMultiWidget::ThreeD;
  QWidget * widget = m_Widget->GetRenderWidget(threeD);
  const auto boundary = BoundaryVoxels(s_Phantom->volume);
  // Pixels of the liver's boundary as the 3D camera sees it. A pixel with a negative x marks a
  // place where none was found, which the loop below rejects.
  const auto pixels = LiverPixels(boundary, Camera(threeD), widget->width(), widget->height());
  for (const QPoint & pixel : pixels)
  {
    ASSERT_GE(pixel.x(), 0) << "no part of the liver's surface near the centre of the 3D view";
  }
  // Shift and a click where nothing is drawn adds no point in thin air.
  const QPoint corner(2, 2);
  Point3D unused;
  vemo::Point2D cornerDisplay;
  // Converts Qt's logical pixel to VTK display coordinates: scaled by the device pixel ratio, with
  // y flipped because the display origin is at the bottom. For example, ratio 1 and a 350 pixel
  // high render window turn y = 2 into 347.
  cornerDisplay[0] = corner.x() * widget->devicePixelRatioF();
  cornerDisplay[1] = m_Widget->GetRenderWindow(threeD)->GetSize()[1] - 1 - corner.y() * widget->devicePixelRatioF();
  // Confirms the corner really is background, so the unchanged point count after the Shift click
  // means the click was refused there.
  ASSERT_FALSE(vemo::WorldPointPicker::Pick(m_Widget->GetRenderer(threeD), cornerDisplay, unused))
    << "the corner of the 3D view shows the background";
  this->Click(threeD, corner, Qt::ShiftModifier);
  EXPECT_EQ(points->GetSize(), 0u);
  // The plane stays hidden until three points allow a surface, then shows
  // half transparent over the liver.
  const auto planeShown = [&]()
  {
    DataNode * node = vemo::DeformablePlane::FindDeformablePlaneBelow(m_Storage, landmarkNode);
    return node != nullptr && node->IsVisible(nullptr);
  };
  // The plane is checked before each click, so it is checked after 0, 1, 2 and more points; it may
  // show only once there are 3.
  for (const QPoint & pixel : pixels)
  {
    EXPECT_EQ(planeShown(), points->GetSize() >= 3) << points->GetSize() << " points";
    this->Click(threeD, pixel, Qt::ShiftModifier);
  }
  EXPECT_TRUE(planeShown());
  ASSERT_EQ(points->GetSize(), pixels.size());
  const std::vector<Point3D> placed = points->GetPositions();
  {
    double now[3];
    Camera(threeD)->GetPosition(now);
    // Exact equality: no part of placing points may move the camera.
    EXPECT_EQ(std::hypot(now[0] - eye[0], now[1] - eye[1], now[2] - eye[2]), 0.0)
      << "the view stays where the user left it";
    // Each placed point is drawn as a sphere standing out of the surface, the
    // last one (selected) in the highlight colour; the list shows them all.
    const QImage picture = Grab(threeD);
    for (std::size_t i = 0; i < placed.size(); ++i)
    {
      // The last point placed is the selected one, so it is the one expected in the highlight
      // colour.
      const bool last = i + 1 == placed.size();
      const float * colour =
        last ? vemo::PointSetVtkMapper::DefaultSelectedColor : vemo::PointSetVtkMapper::DefaultColor;
      const double radius = RadiusPixels(threeD, placed[i], vemo::PointSetVtkMapper::DefaultRadius);
      // Half the sphere's screen radius keeps the disc inside the sphere's outline, so more than
      // half of it must show the expected colour.
      EXPECT_GT(ColouredShare(picture, PixelOf(threeD, placed[i]), 0.5 * radius, colour), 0.5) << "point " << i;
    }
    auto * table = Child<QTableWidget>("landmarkTable");
    ASSERT_EQ(table->rowCount(), static_cast<int>(placed.size()));
    for (std::size_t i = 0; i < placed.size(); ++i)
    {
      EXPECT_LT(RowPosition(table, static_cast<int>(i)).EuclideanDistanceTo(placed[i]), 0.01) << "row " << i;
    }
  }
  for (std::size_t i = 0; i < placed.size(); ++i)
  {
    // On the organ's surface (smoothed: within two voxels of its boundary), under the mouse.
    EXPECT_LT(DistanceToNearest(boundary, placed[i]), 2.0 * s_Phantom->volume.spacing[0]) << "point " << i;
    const QPoint back = PixelOf(threeD, placed[i]);
    // A Manhattan distance of 2 allows for the one-pixel flooring in x and y.
    EXPECT_LE((back - pixels[i]).manhattanLength(), 2) << "point " << i;
  }
  DataNode * planeNode = vemo::DeformablePlane::FindDeformablePlaneBelow(m_Storage, landmarkNode);
  ASSERT_NE(planeNode, nullptr) << "the curved plane is shown below the landmarks";
  const auto * surface = m_View->GetInteraction()->GetPlaneTool()->GetDeformablePlane()->GetTPSGeometry();
  ASSERT_NE(surface, nullptr);
  for (const Point3D & p : placed)
  {
    // The curved surface passes through every landmark, so each lies at height 0 on it.
    EXPECT_NEAR(surface->HeightAbove(p), 0.0, 1e-3);
  }

  // Drag the first point to the middle of the four.
  const QPoint from = PixelOf(threeD, placed[0]);
  // QPoint division rounds each coordinate. The press starts from the projection of the placed
  // point, and the goal is the mean of the first four liver pixels.
  const QPoint to = (pixels[0] + pixels[1] + pixels[2] + pixels[3]) / 4;
  // A plain press on a landmark in this mode grabs the point; the moves carry the held left button
  // in their buttons argument.
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step)
  {
    QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    this->Draw();
  }
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
  this->Draw();
  const std::vector<Point3D> after = points->GetPositions();
  ASSERT_EQ(after.size(), placed.size());
  EXPECT_LE((PixelOf(threeD, after[0]) - to).manhattanLength(), 2) << "the point follows the mouse";
  EXPECT_LT(DistanceToNearest(boundary, after[0]), 2.0 * s_Phantom->volume.spacing[0]);
  for (std::size_t i = 1; i < after.size(); ++i)
  {
    // Exact equality: dragging one point must leave the others as they were.
    EXPECT_EQ(after[i], placed[i]) << "point " << i << " stays";
  }
  EXPECT_NEAR(surface->HeightAbove(after[0]), 0.0, 1e-3) << "the plane follows the dragged point";

  // The cut takes the placed points.
  Child<QLineEdit>("proposalNameEdit")->setText("by clicks");
  // The spy is made before the click, so the finish signal cannot be missed; the cut may take up
  // to 30 s.
  QSignalSpy finished(m_View.get(), &QvemoLiverPlanningView::stepFinished);
  Child<QPushButton>("cutButton")->click();
  ASSERT_TRUE(finished.wait(30000));
  // The signal's second argument says whether the step succeeded; on failure the proposals page
  // message is printed.
  EXPECT_TRUE(finished.front().at(1).toBool()) << m_View->GetPageMessage("proposals").toStdString();
  float opacity = 1.0f;
  EXPECT_TRUE(planeNode->GetFloatProperty("opacity", opacity));
  // After the cut the curved plane is expected at opacity 0.5; the starting value 1 makes a
  // missing property show up.
  EXPECT_EQ(opacity, 0.5f);

  // Points clicked on the face the camera sees cut across the liver, not a
  // shell off its surface: both parts hold a fair share of it.
  DataNode * proposalNode = m_Storage->GetNamedNode("by clicks");
  ASSERT_NE(proposalNode, nullptr);
  auto * descriptor =
    dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(proposalNode->GetProperty("ResectionProposalDescriptor"));
  ASSERT_NE(descriptor, nullptr);
  // parts[0] sums the resected labels and parts[1] every other label.
  double parts[2] = { 0.0, 0.0 };
  for (const auto & d : descriptor->GetLabelDesriptorSet())
    parts[d.resectionType == vemo::ResectionProposalDescriptorProperty::ResectedPart ? 0 : 1] += d.volume;
  // Both parts must hold over 15% of the total. For example, 200 ml against 800 ml passes, because
  // 200 > 0.15 × 1000 = 150.
  EXPECT_GT(std::min(parts[0], parts[1]), 0.15 * (parts[0] + parts[1]))
    << parts[0] << " ml resected, " << parts[1] << " ml remaining";
}

TEST_F(PlanningInteractionTest, ALoadedPointSetIsDrawnAsNumberedSpheresIn3DAndAsDiscsOnTheSlicesNearIt)
{
  // Three points around the middle of the case, read from a file as a user
  // opens one, alone in the views.
  const Point3D centre = m_Widget->GetCrosshairPosition();
  // The three points differ in every axis, so each slice through the first point cuts some of the
  // others' spheres and misses others, depending on the sphere radius.
  const Point3D points[] = { centre,
                             P(centre[0] + 30, centre[1] + 10, centre[2]),
                             P(centre[0] - 20, centre[1] + 25, centre[2] + 15) };
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string file = folder.filePath("points.csv").toStdString();
  {
    std::ofstream out(file);
    // The file has a header row followed by one x,y,z row per point.
    out << "x,y,z\n";
    for (const Point3D & p : points)
    {
      out << p[0] << "," << p[1] << "," << p[2] << "\n";
    }
  }
  vemo::PointSet::Pointer loaded = vemo::IOUtil::ReadPointSet(file);
  ASSERT_EQ(loaded->GetSize(), 3);
  // Selects the point with index 1, which must then be drawn larger and in the highlight colour.
  loaded->SetSelectInfo(1, true);
  // The liver and the tree are hidden, so the pixels measured show only the points or the
  // background.
  m_Liver->SetVisibility(false);
  m_TreeNode->SetVisibility(false);
  vemo::HostScene::Add(m_Storage, loaded, "points");
  // The views are fitted again now that the points are in the storage.
  ASSERT_TRUE(m_Widget->InitializeViews()) << "the views fit the points";
  m_Widget->SetWidgetPlanesVisibility(false);

  const double radius = vemo::PointSetVtkMapper::DefaultRadius;
  const int threeD = QvemoStdMultiWidget::ThreeD;
  const QImage picture = Grab(threeD);
  for (int i = 0; i < 3; ++i)
  {
    const bool selected = i == 1;
    const float * colour =
      selected ? vemo::PointSetVtkMapper::DefaultSelectedColor : vemo::PointSetVtkMapper::DefaultColor;
    // The selected point's sphere is drawn 1.25 times the default radius, so its expected screen
    // radius is scaled to match.
    const double r = RadiusPixels(threeD, points[i], selected ? 1.25 * radius : radius);
    ASSERT_GT(r, 3.0) << "the spheres are large enough to see";
    const QPoint pixel = PixelOf(threeD, points[i]);
    // A disc of 0.6 times the screen radius lies within the sphere, and more than 60% of it must
    // show the point's colour.
    EXPECT_GT(ColouredShare(picture, pixel, 0.6 * r, colour), 0.6) << "point " << i;
    // Left of the sphere (the number stands at its upper right) the background.
    EXPECT_LT(picture.pixelColor(pixel - QPoint(static_cast<int>(1.3 * r) + 3, 0)).valueF(), 0.1) << "point " << i;
    // The number: pixels of the point's colour above and right of the sphere, outside it.
    int label = 0;
    // Searches a box above and to the right of the centre, from r + 24 pixels up to just above the
    // centre. It counts bright pixels of the point's colour that lie beyond r + 2 pixels from the
    // centre, so the sphere itself is not counted; pixels off the picture count as black. For
    // example, r = 10 gives a 34 × 34 box.
    for (int dy = -static_cast<int>(r) - 24; dy < 0; ++dy)
    {
      for (int dx = 0; dx < static_cast<int>(r) + 24; ++dx)
      {
        const QPoint p = pixel + QPoint(dx, dy);
        const QColor c = picture.rect().contains(p) ? picture.pixelColor(p) : QColor(Qt::black);
        if (std::hypot(dx, dy) > r + 2.0 && c.valueF() > 0.3 &&
            vemo::clicktesting::ChromaDistance(c, colour[0], colour[1], colour[2]) < 0.15)
        {
          ++label;
        }
      }
    }
    EXPECT_GE(label, 6) << "no number beside point " << i;
    // The sphere leaves no depth: a pick there finds nothing drawn, so picks
    // on a sphere reach the surface behind it.
    vemo::Point2D display;
    // The same logical-to-display conversion as for the corner pick, applied at the sphere's
    // centre.
    const double ratio = m_Widget->GetRenderWidget(threeD)->devicePixelRatioF();
    display[0] = pixel.x() * ratio;
    display[1] = m_Widget->GetRenderWindow(threeD)->GetSize()[1] - 1 - pixel.y() * ratio;
    Point3D unused;
    EXPECT_FALSE(vemo::WorldPointPicker::Pick(m_Widget->GetRenderer(threeD), display, unused)) << "point " << i;
  }

  // Slice views through the first point show the points whose sphere the
  // slice cuts, in their colours, and nothing of the others.
  const struct
  {
    int view;
    int axis; // the axis along the view's normal
  } views[] = { { QvemoStdMultiWidget::Axial, 2 },
                { QvemoStdMultiWidget::Sagittal, 0 },
                { QvemoStdMultiWidget::Coronal, 1 } };
  for (const auto & v : views)
  {
    // Moving the crosshair to the first point puts every slice view through it.
    m_Widget->MoveCrosshair(points[0]);
    const QImage slice = Grab(v.view);
    // The slice position is read back from the widget, so the cut test compares against the slice
    // it actually shows.
    const double plane = m_Widget->GetCrosshairPosition()[v.axis];
    for (int i = 0; i < 3; ++i)
    {
      const float * colour =
        i == 1 ? vemo::PointSetVtkMapper::DefaultSelectedColor : vemo::PointSetVtkMapper::DefaultColor;
      const double r = RadiusPixels(v.view, points[i], radius);
      const QPoint pixel = PixelOf(v.view, points[i]);
      // A sphere shows on a slice only when the slice passes within one radius of its centre. For
      // example, point 1 shares point 0's z, so the axial slice cuts it, while its x lies 30 mm
      // away, so the sagittal slice cuts it only if the radius exceeds 30 mm.
      const bool cut = std::abs(points[i][v.axis] - plane) < radius;
      if (cut)
      {
        EXPECT_GT(ColouredShare(slice, pixel, 0.4 * r, colour), 0.6) << "view " << v.view << " point " << i;
      }
      else if (slice.rect().contains(pixel))
      {
        EXPECT_LT(ColouredShare(slice, pixel, 0.4 * r, colour), 0.05) << "view " << v.view << " point " << i;
      }
    }
  }
}

TEST_F(PlanningInteractionTest, ShiftClicksOnEachSliceAddPointsThereThatTheListShowsAndADragMovesOneAlongItsSlice)
{
  ASSERT_TRUE(m_View->GetSelector("proposalOrganSelector")->SetSelectedNode(m_Liver));
  Child<QPushButton>("placeLandmarksButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Landmarks)
    << m_View->GetPageMessage("proposals").toStdString();
  DataNode::Pointer landmarkNode = m_View->GetSelector("landmarkSelector")->GetSelectedNode();
  ASSERT_NE(landmarkNode, nullptr);
  auto * points = dynamic_cast<vemo::PointSet *>(landmarkNode->GetData());
  ASSERT_NE(points, nullptr);
  auto * table = Child<QTableWidget>("landmarkTable");
  const auto & spacing = s_Phantom->volume.spacing;
  // The smallest voxel spacing is the tolerance for a point clicked on a slice.
  const double voxel = std::min({ spacing[0], spacing[1], spacing[2] });
  const Point3D centre = m_Widget->GetCrosshairPosition();

  const struct
  {
    int view;
    Point3D offset; // in the view's plane
  } cases[] = { { QvemoStdMultiWidget::Axial, P(12.0, -9.0, 0.0) },
                { QvemoStdMultiWidget::Sagittal, P(0.0, 7.0, -11.0) },
                { QvemoStdMultiWidget::Coronal, P(-10.0, 0.0, 8.0) } };
  for (const auto & c : cases)
  {
    m_Widget->MoveCrosshair(centre);
    this->Draw();
    // The crosshair is read back after the move, for the exact check that a Shift click leaves it
    // in place.
    const Point3D crosshair = m_Widget->GetCrosshairPosition();
    const Point3D target = crosshair + (c.offset - P(0, 0, 0));
    const int before = points->GetSize();
    this->Click(c.view, PixelOf(c.view, target), Qt::ShiftModifier);
    ASSERT_EQ(points->GetSize(), before + 1) << "view " << c.view;
    // The point just added is the selected one, and its id is found through the selection.
    const int id = points->SearchSelectedPoint();
    ASSERT_GE(id, 0) << "the new point is the selected one";
    const Point3D added = points->GetPoint(id);
    EXPECT_LT(added.EuclideanDistanceTo(target), voxel) << "view " << c.view;
    EXPECT_EQ(m_Widget->GetCrosshairPosition(), crosshair) << "adding a point leaves the crosshair";
    ASSERT_EQ(table->rowCount(), points->GetSize());
    EXPECT_LT(RowPosition(table, table->rowCount() - 1).EuclideanDistanceTo(added), 0.01);
    // Its disc on the slice, in the highlight colour.
    const double r = RadiusPixels(c.view, added, 1.25 * vemo::PointSetVtkMapper::DefaultRadius);
    EXPECT_GT(
      ColouredShare(Grab(c.view), PixelOf(c.view, added), 0.5 * r, vemo::PointSetVtkMapper::DefaultSelectedColor), 0.6)
      << "view " << c.view;
  }

  // The axial point dragged along its slice: a press on it, four moves, a release.
  m_Widget->MoveCrosshair(centre);
  this->Draw();
  const int axial = QvemoStdMultiWidget::Axial;
  const Point3D crosshair = m_Widget->GetCrosshairPosition();
  // Point 0 is the one added on the axial view, the first case.
  const Point3D start = points->GetPoint(0);
  // The goal moves only in x and y, so it stays on point 0's axial slice.
  const Point3D goal = P(start[0] - 15.0, start[1] + 12.0, start[2]);
  const QPoint from = PixelOf(axial, start);
  const QPoint to = PixelOf(axial, goal);
  auto * undo = vemo::UndoController::GetInstance();
  // The undo step count before the press, against which the selection step and the drag step are
  // counted.
  const auto steps = undo->GetNumberOfUndoSteps();
  QWidget * widget = m_Widget->GetRenderWidget(axial);
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step)
  {
    QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    this->Draw();
  }
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, to);
  this->Draw();
  const Point3D moved = points->GetPoint(0);
  EXPECT_LT(moved.EuclideanDistanceTo(goal), voxel);
  EXPECT_NEAR(moved[2], start[2], 1e-9) << "the point stays on its slice";
  EXPECT_EQ(m_Widget->GetCrosshairPosition(), crosshair) << "the drag moved the point, not the crosshair";
  EXPECT_EQ(points->SearchSelectedPoint(), 0) << "the press selected it";
  ASSERT_FALSE(table->selectionModel()->selectedRows().isEmpty());
  EXPECT_EQ(table->selectionModel()->selectedRows().front().row(), 0) << "and the list shows it chosen";
  // The press that selects the point and the whole drag each add one undo step; the moves in
  // between add none.
  EXPECT_EQ(undo->GetNumberOfUndoSteps(), steps + 2) << "selecting and the whole drag";
  EXPECT_EQ(undo->GetUndoDescription(), "Move point");
  Child<QPushButton>("undoButton")->click();
  this->Draw();
  EXPECT_EQ(points->GetPoint(0), start);
  EXPECT_LT(RowPosition(table, 0).EuclideanDistanceTo(start), 0.01);

  // The Delete key in the slice view removes the selected point, undoably.
  ASSERT_EQ(points->SearchSelectedPoint(), 0);
  // The key goes to the axial render widget, where the interaction handles Delete.
  QTest::keyClick(widget, Qt::Key_Delete);
  this->Draw();
  // Removing the point frees index 0 rather than renumbering the other points; the undo brings it
  // back under that index.
  EXPECT_FALSE(points->IndexExists(0));
  EXPECT_EQ(table->rowCount(), 2);
  Child<QPushButton>("undoButton")->click();
  this->Draw();
  EXPECT_EQ(points->GetPoint(0), start);
  EXPECT_EQ(table->rowCount(), 3);
}

TEST_F(PlanningInteractionTest, TheLandmarkListSelectsMovesAndDeletesPointsWithUndoAndTheViewsFollow)
{
  const Point3D centre = m_Widget->GetCrosshairPosition();
  const Point3D positions[] = { P(centre[0] - 25, centre[1], centre[2]),
                                centre,
                                P(centre[0] + 25, centre[1], centre[2] + 10) };
  auto set = vemo::PointSet::New();
  for (int i = 0; i < 3; ++i)
  {
    // The ids 0 to 2 are both the indices later checked with IndexExists and the rows of the list.
    set->InsertPoint(i, positions[i]);
  }
  m_Liver->SetVisibility(false);
  m_TreeNode->SetVisibility(false);
  DataNode::Pointer node = vemo::HostScene::Add(m_Storage, set, "cutting landmarks");
  // Delivers the events queued by adding the node before the selector is asked to choose it.
  QApplication::processEvents();
  ASSERT_TRUE(m_View->GetSelector("landmarkSelector")->SetSelectedNode(node));
  ASSERT_TRUE(m_Widget->InitializeViews());
  m_Widget->SetWidgetPlanesVisibility(false);
  auto * table = Child<QTableWidget>("landmarkTable");
  // The table must be on a shown, current page to take the mouse clicks below.
  ShowPageOf(table);
  this->Draw();
  ASSERT_EQ(table->rowCount(), 3);
  for (int row = 0; row < 3; ++row)
  {
    // Column 0 numbers the rows from 1, the way the views label the spheres.
    EXPECT_EQ(table->item(row, 0)->text(), QString::number(row + 1)) << "numbered as the views label them";
    EXPECT_LT(RowPosition(table, row).EuclideanDistanceTo(positions[row]), 0.01);
  }

  const int threeD = QvemoStdMultiWidget::ThreeD;
  const float * plain = vemo::PointSetVtkMapper::DefaultColor;
  const float * highlight = vemo::PointSetVtkMapper::DefaultSelectedColor;
  // The share of a point's sphere drawn in a colour, from a new picture.
  auto drawn = [&](const Point3D & p, const float * colour)
  {
    const double r = RadiusPixels(threeD, p, vemo::PointSetVtkMapper::DefaultRadius);
    return ColouredShare(Grab(threeD), PixelOf(threeD, p), 0.5 * r, colour);
  };
  auto clickRow = [&](int row)
  {
    // Clicks the centre of the row's number cell, which selects the whole row.
    QTest::mouseClick(
      table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualItemRect(table->item(row, 0)).center());
    this->Draw();
  };
  auto editCell = [&](int row, int column, const QString & text)
  {
    // A double click as the window system sends it: press, release, double click, release.
    const QPoint at = table->visualItemRect(table->item(row, column)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent second(QEvent::MouseButtonDblClick,
                       at,
                       table->viewport()->mapToGlobal(at),
                       Qt::LeftButton,
                       Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &second);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QLineEdit * editor = nullptr;
    // Keeps the last visible line edit among the viewport's children, which is the editor the
    // double click opened.
    for (auto * candidate : table->viewport()->findChildren<QLineEdit *>())
    {
      editor = candidate->isVisible() ? candidate : editor;
    }
    ASSERT_NE(editor, nullptr) << "a double click opens the cell's editor";
    // Selecting all means the typed text replaces the coordinate instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    // Return commits the edit to the cell.
    QTest::keyClick(editor, Qt::Key_Return);
    // The closed editor goes now, not when an event loop would delete it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    this->Draw();
  };
  auto * undo = vemo::UndoController::GetInstance();

  // Choosing a row selects its point; the views highlight it.
  ASSERT_GT(drawn(positions[1], plain), 0.6);
  clickRow(1);
  EXPECT_EQ(set->SearchSelectedPoint(), 1);
  EXPECT_EQ(set->GetNumberOfSelected(), 1);
  EXPECT_GT(drawn(positions[1], highlight), 0.6);
  EXPECT_GT(drawn(positions[0], plain), 0.6);
  // The undo step count after the row was chosen, so that only the edit is counted.
  const auto steps = undo->GetNumberOfUndoSteps();

  // Editing z (up on the front view's screen) moves the point there, one
  // undoable step; the sphere follows.
  const Point3D goal = P(positions[1][0], positions[1][1], positions[1][2] + 12.5);
  editCell(1, 3, QString::number(goal[2], 'f', 2));
  // The goal's z is written with two decimals, which can round it by up to 0.005, inside the 0.006
  // tolerance.
  EXPECT_LT(set->GetPoint(1).EuclideanDistanceTo(goal), 0.006);
  EXPECT_EQ(undo->GetNumberOfUndoSteps(), steps + 1);
  EXPECT_GT(drawn(goal, highlight), 0.6);
  // The sum over both colours must be near zero, so neither a plain nor a highlighted sphere
  // remains at the old position.
  EXPECT_LT(drawn(positions[1], highlight) + drawn(positions[1], plain), 0.05) << "nothing left at the old place";
  Child<QPushButton>("undoButton")->click();
  this->Draw();
  EXPECT_EQ(set->GetPoint(1), positions[1]);
  EXPECT_LT(RowPosition(table, 1).EuclideanDistanceTo(positions[1]), 0.01);
  EXPECT_GT(drawn(positions[1], highlight), 0.6);

  // Text that is no number moves nothing, and the cell shows the coordinate again.
  editCell(0, 1, "left");
  EXPECT_EQ(set->GetPoint(0), positions[0]);
  EXPECT_LT(RowPosition(table, 0).EuclideanDistanceTo(positions[0]), 0.01);

  // "Delete point" removes the chosen one; undo brings it back under its number.
  clickRow(2);
  EXPECT_EQ(set->SearchSelectedPoint(), 2);
  QTest::mouseClick(Child<QPushButton>("deleteLandmarkButton"), Qt::LeftButton);
  this->Draw();
  EXPECT_FALSE(set->IndexExists(2));
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_LT(drawn(positions[2], highlight) + drawn(positions[2], plain), 0.05) << "its sphere is gone";
  Child<QPushButton>("undoButton")->click();
  this->Draw();
  ASSERT_TRUE(set->IndexExists(2));
  EXPECT_EQ(set->GetPoint(2), positions[2]);
  ASSERT_EQ(table->rowCount(), 3);
  // The returned point keeps its number 3 in the list, not the next free number.
  EXPECT_EQ(table->item(2, 0)->text(), "3");
  EXPECT_GT(drawn(positions[2], highlight) + drawn(positions[2], plain), 0.6);
}

TEST_F(PlanningInteractionTest, APlainPressAndDragOnTheLiverTurnsTheViewAndLeavesTheUndoHistoryAlone)
{
  ASSERT_TRUE(m_View->GetSelector("proposalOrganSelector")->SetSelectedNode(m_Liver));
  m_TreeNode->SetVisibility(false);
  Child<QPushButton>("placeLandmarksButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Landmarks);
  auto * points = dynamic_cast<vemo::PointSet *>(m_View->GetSelector("landmarkSelector")->GetSelectedNode()->GetData());
  ASSERT_NE(points, nullptr);
  this->Draw();
  const int threeD = QvemoStdMultiWidget::ThreeD;
  QWidget * widget = m_Widget->GetRenderWidget(threeD);
  const auto pixels = LiverPixels(BoundaryVoxels(s_Phantom->volume), Camera(threeD), widget->width(), widget->height());
  // Pixels 0 and 3 must both be found on the liver, since one gets the point and the other the
  // drag.
  ASSERT_GE(pixels[0].x(), 0);
  ASSERT_GE(pixels[3].x(), 0);
  // A Shift click places the single landmark that the drag must leave alone.
  this->Click(threeD, pixels[0], Qt::ShiftModifier);
  ASSERT_EQ(points->GetSize(), 1);
  ASSERT_EQ(points->SearchSelectedPoint(), 0);
  const Point3D placed = points->GetPoint(0);

  auto * undo = vemo::UndoController::GetInstance();
  const auto steps = undo->GetNumberOfUndoSteps();
  // The top undo description, so the check can show that no new step replaced it.
  const std::string last = undo->GetUndoDescription();
  double eye[3];
  Camera(threeD)->GetPosition(eye);
  // A press on the liver across from the point, and a drag to the right.
  const QPoint from = pixels[3];
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 4; ++step)
  {
    // Four moves of 15 pixels each carry the held button 60 pixels to the right in all, where the
    // release lands.
    QMouseEvent move(QEvent::MouseMove, from + QPoint(15 * step, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    this->Draw();
  }
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, from + QPoint(60, 0));
  this->Draw();
  double after[3];
  Camera(threeD)->GetPosition(after);
  // A camera move of more than 5 mm shows that the drag turned the view.
  EXPECT_GT(std::hypot(after[0] - eye[0], after[1] - eye[1], after[2] - eye[2]), 5.0) << "the camera turned";
  // Turning the view records no undo step and keeps the same top description.
  EXPECT_EQ(undo->GetNumberOfUndoSteps(), steps) << "nothing was recorded";
  EXPECT_EQ(undo->GetUndoDescription(), last);
  EXPECT_EQ(points->SearchSelectedPoint(), 0) << "the selection stays";
  EXPECT_EQ(points->GetPoint(0), placed);
}
