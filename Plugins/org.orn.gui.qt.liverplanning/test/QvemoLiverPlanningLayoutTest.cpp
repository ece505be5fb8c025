#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QHeaderView>
#include <QTest>
#include <QToolBox>

#include "QvemoWorkbenchWindow.h"
#include "vemoHostScene.h"
#include "vemoPlanningClickTesting.h"
#include "vemoPluginFramework.h"
#include "vemoUndoController.h"

// The "Liver Planning" view in its dock of the workbench window at 1280 x 800,
// with the plug-ins loaded from their files: every page fits the dock's
// width, so nothing scrolls sideways and no label or message is cut off.
namespace
{
using vemo::clicktesting::GuiEnvironment;
const ::testing::Environment * const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

/** A message as long as the longest the steps show: a failure with warnings. */
const char * const LongMessage =
  "Failed: The cutting surface cannot be made: points 1 and 8 lie over the same point of the plane; move one of "
  "them or remove it from the list.\nWarnings:\n- Dropped 189 skeleton voxels not connected to the start voxel.\n- "
  "The safety margin covers 96 % of the organ: check that the tumour mask was chosen as the margin's input.";

class LiverPlanningLayoutTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!GuiEnvironment::application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    vemo::HostScene::StartModule();
    m_Framework = vemo::PluginFramework::New();
    m_Window = std::make_unique<QvemoWorkbenchWindow>();
    m_Framework->SetDataStorage(m_Window->GetDataStorage());
    ASSERT_TRUE(m_Framework->Install(LEGACY_PLUGIN));
    ASSERT_TRUE(m_Framework->Install(PLANNING_PLUGIN));
    m_Framework->Start();
    m_Window->SetPluginFramework(m_Framework);
    m_Window->resize(1280, 800);
    m_Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Window.get()));
    std::string error;
    ASSERT_TRUE(m_Window->OpenView("org.orn.views.liverplanning", error)) << error;
    m_Dock = m_Window->GetViewDock("org.orn.views.liverplanning");
    ASSERT_NE(m_Dock, nullptr);
    QApplication::processEvents();
  }

  void
  TearDown() override
  {
    if (!GuiEnvironment::application)
    {
      return;
    }
    m_Window.reset();
    if (m_Framework)
    {
      m_Framework->Stop();
    }
    vemo::UndoController::GetInstance()->Clear();
  }

  std::unique_ptr<QvemoWorkbenchWindow> m_Window;
  vemo::PluginFramework::Pointer m_Framework;
  QDockWidget * m_Dock = nullptr;
};

TEST_F(LiverPlanningLayoutTest, EveryPageFitsTheDockWithoutScrollingSideways)
{
  auto * pages = m_Dock->findChild<QToolBox *>("pages");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 8);
  EXPECT_EQ(m_Window->size(), QSize(1280, 800));
  // The dock leaves most of the window to the views.
  EXPECT_LT(m_Dock->width(), 1280 / 2) << m_Dock->width();
  for (int index = 0; index < pages->count(); ++index)
  {
    QWidget * page = pages->widget(index);
    SCOPED_TRACE(page->objectName().toStdString());
    pages->setCurrentIndex(index);
    // The longest kind of message on the page.
    const QString name = page->objectName().chopped(4); // "...Page"
    auto * message = page->findChild<QLabel *>(name + "Message");
    ASSERT_NE(message, nullptr);
    message->setText(LongMessage);
    QApplication::processEvents();
    QTest::qWait(20);

    auto * area = qobject_cast<QScrollArea *>(page->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr) << "a page scrolls in the tool box's scroll area";
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    // Not just hidden: the page needs no more width than the area has.
    EXPECT_LE(page->minimumSizeHint().width(), area->viewport()->width())
      << "page " << index << " needs " << page->minimumSizeHint().width() << " px, its area has "
      << area->viewport()->width() << " px";
    EXPECT_LE(page->width(), area->viewport()->width());

    // Every label of the page, the message too, lies within the dock's width,
    // and is as wide as its text needs or wraps.
    const QRect dock = m_Dock->rect();
    for (QLabel * label : page->findChildren<QLabel *>())
    {
      if (!label->isVisibleTo(page) || label->text().isEmpty())
      {
        continue;
      }
      const QRect inDock(label->mapTo(m_Dock, QPoint(0, 0)), label->size());
      EXPECT_TRUE(inDock.left() >= dock.left() && inDock.right() <= dock.right())
        << label->objectName().toStdString() << " \"" << label->text().left(30).toStdString() << "\" at " << inDock.x()
        << "," << inDock.y() << " " << inDock.width() << "x" << inDock.height() << " in a dock of " << dock.width()
        << "x" << dock.height();
      if (!label->wordWrap())
      {
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
      }
    }
    // Scrolled to (as the view does when it shows a message), the whole
    // message is in the dock, wrapped to its width.
    area->ensureWidgetVisible(message, 0, 0);
    QApplication::processEvents();
    const QRect messageInDock(message->mapTo(m_Dock, QPoint(0, 0)), message->size());
    EXPECT_TRUE(message->wordWrap());
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_TRUE(dock.contains(messageInDock)) << messageInDock.y() << " + " << messageInDock.height();
  }
}

/** A step refused for want of input answers on its page at once: the answer
 * is scrolled into view, even at the foot of a long page. */
TEST_F(LiverPlanningLayoutTest, MessagesOfTheStepsAreScrolledIntoView)
{
  auto * pages = m_Dock->findChild<QToolBox *>("pages");
  ASSERT_NE(pages, nullptr);
  const std::pair<const char *, const char *> buttons[] = {
    { "trees", "buildTreeButton" },      { "classification", "assignTypeButton" },
    { "supply", "computeSupplyButton" }, { "margin", "computeMarginButton" },
    { "proposals", "cutButton" },
  };
  for (const auto & [name, buttonName] : buttons)
  {
    SCOPED_TRACE(name);
    QWidget * page = m_Dock->findChild<QWidget *>(QString(name) + "Page");
    ASSERT_NE(page, nullptr);
    pages->setCurrentWidget(page);
    QApplication::processEvents();
    auto * button = page->findChild<QPushButton *>(buttonName);
    ASSERT_NE(button, nullptr);
    auto * area = qobject_cast<QScrollArea *>(page->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    area->ensureWidgetVisible(button, 0, 0);
    QApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(50);
    auto * message = page->findChild<QLabel *>(QString(name) + "Message");
    ASSERT_NE(message, nullptr);
    ASSERT_FALSE(message->text().isEmpty());
    EXPECT_TRUE(message->property("error").toBool()) << message->text().toStdString();
    const QRect inDock(message->mapTo(m_Dock, QPoint(0, 0)), message->size());
    EXPECT_TRUE(m_Dock->rect().contains(inDock)) << message->text().toStdString() << " at " << inDock.y() << " + "
                                                 << inDock.height() << " in " << m_Dock->height();
    // And inside the visible part of the page's area.
    const QRect inViewport(message->mapTo(area->viewport(), QPoint(0, 0)), message->size());
    EXPECT_TRUE(area->viewport()->rect().contains(inViewport));
  }
}

TEST_F(LiverPlanningLayoutTest, TablesHaveColumnsTheUserCanResize)
{
  for (const char * name : { "comparisonTable", "volumetryTable" })
  {
    auto * table = m_Dock->findChild<QTableWidget *>(name);
    ASSERT_NE(table, nullptr) << name;
    for (int column = 0; column < table->columnCount(); ++column)
    {
      EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive)
        << name << " " << column;
    }
  }
}
} // namespace
