#ifndef QvemoWorkbenchWindow_h
#define QvemoWorkbenchWindow_h

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QMainWindow>

#include "vemoDataStorage.h"
#include "vemoExtensionRegistry.h"
#include "vemoLoadingProgress.h"
#include "vemoPluginFramework.h"

class QAction;
class QDockWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QvemoDataManagerView;
class QvemoPlanningAutosave;
class QvemoStdMultiWidget;

/** The main window of the workbench: the standard four views of one data
 * storage in the centre, menus, docks for the views of plug-ins and a status
 * bar.
 *
 * Menus: File (Open data…, Open DICOM folder… (a folder holding a CT series),
 * Open scene…, Save scene…, Close all data, Quit),
 * Edit (Undo, Redo), Views (one entry per view of the plug-in framework's
 * extension registry, see SetPluginFramework). A data manager dock lists the
 * storage's nodes; the status bar shows the framework's status texts and
 * progress; Undo and Redo act on the framework's undo controller. Opening a view creates it by
 * its registered class name, gives it the storage, builds its widgets
 * (CreatePartControl) in a dock beside the four views and, for a legacy
 * functionality view, hands it the four views (StdMultiWidgetAvailable) and
 * tells it when its dock is shown or hidden. A view opens once; opening it
 * again shows its dock. Data files are
 * read through the framework's file loading, found by extension; what a
 * reader gives becomes nodes of the storage and the views are fitted to the
 * data; masks opened so (from a file or a scene, see
 * MaskSurfaceVtkMapper3D::ShowOpenedMasksAsSurfaces) are drawn as surfaces
 * in the 3D view. Scene files are read and written by the host's scene functions
 * (SetSceneFunctions): the workbench itself knows no scene format, and a scene
 * name given to OpenFile goes to them by its extension.
 *
 * Views are drawn again when the framework's RenderingManager was asked to
 * (checked every 20 ms while the event loop runs).
 *
 * The plan is kept from being lost by its autosave (QvemoPlanningAutosave,
 * see GetAutosave): the views' completed steps save it into a recovery
 * folder, OpenFilesOrRecovery offers the copy a crash left, and closing the
 * window with unsaved work asks Save / Discard / Cancel.
 *
 * Data files chosen in the menus (Open data…, Open DICOM folder…) are read
 * on a worker thread while the window stays usable (OpenFilesInBackground):
 * the status bar shows how far the reading is and a Cancel button, which
 * stops the reading and adds nothing. Scenes open at once.
 *
 * Errors of opening and saving come back as text (OpenFile, SaveScene) and,
 * from the menus, in a message box and the status bar; the window keeps
 * running. */
class QvemoWorkbenchWindow : public QMainWindow
{
  Q_OBJECT

public:
  /** How the host loads a scene into a storage and saves a storage as a
   * scene; both throw std::exception with a message for the user. */
  struct SceneFunctions
  {
    std::function<void(vemo::DataStorage *, const std::string &)> load;
    std::function<void(vemo::DataStorage *, const std::string &)> save;
    /** File name endings of scenes (compared ignoring ASCII case), e.g. ".rs". */
    std::vector<std::string> extensions;
    /** A copy of the storage that the automatic save writes on a worker while
     * the user goes on; without one it saves on the GUI thread. */
    std::function<vemo::DataStorage::Pointer(const vemo::DataStorage *)> snapshot;
  };

  explicit QvemoWorkbenchWindow(QWidget * parent = nullptr);
  ~QvemoWorkbenchWindow() override;

  vemo::DataStorage *
  GetDataStorage() const;
  QvemoStdMultiWidget *
  GetStdMultiWidget() const
  {
    return m_MultiWidget;
  }

  void
  SetSceneFunctions(SceneFunctions functions);
  /** True when the file name ends with a scene extension. */
  bool
  IsSceneFile(const std::string & fileName) const;

  /** Opens a data file or a scene into the storage. Does not fit the views
   * (see InitializeViews), so that several files open at once. False with
   * a one-line reason in `error` when nothing could be read. */
  bool
  OpenFile(const std::string & fileName, std::string & error);
  /** Opens the files, then fits the views once; false on the first failure
   * (the files before it stay open). */
  bool
  OpenFiles(const std::vector<std::string> & fileNames, std::string & error);
  /** Reads data files (no scenes) on a worker thread and returns at once;
   * the window goes on handling the user's events meanwhile. The status bar
   * shows the reading's progress (GetLoadingProgressBar) and a Cancel
   * button (GetCancelLoadingButton). When the reading ends, on the window's
   * thread: what was read is added and the views fitted as OpenFiles does
   * (the files before a failure stay open), and filesOpened is emitted;
   * after Cancel (CancelLoading) nothing is added. `progress` (optional) is
   * the loading's progress, so that its caller can watch it. False with a
   * reason, starting nothing, for no files, a scene among them or while
   * another loading runs. */
  bool
  OpenFilesInBackground(const std::vector<std::string> & fileNames,
                        std::string & error,
                        vemo::LoadingProgress * progress = nullptr);
  /** True from OpenFilesInBackground until its filesOpened. */
  bool
  IsLoading() const
  {
    return m_Loading.IsNotNull();
  }
  /** Stops the running loading at its next report; nothing is added. */
  void
  CancelLoading();
  QProgressBar *
  GetLoadingProgressBar() const
  {
    return m_LoadingBar;
  }
  QPushButton *
  GetCancelLoadingButton() const
  {
    return m_CancelLoading;
  }

  /** At start: offers to restore the plan a crash left (in the user's data
   * folder or beside one of the scenes given); opens the files when there is
   * none or the user declines (the restored plan takes their place). With
   * `inBackground`, files without a scene among them are read as
   * OpenFilesInBackground does (a failure then shows in a message box). */
  bool
  OpenFilesOrRecovery(const std::vector<std::string> & fileNames, std::string & error, bool inBackground = false);
  QvemoPlanningAutosave *
  GetAutosave() const
  {
    return m_Autosave;
  }
  /** Saves every node of the storage as a scene; false with a reason. */
  bool
  SaveScene(const std::string & fileName, std::string & error);
  /** Removes every node from the storage. */
  void
  CloseAllData();
  /** Fits the four views to the storage's data. */
  bool
  InitializeViews();

  /** The plug-in framework whose views the Views menu offers (kept; it
   * must outlive the window). It gets the window's storage when it has none.
   * Null empties the menu. */
  void
  SetPluginFramework(vemo::PluginFramework * framework);
  vemo::PluginFramework *
  GetPluginFramework() const
  {
    return m_PluginFramework;
  }

  /** Opens a registered view, given by id or name, in a dock beside the
   * four views; false with a reason for an unknown view or one that cannot
   * be created. */
  bool
  OpenView(const QString & idOrName, std::string & error);
  /** The part of an open view (by id), or null. */
  vemo::ViewPart *
  GetOpenView(const std::string & viewId) const;
  /** The dock of an open view (by id), or null. */
  QDockWidget *
  GetViewDock(const std::string & viewId) const;

  /** The window as it is drawn now, OpenGL views included. */
  QImage
  Screenshot();

  QMenu *
  GetFileMenu() const
  {
    return m_FileMenu;
  }
  QMenu *
  GetEditMenu() const
  {
    return m_EditMenu;
  }
  QMenu *
  GetViewsMenu() const
  {
    return m_ViewsMenu;
  }
  QProgressBar *
  GetProgressBar() const
  {
    return m_ProgressBar;
  }
  QvemoDataManagerView *
  GetDataManager() const
  {
    return m_DataManager;
  }

Q_SIGNALS:
  /** A loading of OpenFilesInBackground ended: `opened` when every file was
   * read and added; otherwise the reason (also after Cancel, with nothing
   * added). */
  void
  filesOpened(bool opened, const QString & error);

public Q_SLOTS:
  void
  OpenDataDialog();
  void
  OpenFolderDialog();
  void
  OpenSceneDialog();
  void
  SaveSceneDialog();

protected:
  /** Asks before unsaved work is closed (see QvemoPlanningAutosave::MayClose). */
  void
  closeEvent(QCloseEvent * event) override;

private:
  /** OpenFile without the display choices made for what was opened. */
  bool
  ReadFile(const std::string & fileName, std::string & error);
  /** Adds the nodes read from a data file; masks get a colour. */
  void
  AddReadNodes(const std::vector<vemo::DataNode::Pointer> & nodes);
  struct Loaded;
  /** The end of a loading, on the window's thread. */
  void
  FinishLoading(const Loaded & loaded);
  void
  CreateMenus();
  void
  FillViewsMenu();
  void
  ReportError(const QString & title, const std::string & error);

  struct ShownView;
  vemo::DataStorage::Pointer m_DataStorage;
  vemo::PluginFramework::Pointer m_PluginFramework;
  std::vector<std::unique_ptr<ShownView>> m_OpenViews;
  QvemoStdMultiWidget * m_MultiWidget = nullptr;
  SceneFunctions m_SceneFunctions;
  QMenu * m_FileMenu = nullptr;
  QMenu * m_EditMenu = nullptr;
  QMenu * m_ViewsMenu = nullptr;
  QProgressBar * m_ProgressBar = nullptr;
  QvemoDataManagerView * m_DataManager = nullptr;
  QvemoPlanningAutosave * m_Autosave = nullptr;
  /** The loading of OpenFilesInBackground: its progress (null while none
   * runs), its thread, its progress bar and Cancel button. */
  vemo::LoadingProgress::Pointer m_Loading;
  unsigned long m_LoadingObserver = 0;
  std::shared_ptr<void> m_LoadingForward;
  std::thread m_LoadingThread;
  bool m_LoadingFromDialog = false;
  QProgressBar * m_LoadingBar = nullptr;
  QPushButton * m_CancelLoading = nullptr;
};

#endif
