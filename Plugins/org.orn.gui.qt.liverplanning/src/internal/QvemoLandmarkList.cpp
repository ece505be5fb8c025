/*
 * Mirrors time step 0 of a point set as an editable table and follows the node selector's choice.
 * An itk ModifiedEvent observer calls ScheduleRefresh, which folds several changes into one
 * Refresh on the next pass of the event loop. Refresh fills the table with m_Filling set, so the
 * selection and item signals it causes are not taken as user actions. RowChosen, CellEdited and
 * DeleteChosenPoint send user actions to vemo::PointSetEditing and do not change the table
 * directly. The table then shows the result when the point set's Modified event triggers the next
 * refresh.
 */
#include "QvemoLandmarkList.h"

#include <cmath>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <itkCommand.h>

#include "vemoNodeSelector.h"
#include "vemoPointSetEditing.h"
#include "vemoUndoController.h"

namespace
{
/** Rows shown without scrolling before the table scrolls. */
constexpr int VisibleRows = 5;
} // namespace

QvemoLandmarkList::QvemoLandmarkList(vemo::NodeSelector * selector, QWidget * parent)
  : QWidget(parent)
  , m_Selector(selector)
{
  setObjectName("landmarkList");
  auto * layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Table = new QTableWidget(0, 4, this);
  m_Table->setObjectName("landmarkTable");
  m_Table->setHorizontalHeaderLabels({ tr("#"), tr("x [mm]"), tr("y [mm]"), tr("z [mm]") });
  m_Table->setToolTip(tr("The points of the cutting surface: choose one to highlight it in the views, edit a "
                         "coordinate to move it"));
  m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_Table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_Table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
  m_Table->verticalHeader()->setVisible(false);
  m_Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  m_Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  // The height allows the header, five default-height rows and 4 pixels; more points scroll.
  m_Table->setMaximumHeight(m_Table->horizontalHeader()->sizeHint().height() +
                            VisibleRows * m_Table->verticalHeader()->defaultSectionSize() + 4);
  // The filter catches Delete and Backspace in the table; see eventFilter.
  m_Table->installEventFilter(this);
  layout->addWidget(m_Table);
  auto * row = new QHBoxLayout;
  m_Delete = new QPushButton(tr("Delete point"), this);
  m_Delete->setObjectName("deleteLandmarkButton");
  m_Delete->setToolTip(tr("Removes the chosen point"));
  row->addWidget(m_Delete);
  row->addStretch(1);
  layout->addLayout(row);

  connect(m_Table, &QTableWidget::itemSelectionChanged, this, &QvemoLandmarkList::RowChosen);
  connect(m_Table, &QTableWidget::itemChanged, this, &QvemoLandmarkList::CellEdited);
  connect(m_Delete, &QPushButton::clicked, this, [this]() { this->DeleteChosenPoint(); });
  // QPointer becomes null if the selector is deleted, which the lambda checks before use. The
  // initial SetPointSet shows the current choice without waiting for an index change.
  if (m_Selector)
  {
    connect(m_Selector.data(),
            qOverload<int>(&QComboBox::currentIndexChanged),
            this,
            [this]()
            {
              vemo::DataNode * node = m_Selector ? m_Selector->GetSelectedNode() : nullptr;
              this->SetPointSet(node != nullptr ? dynamic_cast<vemo::PointSet *>(node->GetData()) : nullptr);
            });
    vemo::DataNode * node = m_Selector->GetSelectedNode();
    this->SetPointSet(node != nullptr ? dynamic_cast<vemo::PointSet *>(node->GetData()) : nullptr);
  }
  else
  {
    // Without a selector Refresh shows zero rows and a disabled table.
    this->Refresh();
  }
}

QvemoLandmarkList::~QvemoLandmarkList()
{
  // The observer is removed so a point set that outlives this widget no longer calls
  // ScheduleRefresh on it.
  if (m_PointSet)
  {
    m_PointSet->RemoveObserver(m_Observer);
  }
}

void
QvemoLandmarkList::SetPointSet(vemo::PointSet * pointSet)
{
  // The same point set keeps its single observer; the table is still refreshed.
  if (m_PointSet.GetPointer() != pointSet)
  {
    if (m_PointSet)
    {
      m_PointSet->RemoveObserver(m_Observer);
    }
    m_PointSet = pointSet;
    if (m_PointSet)
    {
      // Each ModifiedEvent of the point set calls ScheduleRefresh. The returned tag in m_Observer
      // is what RemoveObserver needs later.
      auto command = itk::SimpleMemberCommand<QvemoLandmarkList>::New();
      command->SetCallbackFunction(this, &QvemoLandmarkList::ScheduleRefresh);
      m_Observer = m_PointSet->AddObserver(itk::ModifiedEvent(), command);
    }
  }
  this->Refresh();
}

vemo::PointSet::PointIdentifier
QvemoLandmarkList::GetPointOfRow(int row) const
{
  // Column 0 holds the point id in Qt::UserRole. A row outside the table or without an item gives
  // -1.
  const QTableWidgetItem * item = row >= 0 && row < m_Table->rowCount() ? m_Table->item(row, 0) : nullptr;
  return item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
}

void
QvemoLandmarkList::ScheduleRefresh()
{
  // While a refresh is pending, further changes add nothing; the one refresh reads the latest
  // state.
  if (m_RefreshPending)
  {
    return;
  }
  m_RefreshPending = true;
  // With this as context, Qt drops the call if the widget is destroyed before the timer fires.
  QTimer::singleShot(0, this, [this]() { this->Refresh(); });
}

void
QvemoLandmarkList::Refresh()
{
  // Cleared first, so a change that arrives during this refresh schedules a new one.
  m_RefreshPending = false;
  m_Filling = true;
  const vemo::PointSet::PointMap empty;
  // Without a point set the empty local map yields zero rows.
  const vemo::PointSet::PointMap & points = m_PointSet ? m_PointSet->GetPointMap(0) : empty;
  // setRowCount keeps the items of rows that remain and drops those beyond the new count; missing
  // items are created below.
  m_Table->setRowCount(static_cast<int>(points.size()));
  int row = 0;
  int selectedRow = -1;
  for (const auto & [id, point] : points)
  {
    // Items are filled in place: the one being edited is never deleted under it.
    for (int column = 0; column < 4; ++column)
    {
      QTableWidgetItem * item = m_Table->item(row, column);
      if (item == nullptr)
      {
        item = new QTableWidgetItem;
        m_Table->setItem(row, column, item);
      }
      if (column == 0)
      {
        // Shown as id + 1 (id 0 shows "1"), while the raw id stays in UserRole for lookups.
        item->setText(QString::number(id + 1));
        item->setData(Qt::UserRole, id);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
      }
      else
      {
        // Columns 1 to 3 show x, y and z to two decimals and are the only editable cells.
        item->setText(QString::number(point.position[column - 1], 'f', 2));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable);
      }
    }
    // Only the first selected point chooses a row, matching the table's single selection.
    if (point.selected && selectedRow < 0)
    {
      selectedRow = row;
    }
    ++row;
  }
  if (selectedRow >= 0)
  {
    // The row is selected again only when it differs, so a refresh does not disturb a selection
    // that already matches.
    if (m_Table->currentRow() != selectedRow || !m_Table->selectionModel()->isRowSelected(selectedRow, QModelIndex()))
    {
      m_Table->selectRow(selectedRow);
    }
  }
  else
  {
    m_Table->clearSelection();
  }
  // Delete is enabled only while the point set has a selected point.
  m_Delete->setEnabled(selectedRow >= 0);
  m_Table->setEnabled(m_PointSet.IsNotNull());
  m_Filling = false;
}

void
QvemoLandmarkList::RowChosen()
{
  // Selection changes caused by Refresh are ignored; only user choices reach PointSetEditing.
  if (m_Filling || !m_PointSet)
  {
    return;
  }
  const auto rows = m_Table->selectionModel()->selectedRows();
  // With no chosen row, -1 is passed to Select and Delete is disabled.
  const int id = rows.isEmpty() ? -1 : this->GetPointOfRow(rows.front().row());
  vemo::PointSetEditing::Select(m_PointSet, id);
  m_Delete->setEnabled(id >= 0);
}

void
QvemoLandmarkList::CellEdited(QTableWidgetItem * item)
{
  // Column 0 is not editable; its changes and those made by Refresh are ignored.
  if (m_Filling || !m_PointSet || item == nullptr || item->column() < 1)
  {
    return;
  }
  const int id = this->GetPointOfRow(item->row());
  vemo::Point3D position;
  // A point that no longer exists leaves ok false, so nothing is moved.
  bool ok = m_PointSet->GetPointIfExists(id, position);
  double value = 0.0;
  if (ok)
  {
    // Both the locale's decimal sign and the point are taken.
    value = QLocale().toDouble(item->text().trimmed(), &ok);
    if (!ok)
    {
      value = item->text().trimmed().toDouble(&ok);
    }
  }
  // Infinity and NaN are refused like unparsable text; the point keeps its position.
  if (ok && std::isfinite(value))
  {
    // Column 1 edits x, column 2 y and column 3 z. Move goes through the undo controller, so each
    // edit is one undoable step.
    position[item->column() - 1] = value;
    vemo::PointSetEditing::Move(m_PointSet, id, position, vemo::UndoController::GetInstance());
  }
  // The cell shows the point's coordinate as stored (refused text included).
  this->ScheduleRefresh();
}

bool
QvemoLandmarkList::DeleteChosenPoint()
{
  const auto rows = m_Table->selectionModel()->selectedRows();
  if (!m_PointSet || rows.isEmpty())
  {
    return false;
  }
  // The table is not touched here; it updates once the point set's Modified event schedules a
  // refresh.
  return vemo::PointSetEditing::Remove(
    m_PointSet, this->GetPointOfRow(rows.front().row()), vemo::UndoController::GetInstance());
}

bool
QvemoLandmarkList::eventFilter(QObject * watched, QEvent * event)
{
  // Keys typed into an open cell editor go to the editor, not to the table.
  if (watched == m_Table && event->type() == QEvent::KeyPress)
  {
    const int key = static_cast<QKeyEvent *>(event)->key();
    // The key is consumed only when a point was removed; otherwise it goes on to the table.
    if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && this->DeleteChosenPoint())
    {
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
