#ifndef QvemoLandmarkList_h
#define QvemoLandmarkList_h

#include <QPointer>
#include <QWidget>

#include "vemoPointSet.h"

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace vemo
{
class NodeSelector;
}

/** The points of the point set chosen in a node selector, as a table of
 * their numbers (index + 1, as the views label them) and world coordinates
 * in millimetres.
 *
 * Choosing a row selects that point (the views highlight it); a point
 * selected in the views chooses its row. Editing a coordinate moves the
 * point, "Delete point" (or the Delete key in the table) removes the chosen
 * one; both are undoable steps of the framework's undo controller
 * (vemo::PointSetEditing). The table follows every change of the point set
 * (mouse edits, undo, redo) and the selector's choice. A coordinate that is
 * not a finite number is refused: the cell shows the point's coordinate
 * again. Time step 0 only. GUI thread only. */
class QvemoLandmarkList : public QWidget
{
  Q_OBJECT

public:
  explicit QvemoLandmarkList(vemo::NodeSelector * selector, QWidget * parent = nullptr);
  ~QvemoLandmarkList() override;

  /** The point set shown, null for none. */
  vemo::PointSet *
  GetPointSet() const
  {
    return m_PointSet;
  }
  /** The point index of a table row, -1 outside the rows. */
  vemo::PointSet::PointIdentifier
  GetPointOfRow(int row) const;

  /** Removes the point of the chosen row; false when no row is chosen. */
  bool
  DeleteChosenPoint();

protected:
  bool
  eventFilter(QObject * watched, QEvent * event) override;

private:
  void
  SetPointSet(vemo::PointSet * pointSet);
  /** Refreshes the table on the next pass of the event loop (several changes, one refresh). */
  void
  ScheduleRefresh();
  void
  Refresh();
  void
  RowChosen();
  void
  CellEdited(QTableWidgetItem * item);

  QPointer<vemo::NodeSelector> m_Selector;
  vemo::PointSet::Pointer m_PointSet;
  unsigned long m_Observer = 0;
  QTableWidget * m_Table = nullptr;
  QPushButton * m_Delete = nullptr;
  bool m_RefreshPending = false;
  /** True while the table is filled from the point set (its signals are not edits). */
  bool m_Filling = false;
};

#endif
