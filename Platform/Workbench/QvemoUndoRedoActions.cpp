/*
 * Wraps an undo controller in two menu actions that follow it. Each trigger runs Undo() or Redo()
 * on the controller and then asks for a redraw. UpdateActions is registered for the controller's
 * modified events and refreshes the actions' enabled state and text; the destructor removes that
 * observer by its tag.
 */
#include "QvemoUndoRedoActions.h"

#include <QAction>

#include <itkCommand.h>

#include "vemoRenderingManager.h"

// A null controller argument selects the process-wide instance.
QvemoUndoRedoActions::QvemoUndoRedoActions(vemo::UndoController * controller, QObject * parent)
  : QObject(parent)
  , m_Controller(controller ? controller : vemo::UndoController::GetInstance())
  , m_Undo(new QAction(tr("Undo"), this))
  , m_Redo(new QAction(tr("Redo"), this))
{
  m_Undo->setObjectName("undoAction");
  m_Redo->setObjectName("redoAction");
  m_Undo->setShortcut(QKeySequence::Undo);
  m_Redo->setShortcut(QKeySequence::Redo);
  connect(m_Undo,
          &QAction::triggered,
          this,
          [this]
          {
            m_Controller->Undo();
            vemo::RenderingManager::GetInstance()->RequestUpdateAll();
          });
  connect(m_Redo,
          &QAction::triggered,
          this,
          [this]
          {
            m_Controller->Redo();
            vemo::RenderingManager::GetInstance()->RequestUpdateAll();
          });
  auto command = itk::SimpleMemberCommand<QvemoUndoRedoActions>::New();
  command->SetCallbackFunction(this, &QvemoUndoRedoActions::UpdateActions);
  m_ObserverTag = m_Controller->AddObserver(itk::ModifiedEvent(), command);
  // Run once here so the actions match the controller before its first change.
  this->UpdateActions();
}

QvemoUndoRedoActions::~QvemoUndoRedoActions()
{
  // Keeps a later change of the controller from calling UpdateActions on a destroyed object.
  m_Controller->RemoveObserver(m_ObserverTag);
}

void
QvemoUndoRedoActions::UpdateActions()
{
  // An empty description leaves the bare verb; "Undo" with "Paint mask" gives "Undo Paint mask".
  const auto label = [](const QString & verb, const std::string & description)
  { return description.empty() ? verb : verb + " " + QString::fromStdString(description); };
  m_Undo->setEnabled(m_Controller->CanUndo());
  m_Undo->setText(label(tr("Undo"), m_Controller->GetUndoDescription()));
  m_Redo->setEnabled(m_Controller->CanRedo());
  m_Redo->setText(label(tr("Redo"), m_Controller->GetRedoDescription()));
}
