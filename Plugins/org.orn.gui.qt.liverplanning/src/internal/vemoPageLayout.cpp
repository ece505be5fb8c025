/*
 * Adapts an already built tool box to a narrow dock in two passes. The first relaxes each page's
 * forms, labels, combo boxes and tables so that they can shrink. The second measures each page's
 * minimum width plus scroll bar and frame, and sets the largest as the tool box's minimum width.
 * ScrollIntoView waits until the layout has settled, then scrolls the nearest enclosing scroll
 * area.
 */
#include "vemoPageLayout.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTableWidget>
#include <QToolBox>

namespace vemo
{
void
PageLayout::FitToWidth(QToolBox * pages)
{
  if (pages == nullptr)
  {
    return;
  }
  for (int index = 0; index < pages->count(); ++index)
  {
    QWidget * page = pages->widget(index);
    QList<QFormLayout *> forms = page->findChildren<QFormLayout *>();
    // The page's own layout is added as well; it may be null or not a form, hence the null check.
    forms << qobject_cast<QFormLayout *>(page->layout());
    for (QFormLayout * form : forms)
    {
      if (form != nullptr)
      {
        form->setRowWrapPolicy(QFormLayout::WrapLongRows);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
      }
    }
    for (QLabel * label : page->findChildren<QLabel *>())
    {
      label->setWordWrap(true);
    }
    for (QComboBox * combo : page->findChildren<QComboBox *>())
    {
      // The size hint then asks for about eight characters instead of the longest item.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
      combo->setMinimumContentsLength(8);
      combo->setSizePolicy(QSizePolicy::Expanding, combo->sizePolicy().verticalPolicy());
    }
    for (QTableWidget * table : page->findChildren<QTableWidget *>())
    {
      table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
      table->horizontalHeader()->setStretchLastSection(true);
      table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
      // AdjustIgnored with an Ignored horizontal policy and a zero minimum lets the table be
      // squeezed to any width; it then scrolls sideways inside itself.
      table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
      table->setSizePolicy(QSizePolicy::Ignored, table->sizePolicy().verticalPolicy());
      table->setMinimumWidth(0);
    }
  }
  // The tool box keeps each page in a scroll area of its own, which scrolls
  // only up and down; the tool box is as wide as the widest page needs beside
  // the vertical scroll bar, so the dock never gets narrower than a page.
  int needed = 0;
  for (int index = 0; index < pages->count(); ++index)
  {
    QWidget * page = pages->widget(index);
    // The page's parent is the scroll area's viewport, and the viewport's parent is the scroll
    // area. A page not placed this way gives null and is skipped.
    auto * area = qobject_cast<QScrollArea *>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr);
    if (area == nullptr)
    {
      continue;
    }
    // Resizable, so that the page follows the viewport's width.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A page with a minimum of 300 px, a 15 px scroll bar and a 1 px frame needs 317 px.
    needed = std::max(
      needed, page->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth());
  }
  // If no page sits in a scroll area, needed stays 0 and the tool box has no minimum width.
  pages->setMinimumWidth(needed);
}

void
PageLayout::ScrollIntoView(QWidget * widget)
{
  if (widget == nullptr)
  {
    return;
  }
  // Once the layout has taken the widget's new size.
  QTimer::singleShot(0,
                     widget,
                     [widget]()
                     {
                       for (QWidget * ancestor = widget->parentWidget(); ancestor != nullptr;
                            ancestor = ancestor->parentWidget())
                       {
                         // Only the nearest enclosing scroll area is scrolled, with zero margins.
                         if (auto * area = qobject_cast<QScrollArea *>(ancestor))
                         {
                           area->ensureWidgetVisible(widget, 0, 0);
                           return;
                         }
                       }
                     });
}
} // namespace vemo
