/*
 * Tests the widgets the workbench hosts. The data manager mirrors a data storage as rows ordered
 * by layer and writes cell edits back to the nodes. The progress bar and status bar widgets show
 * what the global ProgressBar and StatusBar singletons report, including reports from other
 * threads, but only once the GUI thread processes events. Undo and redo actions follow an
 * UndoController. The data manager tests share a fixture of three nodes: liver on layer 0, tumour
 * on layer 5 and vessels without a layer. They edit through the view's item model as a tree view
 * would.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QStandardItemModel>
#include <QTreeView>

#include <chrono>
#include <memory>
#include <thread>

#include "QvemoDataManagerView.h"
#include "QvemoProgressBarWidget.h"
#include "QvemoStatusBar.h"
#include "QvemoUndoRedoActions.h"
#include "vemoProgressBar.h"
#include "vemoStatusBar.h"
#include "vemoWorkbenchTestApplication.h"

namespace vemo
{
namespace
{
// A negative layer leaves out the "layer" property entirely, and the list orders such nodes as
// layer 0.
DataNode::Pointer
MakeNode(const std::string & name, int layer = -1)
{
  auto node = DataNode::New();
  node->SetName(name);
  if (layer >= 0)
  {
    node->SetIntProperty("layer", layer);
  }
  return node;
}

// Names from the name column, top row first: the order the list shows.
std::vector<std::string>
RowNames(const QvemoDataManagerView & view)
{
  std::vector<std::string> names;
  for (int row = 0; row < view.GetModel()->rowCount(); ++row)
  {
    names.push_back(view.GetModel()->item(row, QvemoDataManagerView::NameColumn)->text().toStdString());
  }
  return names;
}

// Starts from -1, which is returned unless GetIntProperty writes a layer.
int
Layer(const DataNode * node)
{
  int layer = -1;
  node->GetIntProperty("layer", layer);
  return layer;
}

class DataManagerViewTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // The liver gets colour, opacity and visibility so that its cells can be checked against known
    // values.
    liver->SetColor(1.0f, 0.0f, 0.0f);
    liver->SetOpacity(0.5f);
    liver->SetVisibility(true);
    storage->Add(liver);
    storage->Add(tumour);
    storage->Add(vessels);
    // The storage is set only after the nodes are in it, so the view must list nodes that already
    // exist, not only ones added later.
    view.SetDataStorage(storage);
  }

  // Members are built in declaration order, so the application exists before the view member is
  // constructed.
  QApplication & application = WorkbenchTestApplication();
  DataStorage::Pointer storage = DataStorage::New();
  DataNode::Pointer liver = MakeNode("liver", 0);
  DataNode::Pointer tumour = MakeNode("tumour", 5);
  DataNode::Pointer vessels = MakeNode("vessels");
  QvemoDataManagerView view;
};

TEST_F(DataManagerViewTest, ListsNodesFrontMostFirstAndFollowsTheStorage)
{
  // Highest layer first; no layer counts as 0, ties keep the storage's order.
  EXPECT_EQ(RowNames(view), (std::vector<std::string>{ "tumour", "liver", "vessels" }));
  // GetRow maps a node to the row that currently shows it.
  const int liverRow = view.GetRow(liver);
  const auto * model = view.GetModel();
  // Visibility is shown as the name cell's check state, and colour as a decoration: the float
  // colour (1, 0, 0) becomes QColor(255, 0, 0).
  EXPECT_EQ(model->item(liverRow, QvemoDataManagerView::NameColumn)->checkState(), Qt::Checked);
  EXPECT_EQ(model->item(liverRow, QvemoDataManagerView::ColorColumn)->data(Qt::DecorationRole).value<QColor>(),
            QColor(255, 0, 0));
  EXPECT_DOUBLE_EQ(model->item(liverRow, QvemoDataManagerView::OpacityColumn)->data(Qt::EditRole).toDouble(), 0.5);

  // After these changes the order by layer is: top 9, tumour 5, margin 3, and vessels with no
  // layer counting as 0. The liver is gone.
  storage->Add(MakeNode("margin", 3));
  storage->Add(MakeNode("top", 9));
  storage->Remove(liver);
  EXPECT_EQ(RowNames(view), (std::vector<std::string>{ "top", "tumour", "margin", "vessels" }));

  // A view given another storage stops following the first one.
  view.SetDataStorage(DataStorage::New());
  storage->Add(MakeNode("unseen"));
  EXPECT_TRUE(RowNames(view).empty());
}

TEST_F(DataManagerViewTest, EditingARowChangesTheNodesProperties)
{
  auto * model = view.GetModel();
  const int row = view.GetRow(liver);
  // Cell edits go straight to the node: the name text renames it, and unchecking hides it.
  model->item(row, QvemoDataManagerView::NameColumn)->setText("left liver");
  EXPECT_EQ(liver->GetName(), "left liver");
  model->item(row, QvemoDataManagerView::NameColumn)->setCheckState(Qt::Unchecked);
  bool visible = true;
  ASSERT_TRUE(liver->GetVisibility(visible));
  EXPECT_FALSE(visible);

  struct OpacityCase
  {
    QVariant input;
    float expected;
  };
  // The cases run in order and depend on it. Values are clamped to [0, 1], so 7 gives 1 and -1
  // gives 0. The text "0.75" is read as a number. "opaque" is not a number and leaves the opacity
  // at the 0.75 set by the previous case.
  for (const OpacityCase & c : { OpacityCase{ 0.25, 0.25f },
                                 OpacityCase{ 7.0, 1.0f },
                                 OpacityCase{ -1.0, 0.0f },
                                 OpacityCase{ QString("0.75"), 0.75f },
                                 OpacityCase{ QString("opaque"), 0.75f } })
  {
    SCOPED_TRACE(c.input.toString().toStdString());
    model->item(row, QvemoDataManagerView::OpacityColumn)->setData(c.input, Qt::EditRole);
    float opacity = -1.0f;
    ASSERT_TRUE(liver->GetOpacity(opacity));
    EXPECT_FLOAT_EQ(opacity, c.expected);
    // The cell shows what the node holds.
    EXPECT_FLOAT_EQ(model->item(row, QvemoDataManagerView::OpacityColumn)->data(Qt::EditRole).toFloat(), c.expected);
  }

  QColor offered;
  // The chooser stands in for a colour dialog. It receives the node's current colour and returns
  // the choice; an invalid QColor means cancelled.
  view.SetColorChooser(
    [&offered](const QColor & initial, QWidget *)
    {
      offered = initial;
      return QColor(0, 128, 255);
    });
  view.ChooseColor(row);
  EXPECT_EQ(offered, QColor(255, 0, 0));
  float rgb[3];
  ASSERT_TRUE(liver->GetColor(rgb));
  EXPECT_FLOAT_EQ(rgb[0], 0.0f);
  // The chosen 128 of 255 is stored as the float 128/255.
  EXPECT_FLOAT_EQ(rgb[1], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(rgb[2], 1.0f);
  EXPECT_EQ(model->item(row, QvemoDataManagerView::ColorColumn)->data(Qt::DecorationRole).value<QColor>(),
            QColor(0, 128, 255));

  // A cancelled choice leaves the colour unchanged, so blue stays 1.0 from the previous choice.
  view.SetColorChooser([](const QColor &, QWidget *) { return QColor(); }); // cancelled
  view.ChooseColor(row);
  ASSERT_TRUE(liver->GetColor(rgb));
  EXPECT_FLOAT_EQ(rgb[2], 1.0f);
}

TEST_F(DataManagerViewTest, ReorderingWritesLayersTopRowHighest)
{
  // The rows start as tumour, liver, vessels. Moving row 2 to row 0 puts vessels on top, and
  // layers are rewritten as row count minus 1 minus row, so the top row gets 2 and the bottom 0.
  view.MoveNode(2, 0);
  EXPECT_EQ(RowNames(view), (std::vector<std::string>{ "vessels", "tumour", "liver" }));
  EXPECT_EQ(Layer(vessels), 2);
  EXPECT_EQ(Layer(tumour), 1);
  EXPECT_EQ(Layer(liver), 0);

  // What the tree view does for a drag within the list: insert the dragged
  // row's copy where it is dropped, then remove the original.
  auto * model = view.GetModel();
  // All three columns of row 0 (vessels) are packed, as a row drag would pack them.
  std::unique_ptr<QMimeData> mime(model->mimeData({ model->index(0, 0), model->index(0, 1), model->index(0, 2) }));
  // Dropping at row 3 appends a copy, giving vessels, tumour, liver, vessels. Removing row 0 then
  // leaves tumour, liver, vessels, and the layers are rewritten as 2, 1, 0.
  ASSERT_TRUE(model->dropMimeData(mime.get(), Qt::MoveAction, 3, 0, QModelIndex()));
  ASSERT_TRUE(model->removeRows(0, 1));
  EXPECT_EQ(RowNames(view), (std::vector<std::string>{ "tumour", "liver", "vessels" }));
  // GetNodes follows the rows, and the copied row still refers to the same vessels node.
  EXPECT_EQ(view.GetNodes(), (std::vector<DataNode *>{ tumour, liver, vessels }));
  EXPECT_EQ(Layer(tumour), 2);
  EXPECT_EQ(Layer(liver), 1);
  EXPECT_EQ(Layer(vessels), 0);
  // The moved row still edits its node.
  model->item(2, QvemoDataManagerView::NameColumn)->setText("portal vein");
  EXPECT_EQ(vessels->GetName(), "portal vein");
}

TEST_F(DataManagerViewTest, HiddenObjectsAreNotListed)
{
  // Added hidden: never listed.
  auto choices = MakeNode("planning choices");
  // A node marked "hidden object" before it is added never gets a row.
  choices->SetBoolProperty("hidden object", true);
  storage->Add(choices);
  EXPECT_EQ(view.GetRow(choices), -1);
  // "hidden object" false lists the node like any other.
  auto shown = MakeNode("shown");
  shown->SetBoolProperty("hidden object", false);
  storage->Add(shown);
  EXPECT_GE(view.GetRow(shown), 0);
  // Hidden after it was listed: leaves the list with the next poll.
  ASSERT_GE(view.GetRow(vessels), 0);
  // A node hidden after it was listed is noticed only by a periodic check. The loop below
  // processes events every 10 ms for up to 2 s until the row goes.
  vessels->SetBoolProperty("hidden object", true);
  QElapsedTimer clock;
  clock.start();
  while (view.GetRow(vessels) >= 0 && clock.elapsed() < 2000)
  {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(view.GetRow(vessels), -1);
  EXPECT_EQ(RowNames(view), (std::vector<std::string>{ "tumour", "liver", "shown" }));
  EXPECT_TRUE(storage->Exists(vessels)) << "only the list leaves it out";
}

TEST_F(DataManagerViewTest, RemoveTakesTheSelectedNodesOutOfTheStorage)
{
  // Two rows are selected through the tree view's selection model, as a user's clicks would select
  // them.
  auto * selection = view.GetTreeView()->selectionModel();
  selection->select(view.GetModel()->index(view.GetRow(tumour), 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(view.GetModel()->index(view.GetRow(vessels), 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The remove action is found by its object name among the tree view's children.
  auto * remove = view.GetTreeView()->findChild<QAction *>("removeAction");
  ASSERT_NE(remove, nullptr);
  // Triggering it takes the selected nodes out of the storage itself, and the list follows.
  remove->trigger();
  EXPECT_FALSE(storage->Exists(tumour));
  EXPECT_FALSE(storage->Exists(vessels));
  EXPECT_TRUE(storage->Exists(liver));
  EXPECT_EQ(RowNames(view), (std::vector<std::string>{ "liver" }));
}

TEST(ProgressAndStatusWidgets, ShowWhatWorkerThreadsReportOnceTheGuiThreadRuns)
{
  WorkbenchTestApplication();
  // The progress counts are global. Resetting clears anything left by earlier tests.
  ProgressBar * progress = ProgressBar::GetInstance();
  progress->Reset();
  QWidget window;
  // Both widgets are children of the window. The bar stays hidden while no steps are announced.
  auto * bar = new QvemoProgressBarWidget(&window);
  auto * status = new QvemoStatusBar(&window);
  EXPECT_TRUE(bar->isHidden());

  // The worker announces 4 steps, finishes 3 and sets a text. Joining ensures every report is
  // issued before the checks.
  std::thread(
    [progress]
    {
      progress->AddStepsToDo(4);
      progress->Progress(3);
      StatusBar::GetInstance()->DisplayText("Validating Stereo_SD_d_blood", 0);
    })
    .join();
  // Nothing reaches the widgets from the worker directly.
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(status->currentMessage(), "");
  // Processing events delivers the queued reports.
  QCoreApplication::processEvents();
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->maximum(), 4);
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(status->currentMessage(), "Validating Stereo_SD_d_blood");
  EXPECT_FALSE(status->IsShowingError());

  // One more step completes 4 of 4, and the error text is marked as an error.
  std::thread(
    [progress]
    {
      progress->Progress(1);
      StatusBar::GetInstance()->DisplayErrorText("The reference folder has no mapping file");
    })
    .join();
  QCoreApplication::processEvents();
  // All announced steps done: the framework's counts return to zero and the bar hides.
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(status->currentMessage(), "The reference folder has no mapping file");
  EXPECT_TRUE(status->IsShowingError());

  // Clearing removes both the message and the error mark.
  StatusBar::GetInstance()->Clear();
  QCoreApplication::processEvents();
  EXPECT_EQ(status->currentMessage(), "");
  EXPECT_FALSE(status->IsShowingError());

  // Reports after the widgets are gone are dropped.
  delete bar;
  // Once both widgets are deleted, processing events afterwards must not reach them.
  delete status;
  std::thread(
    [progress]
    {
      progress->AddStepsToDo(2);
      StatusBar::GetInstance()->DisplayText("late");
    })
    .join();
  QCoreApplication::processEvents();
  // Reset so that the 2 announced steps do not carry into later tests.
  progress->Reset();
}

// An operation actor that adds each operation's type number to its value. An operation of type 7
// and its undo of type -7 therefore cancel out.
class Counter
  : public itk::Object
  , public OperationActor
{
public:
  vemoClassMacro(Counter, itk::Object);
  vemoNewMacro(Self);
  int value = 0;
  void
  ExecuteOperation(Operation * operation) override
  {
    value += operation->GetOperationType();
  }
};

TEST(UndoRedoActions, FollowTheUndoControllerAndActOnIt)
{
  WorkbenchTestApplication();
  auto controller = UndoController::New();
  auto counter = Counter::New();
  QvemoUndoRedoActions actions(controller);
  QAction * undo = actions.GetUndoAction();
  QAction * redo = actions.GetRedoAction();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());

  // The event bundles the actor, the operation, its undo and a description. Executing it runs the
  // operation at once, giving 7, and makes it undoable.
  controller->ExecuteOperationEvent(std::make_unique<OperationEvent>(
    counter, std::make_unique<Operation>(7), std::make_unique<Operation>(-7), "pick vessel"));
  EXPECT_EQ(counter->value, 7);
  EXPECT_TRUE(undo->isEnabled());
  // The undo action's text is "Undo " followed by the event's description.
  EXPECT_EQ(undo->text(), "Undo pick vessel");
  EXPECT_FALSE(redo->isEnabled());

  // Undo runs the -7 operation, bringing the value back to 0. The event moves to redo, so only
  // redo is enabled.
  undo->trigger();
  EXPECT_EQ(counter->value, 0);
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_TRUE(redo->isEnabled());
  EXPECT_EQ(redo->text(), "Redo pick vessel");

  redo->trigger();
  EXPECT_EQ(counter->value, 7);
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());

  // Clearing empties both stacks, and the text falls back to plain "Undo".
  controller->Clear();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->text(), "Undo");
}
} // namespace
} // namespace vemo
