#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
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
#include "vemoLiverPhantom.h"
#include "vemoNodeSelector.h"
#include "vemoPhantomData.h"
#include "vemoPlanningClickTesting.h"
#include "vemoPointSet.h"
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
using vemo::clicktesting::LiverPixels;
using vemo::clicktesting::FindLoneVessel;
using vemo::clicktesting::VesselTarget;

using vemo::clicktesting::GuiEnvironment;
const ::testing::Environment * const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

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
ToPoint(const vemo::PhantomSample & s)
{
  return P(s.x, s.y, s.z);
}

/** The small phantom's liver and portal tree in a shown multi-widget, the view on it. */
class PlanningInteractionTest : public ::testing::Test
{
protected:
  static void
  SetUpTestSuite()
  {
    if (GuiEnvironment::application)
    {
      vemo::HostScene::StartModule();
      s_Phantom = new vemo::PhantomCase(vemo::LiverPhantom::Generate(vemo::PhantomParameters{}));
    }
  }
  static void
  TearDownTestSuite()
  {
    delete s_Phantom;
    s_Phantom = nullptr;
  }

  void
  SetUp() override
  {
    if (!GuiEnvironment::application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    const auto & volume = s_Phantom->volume;
    m_Storage = vemo::DataStorage::New();
    m_Liver = vemo::HostScene::Add(m_Storage, vemo::PhantomData::ToImage(volume, volume.liver), "liver");
    m_Liver->SetBoolProperty("binary", true);
    m_Tree = vemo::VesselTreeData::New();
    m_Tree->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->portal), 0);
    m_TreeNode = vemo::HostScene::Add(m_Storage, m_Tree, "portal vein");

    m_Widget = std::make_unique<QvemoStdMultiWidget>();
    m_Widget->resize(900, 700);
    m_Widget->SetDataStorage(m_Storage);
    m_Widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Widget.get()));
    ASSERT_TRUE(m_Widget->InitializeViews());

    m_View = std::make_unique<QvemoLiverPlanningView>();
    m_View->SetDataStorage(m_Storage);
    m_Parent = std::make_unique<QWidget>();
    m_View->CreatePartControl(m_Parent.get());
    m_View->StdMultiWidgetAvailable(*m_Widget);
    this->Draw();
  }

  void
  TearDown() override
  {
    m_View.reset();
    m_Parent.reset();
    m_Widget.reset();
    vemo::UndoController::GetInstance()->Clear();
  }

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
    QApplication::processEvents();
    vemo::RenderingManager::GetInstance()->ExecutePendingRequests();
    m_Widget->RenderViews();
    QApplication::processEvents();
  }

  QImage
  Grab(int view)
  {
    this->Draw();
    QImage picture = m_Widget->GetRenderWidget(view)->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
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

  QPoint
  PixelOf(int view, const Point3D & world) const
  {
    QWidget * widget = m_Widget->GetRenderWidget(view);
    const auto xy = vemo::TestCamera::Project(Camera(view), widget->width(), widget->height(), world);
    return QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1])));
  }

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
    m_Widget->SetWidgetPlanesVisibility(false);
    Camera(QvemoStdMultiWidget::ThreeD)->Zoom(2.0);
    Grab(QvemoStdMultiWidget::ThreeD);
    QWidget * widget = m_Widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
    return FindLoneVessel(s_Phantom->portal, Camera(QvemoStdMultiWidget::ThreeD), widget->width(), widget->height());
  }

  /** Millimetres per pixel of a slice view (its camera is parallel). */
  double
  PixelSize(int view) const
  {
    return 2.0 * Camera(view)->GetParallelScale() / m_Widget->GetRenderWidget(view)->height();
  }

  static vemo::PhantomCase * s_Phantom;
  vemo::DataStorage::Pointer m_Storage;
  DataNode::Pointer m_Liver;
  vemo::VesselTreeData::Pointer m_Tree;
  DataNode::Pointer m_TreeNode;
  std::unique_ptr<QvemoStdMultiWidget> m_Widget;
  std::unique_ptr<QvemoLiverPlanningView> m_View;
  std::unique_ptr<QWidget> m_Parent;
  int m_Pictures = 0;
};

vemo::PhantomCase * PlanningInteractionTest::s_Phantom = nullptr;

TEST_F(PlanningInteractionTest, AClickInEachSliceViewGivesThePointOfItsPlaneUnderTheMouse)
{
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
    const Point3D target = centre + (c.offset - P(0, 0, 0));
    m_View->ClearStartPoint();
    Child<QPushButton>("pickStartButton")->click();
    ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::StartPoint);
    this->Click(c.view, PixelOf(c.view, target));
    const auto picked = m_View->GetStartPoint();
    ASSERT_TRUE(picked.has_value()) << "view " << c.view;
    EXPECT_LT(picked->EuclideanDistanceTo(target), 1.5 * PixelSize(c.view)) << "view " << c.view;
    EXPECT_FALSE(Child<QPushButton>("pickStartButton")->isChecked()) << "one click, one start point";
    EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
  }
  // Without the button pressed a click moves the crosshair only.
  const auto before = m_View->GetStartPoint();
  this->Click(QvemoStdMultiWidget::Axial, PixelOf(QvemoStdMultiWidget::Axial, centre));
  EXPECT_EQ(m_View->GetStartPoint(), before);
}

TEST_F(PlanningInteractionTest, AClickInThe3DViewTakesTheDrawnSurfaceAndIgnoresTheBackground)
{
  const auto target = LoneVessel();
  ASSERT_TRUE(target.has_value()) << "the 3D view shows no vessel apart from the others";
  Child<QPushButton>("pickStartButton")->click();
  this->Click(QvemoStdMultiWidget::ThreeD, QPoint(3, 3));
  EXPECT_FALSE(m_View->GetStartPoint().has_value()) << "nothing is drawn in the corner";
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::StartPoint) << "still waiting";

  this->Click(QvemoStdMultiWidget::ThreeD, target->pixel);
  const auto picked = m_View->GetStartPoint();
  ASSERT_TRUE(picked.has_value());
  // On the tube around the sample: at most a radius (and a pixel's worth) from its centre line.
  const double distance = picked->EuclideanDistanceTo(ToPoint(target->sample));
  EXPECT_LT(distance, 0.5 * target->sample.diameter + 1.0);
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
}

TEST_F(PlanningInteractionTest, ClicksOnVesselsSelectAddRemoveAndClearWithUndoAndTheColoursFollow)
{
  // Two vessels, each alone on the screen.
  const auto first = LoneVessel();
  ASSERT_TRUE(first.has_value());
  QWidget * threeD = m_Widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  const auto second = FindLoneVessel(s_Phantom->portal, Camera(QvemoStdMultiWidget::ThreeD), threeD->width(),
                                     threeD->height(), first->vesselId);
  ASSERT_TRUE(second.has_value());
  const QPoint empty(3, 3);

  auto * tree = m_View->GetSelector("classificationTreeSelector");
  ASSERT_TRUE(tree->SetSelectedNode(m_TreeNode));
  Child<QPushButton>("pickVesselsButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Vessels);

  // The node's colours (the mapper may give the node a new table object as it draws).
  auto colours = [this]()
  {
    auto * property = dynamic_cast<vemo::VesselTreeLookupTableProperty *>(m_TreeNode->GetProperty("VesselTreeLookupTable"));
    return property != nullptr ? vemo::VesselTreeLookupTable::Pointer(property->GetValue()) : nullptr;
  };
  ASSERT_NE(colours(), nullptr);
  const auto active = colours()->GetColorForActive();
  auto activeDistance = [&](const VesselTarget & t)
  { return BestChromaDistance(Grab(QvemoStdMultiWidget::ThreeD), t, active[0], active[1], active[2]); };
  auto selected = [&](int id)
  {
    const auto ids = m_Tree->GetActiveVesselIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  ASSERT_GT(activeDistance(*first), 0.2) << "the vessel's own colour is far from the active one";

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
  segments->setCurrentIndex(segments->findData(static_cast<int>(segment)));
  Child<QPushButton>("assignSegmentButton")->click();
  for (const auto & e : m_Tree->GetClassifications())
  {
    if (e.id == first->vesselId)
    {
      EXPECT_EQ(e.segment, segment);
    }
  }
  const auto bySegment = colours()->GetColorBySegment();
  ASSERT_GT(bySegment.size(), static_cast<std::size_t>(segment));
  const auto segmentColour = bySegment[segment];
  EXPECT_LT(BestChromaDistance(Grab(QvemoStdMultiWidget::ThreeD), *first, segmentColour[0], segmentColour[1],
                               segmentColour[2]),
            0.05);

  // Switching off gives the left button back to the camera: a click selects nothing.
  Child<QPushButton>("pickVesselsButton")->click();
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
  this->Click(QvemoStdMultiWidget::ThreeD, second->pixel);
  EXPECT_TRUE(m_Tree->GetActiveVesselIds().empty());
}

TEST_F(PlanningInteractionTest, PickingFollowsTheChosenTreeStopsWhenItLeavesTheStorageAndRefusesWithoutOne)
{
  auto hepatic = vemo::VesselTreeData::New();
  hepatic->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->hepatic), 0);
  DataNode::Pointer hepaticNode = vemo::HostScene::Add(m_Storage, hepatic, "hepatic veins");
  auto * tree = m_View->GetSelector("classificationTreeSelector");
  ASSERT_TRUE(tree->SetSelectedNode(hepaticNode));
  Child<QPushButton>("pickVesselsButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Vessels);
  EXPECT_EQ(vemo::YetAnotherVesselTreeInteractor::GetActiveVesselTree(), hepaticNode.GetPointer());
  ASSERT_TRUE(tree->SetSelectedNode(m_TreeNode));
  EXPECT_EQ(m_View->GetInteraction()->GetModeNode(), m_TreeNode.GetPointer()) << "picking follows the chosen tree";
  EXPECT_EQ(vemo::YetAnotherVesselTreeInteractor::GetActiveVesselTree(), m_TreeNode.GetPointer());
  EXPECT_EQ(hepaticNode->GetInteractor(), nullptr) << "the other tree's interactor is taken off";
  m_Storage->Remove(m_TreeNode);
  EXPECT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::None);
  EXPECT_FALSE(Child<QPushButton>("pickVesselsButton")->isChecked());
  EXPECT_EQ(vemo::YetAnotherVesselTreeInteractor::GetActiveVesselTree(), nullptr);

  m_Storage->Remove(hepaticNode);
  Child<QPushButton>("pickVesselsButton")->click();
  EXPECT_FALSE(Child<QPushButton>("pickVesselsButton")->isChecked());
  EXPECT_TRUE(m_View->GetPageMessage("classification").contains("Choose a tree"));
}
} // namespace

TEST_F(PlanningInteractionTest, ShiftClicksPlaceLandmarksOnTheOrganAndADragMovesOneWithTheCurvedPlane)
{
  ASSERT_TRUE(m_View->GetSelector("proposalOrganSelector")->SetSelectedNode(m_Liver));
  // The vessels would stand in front of the liver's surface.
  m_TreeNode->SetVisibility(false);
  Child<QPushButton>("placeLandmarksButton")->click();
  ASSERT_EQ(m_View->GetInteraction()->GetMode(), QvemoPlanningInteraction::Mode::Landmarks)
    << m_View->GetPageMessage("proposals").toStdString();
  DataNode::Pointer landmarkNode = m_View->GetSelector("landmarkSelector")->GetSelectedNode();
  ASSERT_NE(landmarkNode, nullptr) << "a point set was made for the clicks";
  auto * points = dynamic_cast<vemo::PointSet *>(landmarkNode->GetData());
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->GetSize(), 0u);
  this->Draw();

  const int threeD = QvemoStdMultiWidget::ThreeD;
  QWidget * widget = m_Widget->GetRenderWidget(threeD);
  const auto boundary = BoundaryVoxels(s_Phantom->volume);
  const auto pixels = LiverPixels(boundary, Camera(threeD), widget->width(), widget->height());
  for (const QPoint & pixel : pixels)
  {
    ASSERT_GE(pixel.x(), 0) << "no part of the liver's surface near the centre of the 3D view";
  }
  // Shift and a click where nothing is drawn adds no point in thin air.
  const QPoint corner(2, 2);
  Point3D unused;
  vemo::Point2D cornerDisplay;
  cornerDisplay[0] = corner.x() * widget->devicePixelRatioF();
  cornerDisplay[1] = m_Widget->GetRenderWindow(threeD)->GetSize()[1] - 1 - corner.y() * widget->devicePixelRatioF();
  ASSERT_FALSE(vemo::WorldPointPicker::Pick(m_Widget->GetRenderer(threeD), cornerDisplay, unused))
    << "the corner of the 3D view shows the background";
  this->Click(threeD, corner, Qt::ShiftModifier);
  EXPECT_EQ(points->GetSize(), 0u);
  // The plane stays hidden until three points allow a surface, then shows
  // half transparent over the liver.
  const auto planeShown = [&]() {
    DataNode * node = vemo::DeformablePlane::FindDeformablePlaneBelow(m_Storage, landmarkNode);
    return node != nullptr && node->IsVisible(nullptr);
  };
  for (const QPoint & pixel : pixels)
  {
    EXPECT_EQ(planeShown(), points->GetSize() >= 3) << points->GetSize() << " points";
    this->Click(threeD, pixel, Qt::ShiftModifier);
  }
  EXPECT_TRUE(planeShown());
  ASSERT_EQ(points->GetSize(), pixels.size());
  const std::vector<Point3D> placed = points->GetPositions();
  for (std::size_t i = 0; i < placed.size(); ++i)
  {
    // On the organ's surface (smoothed: within two voxels of its boundary), under the mouse.
    EXPECT_LT(DistanceToNearest(boundary, placed[i]), 2.0 * s_Phantom->volume.spacing[0]) << "point " << i;
    const QPoint back = PixelOf(threeD, placed[i]);
    EXPECT_LE((back - pixels[i]).manhattanLength(), 2) << "point " << i;
  }
  DataNode * planeNode = vemo::DeformablePlane::FindDeformablePlaneBelow(m_Storage, landmarkNode);
  ASSERT_NE(planeNode, nullptr) << "the curved plane is shown below the landmarks";
  const auto * surface = m_View->GetInteraction()->GetPlaneTool()->GetDeformablePlane()->GetTPSGeometry();
  ASSERT_NE(surface, nullptr);
  for (const Point3D & p : placed)
  {
    EXPECT_NEAR(surface->HeightAbove(p), 0.0, 1e-3);
  }

  // Drag the first point to the middle of the four.
  const QPoint from = PixelOf(threeD, placed[0]);
  const QPoint to = (pixels[0] + pixels[1] + pixels[2] + pixels[3]) / 4;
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
    EXPECT_EQ(after[i], placed[i]) << "point " << i << " stays";
  }
  EXPECT_NEAR(surface->HeightAbove(after[0]), 0.0, 1e-3) << "the plane follows the dragged point";

  // The cut takes the placed points.
  Child<QLineEdit>("proposalNameEdit")->setText("by clicks");
  QSignalSpy finished(m_View.get(), &QvemoLiverPlanningView::stepFinished);
  Child<QPushButton>("cutButton")->click();
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(finished.front().at(1).toBool()) << m_View->GetPageMessage("proposals").toStdString();
  float opacity = 1.0f;
  EXPECT_TRUE(planeNode->GetFloatProperty("opacity", opacity));
  EXPECT_EQ(opacity, 0.5f);

  // Points clicked on the face the camera sees cut across the liver, not a
  // shell off its surface: both parts hold a fair share of it.
  DataNode * proposalNode = m_Storage->GetNamedNode("by clicks");
  ASSERT_NE(proposalNode, nullptr);
  auto * descriptor =
    dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(proposalNode->GetProperty("ResectionProposalDescriptor"));
  ASSERT_NE(descriptor, nullptr);
  double parts[2] = { 0.0, 0.0 };
  for (const auto & d : descriptor->GetLabelDesriptorSet())
    parts[d.resectionType == vemo::ResectionProposalDescriptorProperty::ResectedPart ? 0 : 1] += d.volume;
  EXPECT_GT(std::min(parts[0], parts[1]), 0.15 * (parts[0] + parts[1]))
    << parts[0] << " ml resected, " << parts[1] << " ml remaining";
}
