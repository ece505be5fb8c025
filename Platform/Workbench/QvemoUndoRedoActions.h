#ifndef QvemoUndoRedoActions_h
#define QvemoUndoRedoActions_h

#include <QObject>

#include "vemoUndoController.h"

class QAction;

/** The Undo and Redo actions of a host's menu, acting on an undo controller
 * (the process-wide one by default).
 *
 * Each action is enabled exactly while the controller can undo/redo and
 * names the step it would revert/repeat ("Undo <description>"); it follows
 * every change of the controller. Triggering runs Undo()/Redo() and asks the
 * rendering manager to redraw. Shortcuts: the platform's undo and redo keys.
 * GUI thread only. */
class QvemoUndoRedoActions : public QObject
{
  Q_OBJECT

public:
  explicit QvemoUndoRedoActions(vemo::UndoController * controller = nullptr, QObject * parent = nullptr);
  ~QvemoUndoRedoActions() override;

  QAction *
  GetUndoAction() const
  {
    return m_Undo;
  }
  QAction *
  GetRedoAction() const
  {
    return m_Redo;
  }
  vemo::UndoController *
  GetUndoController() const
  {
    return m_Controller;
  }

public slots:
  /** Reads the controller's state into the actions. */
  void
  UpdateActions();

private:
  vemo::UndoController::Pointer m_Controller;
  unsigned long m_ObserverTag = 0;
  QAction * m_Undo = nullptr;
  QAction * m_Redo = nullptr;
};

#endif
