/*
 * Drives the liver planning view end to end through its Qt widgets, each found by object name,
 * against a small generated liver phantom held in a data storage. A suite-wide setup creates the
 * Qt application and the phantom once. Each test's setup builds a fresh storage with liver,
 * tumour, portal mask and two vessel trees, then a view bound to it whose controls live under a
 * parent widget. Tests click buttons, wait on the view's stepFinished signal, and compare the
 * nodes a step appended to the storage with the result of the same planning-library call made
 * directly. Page messages are checked for the library's user-facing text and for the absence of
 * internal detail.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>

#include <vtkDataArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QWidget>
#include <QToolBox>
#include <QTest>

#include "QvemoColourLegend.h"
#include "QvemoLiverPlanningView.h"
#include "QvemoSelectedVesselCount.h"
#include "QvemoStdMultiWidget.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoHostScene.h"
#include "vemoLiverPhantom.h"
#include "vemoLogCapture.h"
#include "vemoNodeSelector.h"
#include "vemoPhantomData.h"
#include "vemoLookupTableProperty.h"
#include "vemoPlanningSteps.h"
#include "vemoSupplyAreaLegend.h"
#include "vemoPointSet.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoResectionScreenshotGenerator.h"
#include "vemoResectionVolumetry.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"
#include "vemoVesselTreeData.h"
#include "vemoUndoController.h"
#include "vemoUserMessage.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeSteps.h"
#include "vemoVesselTreeTools.h"

namespace
{
using vemo::DataNode;
using Descriptor = vemo::ResectionProposalDescriptorProperty;

// Creates the single QApplication the widgets need, and only when none exists yet. The function is
// called from every suite setup, so the guard keeps a second application from being built. The
// application is never deleted and lives until the process ends.
void
EnsureApplication()
{
  // argc and argv are static because QApplication keeps references to them for its whole lifetime;
  // locals would dangle once this function returns.
  static int argc = 1;
  static char name[] = "QvemoLiverPlanningViewTest";
  static char * argv[] = { name, nullptr };
  if (QApplication::instance() == nullptr)
  {
    new QApplication(argc, argv);
  }
}

// Compares two images byte for byte. It checks that the pixel types and per-volume voxel counts
// match, then runs memcmp over count times pixel size bytes. For example, 1000 voxels of a 2-byte
// type compare 2000 bytes. Geometry and any voxels past the first volume's count are not looked
// at.
bool
SameVoxels(const vemo::Image * a, const vemo::Image * b)
{
  // The type and count check runs first, so memcmp never reads past the end of the shorter buffer.
  if (a->GetPixelType() != b->GetPixelType() || a->GetNumberOfVoxelsPerVolume() != b->GetNumberOfVoxelsPerVolume())
  {
    return false;
  }
  return std::memcmp(a->GetData(), b->GetData(), a->GetNumberOfVoxelsPerVolume() * a->GetPixelType().GetSize()) == 0;
}

/** The small phantom case in a storage, the view on it. */
class LiverPlanningViewTest : public vemo::TemporaryDirectoryTest
{
protected:
  // Runs once before any test of the fixture. The application and the host module must exist
  // before any widget or node is made. The phantom is generated once and shared, because the tests
  // read its arrays and copy them but never write to them.
  static void
  SetUpTestSuite()
  {
    EnsureApplication();
    vemo::HostScene::StartModule();
    // Default phantom parameters; every expectation below is derived from this same phantom, never
    // from fixed numbers.
    s_Phantom = new vemo::PhantomCase(vemo::LiverPhantom::Generate(vemo::PhantomParameters{}));
  }
  // Frees the shared phantom after the last test and resets the pointer, so no dangling value
  // remains for a later suite setup.
  static void
  TearDownTestSuite()
  {
    delete s_Phantom;
    s_Phantom = nullptr;
  }

  // Builds the per-test state. The base class runs first so Path() has its temporary directory.
  // Then the phantom arrays are turned into images and trees, the nodes are added, and only then
  // is the view created and bound, so its selectors find the nodes already in place.
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    const auto & volume = s_Phantom->volume;
    m_Storage = vemo::DataStorage::New();
    m_Liver = vemo::PhantomData::ToImage(volume, volume.liver);
    m_Tumor = vemo::PhantomData::ToImage(volume, volume.tumor);
    m_PortalMask = vemo::PhantomData::ToImage(volume, volume.portalMask);
    m_Portal = vemo::VesselTreeData::New();
    // The trees are placed at time step 0, which is the step every tree lookup in the tests reads
    // back.
    m_Portal->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->portal), 0);
    m_Hepatic = vemo::VesselTreeData::New();
    m_Hepatic->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->hepatic), 0);
    // Node names matter. The first test checks that the tree selector prefers "portal vein", and
    // the tree step names its result after the mask node ("portal vessel mask tree").
    m_LiverNode = vemo::HostScene::Add(m_Storage, m_Liver, "liver");
    m_TumorNode = vemo::HostScene::Add(m_Storage, m_Tumor, "tumor");
    m_MaskNode = vemo::HostScene::Add(m_Storage, m_PortalMask, "portal vessel mask");
    m_PortalNode = vemo::HostScene::Add(m_Storage, m_Portal, "portal vein");
    m_HepaticNode = vemo::HostScene::Add(m_Storage, m_Hepatic, "hepatic veins");

    m_View = std::make_unique<QvemoLiverPlanningView>();
    // The storage is set before CreatePartControl builds the controls under m_Parent; Child later
    // searches that parent's descendants by object name.
    m_View->SetDataStorage(m_Storage);
    m_Parent = std::make_unique<QWidget>();
    m_View->CreatePartControl(m_Parent.get());
  }

  // Destroys the view first, then its parent widget, then lets the base class remove the temporary
  // directory.
  void
  TearDown() override
  {
    m_View.reset();
    m_Parent.reset();
    TemporaryDirectoryTest::TearDown();
  }

  // Finds a descendant of the parent widget by type and objectName. If none is found, it records a
  // non-fatal failure that carries the name and returns null.
  template<class T>
  T *
  Child(const char * name) const
  {
    auto * child = m_Parent->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  // Picks a node in the named selector of the view. ASSERT_* inside this void helper returns from
  // the helper only: the calling test records the failure and continues.
  void
  Choose(const char * selector, DataNode * node)
  {
    auto * box = m_View->GetSelector(selector);
    ASSERT_NE(box, nullptr) << selector;
    ASSERT_TRUE(box->SetSelectedNode(node)) << selector;
  }

  /** Clicks the button and waits for the step it starts; its success. */
  bool
  RunStep(const char * button)
  {
    // The spy is created before the click, so a finished signal emitted during the click or right
    // after it is still caught.
    QSignalSpy finished(m_View.get(), &QvemoLiverPlanningView::stepFinished);
    Child<QPushButton>(button)->click();
    // The step runs asynchronously. Right after the click it must be marked as running, and its
    // own button must be disabled.
    EXPECT_TRUE(m_View->IsStepRunning()) << button;
    EXPECT_FALSE(Child<QPushButton>(button)->isEnabled()) << "steps are refused while one runs";
    // Waits up to 300 seconds while processing events, which lets the signal sent when the worker
    // finishes reach the spy.
    EXPECT_TRUE(finished.wait(300000)) << button;
    EXPECT_FALSE(m_View->IsStepRunning());
    // The step's success is the signal's second argument. An empty spy, meaning a timeout, counts
    // as failure.
    return !finished.isEmpty() && finished.first().at(1).toBool();
  }

  // Returns the storage's nodes from position `before` to the end, treating them as the ones added
  // since that count was taken. For example, with five nodes at setup, a step that adds two gives
  // positions 5 and 6.
  std::vector<DataNode *>
  NewNodes(std::size_t before) const
  {
    std::vector<DataNode *> nodes;
    const auto all = m_Storage->GetAll();
    for (std::size_t i = before; i < all->size(); ++i)
    {
      nodes.push_back(all->at(i));
    }
    return nodes;
  }

  // Shared by every test, created in SetUpTestSuite and deleted in TearDownTestSuite.
  static vemo::PhantomCase * s_Phantom;
  vemo::DataStorage::Pointer m_Storage;
  // Images converted from the phantom arrays, kept so the tests can feed the same inputs to direct
  // library calls.
  vemo::Image::Pointer m_Liver, m_Tumor, m_PortalMask;
  vemo::VesselTreeData::Pointer m_Portal, m_Hepatic;
  // Held as smart pointers, so a node stays alive and can still be passed to Exists after it
  // leaves the storage.
  DataNode::Pointer m_LiverNode, m_TumorNode, m_MaskNode, m_PortalNode, m_HepaticNode;
  // Owned by the fixture so that TearDown controls the order in which the view and its parent are
  // destroyed.
  std::unique_ptr<QvemoLiverPlanningView> m_View;
  std::unique_ptr<QWidget> m_Parent;
};
// Out-of-class definition of the shared phantom pointer; it stays null between suite setup and
// teardown.
vemo::PhantomCase * LiverPlanningViewTest::s_Phantom = nullptr;

// Checks that selectors list only nodes of their type, follow nodes being added and removed, keep
// a live choice, and fall back when the chosen node is removed.
TEST_F(LiverPlanningViewTest, SelectorsFollowTheStorageAndChooseNodesOfTheirType)
{
  auto * trees = m_View->GetSelector("supplyTreeSelector");
  ASSERT_NE(trees, nullptr);
  // Trees only, the portal vein preferred by name.
  EXPECT_EQ(trees->GetNodes().size(), 2u);
  EXPECT_EQ(trees->GetSelectedNode(), m_PortalNode.GetPointer());
  // Organ and tumour selectors start on the liver and tumour nodes with no explicit choice.
  EXPECT_EQ(m_View->GetSelector("supplyOrganSelector")->GetSelectedNode(), m_LiverNode.GetPointer());
  EXPECT_EQ(m_View->GetSelector("marginTumorSelector")->GetSelectedNode(), m_TumorNode.GetPointer());

  // A copy of the portal tree under another name: the list must grow to three without changing the
  // current choice.
  auto extra = vemo::VesselTreeData::New();
  extra->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->portal), 0);
  auto node = vemo::HostScene::Add(m_Storage, extra, "another tree");
  EXPECT_EQ(trees->GetNodes().size(), 3u);
  EXPECT_EQ(trees->GetSelectedNode(), m_PortalNode.GetPointer()) << "the choice stays";
  ASSERT_TRUE(trees->SetSelectedNode(node));
  // Removes the node that is currently chosen, so the selector has to fall back to another node.
  m_Storage->Remove(node);
  EXPECT_EQ(trees->GetNodes().size(), 2u);
  EXPECT_EQ(trees->GetSelectedNode(), m_PortalNode.GetPointer()) << "a removed choice falls back";
  // The data summary label lists the names of the loaded nodes.
  EXPECT_TRUE(Child<QLabel>("dataSummary")->text().contains("hepatic veins"));
}

// For each tried mode index and tree, runs the supply step and checks the single added node: its
// voxels against PlanningSteps::SupplyAreas, its lookup table against SupplyAreaColours entry by
// entry, its label flag, and that it has one source node.
TEST_F(LiverPlanningViewTest, SupplyAreasEqualThePlanningStepInEveryModeTried)
{
  struct Case
  {
    int modeIndex;
    DataNode * tree;
  };
  const std::vector<Case> cases = { { 0, m_PortalNode }, { 5, m_HepaticNode }, { 8, m_HepaticNode } };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.modeIndex);
    Choose("supplyTreeSelector", c.tree);
    auto * modes = Child<QComboBox>("supplyModeCombo");
    // The combo must hold ten modes, so every index tried below is valid.
    ASSERT_EQ(modes->count(), 10);
    modes->setCurrentIndex(c.modeIndex);
    const std::size_t before = m_Storage->GetAll()->size();
    ASSERT_TRUE(RunStep("computeSupplyButton")) << m_View->GetPageMessage("supply").toStdString();
    const auto added = NewNodes(before);
    ASSERT_EQ(added.size(), 1u);
    // The mode is read from the combo item's data, not its index. The expectation therefore
    // follows whatever mode the view attaches to that item.
    const auto mode = static_cast<vemo::VascularSupplyAreasCalculator::CalculationMode>(modes->currentData().toInt());
    const auto * treeData = static_cast<vemo::VesselTreeData *>(c.tree->GetData());
    const auto expected = vemo::PlanningSteps::SupplyAreas(m_Liver, treeData, mode);
    EXPECT_TRUE(SameVoxels(static_cast<vemo::Image *>(added[0]->GetData()), expected));
    // Shown as a label overlay in the supply-area colours of the tree's node.
    const auto * table = dynamic_cast<const vemo::LookupTableProperty *>(added[0]->GetProperty("LookupTable"));
    ASSERT_TRUE(table != nullptr && table->GetLookupTable() != nullptr && table->GetLookupTable()->GetVtkLookupTable());
    vtkLookupTable * shown = table->GetLookupTable()->GetVtkLookupTable();
    const vemo::LookupTable::Pointer expectedColours = vemo::PlanningSteps::SupplyAreaColours(treeData, c.tree, mode);
    vtkLookupTable * colours = expectedColours->GetVtkLookupTable();
    ASSERT_EQ(shown->GetNumberOfTableValues(), colours->GetNumberOfTableValues());
    // Each RGBA entry must match exactly, with no tolerance.
    for (vtkIdType v = 0; v < colours->GetNumberOfTableValues(); ++v)
    {
      double a[4];
      double b[4];
      shown->GetTableValue(v, a);
      colours->GetTableValue(v, b);
      EXPECT_TRUE(std::equal(a, a + 4, b)) << "entry " << v;
    }
    bool label = false;
    EXPECT_TRUE(added[0]->GetBoolProperty("label", label) && label);
    // The added node is registered with exactly one source node in the storage.
    EXPECT_EQ(m_Storage->GetSources(added[0])->size(), 1u);
  }
}

// Starts the supply step and cancels it while it runs. The step must finish with false, add
// nothing, show "Cancelled", and enable its button again.
TEST_F(LiverPlanningViewTest, ACancelledStepLeavesNoNodeAndAFailedOneShowsItsMessageAndKeepsEarlierNodes)
{
  const std::size_t before = m_Storage->GetAll()->size();
  QSignalSpy finished(m_View.get(), &QvemoLiverPlanningView::stepFinished);
  Child<QPushButton>("computeSupplyButton")->click();
  ASSERT_TRUE(Child<QPushButton>("cancelButton")->isEnabled());
  // While one step runs, other editing buttons are disabled too, not just the button of the
  // running step.
  EXPECT_FALSE(Child<QPushButton>("assignTypeButton")->isEnabled()) << "the running step may read the tree";
  Child<QPushButton>("cancelButton")->click();
  ASSERT_TRUE(finished.wait(300000));
  EXPECT_FALSE(finished.first().at(1).toBool());
  EXPECT_EQ(m_Storage->GetAll()->size(), before);
  EXPECT_TRUE(m_View->GetPageMessage("supply").contains("Cancelled"));
  EXPECT_TRUE(Child<QPushButton>("computeSupplyButton")->isEnabled());

  // A tree from an empty mask fails with the library's message.
  auto empty =
    vemo::PhantomData::ToImage(s_Phantom->volume, std::vector<std::uint8_t>(s_Phantom->volume.VoxelCount(), 0));
  auto emptyNode = vemo::HostScene::Add(m_Storage, empty, "empty vessel mask");
  Choose("vesselMaskSelector", emptyNode);
  const std::size_t withEmpty = m_Storage->GetAll()->size();
  std::string expected;
  try
  {
    vemo::PlanningSteps::TreeFromMask(empty, {});
  }
  catch (const std::exception & e)
  {
    expected = vemo::UserMessage::FromException(e);
  }
  // Guards against the direct call not throwing. An empty expected string would make the contains
  // check below pass trivially.
  ASSERT_FALSE(expected.empty());
  EXPECT_FALSE(RunStep("buildTreeButton"));
  EXPECT_TRUE(m_View->GetPageMessage("trees").contains(QString::fromStdString(expected)))
    << m_View->GetPageMessage("trees").toStdString();
  // None of these internal markers may reach the page, even when the library's exception text
  // carries them.
  for (const char * engineering : { "itk::", "ERROR", "0x", ".cpp" })
  {
    EXPECT_FALSE(m_View->GetPageMessage("trees").contains(engineering))
      << m_View->GetPageMessage("trees").toStdString();
  }
  // The trees message label carries an "error" property set to true after a failure.
  EXPECT_TRUE(Child<QLabel>("treesMessage")->property("error").toBool());
  // The failed step adds no node, and nodes from earlier are untouched.
  EXPECT_EQ(m_Storage->GetAll()->size(), withEmpty);
  EXPECT_TRUE(m_Storage->Exists(m_PortalNode));

  // A start point that is not three numbers is refused before anything runs.
  Choose("vesselMaskSelector", m_MaskNode);
  // Only two numbers: the view rejects the start point at once, no step starts, and the page
  // explains that three numbers are expected.
  Child<QLineEdit>("startPointEdit")->setText("1 2");
  Child<QPushButton>("buildTreeButton")->click();
  EXPECT_FALSE(m_View->IsStepRunning());
  EXPECT_TRUE(m_View->GetPageMessage("trees").contains("three numbers"));
}

// Builds a mask with a detached blob, collects the non-Info log records that a direct tree build
// writes, and checks that the view's success message lists each of them, as user text, under
// "Warnings".
TEST_F(LiverPlanningViewTest, AStepShowsTheWarningsItLoggedInsteadOfABareDone)
{
  // The portal mask and a separate blob of vessel: the blob's skeleton is not
  // connected to the tree's start and is dropped with a warning.
  const auto & volume = s_Phantom->volume;
  std::vector<std::uint8_t> voxels = volume.portalMask;
  const std::size_t nx = volume.size[0];
  const std::size_t ny = volume.size[1];
  std::size_t blob = 0;
  // Sets a 3×3×7 block, x and y in [2,5) and z in [2,9), giving 63 voxels. The index (z*ny + y)*nx
  // + x runs x fastest; with nx = ny = 10, voxel (2,2,2) is (20+2)*10+2 = 222.
  for (std::size_t z = 2; z < 9; ++z)
  {
    for (std::size_t y = 2; y < 5; ++y)
    {
      for (std::size_t x = 2; x < 5; ++x)
      {
        voxels[(z * ny + y) * nx + x] = 1;
        ++blob;
      }
    }
  }
  auto mask = vemo::PhantomData::ToImage(volume, voxels);
  auto node = vemo::HostScene::Add(m_Storage, mask, "portal mask with a stray blob");
  // The warnings the library logs for this mask, as a clinician reads them.
  QStringList expected;
  {
    // The capture lives only in this block, so it holds the records of this one direct call and
    // nothing the view logs later.
    vemo::LogCapture log;
    vemo::PlanningSteps::TreeFromMask(mask, {});
    for (const auto & record : log.LogRecords())
    {
      if (record.level != vemo::Logger::Level::Info)
      {
        expected << QString::fromStdString(vemo::UserMessage::FromText(record.message));
      }
    }
  }
  // The blob's voxel count is printed if no warning came, to help diagnose the failure.
  ASSERT_FALSE(expected.isEmpty()) << blob << " voxels apart gave no warning";
  EXPECT_TRUE(expected.join(" ").contains("skeleton voxels not connected to the start voxel"))
    << expected.join(" ").toStdString();

  Choose("vesselMaskSelector", node);
  ASSERT_TRUE(RunStep("buildTreeButton")) << m_View->GetPageMessage("trees").toStdString();
  const QString message = m_View->GetPageMessage("trees");
  // The warnings follow "Done." on their own lines; the first one starts with "- ".
  EXPECT_TRUE(message.startsWith("Done.\nWarnings:\n- ")) << message.toStdString();
  for (const QString & warning : expected)
  {
    EXPECT_TRUE(message.contains(warning)) << message.toStdString();
  }
  // The name of the internal extractor class must not leak into the message.
  EXPECT_FALSE(message.contains("BreadthFirstTreeExtractor")) << message.toStdString();

  // A step that logs no warning says only "Done.".
  ASSERT_TRUE(RunStep("computeMarginButton"));
  EXPECT_EQ(m_View->GetPageMessage("margin"), "Done.") << m_View->GetPageMessage("margin").toStdString();
}

// Uses eight landmarks where two share x and y. The direct plane proposal must fail with a message
// that numbers them from one ("oints" matches either case of "Points"), and the view must show
// that message without zero-based or internal wording.
TEST_F(LiverPlanningViewTest, AFailedCutNamesThePointsAsTheUserCountsThem)
{
  // Eight points spread over an axial slab around the liver's centre; the
  // eighth lies straight above the first, so both fall on one point of the
  // axial plane the cutting surface is drawn over.
  const auto bounds = m_Liver->GetGeometry(0)->GetWorldBounds();
  // World bounds hold min/max pairs per axis, so each centre is the mean of one pair.
  const double cx = (bounds[0] + bounds[1]) / 2;
  const double cy = (bounds[2] + bounds[3]) / 2;
  const double cz = (bounds[4] + bounds[5]) / 2;
  const double offsets[8][3] = { { -20, -20, 0 }, { 20, -15, 2 },   { -15, 20, -1 }, { 25, 25, 1 },
                                 { 0, -5, 0.5 },  { -5, 10, -0.5 }, { 10, 5, 1.5 },  { -20, -20, 4 } };
  auto points = vemo::PointSet::New();
  std::vector<vemo::Point3D> landmarks;
  for (int i = 0; i < 8; ++i)
  {
    vemo::Point3D p;
    p[0] = cx + offsets[i][0];
    p[1] = cy + offsets[i][1];
    p[2] = cz + offsets[i][2];
    // Point ids 0..7 follow the order of the offsets; the user-facing numbers 1 and 8 correspond
    // to ids 0 and 7.
    points->InsertPoint(i, p);
    landmarks.push_back(p);
  }
  std::string expected;
  try
  {
    vemo::PlanningSteps::ProposeByPlane(m_Liver, landmarks, false);
  }
  catch (const std::exception & e)
  {
    expected = vemo::UserMessage::FromException(e);
  }
  // If the direct call does not throw, expected stays empty, find returns npos, and the assertion
  // fails.
  ASSERT_NE(expected.find("oints 1 and 8"), std::string::npos) << expected;

  Choose("proposalOrganSelector", m_LiverNode);
  Choose("landmarkSelector", vemo::HostScene::Add(m_Storage, points, "cutting landmarks"));
  Child<QLineEdit>("proposalNameEdit")->setText("plane");
  // The step must report failure for the same landmarks in the view.
  EXPECT_FALSE(RunStep("cutButton"));
  const QString message = m_View->GetPageMessage("proposals");
  EXPECT_TRUE(message.contains(QString::fromStdString(expected))) << message.toStdString();
  for (const char * engineering : { "landmarks 0", "and 7", "itk::", "ERROR", "0x" })
  {
    EXPECT_FALSE(message.contains(engineering)) << message.toStdString();
  }
}

// After each supply step, checks the legend: one row per label in the result, in ascending label
// order, with the drawn colour, the library's name for that label, and its volume. The volumes
// must add up to the liver's volume.
TEST_F(LiverPlanningViewTest, TheSupplyPageShowsALegendWithTheVolumeOfEachArea)
{
  auto * legend = Child<QvemoColourLegend>("supplyLegend");
  // (Pages other than the current one are hidden by the tool box: the legend's own state counts.)
  EXPECT_TRUE(legend->isHidden()) << "nothing to explain before a step";
  // The liver's volume, counted from the phantom: every liver voxel lies in one supply area.
  const auto & volume = s_Phantom->volume;
  std::size_t liverVoxels = 0;
  for (const auto v : volume.liver)
  {
    liverVoxels += v != 0 ? 1 : 0;
  }
  // Voxel volume is the product of the three spacings divided by 1000. For example, 1.5 × 1.5 × 2
  // = 4.5 gives 0.0045 per voxel.
  const double voxelMl = volume.spacing[0] * volume.spacing[1] * volume.spacing[2] / 1000.0;
  for (const int modeIndex : { 1, 5, 6 })
  {
    SCOPED_TRACE(modeIndex);
    Choose("supplyTreeSelector", m_PortalNode);
    Child<QComboBox>("supplyModeCombo")->setCurrentIndex(modeIndex);
    const std::size_t before = m_Storage->GetAll()->size();
    ASSERT_TRUE(RunStep("computeSupplyButton")) << m_View->GetPageMessage("supply").toStdString();
    DataNode * areas = NewNodes(before).at(0);
    const auto * image = static_cast<vemo::Image *>(areas->GetData());
    vtkLookupTable * colours = dynamic_cast<const vemo::LookupTableProperty *>(areas->GetProperty("LookupTable"))
                                 ->GetLookupTable()
                                 ->GetVtkLookupTable();

    ASSERT_FALSE(legend->isHidden());
    const auto & entries = legend->GetEntries();
    ASSERT_FALSE(entries.empty());
    // One entry per label the image holds, named, coloured as drawn, with its volume.
    std::map<int, std::size_t> counts;
    const auto * labels = static_cast<const unsigned char *>(image->GetData());
    for (std::size_t i = 0; i < image->GetNumberOfVoxelsPerVolume(); ++i)
    {
      if (labels[i] != 0)
      {
        ++counts[labels[i]];
      }
    }
    ASSERT_EQ(entries.size(), counts.size());
    double total = 0.0;
    std::size_t row = 0;
    for (const auto & [label, count] : counts)
    {
      const auto & entry = entries[row];
      double rgba[4];
      colours->GetTableValue(label, rgba);
      // Only RGB is compared; the table's alpha is ignored.
      EXPECT_EQ(entry.colour.rgb(), QColor::fromRgbF(rgba[0], rgba[1], rgba[2]).rgb()) << label;
      EXPECT_EQ(entry.name.toStdString(),
                vemo::SupplyAreaLegend::LabelName(static_cast<vemo::VascularSupplyAreasCalculator::CalculationMode>(
                                                    Child<QComboBox>("supplyModeCombo")->currentData().toInt()),
                                                  label));
      // The value is the voxel count times the voxel volume, with one decimal and " ml"; for
      // example 2000 × 0.0045 gives "9.0 ml".
      EXPECT_EQ(entry.value, QString::number(count * voxelMl, 'f', 1) + " ml") << label;
      EXPECT_EQ(Child<QLabel>(QString("legendName%1").arg(row).toUtf8().constData())->text(), entry.name);
      // The swatch is painted in the entry's colour.
      QWidget * swatch = Child<QLabel>(QString("legendSwatch%1").arg(row).toUtf8().constData());
      // grab() renders the swatch off screen, so its centre pixel can be checked even when the
      // page is hidden.
      const QImage painted = swatch->grab().toImage();
      EXPECT_EQ(painted.pixelColor(painted.width() / 2, painted.height() / 2).rgb(), entry.colour.rgb()) << label;
      // chopped(3) drops " ml" before the text is parsed back into a number.
      total += entry.value.chopped(3).toDouble();
      ++row;
    }
    // Each value is rounded to 0.1, so each can be off by up to 0.05. With four entries the sum
    // may drift by 0.2, and 1e-9 absorbs floating error.
    EXPECT_NEAR(total, liverVoxels * voxelMl, 0.05 * entries.size() + 1e-9);
  }
}

// The count widget follows the chosen tree's selection. It handles none, plural and singular, is
// cleared by classifying, comes back on undo, and stops following the portal tree once another
// tree is chosen.
TEST_F(LiverPlanningViewTest, TheClassificationPageCountsTheSelectedVessels)
{
  auto * count = Child<QvemoSelectedVesselCount>("selectedVesselCount");
  Choose("classificationTreeSelector", m_PortalNode);
  EXPECT_EQ(count->text(), "No vessel selected");
  const auto ids = m_Portal->GetActiveVesselIds();
  // The tree starts with no active vessels, which makes the first "No vessel selected" check
  // meaningful.
  ASSERT_TRUE(ids.empty());
  // Three vessels selected as a pick in the 3D view leaves them.
  std::vector<int> chosen;
  // Takes the ids of the first three classification entries.
  for (const auto & entry : m_Portal->GetClassifications())
  {
    if (chosen.size() < 3)
    {
      chosen.push_back(entry.id);
    }
  }
  // The first argument is the vessel picked last and the second is the whole selection, which is
  // how a pick in the 3D view leaves it.
  m_Portal->RestoreSelection(chosen[0], chosen);
  EXPECT_EQ(count->text(), "3 vessels selected");
  EXPECT_EQ(count->GetCount(), 3u);
  m_Portal->RestoreSelection(chosen[0], { chosen[0] });
  EXPECT_EQ(count->text(), "1 vessel selected");
  // Classifying clears the selection; undo brings it back.
  m_Portal->RestoreSelection(chosen[0], chosen);
  Child<QPushButton>("assignTypeButton")->click();
  EXPECT_EQ(count->text(), "No vessel selected");
  Child<QPushButton>("undoButton")->click();
  EXPECT_EQ(count->text(), "3 vessels selected");
  // Another tree: its own count.
  Choose("classificationTreeSelector", m_HepaticNode);
  EXPECT_EQ(count->text(), "No vessel selected");
  m_Portal->RestoreSelection(chosen[0], { chosen[0] });
  EXPECT_EQ(count->text(), "No vessel selected") << "the portal tree is no longer followed";
}

// The tree step on the portal mask must add one node, named after the mask node, whose
// classification entries match a direct TreeFromMask entry by entry in id and type. The mask node
// must be its source.
TEST_F(LiverPlanningViewTest, TreeFromMaskEqualsThePlanningStep)
{
  Choose("vesselMaskSelector", m_MaskNode);
  const std::size_t before = m_Storage->GetAll()->size();
  ASSERT_TRUE(RunStep("buildTreeButton")) << m_View->GetPageMessage("trees").toStdString();
  const auto added = NewNodes(before);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0]->GetName(), "portal vessel mask tree");
  const auto expected = vemo::PlanningSteps::TreeFromMask(m_PortalMask, {});
  auto * built = static_cast<vemo::VesselTreeData *>(added[0]->GetData());
  const auto a = built->GetClassifications();
  const auto b = expected->GetClassifications();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i)
  {
    EXPECT_EQ(a[i].id, b[i].id);
    EXPECT_EQ(a[i].type, b[i].type);
  }
  EXPECT_EQ(m_Storage->GetSources(added[0])->at(0), m_MaskNode.GetPointer());
}

// The prune and smooth preview is debounced. It appears only after a timer, matches a direct Prune
// then Smooth, updates in place when the slider changes again, and is either kept by apply or
// removed by discard.
TEST_F(LiverPlanningViewTest, PrunePreviewFollowsTheSlidersAndApplyKeepsIt)
{
  Choose("pruneTreeSelector", m_PortalNode);
  const std::size_t before = m_Storage->GetAll()->size();
  Child<QSlider>("pruneSlider")->setValue(150);
  Child<QSlider>("smoothSlider")->setValue(2);
  EXPECT_EQ(m_View->GetPreviewNode(), nullptr) << "debounced: nothing before the timer";
  QSignalSpy added(m_View.get(), &QvemoLiverPlanningView::stepFinished);
  // Polls for at most 100 × 20 ms = 2 s. The spy's wait only spins the event loop so the debounce
  // timer can fire.
  for (int i = 0; i < 100 && m_View->GetPreviewNode() == nullptr; ++i)
  {
    added.wait(20);
  }
  ASSERT_NE(m_View->GetPreviewNode(), nullptr) << m_View->GetPageMessage("trees").toStdString();
  EXPECT_EQ(m_Storage->GetAll()->size(), before + 1);
  // A slider value of 150 is expected to become a prune length of 15.0, one tenth; the smooth
  // slider's 2 is used as is.
  const auto expected =
    vemo::VesselTreeSteps::Smooth(vemo::VesselTreeSteps::Prune(m_Portal->GetVesselTreeData(0), 15.0f), 2);
  auto expectedData = vemo::VesselTreeData::New();
  expectedData->SetVesselTreeData(expected, 0);
  auto * preview = static_cast<vemo::VesselTreeData *>(m_View->GetPreviewNode()->GetData());
  EXPECT_EQ(preview->GetClassifications().size(), expectedData->GetClassifications().size());
  EXPECT_LT(preview->GetClassifications().size(), m_Portal->GetClassifications().size()) << "pruning removed branches";
  // The source tree keeps the phantom's vessel count; the preview is a separate copy.
  EXPECT_EQ(m_Portal->GetClassifications().size(), s_Phantom->portal.vessels.size()) << "the source stays";

  // Moving the slider again updates the same node.
  DataNode * previewNode = m_View->GetPreviewNode();
  Child<QSlider>("pruneSlider")->setValue(0);
  // Calling updatePreview directly skips the timer. The same node must be reused, and with pruning
  // at 0 it must have as many vessels as the source.
  m_View->updatePreview();
  EXPECT_EQ(m_View->GetPreviewNode(), previewNode);
  EXPECT_EQ(preview->GetClassifications().size(), m_Portal->GetClassifications().size());

  // Apply turns the preview into a kept node: the view no longer tracks it, and "(preview)" is
  // dropped from its name.
  Child<QPushButton>("applyPreviewButton")->click();
  EXPECT_EQ(m_View->GetPreviewNode(), nullptr);
  EXPECT_TRUE(m_Storage->Exists(previewNode)) << "apply keeps it";
  EXPECT_EQ(previewNode->GetName().find("(preview)"), std::string::npos);

  Child<QSlider>("smoothSlider")->setValue(1);
  m_View->updatePreview();
  // Held as a smart pointer, so Exists can still be asked about it after discard has removed it
  // from the storage.
  DataNode::Pointer second = m_View->GetPreviewNode();
  ASSERT_NE(second, nullptr);
  Child<QPushButton>("discardPreviewButton")->click();
  EXPECT_FALSE(m_Storage->Exists(second));
}

// Assigns a segment to two picked vessels, checks undo and redo of both the classification and the
// selection, then assigns a status to the root's subtree and expects every vessel to change.
TEST_F(LiverPlanningViewTest, ClassificationOfTheSelectionUndoesAndRedoes)
{
  Choose("classificationTreeSelector", m_PortalNode);
  const auto original = m_Portal->GetClassifications();
  // Two vessels that are not the root, selected as picking selects them.
  const int first = original[3].id;
  const int second = original[5].id;
  m_Portal->RestoreSelection(first, { first, second });
  auto * segments = Child<QComboBox>("segmentCombo");
  segments->setCurrentIndex(segments->findData(static_cast<int>(vemo::VesselClassification::S_II)));
  Child<QPushButton>("assignSegmentButton")->click();

  // Keyed by id, so each original entry finds its counterpart without relying on entry order.
  std::map<int, vemo::VesselTreeClassificationOperation::Entry> after;
  for (const auto & e : m_Portal->GetClassifications())
  {
    after[e.id] = e;
  }
  for (const auto & e : original)
  {
    const bool chosen = e.id == first || e.id == second;
    EXPECT_EQ(after[e.id].segment, chosen ? vemo::VesselClassification::S_II : e.segment) << e.id;
  }
  EXPECT_TRUE(m_Portal->GetActiveVesselIds().empty()) << "classifying ends the selection";

  Child<QPushButton>("undoButton")->click();
  const auto undone = m_Portal->GetClassifications();
  for (std::size_t i = 0; i < original.size(); ++i)
  {
    // Compared by position: undo must restore entries in the original order.
    EXPECT_EQ(undone[i].segment, original[i].segment);
  }
  // The restored selection lists ids in tree preorder.
  EXPECT_EQ(m_Portal->GetActiveVesselIds(), (std::vector<int>{ first, second }))
    << "undo brings the selection back (preorder)";
  Child<QPushButton>("redoButton")->click();
  EXPECT_EQ(m_Portal->GetClassifications()[3].segment, vemo::VesselClassification::S_II);

  // The subtree of the root is the whole tree.
  vemo::UndoController::GetInstance()->Undo();
  m_Portal->RestoreSelection(original[0].id, { original[0].id });
  Child<QCheckBox>("subtreeCheck")->setChecked(true);
  auto * statuses = Child<QComboBox>("statusCombo");
  statuses->setCurrentIndex(statuses->findData(static_cast<int>(vemo::VesselClassification::RS_ToBeResected)));
  Child<QPushButton>("assignStatusButton")->click();
  for (const auto & e : m_Portal->GetClassifications())
  {
    EXPECT_EQ(e.status, vemo::VesselClassification::RS_ToBeResected) << e.id;
  }
  // A bulk classification leaves the tree's pick mode single.
  EXPECT_EQ(m_Portal->GetActivationMode(), vemo::VesselTreeData::AM_Single) << "the pick mode stays";

  // Nothing selected: refused with a message.
  Child<QPushButton>("assignTypeButton")->click();
  EXPECT_TRUE(m_View->GetPageMessage("classification").contains("Select vessels"));
}

/** The ids of each vessel's subtree (the vessel included), by walking the
 * whole tree once and following every vessel's parents up to the root. */
std::map<int, std::set<int>>
SubtreesByWalk(const vemo::VesselTreeHandle & tree)
{
  // Maps each vessel id to its parent's id, using -1 for the root whose parent pointer is null.
  // The walk below stops at -1, so no vessel id may be -1.
  std::map<int, int> parentOf;
  vemo::VesselTreeTools::ForEachVessel(tree,
                                       [&](const vemo::Vessel & v, const vemo::Vessel * parent)
                                       { parentOf[v.getId()] = parent ? parent->getId() : -1; });
  std::map<int, std::set<int>> below;
  // Climbs from each vessel to the root and adds the vessel to the set of every vessel on the way,
  // itself included. For the chain 1 → 2 → 3, vessel 3 joins below[3], below[2] and below[1]. Cost
  // is vessel count times depth.
  for (const auto & entry : parentOf)
  {
    for (int up = entry.first; up != -1; up = parentOf.at(up))
    {
      below[up].insert(entry.first);
    }
  }
  return below;
}

/** "Whole subtree" from inner vessels: the view classifies what the command
 * line's path classifies for the same picks, and that is the subtrees found
 * by walking the tree. */
TEST_F(LiverPlanningViewTest, SubtreeClassificationFromInnerVesselsEqualsTheCommandLinesPath)
{
  // The original tree is cloned once, so later edits made by the view never reach the reference
  // the expected sets come from.
  Choose("classificationTreeSelector", m_PortalNode);
  const vemo::VesselTreeHandle original = vemo::VesselTreeTools::Clone(m_Portal->GetVesselTreeData(0));
  const auto subtrees = SubtreesByWalk(original);
  // Inner vessels: neither the root nor leaves; two of them in different branches.
  std::vector<int> inner;
  for (const auto & [id, below] : subtrees)
  {
    // Size greater than 1 rules out leaves, and size below the total rules out the root.
    if (below.size() > 1 && below.size() < subtrees.size())
    {
      inner.push_back(id);
    }
  }
  ASSERT_GE(inner.size(), 2u);
  int second = inner.back();
  // Looks for an inner vessel that is neither an ancestor nor a descendant of the first one. If
  // none is found, the last inner vessel is used.
  for (const int id : inner)
  {
    if (subtrees.at(inner.front()).count(id) == 0 && subtrees.at(id).count(inner.front()) == 0)
    {
      second = id;
      break;
    }
  }
  const std::vector<std::vector<int>> picks = { { inner.front() }, { inner.front(), second } };
  for (const auto & picked : picks)
  {
    std::set<int> expected;
    for (const int id : picked)
    {
      expected.insert(subtrees.at(id).begin(), subtrees.at(id).end());
    }
    // The expected set must be smaller than the whole tree, or a whole-tree result could not be
    // told apart from a subtree result.
    ASSERT_LT(expected.size(), subtrees.size());
    // Each pick starts from a fresh clone, so statuses from the previous round don't carry over.
    m_Portal->SetVesselTreeData(vemo::VesselTreeTools::Clone(original), 0);
    m_Portal->RestoreSelection(picked.front(), picked);
    Child<QCheckBox>("subtreeCheck")->setChecked(true);
    auto * statuses = Child<QComboBox>("statusCombo");
    statuses->setCurrentIndex(statuses->findData(static_cast<int>(vemo::VesselClassification::RS_AreaAtRisk)));
    Child<QPushButton>("assignStatusButton")->click();

    vemo::VesselTreeSteps::Classification atRisk;
    atRisk.status = vemo::VesselClassification::RS_AreaAtRisk;
    // The command-line path is run on the untouched original with the same picks; its tree is
    // compared separately from the view's.
    const auto byIds = vemo::VesselTreeSteps::Classify(original, picked, true, atRisk);
    std::set<int> viewChose, commandChose;
    vemo::VesselTreeTools::ForEachVessel(m_Portal->GetVesselTreeData(0),
                                         [&](const vemo::Vessel & v, const vemo::Vessel *)
                                         {
                                           if (v.getProperties().getResectionStatus() ==
                                               vemo::VesselClassification::RS_AreaAtRisk)
                                           {
                                             viewChose.insert(v.getId());
                                           }
                                         });
    vemo::VesselTreeTools::ForEachVessel(byIds.tree,
                                         [&](const vemo::Vessel & v, const vemo::Vessel *)
                                         {
                                           if (v.getProperties().getResectionStatus() ==
                                               vemo::VesselClassification::RS_AreaAtRisk)
                                           {
                                             commandChose.insert(v.getId());
                                           }
                                         });
    EXPECT_EQ(viewChose, expected) << picked.size() << " picks";
    EXPECT_EQ(commandChose, expected) << picked.size() << " picks";
    // The page reports the number of vessels that changed.
    EXPECT_EQ(m_View->GetPageMessage("classification"), QString("%1 vessels classified.").arg(expected.size()));
  }
}

// Covers the safety margin, a Couinaud proposal and its label volumes, refusing a duplicate name,
// a plane cut with its side flip, tumour warning and cut feedback, the comparison table, volumetry
// rows, remnant thresholds, combining two proposals, and exporting the cut as .obj.
TEST_F(LiverPlanningViewTest, MarginProposalsVolumetryAndDuplicateNames)
{
  // Safety margin: the planning step's voxels, with a surface.
  Child<QDoubleSpinBox>("marginSpin")->setValue(10.0);
  std::size_t before = m_Storage->GetAll()->size();
  ASSERT_TRUE(RunStep("computeMarginButton")) << m_View->GetPageMessage("margin").toStdString();
  auto added = NewNodes(before);
  // The margin step adds two nodes in order: the margin image, then its surface.
  ASSERT_EQ(added.size(), 2u);
  const auto margin = vemo::PlanningSteps::SafetyMargin(m_Tumor, 10.0);
  EXPECT_TRUE(SameVoxels(static_cast<vemo::Image *>(added[0]->GetData()), margin));
  EXPECT_NE(dynamic_cast<vemo::Surface *>(added[1]->GetData()), nullptr);
  DataNode::Pointer marginNode = added[0];

  // Couinaud proposal with that margin.
  Choose("proposalMarginSelector", marginNode);
  Choose("proposalTreeSelector", m_PortalNode);
  auto * generators = Child<QComboBox>("generatorCombo");
  // The generator is chosen by its item data "couinaud", not by its position in the combo.
  generators->setCurrentIndex(generators->findData(QString("couinaud")));
  Child<QLineEdit>("proposalNameEdit")->setText("Couinaud 10 mm");
  before = m_Storage->GetAll()->size();
  ASSERT_TRUE(RunStep("proposeButton")) << m_View->GetPageMessage("proposals").toStdString();
  DataNode::Pointer proposalNode = m_Storage->GetNamedNode("Couinaud 10 mm");
  ASSERT_NE(proposalNode, nullptr);
  auto * descriptor = dynamic_cast<Descriptor *>(proposalNode->GetProperty("ResectionProposalDescriptor"));
  ASSERT_NE(descriptor, nullptr);
  const auto direct = vemo::PlanningSteps::Propose("couinaud", m_Liver, m_Portal, margin);
  const auto & expectedLabels = direct->GetRPDescriptor()->GetLabelDesriptorSet();
  const auto & labels = descriptor->GetLabelDesriptorSet();
  ASSERT_EQ(labels.size(), expectedLabels.size());
  // Per type sums, added up here from the label volumes.
  std::map<int, double> byType;
  double organ = 0.0;
  // Walks both label sets in step. Each volume is added to its resection type's sum and to the
  // organ total, which later checks use as the reference.
  for (auto a = labels.begin(), b = expectedLabels.begin(); a != labels.end(); ++a, ++b)
  {
    EXPECT_EQ(a->label, b->label);
    EXPECT_DOUBLE_EQ(a->volume, b->volume);
    byType[a->resectionType] += a->volume;
    organ += a->volume;
  }
  ASSERT_GT(byType[Descriptor::ResectedPart], 0.0);
  ASSERT_GT(byType[Descriptor::RemainingPart], 0.0);

  // The same name again is refused before anything runs.
  before = m_Storage->GetAll()->size();
  // The name "Couinaud 10 mm" is still in the edit box, so the click is refused at once: no step
  // runs and the storage keeps its size.
  Child<QPushButton>("proposeButton")->click();
  EXPECT_FALSE(m_View->IsStepRunning());
  EXPECT_TRUE(m_View->GetPageMessage("proposals").contains("exists already"));
  EXPECT_EQ(m_Storage->GetAll()->size(), before);

  // A plane proposal from a point set's points: four points on the plane x = centre of the liver.
  const auto & v = s_Phantom->volume;
  // Liver centroid in world coordinates: origin plus index times spacing on each axis, averaged
  // over the liver voxels.
  double cx = 0, cy = 0, cz = 0, n = 0;
  for (int k = 0; k < v.size[2]; ++k)
    for (int j = 0; j < v.size[1]; ++j)
      for (int i = 0; i < v.size[0]; ++i)
        if (v.liver[v.Index(i, j, k)])
        {
          cx += v.origin[0] + i * v.spacing[0];
          cy += v.origin[1] + j * v.spacing[1];
          cz += v.origin[2] + k * v.spacing[2];
          ++n;
        }
  cx /= n;
  cy /= n;
  cz /= n;
  auto points = vemo::PointSet::New();
  std::vector<vemo::Point3D> landmarks;
  // Four corners at ±40 in y and ±30 in z, all at x = cx, so the points span the plane x = cx.
  for (const auto & [dy, dz] :
       std::vector<std::pair<double, double>>{ { -40, -30 }, { 40, -30 }, { -40, 30 }, { 40, 30 } })
  {
    vemo::Point3D p;
    p[0] = cx;
    p[1] = cy + dy;
    p[2] = cz + dz;
    points->InsertPoint(static_cast<int>(landmarks.size()), p);
    landmarks.push_back(p);
  }
  auto pointNode = vemo::HostScene::Add(m_Storage, points, "cutting landmarks");
  Choose("landmarkSelector", pointNode);
  // "Flip sides" is the chosen point set's "invert normals", which the drawn
  // cutting surface shares for its side colours: a toggle writes it and
  // choosing another point set shows that one's.
  auto * flipBox = Child<QCheckBox>("flipCheck");
  // Returns nullopt when the node has no "invert normals" property, which keeps unset apart from
  // false.
  const auto invertNormals = [](DataNode * node)
  {
    bool invert = false;
    return node->GetBoolProperty("invert normals", invert) ? std::optional<bool>(invert) : std::nullopt;
  };
  // An empty point set already flipped, used to check that the box shows the chosen node's value.
  auto flippedPoints = vemo::HostScene::Add(m_Storage, vemo::PointSet::New(), "flipped landmarks");
  flippedPoints->SetBoolProperty("invert normals", true);
  flipBox->setChecked(true);
  EXPECT_EQ(invertNormals(pointNode), std::optional<bool>(true));
  flipBox->setChecked(false);
  EXPECT_EQ(invertNormals(pointNode), std::optional<bool>(false));
  // Choosing another point set reads its property into the box; choosing the first one back shows
  // false again.
  Choose("landmarkSelector", flippedPoints);
  EXPECT_TRUE(flipBox->isChecked());
  Choose("landmarkSelector", pointNode);
  EXPECT_FALSE(flipBox->isChecked());
  // Removed once it is no longer needed; pointNode stays the chosen landmark set.
  m_Storage->Remove(flippedPoints);
  // Flipped against the tumour on purpose: the cut leaves it behind and the
  // page says so instead of "Done.".
  Choose("proposalTumorSelector", m_TumorNode);
  flipBox->setChecked(true);
  Child<QLineEdit>("proposalNameEdit")->setText("plane");
  ASSERT_TRUE(RunStep("cutButton")) << m_View->GetPageMessage("proposals").toStdString();
  DataNode::Pointer planeNode = m_Storage->GetNamedNode("plane");
  ASSERT_NE(planeNode, nullptr);
  // Reference run with the flip set, the tumour, and the margin image. Its remnant must hold some
  // tumour, which is what makes the warning expected.
  const auto plane = vemo::PlanningSteps::ProposeByPlane(m_Liver, landmarks, true, { m_Tumor.GetPointer() }, margin);
  const double tumourLeft = plane.generator->GetRPDescriptor()->GetTumourInRemnantMl();
  ASSERT_GT(tumourLeft, 0.0);
  const QString message = m_View->GetPageMessage("proposals");
  EXPECT_TRUE(message.startsWith("Warning: this proposal leaves ")) << message.toStdString();
  // The tumour left behind is shown with one decimal followed by " ml of tumour".
  EXPECT_TRUE(message.contains(QString::number(tumourLeft, 'f', 1) + " ml of tumour")) << message.toStdString();
  auto planeVolumetry = vemo::ResectionVolumetry::New();
  planeVolumetry->SetRPDescriptor(plane.generator->GetRPDescriptor());
  const auto planeExpected = vemo::VolumetryReport::Of(*planeVolumetry);
  EXPECT_NE(m_Storage->GetNamedNode("plane cutting surface"), nullptr);

  // What the cut passes, as the library measures it with the trees shown:
  // the smallest distance to the tumour, the cut drawn in the bands of its
  // distance, and the crossed vessels largest first, marked in the views.
  std::vector<vemo::VesselTreeHandle> shownTrees;
  // Collects the time-step-0 trees of the visible tree nodes (IsVisible with no renderer), the
  // same inputs the reference Measure call receives.
  const auto allNodes = m_Storage->GetAll();
  for (const auto & node : *allNodes)
  {
    auto * tree = dynamic_cast<vemo::VesselTreeData *>(node->GetData());
    if (tree != nullptr && node->IsVisible(nullptr) && tree->GetVesselTreeData(0))
      shownTrees.push_back(tree->GetVesselTreeData(0));
  }
  const auto feedback = vemo::CutFeedbackSteps::Measure(plane.cut, m_Liver, { m_Tumor.GetPointer() }, shownTrees);
  auto * distanceLabel = Child<QLabel>("tumourDistanceLabel");
  EXPECT_FALSE(distanceLabel->isHidden());
  // The label keeps the unrounded distance in its "distanceMm" property; the text shows it with
  // one decimal.
  EXPECT_NEAR(distanceLabel->property("distanceMm").toDouble(), feedback.tumourDistanceMm, 1e-9);
  EXPECT_TRUE(distanceLabel->text().contains(QString::number(feedback.tumourDistanceMm, 'f', 1)))
    << distanceLabel->text().toStdString();
  auto * cutSurface = dynamic_cast<vemo::Surface *>(m_Storage->GetNamedNode("plane cutting surface")->GetData());
  ASSERT_NE(cutSurface, nullptr);
  vtkPolyData * cutMesh = cutSurface->GetVtkPolyData();
  // The cut mesh carries a per-point "TumourDistance" array and an active scalar array named
  // "TumourDistanceColour". The minimum of the distance array must equal the reported smallest
  // distance.
  ASSERT_NE(cutMesh->GetPointData()->GetArray("TumourDistance"), nullptr);
  ASSERT_NE(cutMesh->GetPointData()->GetScalars(), nullptr);
  EXPECT_STREQ(cutMesh->GetPointData()->GetScalars()->GetName(), "TumourDistanceColour");
  double range[2];
  cutMesh->GetPointData()->GetArray("TumourDistance")->GetRange(range);
  EXPECT_NEAR(range[0], feedback.tumourDistanceMm, 1e-4);
  auto * vesselTable = Child<QTableWidget>("cutVesselTable");
  ASSERT_EQ(vesselTable->rowCount(), static_cast<int>(feedback.crossings.size()));
  for (int row = 0; row < vesselTable->rowCount(); ++row)
  {
    // Column 2 keeps each crossing's unrounded diameter under UserRole, in the same order as the
    // feedback's crossings.
    EXPECT_NEAR(vesselTable->item(row, 2)->data(Qt::UserRole).toDouble(), feedback.crossings[row].diameterMm, 1e-9);
  }
  const DataNode * crossingNode = m_Storage->GetNamedNode("plane cut vessels");
  // The crossed-vessels node exists if and only if there are crossings.
  EXPECT_EQ(crossingNode != nullptr, !feedback.crossings.empty());

  // The comparison table: one row per proposal with its volumes and shares.
  auto * table = Child<QTableWidget>("comparisonTable");
  // One row per proposal, in creation order. UserRole holds unrounded values: column 1 is the
  // resected volume, 2 its share of the organ, 3 the remaining volume. For example, 600 of 1500
  // gives 40.
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "Couinaud 10 mm");
  EXPECT_DOUBLE_EQ(table->item(0, 1)->data(Qt::UserRole).toDouble(), byType[Descriptor::ResectedPart]);
  EXPECT_NEAR(table->item(0, 2)->data(Qt::UserRole).toDouble(), byType[Descriptor::ResectedPart] / organ * 100.0, 1e-9);
  EXPECT_DOUBLE_EQ(table->item(0, 3)->data(Qt::UserRole).toDouble(), byType[Descriptor::RemainingPart]);
  EXPECT_EQ(table->item(1, 0)->text(), "plane");
  ASSERT_NE(planeExpected.Find(Descriptor::RemainingPart), nullptr);
  EXPECT_DOUBLE_EQ(table->item(1, 3)->data(Qt::UserRole).toDouble(),
                   planeExpected.Find(Descriptor::RemainingPart)->volume);

  // Volumetry of the Couinaud proposal: the rows of the library's report.
  Choose("volumetryProposalSelector", proposalNode);
  // The reference report is built from the direct Couinaud proposal's descriptor, the same
  // proposal chosen in the selector.
  auto volumetry = vemo::ResectionVolumetry::New();
  volumetry->SetRPDescriptor(direct->GetRPDescriptor());
  const auto expected = vemo::VolumetryReport::Of(*volumetry);
  auto * rows = Child<QTableWidget>("volumetryTable");
  ASSERT_EQ(rows->rowCount(), static_cast<int>(expected.rows.size()));
  for (int r = 0; r < rows->rowCount(); ++r)
  {
    EXPECT_EQ(rows->item(r, 0)->text().toStdString(), expected.rows[r].name);
    EXPECT_DOUBLE_EQ(rows->item(r, 1)->data(Qt::UserRole).toDouble(), expected.rows[r].volume);
    EXPECT_DOUBLE_EQ(rows->item(r, 3)->data(Qt::UserRole).toDouble(), expected.rows[r].correctedVolume1);
    EXPECT_DOUBLE_EQ(rows->item(r, 4)->data(Qt::UserRole).toDouble(), expected.rows[r].correctedVolume2);
  }

  // The remnant against the thresholds: share of the organ and, with a body
  // weight, the remnant's mass (volume times density) per body weight.
  const double remnantShare = byType[Descriptor::RemainingPart] / organ * 100.0;
  const double remnantKg = byType[Descriptor::RemainingPart] * volumetry->GetLiverDensity() / 1000.0;
  auto * share = Child<QLabel>("remnantShareLabel");
  auto * ratio = Child<QLabel>("remnantRatioLabel");
  auto * minimum = Child<QDoubleSpinBox>("minimumRemnantSpin");
  EXPECT_DOUBLE_EQ(minimum->value(), 30.0) << "the report's default";
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("minimumRatioSpin")->value(), 0.5) << "the report's default";
  // One above the floor of the share marks the remnant as below the minimum, and one below does
  // not. With a share of 37.4, 38 is below and 36 is not.
  minimum->setValue(std::floor(remnantShare) + 1.0);
  EXPECT_TRUE(share->property("below").toBool()) << share->text().toStdString();
  minimum->setValue(std::floor(remnantShare) - 1.0);
  EXPECT_FALSE(share->property("below").toBool()) << share->text().toStdString();
  EXPECT_FALSE(ratio->property("below").toBool()) << "no body weight: not judged";
  // A body weight at which the remnant is 0.4 % and one at which it is 0.6 %.
  auto * weight = Child<QDoubleSpinBox>("bodyWeightSpin");
  // Weight = remnantKg / 0.004 puts the ratio at 0.4 %, under the 0.5 default. The check uses
  // weight->value(), so any rounding by the spin box is accounted for.
  weight->setValue(remnantKg / 0.004);
  ASSERT_TRUE(m_View->GetShownRemnant().has_value());
  EXPECT_NEAR(m_View->GetShownRemnant()->bodyWeightPercent, remnantKg / weight->value() * 100.0, 1e-9);
  EXPECT_TRUE(ratio->property("below").toBool()) << ratio->text().toStdString();
  weight->setValue(remnantKg / 0.006);
  EXPECT_FALSE(ratio->property("below").toBool()) << ratio->text().toStdString();
  EXPECT_NEAR(m_View->GetShownRemnant()->sharePercent, remnantShare, 1e-9);

  // Both proposals chosen by clicks on their rows, then "Combine": every organ
  // voxel either proposal resects is resected, the upper row's label first.
  Child<QToolBox>("pages")->setCurrentWidget(Child<QWidget>("proposalsPage"));
  QApplication::processEvents();
  table->clearSelection();
  // Two plain clicks with no modifier; the assertion requires that both rows end up selected.
  for (int row : { 0, 1 })
  {
    const QRect cell = table->visualItemRect(table->item(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 2);
  Child<QLineEdit>("proposalNameEdit")->setText("both");
  ASSERT_TRUE(RunStep("combineButton")) << m_View->GetPageMessage("proposals").toStdString();
  DataNode::Pointer bothNode = m_Storage->GetNamedNode("both");
  ASSERT_NE(bothNode, nullptr);
  const auto * both = dynamic_cast<vemo::Image *>(bothNode->GetData());
  const auto * first = dynamic_cast<vemo::Image *>(proposalNode->GetData());
  const auto * second = dynamic_cast<vemo::Image *>(planeNode->GetData());
  ASSERT_TRUE(both && first && second);
  // Collects the labels that a proposal's descriptor marks as resected.
  const auto resectedLabels = [](const DataNode * node)
  {
    std::set<int> labels;
    auto * d = dynamic_cast<Descriptor *>(node->GetProperty("ResectionProposalDescriptor"));
    for (const auto & label : d->GetLabelDesriptorSet())
      if (label.resectionType == Descriptor::ResectedPart)
        labels.insert(label.label);
    return labels;
  };
  const auto firstResects = resectedLabels(proposalNode), secondResects = resectedLabels(planeNode);
  long wrong = 0;
  std::map<int, long> counts;
  const unsigned int nx = m_Liver->GetDimension(0), ny = m_Liver->GetDimension(1), nz = m_Liver->GetDimension(2);
  for (unsigned int z = 0; z < nz; ++z)
    for (unsigned int y = 0; y < ny; ++y)
      for (unsigned int x = 0; x < nx; ++x)
      {
        vemo::Index3D index;
        index[0] = x;
        index[1] = y;
        index[2] = z;
        // Expected label: 0 outside the liver. Inside, it is 1 if the first proposal resects the
        // voxel, otherwise 2 if the second does, otherwise 3. The first row therefore wins where
        // both resect.
        int expectedLabel = 0;
        if (m_Liver->GetPixelValueByIndex(index) > 0)
        {
          expectedLabel = firstResects.count(static_cast<int>(first->GetPixelValueByIndex(index)))     ? 1
                          : secondResects.count(static_cast<int>(second->GetPixelValueByIndex(index))) ? 2
                                                                                                       : 3;
        }
        ++counts[expectedLabel];
        wrong += static_cast<int>(both->GetPixelValueByIndex(index)) != expectedLabel ? 1 : 0;
      }
  EXPECT_EQ(wrong, 0);
  // Only labels 1 and 3 must occur; label 2 is not required.
  EXPECT_GT(counts[1], 0);
  EXPECT_GT(counts[3], 0);

  // "Save cut..." writes the plane's cutting surface where the chooser says, as .obj.
  table->clearSelection();
  // Selects only the plane's row, so the export writes that proposal's cutting surface.
  QTest::mouseClick(
    table->viewport(), Qt::LeftButton, Qt::NoModifier, table->visualItemRect(table->item(1, 0)).center());
  const std::string cutFile = Path("cut.obj");
  // The injected chooser returns the target path without opening a dialog.
  m_View->SetFileChooser([&](QWidget *, const QString &, const QString &, bool)
                         { return QString::fromStdString(cutFile); });
  QTest::mouseClick(Child<QPushButton>("exportCutButton"), Qt::LeftButton);
  ASSERT_TRUE(std::filesystem::exists(cutFile)) << m_View->GetPageMessage("proposals").toStdString();
  std::ifstream obj(cutFile);
  const std::string objText((std::istreambuf_iterator<char>(obj)), std::istreambuf_iterator<char>());
  auto * cutPolys =
    dynamic_cast<vemo::Surface *>(m_Storage->GetNamedNode("plane cutting surface")->GetData())->GetVtkPolyData();
  long vertexLines = 0;
  // Counts occurrences of "\nv ", meaning vertex lines that follow a line break; the count must
  // equal the cut mesh's point count.
  for (std::size_t at = objText.find("\nv "); at != std::string::npos; at = objText.find("\nv ", at + 1))
    ++vertexLines;
  EXPECT_EQ(vertexLines, cutPolys->GetNumberOfPoints()) << "one vertex line per point";
}

// Saves the scene through the injected chooser, then opens it in a second view on an empty
// storage, which must end up with as many nodes and both trees. An unreadable scene file must
// leave a message and add nothing.
TEST_F(LiverPlanningViewTest, SceneSavedAndOpenedThroughTheInjectedChooser)
{
  const std::string scene = Path("case.rs");
  m_View->SetFileChooser([&](QWidget *, const QString &, const QString &, bool save)
                         { return save ? QString::fromStdString(scene) : QString::fromStdString(scene); });
  Child<QPushButton>("saveSceneButton")->click();
  EXPECT_TRUE(std::filesystem::exists(scene)) << m_View->GetPageMessage("data").toStdString();
  auto storage = vemo::DataStorage::New();
  QvemoLiverPlanningView other;
  QWidget parent;
  other.SetDataStorage(storage);
  other.CreatePartControl(&parent);
  other.SetFileChooser([&](QWidget *, const QString &, const QString &, bool)
                       { return QString::fromStdString(scene); });
  // Opening is synchronous: the storage is checked right after the click.
  parent.findChild<QPushButton *>("openSceneButton")->click();
  EXPECT_EQ(storage->GetAll()->size(), m_Storage->GetAll()->size()) << other.GetPageMessage("data").toStdString();
  EXPECT_EQ(other.GetSelector("supplyTreeSelector")->GetNodes().size(), 2u);

  // An unreadable scene: a message on the page, nothing added.
  const std::string broken = Path("broken.rs");
  // A truncated piece of XML, so reading the scene fails.
  WriteBytes(broken, "<scene><node");
  other.SetFileChooser([&](QWidget *, const QString &, const QString &, bool)
                       { return QString::fromStdString(broken); });
  const std::size_t count = storage->GetAll()->size();
  parent.findChild<QPushButton *>("openSceneButton")->click();
  EXPECT_TRUE(other.GetPageMessage("data").startsWith("Cannot open the scene"));
  EXPECT_EQ(storage->GetAll()->size(), count);
}
// Runs the screenshot step and the report step through injected choosers. It expects one
// "anatomy_" picture per standard view, an HTML report for a scene without proposals, and a
// "Failed:" message when the report path cannot be written.
TEST_F(LiverPlanningViewTest, ScreenshotsDrawnOnTheGuiThreadAndTheReportWrittenOffIt)
{
  // Without an X display nothing can be drawn, so the test is skipped rather than failed.
  if (std::getenv("DISPLAY") == nullptr)
  {
    GTEST_SKIP() << "drawing needs an X display (xvfb-run)";
  }
  const std::string folder = Path("pictures");
  const std::string report = Path("report.html");
  m_View->SetDirectoryChooser([&](QWidget *, const QString &) { return QString::fromStdString(folder); });
  m_View->SetFileChooser([&](QWidget *, const QString &, const QString &, bool)
                         { return QString::fromStdString(report); });
  ASSERT_TRUE(RunStep("screenshotsButton")) << m_View->GetPageMessage("output").toStdString();
  // The anatomical series: one picture per standard view.
  std::size_t pictures = 0;
  for (const auto & entry : std::filesystem::directory_iterator(folder))
  {
    // rfind with position 0 works as a prefix test, and the bool adds 0 or 1 to the count.
    pictures += entry.path().extension() == ".png" && entry.path().filename().string().rfind("anatomy_", 0) == 0;
  }
  EXPECT_EQ(pictures, vemo::ResectionScreenshotGenerator::GetViewNames().size());
  EXPECT_TRUE(m_View->GetPageMessage("output").startsWith(QString::number(pictures) + " screenshots"));

  ASSERT_TRUE(RunStep("reportButton")) << m_View->GetPageMessage("output").toStdString();
  const std::string html = ReadBytes(report);
  EXPECT_NE(html.find("<h1>Resection planning report</h1>"), std::string::npos);
  // No proposal was made in this test, so the report says so.
  EXPECT_NE(html.find("The scene holds no resection proposal."), std::string::npos);

  // An output that cannot be written fails on the page.
  m_View->SetFileChooser([&](QWidget *, const QString &, const QString &, bool)
                         { return QString::fromStdString(Path("missing/folder/report.html")); });
  EXPECT_FALSE(RunStep("reportButton"));
  EXPECT_TRUE(m_View->GetPageMessage("output").startsWith("Failed:")) << m_View->GetPageMessage("output").toStdString();
}
// The crosshair start button works only while a multi-widget is available. Clicking it copies the
// crosshair position into the start point.
TEST_F(LiverPlanningViewTest, StartPointFromTheCrosshairOfTheMultiWidget)
{
  auto * use = Child<QPushButton>("crosshairStartButton");
  EXPECT_FALSE(use->isEnabled()) << "no multi-widget yet";
  QvemoStdMultiWidget multiWidget;
  multiWidget.SetDataStorage(m_Storage);
  vemo::Point3D point;
  point[0] = 12.5;
  point[1] = -30.25;
  point[2] = 7.0;
  multiWidget.MoveCrosshair(point);
  // Handing the widget to the view enables the button; the crosshair was already moved before
  // this.
  m_View->StdMultiWidgetAvailable(multiWidget);
  ASSERT_TRUE(use->isEnabled());
  use->click();
  const auto start = m_View->GetStartPoint();
  ASSERT_TRUE(start.has_value());
  for (int i = 0; i < 3; ++i)
  {
    // Compared with the position the widget reports, not with the point that was requested.
    EXPECT_NEAR((*start)[i], multiWidget.GetCrosshairPosition()[i], 1e-6);
  }
  // Once the widget is withdrawn, the button is disabled again.
  m_View->StdMultiWidgetNotAvailable();
  EXPECT_FALSE(use->isEnabled());
}
} // namespace
