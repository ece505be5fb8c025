/*
 * Drives a whole planning session through the workbench window on the phantom case, the way a user
 * would. The fixture writes the phantom's masks to a temporary directory, installs and starts the
 * plug-ins, and shows the window. The tests reach the planning view only through widget object
 * names: Press, RunStep and Choose drive pages, buttons and selectors, Click and PixelOf turn
 * world points into mouse clicks, and ViewPicture, Shot and Draw render and grab the views. Each
 * step's result is checked against the module's PlanningSteps on the same files, and the figures
 * and nodes are checked again after saving and reopening the scene. m_View must be set after the
 * view is opened before RunStep is used.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTableWidget>
#include <QAction>
#include <QTest>
#include <QTreeView>
#include <QToolBox>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCamera.h>
#include <vtkLookupTable.h>
#include <vtkRenderer.h>

#include "QvemoQuestion.h"
#include "QvemoStdMultiWidget.h"
#include "QvemoFunctionality.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoHostScene.h"
#include "vemoIOUtil.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoLookupTableProperty.h"
#include "vemoPlanningClickTesting.h"
#include "vemoPlanningSteps.h"
#include "vemoPluginFramework.h"
#include "vemoPointSet.h"
#include "vemoRenderingManager.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoResectionVolumetry.h"
#include "vemoTemporaryDirectory.h"
#include "vemoUndoController.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVolumetryReport.h"

// A planning session in the workbench as a user runs it: the window with
// the plug-ins loaded from their files, the "Liver Planning" view in its dock
// reached through its widgets only (as the program does, the test does not link
// the plug-in), buttons and views clicked with the mouse, real OpenGL under an
// X server.
// Each step's figures are compared with the module's planning steps run on
// the same inputs (the path the command-line tool takes), and each step's
// window is kept as a picture (VEMO_KEEP_SCREENSHOTS=DIR keeps them there).
namespace
{
using vemo::DataNode;
using vemo::Point3D;
using namespace vemo::clicktesting;

using vemo::clicktesting::GuiEnvironment;
// Registers the shared GUI environment once for the binary; SetUp skips every test when it could
// not create an application.
const ::testing::Environment * const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

/** The values of a volumetry table (by row name: the numbers of its columns). */
using TableValues = std::map<std::string, std::vector<double>>;

// Maps each report row's name to its seven figures in the table's column order, so the result
// compares with ShownTable by ==; a repeated row name keeps only its last row.
TableValues
Values(const vemo::VolumetryReport & report)
{
  TableValues values;
  for (const auto & r : report.rows)
  {
    values[r.name] = { r.volume,
                       r.sharePercent,
                       r.correctedVolume1,
                       r.correctedVolume2,
                       r.maxBodyWeight,
                       r.maxBodyWeightCorrected1,
                       r.maxBodyWeightCorrected2 };
  }
  return values;
}

// Builds the reference volumetry from the proposal's descriptor with a minimum liver mass of
// 0.005, so its largest-body-weight columns use the same threshold as the page's table.
vemo::VolumetryReport
ReportOf(vemo::ResectionProposalSource * generator)
{
  auto volumetry = vemo::ResectionVolumetry::New();
  // The largest body weights at the page's remnant-to-body-weight threshold of 0.5 %.
  volumetry->SetMinimumLivermass(0.005);
  volumetry->SetRPDescriptor(generator->GetRPDescriptor());
  return vemo::VolumetryReport::Of(*volumetry);
}

// Each test gets its own temporary directory holding the phantom's liver, tumour and portal masks,
// which it opens in the window and reads again for the module's reference results.
class LiverPlanningSessionTest : public vemo::TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    if (!GuiEnvironment::application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    // The base SetUp runs only after the skip check, matching TearDown, which returns before the
    // base TearDown on a skipped test.
    TemporaryDirectoryTest::SetUp();
    vemo::HostScene::StartModule();
    m_Phantom = vemo::LiverPhantom::Generate(vemo::PhantomParameters{});
    const auto & volume = m_Phantom.volume;
    vemo::IOUtil::WriteImage(vemo::PhantomData::ToImage(volume, volume.liver), Path("liver.nii.gz"));
    vemo::IOUtil::WriteImage(vemo::PhantomData::ToImage(volume, volume.tumor), Path("tumor.nii.gz"));
    vemo::IOUtil::WriteImage(vemo::PhantomData::ToImage(volume, volume.portalMask), Path("portal_mask.nii.gz"));

    // The plug-ins from their files, as the workbench program starts them.
    m_Framework = vemo::PluginFramework::New();
    m_Window = std::make_unique<QvemoWorkbenchWindow>();
    m_Framework->SetDataStorage(m_Window->GetDataStorage());
    ASSERT_TRUE(m_Framework->Install(LEGACY_PLUGIN));
    ASSERT_TRUE(m_Framework->Install(PLANNING_PLUGIN));
    m_Framework->Start();
    m_Window->SetPluginFramework(m_Framework);
    // Load and save go through HostScene for files ending in ".rs", which is what SaveScene and
    // OpenFiles of "plan.rs" use later.
    m_Window->SetSceneFunctions(
      { [](vemo::DataStorage * storage, const std::string & file) { vemo::HostScene::Load(storage, file); },
        [](vemo::DataStorage * storage, const std::string & file) { vemo::HostScene::Save(storage, file); },
        { ".rs" } });
    // Within the 1280 x 1024 screen the suite runs on.
    m_Window->resize(1260, 980);
    m_Window->show();
    // Waits until the window is on screen, so grabbed framebuffers and mouse clicks land on a
    // drawn window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Window.get()));
  }

  void
  TearDown() override
  {
    if (!GuiEnvironment::application)
    {
      return;
    }
    // The window goes first, then the framework is stopped.
    m_Window.reset();
    if (m_Framework)
    {
      m_Framework->Stop();
    }
    // The undo controller is a process-wide instance, so clearing it keeps one test's commands out
    // of the next test.
    vemo::UndoController::GetInstance()->Clear();
    TemporaryDirectoryTest::TearDown();
  }

  vemo::DataStorage *
  Storage() const
  {
    return m_Window->GetDataStorage();
  }
  QvemoStdMultiWidget *
  Views() const
  {
    return m_Window->GetStdMultiWidget();
  }

  template<class T>
  T *
  Child(const char * name) const
  {
    // Searches the whole window, docks included, since the view's widgets live in its dock.
    auto * child = m_Window->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  /** Shows the page (as a click on its title does) and clicks the button with the mouse. */
  void
  Press(const char * page, const char * button)
  {
    // Pages are named by their key plus "Page"; processing events lets the tool box show the page
    // before the button's visibility is checked.
    auto * pages = Child<QToolBox>("pages");
    pages->setCurrentWidget(Child<QWidget>((std::string(page) + "Page").c_str()));
    QApplication::processEvents();
    auto * b = Child<QPushButton>(button);
    ASSERT_TRUE(b->isVisible()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    this->Draw();
  }

  /** Presses a step's button and waits for the step; its success. */
  bool
  RunStep(const char * page, const char * button)
  {
    // The spy exists before the click, so a step that finishes within the click is still recorded
    // and the wait is skipped; otherwise it waits up to 60 seconds.
    QSignalSpy finished(m_View, SIGNAL(stepFinished(QString, bool)));
    Press(page, button);
    if (finished.isEmpty() && !finished.wait(60000))
    {
      ADD_FAILURE() << button << " did not finish";
      return false;
    }
    this->Draw();
    // The signal's second argument tells whether the step succeeded.
    const bool ok = finished.front().at(1).toBool();
    EXPECT_TRUE(ok) << button << ": " << Message(page);
    return ok;
  }

  /** Chooses the node in the selector's list of node names. */
  void
  Choose(const char * selector, const std::string & nodeName)
  {
    auto * box = Child<QComboBox>(selector);
    ASSERT_NE(box, nullptr);
    // findText matches the whole name exactly and case-sensitively by default, and returns -1 when
    // the name is not listed.
    const int index = box->findText(QString::fromStdString(nodeName));
    ASSERT_GE(index, 0) << nodeName << " is not offered by " << selector;
    box->setCurrentIndex(index);
  }

  std::string
  Message(const char * page) const
  {
    return Child<QLabel>((std::string(page) + "Message").c_str())->text().toStdString();
  }

  bool
  Checked(const char * button) const
  {
    return Child<QPushButton>(button)->isChecked();
  }

  /** The start point field's three numbers. */
  std::optional<Point3D>
  StartPoint() const
  {
    // Any text that is not exactly three space-separated parts gives no point; a part that is not
    // a number reads as 0.
    const QStringList parts = Child<QLineEdit>("startPointEdit")->text().split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 3)
    {
      return std::nullopt;
    }
    return MakePoint(parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble());
  }

  void
  Draw()
  {
    // Events before and after rendering let pending updates reach the render requests and then let
    // the drawn frames reach the widgets.
    QApplication::processEvents();
    vemo::RenderingManager::GetInstance()->ExecutePendingRequests();
    Views()->RenderViews();
    QApplication::processEvents();
  }

  /** The window now, kept as a picture of the step. */
  QImage
  Shot(const std::string & step)
  {
    this->Draw();
    // The picture is always saved in the temporary directory, and also copied into the directory
    // named by VEMO_KEEP_SCREENSHOTS when that variable is set.
    const QImage picture = m_Window->Screenshot();
    picture.save(QString::fromStdString(Path(step + ".png")));
    if (const char * keep = std::getenv("VEMO_KEEP_SCREENSHOTS"))
    {
      std::filesystem::create_directories(keep);
      picture.save(QString::fromStdString((std::filesystem::path(keep) / (step + ".png")).string()));
    }
    EXPECT_FALSE(picture.isNull()) << step;
    return picture;
  }

  QImage
  ViewPicture(int view)
  {
    this->Draw();
    // Converted to RGB888 so pixel comparisons ignore alpha.
    return Views()->GetRenderWidget(view)->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
  }

  vtkCamera *
  Camera(int view) const
  {
    return Views()->GetRenderer(view)->GetVtkRenderer()->GetActiveCamera();
  }

  QPoint
  PixelOf(int view, const Point3D & world) const
  {
    QWidget * widget = Views()->GetRenderWidget(view);
    // The projection gives fractional pixel coordinates; flooring picks the pixel that contains
    // the point.
    const auto xy = vemo::TestCamera::Project(Camera(view), widget->width(), widget->height(), world);
    return QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1])));
  }

  void
  Click(int view, const QPoint & pixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
  {
    QTest::mouseClick(Views()->GetRenderWidget(view), Qt::LeftButton, modifiers, pixel);
    this->Draw();
  }

  /** The volumetry table as shown (the exact values its cells carry). */
  TableValues
  ShownTable()
  {
    // Column 0 holds the row name; the figures come from each cell's UserRole data rather than its
    // text, so display rounding cannot break the exact comparison with the module's report.
    auto * table = Child<QTableWidget>("volumetryTable");
    TableValues values;
    for (int row = 0; row < table->rowCount(); ++row)
    {
      std::vector<double> numbers;
      for (int column = 1; column < table->columnCount(); ++column)
      {
        numbers.push_back(table->item(row, column)->data(Qt::UserRole).toDouble());
      }
      values[table->item(row, 0)->text().toStdString()] = numbers;
    }
    return values;
  }

  std::set<std::string>
  NodeNames() const
  {
    // A set, so the comparison after reopening ignores order and repeated names.
    std::set<std::string> names;
    const auto all = Storage()->GetAll();
    for (const auto & node : *all)
    {
      names.insert(node->GetName());
    }
    return names;
  }

  vemo::PhantomCase m_Phantom;
  vemo::PluginFramework::Pointer m_Framework;
  std::unique_ptr<QvemoWorkbenchWindow> m_Window;
  // Set by each test after it opens the view; RunStep spies on its stepFinished signal.
  QObject * m_View = nullptr;
};

TEST_F(LiverPlanningSessionTest, PlansThePhantomCaseWithClicksAndFindsEverythingAgainInTheSavedScene)
{
  const int axial = QvemoStdMultiWidget::Axial;
  const int threeD = QvemoStdMultiWidget::ThreeD;

  // 1. The case: the masks from their files, the planning view beside the four views.
  std::string error;
  ASSERT_TRUE(m_Window->OpenFiles({ Path("liver.nii.gz"), Path("tumor.nii.gz"), Path("portal_mask.nii.gz") }, error))
    << error;
  ASSERT_TRUE(m_Window->OpenView("org.orn.views.liverplanning", error)) << error;
  m_View = dynamic_cast<QObject *>(m_Window->GetOpenView("org.orn.views.liverplanning"));
  ASSERT_NE(m_View, nullptr);
  ASSERT_TRUE(Child<QPushButton>("pickVesselsButton")->isEnabled()) << "the view was given the four views";
  Views()->SetWidgetPlanesVisibility(false);
  {
    // The centre is the mean of the liver's boundary voxels, each coordinate summed as its share p
    // / n.
    const auto boundary = BoundaryVoxels(m_Phantom.volume);
    Point3D centre = MakePoint(0, 0, 0);
    for (const Point3D & p : boundary)
    {
      for (int i = 0; i < 3; ++i)
      {
        centre[i] += p[i] / boundary.size();
      }
    }
    Views()->MoveCrosshair(centre);
    const QImage picture = Shot("01-case-opened");
    const QImage slice = ViewPicture(axial);
    // The corner pixel (2, 2) serves as background; the liver must draw something different at its
    // centre.
    EXPECT_NE(slice.pixelColor(PixelOf(axial, centre)), slice.pixelColor(QPoint(2, 2)))
      << "the liver shows in the axial view";
  }

  // 2. The portal tree from its mask, started where the portal vein enters (clicked in the axial view).
  const auto & root = m_Phantom.portal.vessels.front().samples;
  // The second sample of the first vessel lies past its first sample, inside the portal vein.
  ASSERT_GT(root.size(), 2u);
  const Point3D entry = MakePoint(root[1].x, root[1].y, root[1].z);
  Views()->MoveCrosshair(entry);
  this->Draw();
  Choose("vesselMaskSelector", "portal_mask");
  Press("trees", "pickStartButton");
  Click(axial, PixelOf(axial, entry));
  const auto start = StartPoint();
  ASSERT_TRUE(start.has_value());
  // World units per pixel are twice the camera's parallel scale over the view's height, and the
  // pick may be off by 1.5 pixels: a scale of 100 in a 500 pixel view gives 0.4 per pixel, a
  // tolerance of 0.6.
  EXPECT_LT(start->EuclideanDistanceTo(entry),
            2.0 * Camera(axial)->GetParallelScale() / Views()->GetRenderWidget(axial)->height() * 1.5);
  ASSERT_TRUE(RunStep("trees", "buildTreeButton"));
  DataNode::Pointer treeNode = Storage()->GetNamedNode("portal_mask tree");
  ASSERT_NE(treeNode, nullptr);
  auto * tree = dynamic_cast<vemo::VesselTreeData *>(treeNode->GetData());
  ASSERT_NE(tree, nullptr);
  {
    // The module's tree from the same mask and the same picked start point, compared by vessel and
    // sample counts.
    vemo::PlanningSteps::SkeletonizationOptions options;
    options.startPoint = start;
    const auto expected =
      vemo::PlanningSteps::TreeFromMask(vemo::IOUtil::ReadImage(Path("portal_mask.nii.gz")), options);
    const vemo::PhantomTree shown = TreeOf(tree->GetVesselTreeData(0));
    const vemo::PhantomTree module = TreeOf(expected->GetVesselTreeData(0));
    EXPECT_EQ(shown.vessels.size(), module.vessels.size()) << "the tree the module builds from the same inputs";
    EXPECT_EQ(shown.SampleCount(), module.SampleCount());
  }
  Camera(threeD)->Zoom(1.6);
  QWidget * threeDWidget = Views()->GetRenderWidget(threeD);
  const vemo::PhantomTree built = TreeOf(tree->GetVesselTreeData(0));
  this->Draw();
  // A branch, not the root: its subtree is one territory of the liver, not the whole of it.
  const auto target =
    FindLoneVessel(built, Camera(threeD), threeDWidget->width(), threeDWidget->height(), built.vessels.front().id);
  ASSERT_TRUE(target.has_value()) << "no vessel of the built tree shows alone";
  Shot("02-tree-built");
  EXPECT_NE(ViewPicture(threeD).pixelColor(target->pixel), QColor(0, 0, 0)) << "the tree is drawn in 3D";

  // 3. A click on that vessel in 3D and a segment from the palette.
  Choose("classificationTreeSelector", "portal_mask tree");
  Press("classification", "pickVesselsButton");
  ASSERT_TRUE(Checked("pickVesselsButton"));
  Click(threeD, target->pixel);
  // The click in 3D must have picked the very vessel FindLoneVessel found.
  ASSERT_EQ(tree->GetPickedVesselId(), target->vesselId);
  const auto segment = vemo::VesselClassification::S_VI;
  auto * segments = Child<QComboBox>("segmentCombo");
  // The combo stores each segment as int data, so it is found by its value.
  segments->setCurrentIndex(segments->findData(static_cast<int>(segment)));
  Child<QCheckBox>("subtreeCheck")->setChecked(true);
  Press("classification", "assignSegmentButton");
  // The second press turns vessel picking off again.
  Press("classification", "pickVesselsButton");
  std::map<int, int> segmentOf;
  // Kept to compare the classification after the scene is reopened.
  for (const auto & e : tree->GetClassifications())
  {
    segmentOf[e.id] = e.segment;
  }
  EXPECT_EQ(segmentOf[target->vesselId], segment);
  {
    auto * property =
      dynamic_cast<vemo::VesselTreeLookupTableProperty *>(treeNode->GetProperty("VesselTreeLookupTable"));
    ASSERT_NE(property, nullptr);
    const auto colour = property->GetValue()->GetColorBySegment()[segment];
    Shot("03-vessel-classified");
    EXPECT_LT(BestChromaDistance(ViewPicture(threeD), *target, colour[0], colour[1], colour[2]), 0.05)
      << "the clicked vessel shows its segment's colour";
  }

  // 4. Supply areas of the classified tree.
  Choose("supplyOrganSelector", "liver");
  Choose("supplyTreeSelector", "portal_mask tree");
  auto * modes = Child<QComboBox>("supplyModeCombo");
  modes->setCurrentIndex(modes->findData(static_cast<int>(vemo::VascularSupplyAreasCalculator::PortaBySegment)));
  ASSERT_TRUE(RunStep("supply", "computeSupplyButton"));
  {
    DataNode * areas = nullptr;
    const auto all = Storage()->GetAll();
    for (const auto & node : *all)
    {
      // Keeps the last node whose name starts with "supply areas"; rfind at position 0 tests a
      // prefix.
      areas = node->GetName().rfind("supply areas", 0) == 0 ? node.GetPointer() : areas;
    }
    ASSERT_NE(areas, nullptr);
    const auto expected = vemo::PlanningSteps::SupplyAreas(
      vemo::IOUtil::ReadImage(Path("liver.nii.gz")), tree, vemo::VascularSupplyAreasCalculator::PortaBySegment);
    const auto * shown = static_cast<vemo::Image *>(areas->GetData());
    ASSERT_EQ(shown->GetNumberOfVoxelsPerVolume(), expected->GetNumberOfVoxelsPerVolume());
    // The byte count is the voxel count times the pixel size, so the whole label volume is
    // compared.
    EXPECT_EQ(std::memcmp(shown->GetData(),
                          expected->GetData(),
                          expected->GetNumberOfVoxelsPerVolume() * expected->GetPixelType().GetSize()),
              0)
      << "the module's supply areas of the same inputs";
    // With the liver mask hidden (its check box in the Data Manager), the
    // labels must change the slice where the liver lies.
    DataNode * liverNode = Storage()->GetNamedNode("liver");
    // Both the liver and the areas are hidden for the baseline picture, so any difference
    // afterwards comes from the labels alone.
    liverNode->SetVisibility(false);
    areas->SetVisibility(false);
    const QImage without = ViewPicture(axial);
    areas->SetVisibility(true);
    Shot("04-supply-areas");
    const QImage with = ViewPicture(axial);
    int changed = 0;
    for (int y = 0; y < with.height(); ++y)
    {
      for (int x = 0; x < with.width(); ++x)
      {
        changed += with.pixel(x, y) != without.pixel(x, y) ? 1 : 0;
      }
    }
    // More than a twentieth of the view's pixels must change.
    EXPECT_GT(changed, with.width() * with.height() / 20) << "the label overlay shows in the axial view";
    liverNode->SetVisibility(true);

    // Over the shown liver mask, every labelled voxel of the axial slice
    // (away from the crosshair's lines) shows its label's colour from the
    // node's table laid over the liver's colour by the table's alpha.
    const auto * table = dynamic_cast<const vemo::LookupTableProperty *>(areas->GetProperty("LookupTable"));
    ASSERT_TRUE(table != nullptr && table->GetLookupTable() != nullptr) << "the overlay has a lookup table";
    vtkLookupTable * colours = table->GetLookupTable()->GetVtkLookupTable();
    areas->SetVisibility(false);
    const QImage liverOnly = ViewPicture(axial);
    areas->SetVisibility(true);
    const QImage overlay = ViewPicture(axial);
    vemo::Index3D cross;
    shown->GetGeometry()->WorldToIndex(Views()->GetCrosshairPosition(), cross);
    int checked = 0;
    // Offsets -12 to 12 in steps of 3 give nine values per axis; only 0 fails the test against 2,
    // so 8 x 8 = 64 voxels off the crosshair's lines are candidates.
    for (int a = -12; a <= 12; a += 3)
    {
      for (int b = -12; b <= 12; b += 3)
      {
        vemo::Index3D index = cross;
        index[0] += a;
        index[1] += b;
        if (std::abs(a) < 2 || std::abs(b) < 2 || !shown->IsIndexInside(index))
        {
          continue;
        }
        const double label = shown->GetPixelValueByIndex(index);
        // Label 0 is background and draws no overlay colour.
        if (label < 1.0)
        {
          continue;
        }
        vemo::Point3D world;
        shown->GetGeometry()->IndexToWorld(index, world);
        const QPoint pixel = PixelOf(axial, world);
        double rgb[3];
        colours->GetColor(label, rgb);
        const double alpha = colours->GetOpacity(label);
        const QColor below = liverOnly.pixelColor(pixel);
        const QColor seen = overlay.pixelColor(pixel);
        const double under[3] = { below.redF(), below.greenF(), below.blueF() };
        const double got[3] = { seen.redF(), seen.greenF(), seen.blueF() };
        for (int k = 0; k < 3; ++k)
        {
          // Expects the alpha blend of the label's colour over the liver-only picture: alpha 0.5,
          // colour 1.0 and 0.2 below give 0.6, within 4/255.
          EXPECT_NEAR(got[k], alpha * rgb[k] + (1.0 - alpha) * under[k], 4.0 / 255.0)
            << "label " << label << " at voxel " << index[0] << ", " << index[1] << ", " << index[2];
        }
        ++checked;
      }
    }
    EXPECT_GT(checked, 5) << "labelled voxels around the crosshair";
  }

  // 5. A safety margin of 10 mm and the Couinaud proposal.
  Choose("marginTumorSelector", "tumor");
  Child<QDoubleSpinBox>("marginSpin")->setValue(10.0);
  ASSERT_TRUE(RunStep("margin", "computeMarginButton"));
  Choose("proposalOrganSelector", "liver");
  Choose("proposalTreeSelector", "portal_mask tree");
  Choose("proposalMarginSelector", "safety margin (10 mm)");
  auto * generators = Child<QComboBox>("generatorCombo");
  generators->setCurrentIndex(generators->findData(QString("couinaud")));
  Child<QLineEdit>("proposalNameEdit")->setText("Couinaud 10 mm");
  {
    // With one branch classified, the margin touches every segment the tree
    // defines: the whole organ is resected, which the view asks about.
    std::vector<QString> asked;
    // Replaces the view's question with one that records each question's object name and answers
    // Yes; it is reset before the assertion, so a failed step leaves no asker behind.
    QvemoQuestion::SetAsker(
      [&asked](QWidget *, const QvemoQuestion::Question & question)
      {
        asked.push_back(question.objectName);
        return QMessageBox::Yes;
      });
    const bool proposed = RunStep("proposals", "proposeButton");
    QvemoQuestion::SetAsker(nullptr);
    ASSERT_TRUE(proposed);
    EXPECT_EQ(asked, std::vector<QString>{ "implausibleProposalQuestion" });
    // rfind at position 0 checks that the message starts with the warning prefix.
    EXPECT_EQ(Message("proposals").rfind("Proposal added, but check it:", 0), 0u) << Message("proposals");
  }
  Shot("05-couinaud-proposal");
  const auto liver = vemo::IOUtil::ReadImage(Path("liver.nii.gz"));
  const auto margin = vemo::PlanningSteps::SafetyMargin(vemo::IOUtil::ReadImage(Path("tumor.nii.gz")), 10.0);
  // The reference figures from the module's Couinaud proposal on the same liver, tree and margin.
  const TableValues couinaud = Values(ReportOf(vemo::PlanningSteps::Propose("couinaud", liver, tree, margin)));

  // 6. Four points on the liver's surface by clicks, and the cut.
  Choose("proposalOrganSelector", "liver");
  treeNode->SetVisibility(false);
  Press("proposals", "placeLandmarksButton");
  ASSERT_TRUE(Checked("placeLandmarksButton")) << Message("proposals");
  this->Draw();
  const auto boundary = BoundaryVoxels(m_Phantom.volume);
  // LiverPixels yields pixels on the liver's surface in the 3D view; a negative x marks that none
  // was found.
  const auto pixels = LiverPixels(boundary, Camera(threeD), threeDWidget->width(), threeDWidget->height());
  const QImage beforePoints = ViewPicture(threeD);
  for (const QPoint & pixel : pixels)
  {
    ASSERT_GE(pixel.x(), 0) << "no liver surface near the centre of the 3D view";
    // Shift with a left click places a landmark while landmark placement is on.
    Click(threeD, pixel, Qt::ShiftModifier);
  }
  {
    const QImage afterPoints = ViewPicture(threeD);
    int changed = 0;
    for (int y = 0; y < afterPoints.height(); ++y)
    {
      for (int x = 0; x < afterPoints.width(); ++x)
      {
        changed += afterPoints.pixel(x, y) != beforePoints.pixel(x, y) ? 1 : 0;
      }
    }
    // More than a twentieth of the 3D view must change once the four points are placed.
    EXPECT_GT(changed, afterPoints.width() * afterPoints.height() / 20) << "the curved plane shows in 3D";
  }
  EXPECT_EQ(Child<QComboBox>("landmarkSelector")->currentText(), "cutting landmarks");
  DataNode::Pointer landmarkNode = Storage()->GetNamedNode("cutting landmarks");
  ASSERT_NE(landmarkNode, nullptr);
  const std::vector<Point3D> landmarks = static_cast<vemo::PointSet *>(landmarkNode->GetData())->GetPositions();
  ASSERT_EQ(landmarks.size(), 4u);
  Shot("06-landmarks-placed");
  // Pressed again to end landmark placement before the cut.
  Press("proposals", "placeLandmarksButton");
  Child<QLineEdit>("proposalNameEdit")->setText("plane cut");
  ASSERT_TRUE(RunStep("proposals", "cutButton"));
  Shot("07-plane-cut");
  // The cut resects the side of the page's tumour.
  EXPECT_EQ(Child<QComboBox>("proposalTumorSelector")->currentText(), "tumor");
  const auto tumour = vemo::IOUtil::ReadImage(Path("tumor.nii.gz"));
  // The reference plane cut uses the same four clicked points, the page's tumour and the 10 mm
  // margin.
  const TableValues plane = Values(
    ReportOf(vemo::PlanningSteps::ProposeByPlane(liver, landmarks, false, { tumour.GetPointer() }, margin).generator));

  // 7. The volumetry table of each proposal: the module's figures.
  Child<QToolBox>("pages")->setCurrentWidget(Child<QWidget>("volumetryPage"));
  Choose("volumetryProposalSelector", "Couinaud 10 mm");
  // Equality of the maps compares every figure exactly, as both sides hold the unrounded values.
  EXPECT_EQ(ShownTable(), couinaud);
  Shot("08-volumetry");
  Choose("volumetryProposalSelector", "plane cut");
  EXPECT_EQ(ShownTable(), plane);

  // The cut's functional remnant: every voxel of the remnant in the axial
  // slice shows its label's colour from the overlay's table laid over what
  // is drawn below it, by the table's alpha.
  QTest::mouseClick(Child<QPushButton>("functionalRemnantButton"), Qt::LeftButton);
  // Named after the proposal, like the overlay in the view's own test.
  DataNode * functional = Storage()->GetNamedNode("plane cut functional remnant");
  ASSERT_NE(functional, nullptr) << Child<QLabel>("functionalLossLabel")->text().toStdString();
  EXPECT_TRUE(Child<QLabel>("functionalShareLabel")->property("value").isValid());
  Shot("08b-functional-remnant");
  {
    const auto * remnantLabels = dynamic_cast<const vemo::Image *>(functional->GetData());
    ASSERT_NE(remnantLabels, nullptr);
    const auto * table = dynamic_cast<const vemo::LookupTableProperty *>(functional->GetProperty("LookupTable"));
    ASSERT_TRUE(table != nullptr && table->GetLookupTable() != nullptr);
    vtkLookupTable * colours = table->GetLookupTable()->GetVtkLookupTable();
    functional->SetVisibility(false);
    const QImage under = ViewPicture(axial);
    functional->SetVisibility(true);
    const QImage over = ViewPicture(axial);
    vemo::Index3D cross;
    remnantLabels->GetGeometry()->WorldToIndex(Views()->GetCrosshairPosition(), cross);
    std::map<int, int> checkedPerLabel;
    // Offsets -30 to 30 in steps of 3 give 21 values per axis, 20 x 20 = 400 candidates off the
    // crosshair's lines.
    for (int a = -30; a <= 30; a += 3)
    {
      for (int b = -30; b <= 30; b += 3)
      {
        vemo::Index3D index = cross;
        index[0] += a;
        index[1] += b;
        if (std::abs(a) < 2 || std::abs(b) < 2 || !remnantLabels->IsIndexInside(index))
        {
          continue;
        }
        const double label = remnantLabels->GetPixelValueByIndex(index);
        if (label < 1.0)
        {
          continue;
        }
        vemo::Point3D world;
        remnantLabels->GetGeometry()->IndexToWorld(index, world);
        const QPoint pixel = PixelOf(axial, world);
        double rgb[3];
        colours->GetColor(label, rgb);
        const double alpha = colours->GetOpacity(label);
        const QColor below = under.pixelColor(pixel);
        const QColor seen = over.pixelColor(pixel);
        const double belowRgb[3] = { below.redF(), below.greenF(), below.blueF() };
        const double got[3] = { seen.redF(), seen.greenF(), seen.blueF() };
        for (int k = 0; k < 3; ++k)
        {
          EXPECT_NEAR(got[k], alpha * rgb[k] + (1.0 - alpha) * belowRgb[k], 4.0 / 255.0)
            << "label " << label << " at voxel " << index[0] << ", " << index[1] << ", " << index[2];
        }
        // Counted per label so the check below can demand voxels that lost their inflow.
        ++checkedPerLabel[static_cast<int>(label)];
      }
    }
    int checked = 0;
    for (const auto & [label, count] : checkedPerLabel)
      checked += count;
    EXPECT_GT(checked, 5) << "remnant voxels around the crosshair";
    EXPECT_GT(checkedPerLabel[vemo::FunctionalRemnant::NoInflow], 0) << "voxels that lose their inflow among them";
  }

  // 8. Save, close, open again: every node, the classification and the figures.
  const std::set<std::string> names = NodeNames();
  ASSERT_TRUE(m_Window->SaveScene(Path("plan.rs"), error)) << error;
  m_Window->CloseAllData();
  // Closing all data must empty the storage, so every node found afterwards comes from the scene
  // file.
  EXPECT_TRUE(Storage()->GetAll()->empty());
  Shot("09-closed");
  ASSERT_TRUE(m_Window->OpenFiles({ Path("plan.rs") }, error)) << error;
  EXPECT_EQ(NodeNames(), names);
  DataNode * reopenedTree = Storage()->GetNamedNode("portal_mask tree");
  ASSERT_NE(reopenedTree, nullptr);
  std::map<int, int> reopenedSegments;
  for (const auto & e : static_cast<vemo::VesselTreeData *>(reopenedTree->GetData())->GetClassifications())
  {
    reopenedSegments[e.id] = e.segment;
  }
  EXPECT_EQ(reopenedSegments, segmentOf);
  // Looked up by the landmark node's name from before the close.
  DataNode * reopenedLandmarks = Storage()->GetNamedNode(landmarkNode->GetName());
  ASSERT_NE(reopenedLandmarks, nullptr);
  EXPECT_EQ(static_cast<vemo::PointSet *>(reopenedLandmarks->GetData())->GetPositions().size(), 4u);
  Choose("volumetryProposalSelector", "Couinaud 10 mm");
  EXPECT_EQ(ShownTable(), couinaud);
  Choose("volumetryProposalSelector", "plane cut");
  EXPECT_EQ(ShownTable(), plane);
  Shot("10-scene-reopened");
}
// Checks that the computed margin is drawn over the slice without further input, even when the
// tumour has been raised in the Data Manager's list so every node carries a layer.
TEST_F(LiverPlanningSessionTest, ComputedMarginShowsAsARingAroundTheTumourInTheAxialSlice)
{
  const int axial = QvemoStdMultiWidget::Axial;
  std::string error;
  ASSERT_TRUE(m_Window->OpenFiles({ Path("liver.nii.gz"), Path("tumor.nii.gz"), Path("portal_mask.nii.gz") }, error))
    << error;
  ASSERT_TRUE(m_Window->OpenView("org.orn.views.liverplanning", error)) << error;
  m_View = dynamic_cast<QObject *>(m_Window->GetOpenView("org.orn.views.liverplanning"));
  ASSERT_NE(m_View, nullptr);
  Views()->SetWidgetPlanesVisibility(false);

  // The tumour brought to the top of the Data Manager's list (what a drag of
  // its row does): the list writes a "layer" to every node, so a node added
  // later is laid among masks that have layers.
  {
    QWidget * manager = nullptr;
    for (QWidget * widget : m_Window->findChildren<QWidget *>())
    {
      // Finds the Data Manager view by its class name; the last widget of that class wins.
      manager = std::strcmp(widget->metaObject()->className(), "QvemoDataManagerView") == 0 ? widget : manager;
    }
    ASSERT_NE(manager, nullptr);
    QTreeView * list = manager->findChild<QTreeView *>();
    ASSERT_NE(list, nullptr);
    // Searches the list's first column from the top row for the first exact "tumor".
    const auto found = list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, "tumor", 1, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << "the Data Manager lists the tumour";
    // invokeMethod calls MoveNode by name, which works only for a slot or invokable method, and
    // returns false when it cannot call it.
    ASSERT_TRUE(QMetaObject::invokeMethod(manager, "MoveNode", Q_ARG(int, found.front().row()), Q_ARG(int, 0)));
    this->Draw();
    int tumourLayer = 0;
    int liverLayer = 0;
    ASSERT_TRUE(Storage()->GetNamedNode("tumor")->GetIntProperty("layer", tumourLayer));
    ASSERT_TRUE(Storage()->GetNamedNode("liver")->GetIntProperty("layer", liverLayer));
    ASSERT_GT(tumourLayer, liverLayer);
  }

  // The axial slice through the tumour's centre.
  DataNode * tumorNode = Storage()->GetNamedNode("tumor");
  ASSERT_NE(tumorNode, nullptr);
  const auto * tumor = static_cast<vemo::Image *>(tumorNode->GetData());
  Point3D centre = MakePoint(0, 0, 0);
  std::size_t count = 0;
  // Averages the world positions of all tumour voxels with a value of at least 1 to find its
  // centre.
  for (unsigned int z = 0; z < tumor->GetDimension(2); ++z)
  {
    for (unsigned int y = 0; y < tumor->GetDimension(1); ++y)
    {
      for (unsigned int x = 0; x < tumor->GetDimension(0); ++x)
      {
        vemo::Index3D index;
        index[0] = x;
        index[1] = y;
        index[2] = z;
        if (tumor->GetPixelValueByIndex(index) >= 1.0)
        {
          Point3D world;
          tumor->GetGeometry()->IndexToWorld(index, world);
          for (int i = 0; i < 3; ++i)
          {
            centre[i] += world[i];
          }
          ++count;
        }
      }
    }
  }
  ASSERT_GT(count, 0u) << "the phantom has a tumour";
  for (int i = 0; i < 3; ++i)
  {
    centre[i] /= static_cast<double>(count);
  }
  Views()->MoveCrosshair(centre);
  const QImage before = ViewPicture(axial);

  // The page's button, then the axial view as it is drawn without more input.
  Choose("marginTumorSelector", "tumor");
  Child<QDoubleSpinBox>("marginSpin")->setValue(10.0);
  ASSERT_TRUE(RunStep("margin", "computeMarginButton"));
  DataNode * marginNode = Storage()->GetNamedNode("safety margin (10 mm)");
  ASSERT_NE(marginNode, nullptr);
  // Waits three poll intervals, then grabs the framebuffer directly rather than through
  // ViewPicture, whose Draw would force a render the view has to do by itself.
  QTest::qWait(3 * QvemoStdMultiWidget::PollInterval);
  const QImage after = Views()->GetRenderWidget(axial)->grabFramebuffer().convertToFormat(QImage::Format_RGB888);

  // The centres of the shown slice's voxels in the margin but not in the
  // tumour (voxels several pixels wide), off the crosshair's lines, show the
  // margin's colour laid over what was there before.
  const auto * margin = static_cast<vemo::Image *>(marginNode->GetData());
  float rgb[3] = { 0.0f, 0.0f, 0.0f };
  ASSERT_TRUE(marginNode->GetColor(rgb));
  float alpha = 1.0f;
  marginNode->GetOpacity(alpha);
  vemo::Index3D cross;
  margin->GetGeometry()->WorldToIndex(Views()->GetCrosshairPosition(), cross);
  // A voxel is in the ring when it is in the margin and its centre falls outside the tumour image
  // or on tumour background.
  const auto ringOnly = [&](vemo::Index3D index)
  {
    if (!margin->IsIndexInside(index) || margin->GetPixelValueByIndex(index) < 1.0)
    {
      return false;
    }
    Point3D world;
    margin->GetGeometry()->IndexToWorld(index, world);
    vemo::Index3D inTumour;
    tumor->GetGeometry()->WorldToIndex(world, inTumour);
    return !tumor->IsIndexInside(inTumour) || tumor->GetPixelValueByIndex(inTumour) < 1.0;
  };
  int checked = 0;
  int wrong = 0;
  // Offsets -12 to 12 on both axes, without the two crosshair lines, give 24 x 24 = 576 candidate
  // voxels.
  for (long a = -12; a <= 12; ++a)
  {
    for (long b = -12; b <= 12; ++b)
    {
      vemo::Index3D index = cross;
      index[0] += a;
      index[1] += b;
      if (a == 0 || b == 0 || !ringOnly(index))
      {
        continue;
      }
      Point3D world;
      margin->GetGeometry()->IndexToWorld(index, world);
      const QPoint pixel = PixelOf(axial, world);
      // A voxel whose centre projects outside the view is skipped.
      if (!after.rect().contains(pixel))
      {
        continue;
      }
      const QColor under = before.pixelColor(pixel);
      const QColor seen = after.pixelColor(pixel);
      const double below[3] = { under.redF(), under.greenF(), under.blueF() };
      const double got[3] = { seen.redF(), seen.greenF(), seen.blueF() };
      bool same = true;
      for (int k = 0; k < 3; ++k)
      {
        same = same && std::abs(got[k] - (alpha * rgb[k] + (1.0 - alpha) * below[k])) <= 4.0 / 255.0;
      }
      // Every mismatch is counted, but only the first three are reported in detail; the count must
      // be 0 at the end.
      if (!same && wrong++ < 3)
      {
        ADD_FAILURE() << "margin voxel " << index[0] << ", " << index[1] << ", " << index[2] << " at pixel "
                      << pixel.x() << ", " << pixel.y() << " shows " << seen.name().toStdString();
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 10) << "margin voxels around the tumour in the slice";
  EXPECT_EQ(wrong, 0) << "of " << checked;
}
} // namespace
