/*
 * Keeps a recovery copy of a storage's plan and asks about unsaved changes. Adding or removing a
 * node that is not a helper marks the plan dirty, and StepCompleted then saves a copy through
 * PlanRecovery. The save runs on a worker thread on a snapshot when a snapshot function is set,
 * and otherwise at once. SaveEnded takes the result from m_Watcher, closes a copy left in another
 * folder and emits autosaved or autosaveFailed. m_Saving, m_SaveAgain and WaitForSave allow one
 * save at a time. OfferRestore reloads an unclosed copy, and MayClose saves a scene or discards
 * the copy when the window closes.
 */
#include "QvemoPlanningAutosave.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <map>

#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>
#include <QFileDialog>
#include <QFileInfo>

#include "QvemoQuestion.h"
#include "vemoPlanRecovery.h"

namespace
{
// One entry per storage; a later autosave on the same storage replaces the earlier one in this
// map.
std::map<const vemo::DataStorage *, QvemoPlanningAutosave *> &
Instances()
{
  static std::map<const vemo::DataStorage *, QvemoPlanningAutosave *> instances;
  return instances;
}

bool
IsHelper(const vemo::DataNode * node)
{
  bool helper = false;
  // Nodes with the bool "helper object" true are not part of the plan; a null node is not a
  // helper.
  return node != nullptr && node->GetBoolProperty("helper object", helper) && helper;
}
} // namespace

QvemoPlanningAutosave::QvemoPlanningAutosave(vemo::DataStorage * storage, QObject * parent)
  : QObject(parent)
  , m_Storage(storage)
{
  connect(&m_Watcher, &QFutureWatcher<Saved>::finished, this, &QvemoPlanningAutosave::SaveEnded);
  if (m_Storage)
  {
    Instances()[m_Storage] = this;
    m_AddedObserver = m_Storage->AddNodeAddedObserver(
      [this](vemo::DataNode * node)
      {
        if (!IsHelper(node))
        {
          this->PlanChanged();
        }
      });
    m_RemovedObserver = m_Storage->AddNodeRemovedObserver(
      [this](vemo::DataNode * node)
      {
        if (!IsHelper(node))
        {
          this->PlanChanged();
        }
      });
  }
}

QvemoPlanningAutosave::~QvemoPlanningAutosave()
{
  // Ending without a crash: the copy goes (a closed window asked already).
  this->WaitForSave();
  // After the final wait, a finished signal from the watcher no longer reaches this object.
  m_Watcher.disconnect(this);
  this->CloseRecovery();
  if (m_Storage)
  {
    m_Storage->RemoveNodeAddedObserver(m_AddedObserver);
    m_Storage->RemoveNodeRemovedObserver(m_RemovedObserver);
    auto found = Instances().find(m_Storage);
    // The entry is erased only when it still points to this, so a newer autosave on the storage
    // stays findable.
    if (found != Instances().end() && found->second == this)
    {
      Instances().erase(found);
    }
  }
}

QvemoPlanningAutosave *
QvemoPlanningAutosave::Of(const vemo::DataStorage * storage)
{
  const auto found = Instances().find(storage);
  return found != Instances().end() ? found->second : nullptr;
}

void
QvemoPlanningAutosave::SetSceneFunctions(SceneFunction load, SceneFunction save)
{
  m_Load = std::move(load);
  m_Save = std::move(save);
}

void
QvemoPlanningAutosave::SetFileChooser(FileChooser chooser)
{
  m_FileChooser = std::move(chooser);
}

void
QvemoPlanningAutosave::PlanChanged()
{
  // Changes made while quiet, such as the nodes a restore loads, do not mark the plan dirty.
  if (m_Quiet == 0)
  {
    m_Dirty = true;
  }
}

bool
QvemoPlanningAutosave::HasPlan() const
{
  if (!m_Storage)
  {
    return false;
  }
  // An empty storage or one holding only helpers has no plan.
  const auto all = m_Storage->GetAll();
  for (const auto & node : *all)
  {
    if (!IsHelper(node))
    {
      return true;
    }
  }
  return false;
}

QString
QvemoPlanningAutosave::TargetFolder() const
{
  if (!m_SceneFile.isEmpty())
  {
    // With a known scene file the copy goes into the folder beside it, otherwise into the session
    // folder.
    return QString::fromStdString(vemo::PlanRecovery::FolderBeside(m_SceneFile.toStdString()));
  }
  return m_SessionFolder;
}

void
QvemoPlanningAutosave::StepCompleted()
{
  // m_Dirty is cleared only when a scene is opened or saved, so every completed step after a
  // change writes a copy again.
  if (!m_Dirty || !m_Save || !m_Storage)
  {
    return;
  }
  if (m_Saving)
  {
    // One save at a time: this step's state is saved when the running one ends.
    m_SaveAgain = true;
    return;
  }
  if (!this->HasPlan())
  {
    // Nothing left to lose.
    this->CloseRecovery();
    return;
  }
  if (m_SessionFolder.isEmpty())
  {
    // The session folder is made once, on the first save, and kept for the session.
    m_SessionFolder = QString::fromStdString(vemo::PlanRecovery::NewSessionFolder());
  }
  // A scene's folder that cannot be written: the user's data folder takes the copy.
  QStringList folders = { this->TargetFolder() };
  if (!m_SceneFile.isEmpty())
  {
    folders << m_SessionFolder;
  }
  // The scene name and the save function are copied so the worker thread reads no members of this
  // object.
  const std::string originalScene = m_SceneFile.toStdString();
  const SceneFunction save = m_Save;
  auto work = [folders, originalScene, save](vemo::DataStorage::Pointer storage) -> Saved
  {
    const auto started = std::chrono::steady_clock::now();
    Saved saved;
    // The first folder that saves wins; if every folder fails, the folder stays empty and the last
    // error is reported.
    for (const QString & folder : folders)
    {
      try
      {
        vemo::PlanRecovery::Save(
          folder.toStdString(), [storage, save](const std::string & file) { save(storage, file); }, originalScene);
        saved.folder = folder;
        saved.error.clear();
        break;
      }
      catch (const std::exception & e)
      {
        saved.error = QString::fromStdString(e.what());
      }
    }
    saved.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return saved;
  };
  m_Saving = true;
  // A save that starts now covers any step queued earlier.
  m_SaveAgain = false;
  if (m_Snapshot)
  {
    // The copy is taken here, where the storage lives; the writing goes on while the user works.
    const vemo::DataStorage::Pointer snapshot = m_Snapshot(m_Storage);
    m_Watcher.setFuture(QtConcurrent::run([work, snapshot]() { return work(snapshot); }));
    return;
  }
  // Without a snapshot the save runs here, and its result is wrapped in a finished future so
  // SaveEnded reads it from m_Watcher as on the threaded path.
  QFutureInterface<Saved> done;
  done.reportStarted();
  const Saved saved = work(m_Storage);
  done.reportResult(saved);
  done.reportFinished();
  m_Watcher.setFuture(done.future());
  m_Watcher.waitForFinished();
  this->SaveEnded();
}

void
QvemoPlanningAutosave::SaveEnded()
{
  // A finished signal that arrives after SaveEnded was called directly finds m_Saving false and
  // does nothing.
  if (!m_Saving)
  {
    return;
  }
  m_Saving = false;
  const Saved saved = m_Watcher.result();
  if (saved.folder.isEmpty())
  {
    Q_EMIT autosaveFailed(saved.error);
  }
  else
  {
    m_LastSaveSeconds = saved.seconds;
    // Only one copy is kept: a copy left in another folder, e.g. the session folder after a
    // fallback, is closed.
    if (!m_RecoveryFolder.isEmpty() && m_RecoveryFolder != saved.folder)
    {
      vemo::PlanRecovery::Close(m_RecoveryFolder.toStdString());
    }
    m_RecoveryFolder = saved.folder;
    Q_EMIT autosaved(saved.folder, saved.seconds);
  }
  if (m_SaveAgain)
  {
    m_SaveAgain = false;
    // The step that came in during the save is saved now, with the latest state.
    this->StepCompleted();
  }
}

void
QvemoPlanningAutosave::WaitForSave()
{
  if (m_Saving)
  {
    m_Watcher.waitForFinished();
    // The result is taken now, not when the event loop delivers it.
    m_SaveAgain = false;
    this->SaveEnded();
  }
}

void
QvemoPlanningAutosave::SceneOpened(const QString & file, bool intoEmptyPlan)
{
  // Opening into a plan that already has content merges it, so the plan counts as changed and
  // keeps its scene file.
  if (!intoEmptyPlan)
  {
    m_Dirty = true;
    return;
  }
  // A scene opened into an empty plan becomes the plan's file, and the old copy is no longer
  // needed.
  this->CloseRecovery();
  m_SceneFile = QFileInfo(file).absoluteFilePath();
  m_Dirty = false;
}

void
QvemoPlanningAutosave::SceneSaved(const QString & file)
{
  this->CloseRecovery();
  m_SceneFile = QFileInfo(file).absoluteFilePath();
  m_Dirty = false;
}

void
QvemoPlanningAutosave::CloseRecovery()
{
  // A save still running would put the copy back after it is removed.
  this->WaitForSave();
  if (!m_RecoveryFolder.isEmpty())
  {
    vemo::PlanRecovery::Close(m_RecoveryFolder.toStdString());
  }
  m_RecoveryFolder.clear();
}

bool
QvemoPlanningAutosave::OfferRestore(QWidget * parent, const std::vector<std::string> & sceneFiles)
{
  if (!m_Load || !m_Storage)
  {
    return false;
  }
  // Copies are looked for in the user folder and beside each scene given.
  std::vector<std::string> folders = { vemo::PlanRecovery::UserFolder() };
  for (const std::string & scene : sceneFiles)
  {
    folders.push_back(vemo::PlanRecovery::FolderBeside(scene));
  }
  const auto found = vemo::PlanRecovery::FindUnclosed(folders);
  if (found.empty())
  {
    return false;
  }
  // Only the first copy found is offered; the others stay where they are.
  const auto & newest = found.front();
  const QString when = QDateTime::fromSecsSinceEpoch(newest.savedAt).toString(Qt::SystemLocaleShortDate);
  QvemoQuestion::Question question;
  question.objectName = "restorePlanQuestion";
  question.title = tr("Restore the plan");
  question.text = tr("The workbench was not closed properly. The plan %1 was saved automatically at %2.\n\n"
                     "Restore it? No discards that copy.")
                    .arg(newest.originalScene.empty() ? tr("(not yet saved as a scene)")
                                                      : QString::fromStdString(newest.originalScene),
                         when);
  question.buttons = QMessageBox::Yes | QMessageBox::No;
  question.defaultButton = QMessageBox::Yes;
  if (QvemoQuestion::Ask(parent, question) != QMessageBox::Yes)
  {
    // Answering No removes that copy for good.
    vemo::PlanRecovery::Close(newest.folder);
    return false;
  }
  this->BeginQuiet();
  try
  {
    m_Load(m_Storage, newest.sceneFile);
  }
  catch (const std::exception & e)
  {
    // Quiet mode ends on both paths; after a failed load the copy stays in its folder for a later
    // attempt.
    this->EndQuiet();
    QvemoQuestion::Question failed;
    failed.objectName = "restoreFailedMessage";
    failed.title = tr("Restore the plan");
    failed.text = tr("The plan could not be restored: %1\nIts copy stays in %2.")
                    .arg(QString::fromStdString(e.what()), QString::fromStdString(newest.folder));
    failed.buttons = QMessageBox::Ok;
    failed.defaultButton = QMessageBox::Ok;
    failed.icon = QMessageBox::Warning;
    QvemoQuestion::Ask(parent, failed);
    return false;
  }
  this->EndQuiet();
  // The copy is this session's now: kept up to date in its folder, the plan
  // still unsaved until the user saves it.
  m_SceneFile = QString::fromStdString(newest.originalScene);
  if (m_SceneFile.isEmpty())
  {
    // A copy of a plan that was never saved as a scene keeps its folder as the session folder, so
    // later saves update it.
    m_SessionFolder = QString::fromStdString(newest.folder);
  }
  m_RecoveryFolder = QString::fromStdString(newest.folder);
  // Marking dirty and saving at once brings the copy up to date with the restored plan.
  m_Dirty = true;
  this->StepCompleted();
  return true;
}

bool
QvemoPlanningAutosave::MayClose(QWidget * parent)
{
  // A clean plan, an empty plan, or asking turned off lets the window close, and the copy is
  // removed.
  if (!m_Dirty || !this->HasPlan() || !m_AskOnClose)
  {
    this->CloseRecovery();
    return true;
  }
  QvemoQuestion::Question question;
  question.objectName = "unsavedPlanQuestion";
  question.title = tr("Unsaved plan");
  question.text = tr("The plan has changes that are not saved as a scene. Save them before closing?");
  question.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
  question.defaultButton = QMessageBox::Save;
  question.icon = QMessageBox::Warning;
  switch (QvemoQuestion::Ask(parent, question))
  {
    case QMessageBox::Discard:
      this->CloseRecovery();
      return true;
    case QMessageBox::Save:
      break;
    // Cancel, or a dialog closed another way, keeps the window open.
    default:
      return false;
  }
  QString file = m_SceneFile;
  // A plan never saved as a scene needs a file; choosing none cancels the close.
  if (file.isEmpty())
  {
    file = m_FileChooser ? m_FileChooser(parent)
                         : QFileDialog::getSaveFileName(parent, tr("Save scene"), QString(), tr("Scenes (*.rs)"));
    if (file.isEmpty())
    {
      return false;
    }
  }
  try
  {
    m_Save(m_Storage, file.toStdString());
  }
  catch (const std::exception & e)
  {
    QvemoQuestion::Question failed;
    failed.objectName = "saveFailedMessage";
    failed.title = tr("Save scene");
    failed.text = tr("The plan could not be saved: %1").arg(QString::fromStdString(e.what()));
    failed.buttons = QMessageBox::Ok;
    failed.defaultButton = QMessageBox::Ok;
    failed.icon = QMessageBox::Warning;
    QvemoQuestion::Ask(parent, failed);
    // After a failed save the window stays open and the recovery copy is kept.
    return false;
  }
  // SceneSaved removes the copy, records the file and clears the dirty mark.
  this->SceneSaved(file);
  return true;
}
