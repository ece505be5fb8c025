#ifndef QvemoPlanningAutosave_h
#define QvemoPlanningAutosave_h

#include <functional>
#include <string>
#include <vector>

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include "vemoDataStorage.h"

class QWidget;

/** Keeps a plan from being lost: saves the storage into a recovery folder
 * (vemo::PlanRecovery) after every completed step while there is unsaved
 * work, offers the copy a crash left at the next start, and asks before
 * unsaved work is closed.
 *
 * Takes the host's storage and its scene functions (load and save). The
 * storage's added and removed nodes (helper objects aside) and PlanChanged()
 * make the plan unsaved; SceneSaved() and opening a scene into an empty plan
 * (SceneOpened) make it saved and remove the recovery. StepCompleted() saves
 * the unsaved plan into the recovery folder: beside the plan's scene file once
 * it has one (falling back to the user's data folder when that folder cannot
 * be written), before that in the user's data folder. With a snapshot
 * function (SetSnapshotFunction: a copy of the storage that the GUI does not
 * change) the copy is taken on the GUI thread and saved on a worker, one save
 * at a time (a step completed meanwhile saves again afterwards); without one
 * the save runs on the GUI thread. Its duration is kept (GetLastSaveSeconds). OfferRestore() asks at start whether to
 * load the newest unclosed recovery; MayClose() asks Save / Discard / Cancel when there is unsaved work; destroyed, it
 * removes the recovery (only a crash leaves one). Every question goes through QvemoQuestion ("restorePlanQuestion",
 * "unsavedPlanQuestion"). Views find the instance of their storage with Of().
 * GUI thread only. */
class QvemoPlanningAutosave : public QObject
{
  Q_OBJECT

public:
  using SceneFunction = std::function<void(vemo::DataStorage *, const std::string &)>;
  /** Asks for the scene file to save to; empty when cancelled. */
  using FileChooser = std::function<QString(QWidget * parent)>;

  explicit QvemoPlanningAutosave(vemo::DataStorage * storage, QObject * parent = nullptr);
  ~QvemoPlanningAutosave() override;

  /** The instance that keeps the storage's plan, or null. */
  static QvemoPlanningAutosave *
  Of(const vemo::DataStorage * storage);

  void
  SetSceneFunctions(SceneFunction load, SceneFunction save);
  using SnapshotFunction = std::function<vemo::DataStorage::Pointer(const vemo::DataStorage *)>;
  void
  SetSnapshotFunction(SnapshotFunction snapshot)
  {
    m_Snapshot = std::move(snapshot);
  }
  /** Waits for a save running on the worker. */
  void
  WaitForSave();
  bool
  IsSaving() const
  {
    return m_Saving;
  }
  /** Replaces the save dialog of MayClose (tests, scripted use); empty restores it. */
  void
  SetFileChooser(FileChooser chooser);
  /** Whether MayClose asks (default); without asking it discards the unsaved work. */
  void
  SetAskOnClose(bool ask)
  {
    m_AskOnClose = ask;
  }

  bool
  IsDirty() const
  {
    return m_Dirty;
  }
  const QString &
  GetSceneFile() const
  {
    return m_SceneFile;
  }
  /** Where the recovery is kept now ("" before the first save). */
  const QString &
  GetRecoveryFolder() const
  {
    return m_RecoveryFolder;
  }
  double
  GetLastSaveSeconds() const
  {
    return m_LastSaveSeconds;
  }

  /** While quiet (counted), changes of the storage do not make the plan unsaved. */
  void
  BeginQuiet()
  {
    ++m_Quiet;
  }
  void
  EndQuiet()
  {
    --m_Quiet;
  }

  /** Offers the newest unclosed recovery, of the user's data folder or beside
   * one of the scene files; true when it was loaded into the storage. */
  bool
  OfferRestore(QWidget * parent, const std::vector<std::string> & sceneFiles);
  /** True when the window may close: nothing unsaved, or saved or discarded
   * as the user chose; the recovery is removed then. */
  bool
  MayClose(QWidget * parent);
  /** Removes the recovery: the session ends without losing anything. */
  void
  CloseRecovery();

public Q_SLOTS:
  void
  PlanChanged();
  /** Saves the unsaved plan into the recovery folder now. */
  void
  StepCompleted();
  /** A scene was opened: into an empty plan it becomes the plan's scene file. */
  void
  SceneOpened(const QString & file, bool intoEmptyPlan);
  void
  SceneSaved(const QString & file);

Q_SIGNALS:
  void
  autosaved(const QString & folder, double seconds);
  void
  autosaveFailed(const QString & error);

private:
  /** What a save on the worker gives back: the folder written or the error. */
  struct Saved
  {
    QString folder;
    QString error;
    double seconds = 0.0;
  };
  void
  SaveEnded();
  QString
  TargetFolder() const;
  bool
  HasPlan() const;

  vemo::DataStorage::Pointer m_Storage;
  int m_AddedObserver = 0;
  int m_RemovedObserver = 0;
  SceneFunction m_Load;
  SceneFunction m_Save;
  SnapshotFunction m_Snapshot;
  QFutureWatcher<Saved> m_Watcher;
  bool m_Saving = false;
  bool m_SaveAgain = false;
  FileChooser m_FileChooser;
  QString m_SceneFile;
  QString m_RecoveryFolder;
  QString m_SessionFolder;
  bool m_Dirty = false;
  bool m_AskOnClose = true;
  int m_Quiet = 0;
  double m_LastSaveSeconds = 0.0;
};

#endif
