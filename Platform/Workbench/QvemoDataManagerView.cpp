/*
 * Mirrors a data storage's visible nodes as rows of a three-column Qt item model and writes the
 * user's edits back to the nodes. Rows come from the storage's add and remove observers and from
 * Refresh. Changes made elsewhere arrive through a DataStorageMonitor polled by a timer, which
 * refills or drops the row. Every row keeps its node's pointer in the name item under NodeRole,
 * and every lookup goes through NodeOfRow. m_Updating is set around each model change the list
 * makes itself, so OnItemChanged and OnRowsRemoved write back only what the user did.
 */
#include "QvemoDataManagerView.h"

#include <QAction>
#include <QColorDialog>
#include <QEvent>
#include <QTimer>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "vemoRenderingManager.h"

namespace
{
// Role of the name item that holds the node pointer as a quintptr; it sits one past Qt::UserRole.
constexpr int NodeRole = Qt::UserRole + 1;

/** Nodes kept in the plan but not for the user to see or edit (bool "hidden object"). */
bool
IsHidden(const vemo::DataNode * node)
{
  bool hidden = false;
  return node->GetBoolProperty("hidden object", hidden) && hidden;
}

// A node without an int "layer" property counts as layer 0.
int
LayerOf(const vemo::DataNode * node)
{
  int layer = 0;
  node->GetIntProperty("layer", layer);
  return layer;
}
} // namespace

QvemoDataManagerView::QvemoDataManagerView(QWidget * parent)
  : QWidget(parent)
  , m_Model(new QStandardItemModel(0, 3, this))
  , m_View(new QTreeView(this))
  , m_ColorChooser([](const QColor & initial, QWidget * parentWidget)
                   { return QColorDialog::getColor(initial, parentWidget, tr("Node colour")); })
{
  // The column order must match the Column enum, which FillRow and OnItemChanged use to tell the
  // items apart.
  m_Model->setHorizontalHeaderLabels({ tr("Name"), tr("Colour"), tr("Opacity") });
  // Rows are dropped between rows, never onto one (no children).
  m_Model->invisibleRootItem()->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);

  m_View->setObjectName("dataManagerTree");
  m_View->setModel(m_Model);
  m_View->setRootIsDecorated(false);
  m_View->setItemsExpandable(false);
  m_View->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_View->setSelectionBehavior(QAbstractItemView::SelectRows);
  // InternalMove makes a drag move rows within this model; the drop inserts copies and then
  // removes the originals, and OnRowsRemoved reacts to that removal.
  m_View->setDragDropMode(QAbstractItemView::InternalMove);
  m_View->setDragDropOverwriteMode(false);
  m_View->setDefaultDropAction(Qt::MoveAction);
  m_View->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // Every column can be widened; the name column gets the room left (FitNameColumn).
  m_View->header()->setSectionResizeMode(QHeaderView::Interactive);
  m_View->header()->setStretchLastSection(false);
  m_View->header()->setMinimumSectionSize(24);
  m_View->header()->resizeSection(ColorColumn, 56);
  m_View->header()->resizeSection(OpacityColumn, 64);
  m_View->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_View->setTextElideMode(Qt::ElideMiddle);
  m_View->header()->setSectionsMovable(false);
  // The view's viewport resizes are caught in eventFilter to refit the name column.
  m_View->viewport()->installEventFilter(this);
  connect(m_View->header(),
          &QHeaderView::sectionResized,
          this,
          [this](int section, int, int)
          {
            // m_FittingName is set while FitNameColumn resizes the section, so only a resize by
            // the user stops the automatic fitting.
            if (section == NameColumn && !m_FittingName)
            {
              m_NameWidthByHand = true;
            }
          });
  // The actions added to the view below become its context menu.
  m_View->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto * layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_View);

  auto * renameAction = new QAction(tr("Rename"), m_View);
  renameAction->setObjectName("renameAction");
  connect(renameAction,
          &QAction::triggered,
          this,
          [this]
          {
            const QModelIndex current = m_View->currentIndex();
            if (current.isValid())
            {
              // Edits the name cell even when another cell of the row is current.
              m_View->edit(m_Model->index(current.row(), NameColumn));
            }
          });
  auto * colorAction = new QAction(tr("Colour..."), m_View);
  colorAction->setObjectName("colorAction");
  connect(colorAction,
          &QAction::triggered,
          this,
          [this]
          {
            if (m_View->currentIndex().isValid())
            {
              this->ChooseColor(m_View->currentIndex().row());
            }
          });
  auto * removeAction = new QAction(tr("Remove"), m_View);
  removeAction->setObjectName("removeAction");
  removeAction->setShortcut(QKeySequence::Delete);
  // The Delete shortcut works only while the view or one of its children has focus.
  removeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(removeAction, &QAction::triggered, this, &QvemoDataManagerView::RemoveSelectedNodes);
  m_View->addActions({ renameAction, colorAction, removeAction });

  connect(m_Model, &QStandardItemModel::itemChanged, this, &QvemoDataManagerView::OnItemChanged);

  // Property changes made elsewhere (algorithms, undo, other views) show up here.
  m_Monitor = vemo::DataStorageMonitor::New();
  m_Monitor->SetRequestsRendering(false);
  m_Monitor->AddNodeChangedObserver(
    [this](vemo::DataNode * node)
    {
      // A node that is not listed is ignored here; only a listed node is refilled or, once hidden,
      // removed.
      const int row = this->GetRow(node);
      if (row >= 0 && IsHidden(node))
      {
        this->RemoveRow(node);
      }
      else if (row >= 0)
      {
        this->FillRow(row);
      }
    });
  auto * poll = new QTimer(this);
  poll->setInterval(PollInterval);
  // Each tick lets the monitor report the nodes whose properties changed since the last poll.
  connect(poll, &QTimer::timeout, this, [this]() { m_Monitor->Poll(); });
  poll->start();
  // A drag within the list inserts the moved rows' copies first and removes the originals last.
  connect(m_Model, &QStandardItemModel::rowsRemoved, this, &QvemoDataManagerView::OnRowsRemoved);
  connect(m_View,
          &QTreeView::doubleClicked,
          this,
          [this](const QModelIndex & index)
          {
            // The colour cell is not editable, so a double-click on it opens the chooser.
            if (index.column() == ColorColumn)
            {
              this->ChooseColor(index.row());
            }
          });
}

QvemoDataManagerView::~QvemoDataManagerView()
{
  // The monitor and the storage observers capture this, so they are let go before the widget is
  // destroyed.
  m_Monitor->SetDataStorage(nullptr);
  this->Disconnect();
}

bool
QvemoDataManagerView::eventFilter(QObject * watched, QEvent * event)
{
  if (watched == m_View->viewport() && event->type() == QEvent::Resize)
  {
    // The fit is queued until the resize has been handled and the viewport has its new width; the
    // event itself passes on unfiltered.
    QTimer::singleShot(0, this, [this]() { this->FitNameColumn(); });
  }
  return QWidget::eventFilter(watched, event);
}

void
QvemoDataManagerView::FitNameColumn()
{
  if (m_NameWidthByHand)
  {
    return;
  }
  QHeaderView * header = m_View->header();
  // The colour and opacity stay in sight; a longer name is shortened in its
  // middle (its tooltip is the whole name) until the list or the column is widened.
  const int left = m_View->viewport()->width() - header->sectionSize(ColorColumn) - header->sectionSize(OpacityColumn);
  m_FittingName = true;
  header->resizeSection(NameColumn, std::max(left, header->minimumSectionSize()));
  m_FittingName = false;
}

void
QvemoDataManagerView::Disconnect()
{
  // Removes only the observers that SetDataStorage registered on the current storage.
  if (m_Storage)
  {
    m_Storage->RemoveNodeAddedObserver(m_AddedObserver);
    m_Storage->RemoveNodeRemovedObserver(m_RemovedObserver);
  }
}

void
QvemoDataManagerView::SetDataStorage(vemo::DataStorage * storage)
{
  // Observers of the previous storage are removed before m_Storage is replaced, since Disconnect
  // uses m_Storage to find them.
  this->Disconnect();
  m_Storage = storage;
  m_Monitor->SetDataStorage(storage);
  if (m_Storage)
  {
    m_AddedObserver = m_Storage->AddNodeAddedObserver([this](vemo::DataNode * node) { this->AddRow(node); });
    m_RemovedObserver = m_Storage->AddNodeRemovedObserver([this](vemo::DataNode * node) { this->RemoveRow(node); });
  }
  this->Refresh();
}

void
QvemoDataManagerView::Refresh()
{
  // Clearing under m_Updating keeps OnRowsRemoved from rewriting every layer.
  m_Updating = true;
  m_Model->removeRows(0, m_Model->rowCount());
  m_Updating = false;
  if (m_Storage)
  {
    const auto nodes = m_Storage->GetAll();
    for (const auto & node : *nodes)
    {
      // AddRow skips hidden nodes and places each node by its layer, so the order in storage only
      // settles ties between equal layers.
      this->AddRow(node);
    }
  }
}

vemo::DataNode *
QvemoDataManagerView::NodeOfRow(int row) const
{
  const QStandardItem * item = m_Model->item(row, NameColumn);
  // Null when the row has no name item, e.g. a row out of range or one still being filled by a
  // drop.
  return item ? reinterpret_cast<vemo::DataNode *>(item->data(NodeRole).value<quintptr>()) : nullptr;
}

std::vector<vemo::DataNode *>
QvemoDataManagerView::GetNodes() const
{
  std::vector<vemo::DataNode *> nodes;
  for (int row = 0; row < m_Model->rowCount(); ++row)
  {
    nodes.push_back(this->NodeOfRow(row));
  }
  return nodes;
}

int
QvemoDataManagerView::GetRow(const vemo::DataNode * node) const
{
  // Linear scan; returns -1 when the node is not listed.
  for (int row = 0; row < m_Model->rowCount(); ++row)
  {
    if (this->NodeOfRow(row) == node)
    {
      return row;
    }
  }
  return -1;
}

void
QvemoDataManagerView::AddRow(vemo::DataNode * node)
{
  // A null node, a hidden node or one already listed adds no row, so duplicate add events are
  // harmless.
  if (!node || IsHidden(node) || this->GetRow(node) >= 0)
  {
    return;
  }
  // Below every row of the same or a higher layer.
  const int layer = LayerOf(node);
  int row = 0;
  // Stops at the first row of a lower layer: with rows of layers 3, 1, 1 a new layer-2 node goes
  // to row 1 and a new layer-1 node to row 3.
  while (row < m_Model->rowCount() && LayerOf(this->NodeOfRow(row)) >= layer)
  {
    ++row;
  }
  auto * name = new QStandardItem();
  // Only the name item carries the node; the colour and opacity items are found by row.
  name->setData(QVariant::fromValue(reinterpret_cast<quintptr>(node)), NodeRole);
  name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable |
                 Qt::ItemIsDragEnabled);
  auto * color = new QStandardItem();
  color->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
  auto * opacity = new QStandardItem();
  opacity->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
  m_Updating = true;
  // The insert itself does not write back; FillRow then sets the displayed values, also under
  // m_Updating.
  m_Model->insertRow(row, { name, color, opacity });
  m_Updating = false;
  this->FillRow(row);
}

void
QvemoDataManagerView::RemoveRow(vemo::DataNode * node)
{
  const int row = this->GetRow(node);
  if (row >= 0)
  {
    m_Updating = true;
    m_Model->removeRow(row);
    m_Updating = false;
  }
}

bool
QvemoDataManagerView::IsRowComplete(int row) const
{
  // A row counts as complete only with all three items and a node pointer in the name item.
  return m_Model->item(row, NameColumn) && m_Model->item(row, ColorColumn) && m_Model->item(row, OpacityColumn) &&
         this->NodeOfRow(row);
}

void
QvemoDataManagerView::FillRow(int row)
{
  const vemo::DataNode * node = this->NodeOfRow(row);
  if (!this->IsRowComplete(row))
  {
    return;
  }
  m_Updating = true;
  QStandardItem * name = m_Model->item(row, NameColumn);
  name->setText(QString::fromStdString(node->GetName()));
  name->setToolTip(name->text());
  // Visibility is read for no particular renderer and shown as the name's check box.
  name->setCheckState(node->IsVisible(nullptr) ? Qt::Checked : Qt::Unchecked);

  QStandardItem * color = m_Model->item(row, ColorColumn);
  float rgb[3];
  if (node->GetColor(rgb))
  {
    // The colour is clamped into [0, 1] before it is handed to QColor::fromRgbF.
    const QColor swatch =
      QColor::fromRgbF(std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f));
    color->setData(swatch, Qt::DecorationRole);
    color->setToolTip(swatch.name());
  }
  else
  {
    color->setData(QVariant(), Qt::DecorationRole);
    color->setToolTip(tr("No colour"));
  }

  // Without an opacity property the row shows 1.
  float opacityValue = 1.0f;
  node->GetOpacity(opacityValue);
  m_Model->item(row, OpacityColumn)->setData(static_cast<double>(opacityValue), Qt::EditRole);
  m_Updating = false;
  // A longer name widens the column once the list has laid it out.
  QTimer::singleShot(0, this, [this]() { this->FitNameColumn(); });
}

void
QvemoDataManagerView::OnItemChanged(QStandardItem * item)
{
  if (m_Updating)
  {
    return;
  }
  // The row is taken from the item because edits can come from any row, not only the current one.
  const int row = item->row();
  // A row being dropped is filled item by item; its copies hold the node's values already.
  if (!this->IsRowComplete(row))
  {
    return;
  }
  vemo::DataNode * node = this->NodeOfRow(row);
  if (item->column() == NameColumn)
  {
    // The name is written only when it differs, so a check-box change alone does not rename.
    const std::string name = item->text().toStdString();
    if (name != node->GetName())
    {
      node->SetName(name);
    }
    const bool visible = item->checkState() == Qt::Checked;
    // Starting from the opposite value means that a node without a visibility property always gets
    // one set.
    bool wasVisible = !visible;
    if (!node->GetVisibility(wasVisible) || wasVisible != visible)
    {
      node->SetVisibility(visible);
    }
  }
  else if (item->column() == OpacityColumn)
  {
    bool ok = false;
    // Text that is not a number sets nothing; the FillRow below then restores the old value. A
    // value such as 1.5 is stored as 1.
    const double value = item->data(Qt::EditRole).toDouble(&ok);
    if (ok)
    {
      node->SetOpacity(static_cast<float>(std::clamp(value, 0.0, 1.0)));
    }
  }
  // Shows what the node holds now (a clamped or refused opacity, a name that could not be set).
  this->FillRow(row);
  this->Changed(node);
}

void
QvemoDataManagerView::ChooseColor(int row)
{
  vemo::DataNode * node = this->NodeOfRow(row);
  if (!node || !m_ColorChooser)
  {
    return;
  }
  // A node without a colour offers white as the starting colour.
  float rgb[3] = { 1.0f, 1.0f, 1.0f };
  node->GetColor(rgb);
  const QColor chosen = m_ColorChooser(
    QColor::fromRgbF(std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f)),
    this);
  // An invalid colour from the chooser means cancelled, and the node is left unchanged.
  if (!chosen.isValid())
  {
    return;
  }
  node->SetColor(
    static_cast<float>(chosen.redF()), static_cast<float>(chosen.greenF()), static_cast<float>(chosen.blueF()));
  this->FillRow(row);
  this->Changed(node);
}

void
QvemoDataManagerView::RemoveSelectedNodes()
{
  if (!m_Storage)
  {
    return;
  }
  // The nodes are collected before any removal, because each Remove fires the removed observer,
  // which deletes a row and shifts the selected row numbers.
  std::vector<vemo::DataNode::Pointer> nodes;
  for (const QModelIndex & index : m_View->selectionModel()->selectedRows(NameColumn))
  {
    nodes.emplace_back(this->NodeOfRow(index.row()));
  }
  for (const auto & node : nodes)
  {
    m_Storage->Remove(node);
  }
  vemo::RenderingManager::GetInstance()->RequestUpdateAll();
}

void
QvemoDataManagerView::MoveNode(int fromRow, int toRow)
{
  const int rows = m_Model->rowCount();
  // toRow counts rows after the row is taken out: in three rows, moving row 0 to row 2 puts it
  // last.
  if (fromRow < 0 || fromRow >= rows || toRow < 0 || toRow >= rows || fromRow == toRow)
  {
    return;
  }
  // takeRow's removal would trigger OnRowsRemoved; m_Updating holds it back so the layers are
  // written once, after the insert.
  m_Updating = true;
  const QList<QStandardItem *> items = m_Model->takeRow(fromRow);
  m_Model->insertRow(toRow, items);
  m_Updating = false;
  this->WriteLayersFromRows();
}

void
QvemoDataManagerView::OnRowsRemoved()
{
  // Only a removal the list did not make itself, in practice the end of a drag, rewrites the
  // layers.
  if (!m_Updating)
  {
    this->WriteLayersFromRows();
  }
}

void
QvemoDataManagerView::WriteLayersFromRows()
{
  const int rows = m_Model->rowCount();
  for (int row = 0; row < rows; ++row)
  {
    if (vemo::DataNode * node = this->NodeOfRow(row))
    {
      // The top row gets the highest layer: with three rows the layers are 2, 1 and 0.
      node->SetIntProperty("layer", rows - 1 - row);
      emit NodeChanged(node);
    }
  }
  vemo::RenderingManager::GetInstance()->RequestUpdateAll();
}

void
QvemoDataManagerView::Changed(vemo::DataNode * node)
{
  emit NodeChanged(node);
  vemo::RenderingManager::GetInstance()->RequestUpdateAll();
}
