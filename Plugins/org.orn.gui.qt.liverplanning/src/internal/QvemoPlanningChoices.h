#ifndef QvemoPlanningChoices_h
#define QvemoPlanningChoices_h

#include <QObject>
#include <QPointer>
#include <QString>

#include "vemoDataStorage.h"

class QWidget;

/** Keeps the choices of the planning view's pages in the plan, so that a
 * saved scene opens with them: the node chosen in each field (only where the
 * user chose one; the others show their default again), the body weight and
 * thresholds, the supply mode, the margin in mm, the generator, the proposal
 * name and "Flip sides".
 *
 * Takes the widget holding the pages and the storage. The choices are
 * properties ("choice OBJECTNAME") of one node without data, "planning
 * choices" (bool property "planning choices" true), made when the user first
 * changes a field; scenes save it like any node. It is a "hidden object":
 * the Data Manager does not list it. When a scene brings such a
 * node, its choices are put into the fields once the scene is loaded (the
 * next pass of the event loop) and it becomes the node the fields write to;
 * an earlier one is removed. GUI thread only. */
class QvemoPlanningChoices : public QObject
{
  Q_OBJECT

public:
  QvemoPlanningChoices(QWidget * pages, QObject * parent = nullptr);

  void
  SetDataStorage(vemo::DataStorage * storage);
  /** Looks for a choices node that came with a scene (the view calls it when the storage changes). */
  void
  StorageChanged();

  /** The node the choices are kept in, or null before the first one. */
  vemo::DataNode *
  GetNode() const
  {
    return m_Node;
  }

  /** Puts the node's choices into the fields now. */
  void
  Apply(vemo::DataNode * node);

private:
  void
  Record(QObject * field);
  vemo::DataNode *
  Node();

  QPointer<QWidget> m_Pages;
  vemo::DataStorage::Pointer m_Storage;
  vemo::DataNode::Pointer m_Node;
  vemo::DataNode::Pointer m_Arrived;
  bool m_Applying = false;
};

#endif
