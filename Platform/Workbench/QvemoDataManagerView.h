#ifndef QvemoDataManagerView_h
#define QvemoDataManagerView_h

#include <QColor>
#include <QWidget>

#include <functional>

#include "vemoDataStorage.h"
#include "vemoDataStorageMonitor.h"

class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QModelIndex;

/** The list of the data storage's nodes, front-most first, for viewing and
 * editing their display properties.
 *
 * Each row shows a node's "name" (editable; renaming sets the property), its
 * "visible" property as check box, its "color" as a swatch (double-click or
 * "Colour..." asks the colour chooser) and its "opacity" (editable, kept in
 * [0, 1]). Rows are ordered by the node's int property "layer", highest first
 * (no layer counts as 0; equal layers keep the storage's order). Dragging rows
 * (or MoveNode) reorders them and writes "layer" to every node, the top row
 * getting the highest. "Remove" (context menu, Delete key) takes the selected
 * nodes out of the storage. The list follows the storage's add and remove
 * events and, polled every PollInterval milliseconds (DataStorageMonitor),
 * every change of a node's properties made elsewhere (a colour, an opacity,
 * a name, the visibility); Refresh re-reads all properties. Every edit asks
 * the rendering manager to redraw. Invalid text for the opacity restores the
 * old value.
 *
 * Columns: every column can be resized by dragging the header; the name
 * column takes the width the colour and opacity leave, until the user sizes
 * it by hand (the list then scrolls sideways when needed). A name too long
 * for it is shortened in its middle; its tooltip is the whole name.
 * Nodes with the bool property "hidden object" true (kept in the plan and
 * saved with scenes, but nothing for the user to edit) are not listed; a
 * listed node that gets it later leaves the list with the next poll.
 * GUI thread only. */
class QvemoDataManagerView : public QWidget
{
  Q_OBJECT

public:
  explicit QvemoDataManagerView(QWidget * parent = nullptr);
  ~QvemoDataManagerView() override;

  /** Shows the storage's nodes (null shows nothing). */
  void
  SetDataStorage(vemo::DataStorage * storage);
  vemo::DataStorage *
  GetDataStorage() const
  {
    return m_Storage;
  }

  /** Asked for a new colour; returns an invalid colour when cancelled. The
   * default opens the Qt colour dialog. */
  using ColorChooser = std::function<QColor(const QColor & initial, QWidget * parent)>;
  void
  SetColorChooser(ColorChooser chooser)
  {
    m_ColorChooser = std::move(chooser);
  }

  /** The nodes in row order. */
  std::vector<vemo::DataNode *>
  GetNodes() const;
  int
  GetRow(const vemo::DataNode * node) const;

  QTreeView *
  GetTreeView() const
  {
    return m_View;
  }
  QStandardItemModel *
  GetModel() const
  {
    return m_Model;
  }

  /** Milliseconds between two looks at the nodes' properties. */
  static constexpr int PollInterval = 100;

  enum Column
  {
    NameColumn = 0,
    ColorColumn = 1,
    OpacityColumn = 2
  };

public slots:
  /** Moves the row and writes the layers of all nodes. */
  void
  MoveNode(int fromRow, int toRow);
  /** Asks for a colour for the node in the row. */
  void
  ChooseColor(int row);
  /** Removes the selected nodes from the storage. */
  void
  RemoveSelectedNodes();
  /** Re-reads every node's properties and the order. */
  void
  Refresh();

signals:
  /** A node's property was changed through the list. */
  void
  NodeChanged(vemo::DataNode * node);

private:
  void
  OnItemChanged(QStandardItem * item);
  void
  OnRowsRemoved();
  void
  AddRow(vemo::DataNode * node);
  void
  RemoveRow(vemo::DataNode * node);
  void
  FillRow(int row);
  void
  WriteLayersFromRows();
  vemo::DataNode *
  NodeOfRow(int row) const;
  bool
  IsRowComplete(int row) const;
  void
  Changed(vemo::DataNode * node);
  void
  Disconnect();
  /** Gives the name column the room left (or what its names need). */
  void
  FitNameColumn();

protected:
  bool
  eventFilter(QObject * watched, QEvent * event) override;

private:
  vemo::DataStorage::Pointer m_Storage;
  int m_AddedObserver = 0;
  int m_RemovedObserver = 0;
  QStandardItemModel * m_Model = nullptr;
  QTreeView * m_View = nullptr;
  ColorChooser m_ColorChooser;
  /** True while the list itself changes the model (no edits to write back). */
  bool m_Updating = false;
  vemo::DataStorageMonitor::Pointer m_Monitor;
  /** The user sized the name column by hand: it is left as it is. */
  bool m_NameWidthByHand = false;
  bool m_FittingName = false;
};

#endif
