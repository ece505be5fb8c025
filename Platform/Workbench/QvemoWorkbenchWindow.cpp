/*
 * The workbench's main window owns one data storage, shared by the four-view widget in the centre,
 * the Data Manager dock, the planning autosave and every plugin view opened from the Views menu.
 * OpenFiles reads files one after another on the GUI thread: scenes go through the host's scene
 * functions, other files through a node factory. OpenFilesInBackground reads on a worker thread
 * and hands the result back through a queued call to FinishLoading, which adds everything, or
 * nothing when cancelled. Both paths add nodes through AddReadNodes, and a 20 ms timer runs the
 * rendering manager's pending draw requests.
 */
#include "QvemoWorkbenchWindow.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <iterator>
#include <memory>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <itkCommand.h>
#include <itkMacro.h>

#include "QvemoDataManagerView.h"
#include "QvemoPlanningAutosave.h"
#include "QvemoFunctionality.h"
#include "QvemoProgressBarWidget.h"
#include "QvemoStatusBar.h"
#include "QvemoUndoRedoActions.h"
#include "QvemoStdMultiWidget.h"
#include "vemoDataNodeFactory.h"
#include "vemoImage.h"
#include "vemoMaskSurfaceVtkMapper3D.h"
#include "vemoRenderingManager.h"
#include "vemoUserMessage.h"

namespace
{
// Compares from the last character backwards, ignoring case byte by byte, so "Plan.XML" ends with
// ".xml"; an ending longer than the text never matches.
bool
EndsWithIgnoringCase(const std::string & text, const std::string & ending)
{
  if (ending.size() > text.size())
  {
    return false;
  }
  return std::equal(ending.rbegin(),
                    ending.rend(),
                    text.rbegin(),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

/** True for an image of an integer voxel type whose voxels are all 0 or 1. */
bool
IsMask(const vemo::Image * image)
{
  // Only initialised images of an integer voxel type are scanned; null, uninitialised or
  // floating-point data is never a mask.
  if (image == nullptr || !image->IsInitialized() || !image->GetPixelType().IsInteger())
  {
    return false;
  }
  // Every time step is checked, so one voxel outside 0 and 1 in any volume rejects the image; the
  // buffer is read as count consecutive voxels, and with no voxels all_of gives true.
  const std::size_t count = image->GetNumberOfVoxelsPerVolume() * image->GetTimeSteps();
  // The lambda receives a value of the image's voxel type, and its type T is used to read the raw
  // buffer.
  return vemo::DispatchPixelType(image->GetPixelType(),
                                 [&](auto zero)
                                 {
                                   using T = decltype(zero);
                                   const T * voxels = static_cast<const T *>(image->GetData());
                                   return std::all_of(
                                     voxels, voxels + count, [](T value) { return value == T(0) || value == T(1); });
                                 });
}
} // namespace

// One plugin view open in this window: its descriptor id, the part the registry created, and the
// dock that holds the part's widgets.
struct QvemoWorkbenchWindow::ShownView
{
  std::string id;
  vemo::ExtensionRegistry::ViewPartPointer part;
  QDockWidget * dock = nullptr;
};

QvemoWorkbenchWindow::QvemoWorkbenchWindow(QWidget * parent)
  : QMainWindow(parent)
  , m_DataStorage(vemo::DataStorage::New())
{
  this->setObjectName("QvemoWorkbenchWindow");
  this->setWindowTitle("vemo workbench");
  m_MultiWidget = new QvemoStdMultiWidget(this);
  m_MultiWidget->SetDataStorage(m_DataStorage);
  this->setCentralWidget(m_MultiWidget);
  this->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);

  // The framework's status texts and progress, shown from any thread.
  this->setStatusBar(new QvemoStatusBar(this));
  m_ProgressBar = new QvemoProgressBarWidget(this);
  m_ProgressBar->setObjectName("progressBar");
  m_ProgressBar->setMaximumWidth(200);
  this->statusBar()->addPermanentWidget(m_ProgressBar);
  // Files read in the background: how far, and a button to stop.
  m_LoadingBar = new QProgressBar(this);
  m_LoadingBar->setObjectName("loadingProgressBar");
  // The 0..1000 range matches the forwarder in OpenFilesInBackground, which reports tenths of a
  // percent.
  m_LoadingBar->setRange(0, 1000);
  m_LoadingBar->setFormat(tr("Opening %p%"));
  m_LoadingBar->setMaximumWidth(200);
  m_LoadingBar->setVisible(false);
  this->statusBar()->addPermanentWidget(m_LoadingBar);
  m_CancelLoading = new QPushButton(tr("Cancel"), this);
  m_CancelLoading->setObjectName("cancelLoadingButton");
  m_CancelLoading->setToolTip(tr("Stop opening the files; nothing of them is added"));
  m_CancelLoading->setVisible(false);
  connect(m_CancelLoading, &QPushButton::clicked, this, &QvemoWorkbenchWindow::CancelLoading);
  this->statusBar()->addPermanentWidget(m_CancelLoading);

  m_DataManager = new QvemoDataManagerView(this);
  m_DataManager->setObjectName("dataManager");
  m_DataManager->SetDataStorage(m_DataStorage);
  auto * managerDock = new QDockWidget(tr("Data Manager"), this);
  managerDock->setObjectName("dataManagerDock");
  managerDock->setWidget(m_DataManager);
  this->addDockWidget(Qt::LeftDockWidgetArea, managerDock);
  this->resizeDocks({ managerDock }, { 300 }, Qt::Horizontal);

  this->CreateMenus();

  // The autosave watches the same storage; its signals only write to the status bar, for 3 s after
  // a copy and 10 s after a failure.
  m_Autosave = new QvemoPlanningAutosave(m_DataStorage, this);
  connect(m_Autosave,
          &QvemoPlanningAutosave::autosaved,
          this,
          [this](const QString &, double seconds)
          { this->statusBar()->showMessage(tr("Plan kept for recovery (%1 s)").arg(seconds, 0, 'f', 2), 3000); });
  connect(m_Autosave,
          &QvemoPlanningAutosave::autosaveFailed,
          this,
          [this](const QString & error) { this->statusBar()->showMessage(error, 10000); });

  // Draws what algorithms, interactions and other widgets asked to be drawn
  // (RenderingManager::RequestUpdate), once the event loop is idle.
  auto * renderTimer = new QTimer(this);
  // While the event loop runs, requests made anywhere are drawn within about 20 ms.
  renderTimer->setInterval(20);
  connect(
    renderTimer, &QTimer::timeout, this, []() { vemo::RenderingManager::GetInstance()->ExecutePendingRequests(); });
  renderTimer->start();
}

QvemoWorkbenchWindow::~QvemoWorkbenchWindow()
{
  // A loading still running stops at its next report; what it read is dropped.
  if (m_Loading)
  {
    // Cancelling first makes the worker's loop end before its next file, so the join below does
    // not wait for every file.
    m_Loading->Cancel();
  }
  if (m_LoadingThread.joinable())
  {
    m_LoadingThread.join();
  }
  if (m_Loading)
  {
    // The observer is removed only after the join, so no progress callback can run during or after
    // this.
    m_Loading->RemoveObserver(m_LoadingObserver);
  }
  // Views go first, while the four views they were given still exist; their
  // widgets go with the docks.
  for (auto & view : m_OpenViews)
  {
    if (auto * functionality = dynamic_cast<QvemoFunctionality *>(view->part.get()))
    {
      // Functionality views learn that the four-view widget is going before it is destroyed with
      // this window.
      functionality->StdMultiWidgetNotAvailable();
    }
    // Disconnecting the dock keeps a visibility change during teardown from calling SetActivated
    // on a part that has already been released.
    QObject::disconnect(view->dock, nullptr, this, nullptr);
    view->part.reset();
  }
  m_OpenViews.clear();
  // The four views let go of the nodes' props before the nodes go.
  m_MultiWidget->SetDataStorage(nullptr);
}

void
QvemoWorkbenchWindow::CreateMenus()
{
  m_FileMenu = this->menuBar()->addMenu(tr("&File"));
  m_FileMenu->setObjectName("fileMenu");
  QAction * open = m_FileMenu->addAction(tr("&Open data..."), this, &QvemoWorkbenchWindow::OpenDataDialog);
  open->setObjectName("actionOpenData");
  open->setShortcut(QKeySequence::Open);
  QAction * openFolder =
    m_FileMenu->addAction(tr("Open &DICOM folder..."), this, &QvemoWorkbenchWindow::OpenFolderDialog);
  openFolder->setObjectName("actionOpenFolder");
  QAction * openScene = m_FileMenu->addAction(tr("Open &scene..."), this, &QvemoWorkbenchWindow::OpenSceneDialog);
  openScene->setObjectName("actionOpenScene");
  QAction * saveScene = m_FileMenu->addAction(tr("Sa&ve scene..."), this, &QvemoWorkbenchWindow::SaveSceneDialog);
  saveScene->setObjectName("actionSaveScene");
  saveScene->setShortcut(QKeySequence::Save);
  QAction * close = m_FileMenu->addAction(tr("&Close all data"), this, &QvemoWorkbenchWindow::CloseAllData);
  close->setObjectName("actionCloseAll");
  m_FileMenu->addSeparator();
  // Quit closes the window, which passes through closeEvent and so through the autosave's MayClose
  // check.
  QAction * quit = m_FileMenu->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setObjectName("actionQuit");
  quit->setShortcut(QKeySequence::Quit);

  m_EditMenu = this->menuBar()->addMenu(tr("&Edit"));
  m_EditMenu->setObjectName("editMenu");
  // With a null controller the actions follow the process-wide undo controller; the helper is
  // parented to the window and lives as long as it.
  auto * undoRedo = new QvemoUndoRedoActions(nullptr, this);
  m_EditMenu->addAction(undoRedo->GetUndoAction());
  m_EditMenu->addAction(undoRedo->GetRedoAction());

  m_ViewsMenu = this->menuBar()->addMenu(tr("&Views"));
  // The Views menu stays empty until SetPluginFramework fills it.
  m_ViewsMenu->setObjectName("viewsMenu");
}

vemo::DataStorage *
QvemoWorkbenchWindow::GetDataStorage() const
{
  return m_DataStorage;
}

void
QvemoWorkbenchWindow::SetSceneFunctions(SceneFunctions functions)
{
  m_SceneFunctions = std::move(functions);
  // The autosave gets the same load, save and snapshot functions, so its recovery copies use the
  // same scene format as the File menu.
  m_Autosave->SetSceneFunctions(m_SceneFunctions.load, m_SceneFunctions.save);
  m_Autosave->SetSnapshotFunction(m_SceneFunctions.snapshot);
}

bool
QvemoWorkbenchWindow::IsSceneFile(const std::string & fileName) const
{
  // A name is a scene when it ends with any registered extension; with no extensions registered,
  // no file is a scene.
  return std::any_of(m_SceneFunctions.extensions.begin(),
                     m_SceneFunctions.extensions.end(),
                     [&fileName](const std::string & ending) { return EndsWithIgnoringCase(fileName, ending); });
}

bool
QvemoWorkbenchWindow::OpenFile(const std::string & fileName, std::string & error)
{
  const bool opened = this->ReadFile(fileName, error);
  // The masks the user opened are drawn as surfaces in 3D.
  vemo::MaskSurfaceVtkMapper3D::ShowOpenedMasksAsSurfaces(m_DataStorage);
  return opened;
}

bool
QvemoWorkbenchWindow::ReadFile(const std::string & fileName, std::string & error)
{
  error.clear();
  if (this->IsSceneFile(fileName))
  {
    if (!m_SceneFunctions.load)
    {
      error = fileName + ": scenes cannot be opened here";
      return false;
    }
    // Taken before loading, so the autosave learns whether the scene went into an empty plan or
    // joined existing data.
    const bool intoEmptyPlan = m_DataStorage->GetAll()->empty();
    try
    {
      // Only std::exception is caught; on failure its message becomes the error and the autosave
      // is not told of the scene.
      m_SceneFunctions.load(m_DataStorage, fileName);
    }
    catch (const std::exception & e)
    {
      error = e.what();
      return false;
    }
    m_Autosave->SceneOpened(QString::fromStdString(fileName), intoEmptyPlan);
    return true;
  }

  auto factory = vemo::DataNodeFactory::New();
  try
  {
    factory->SetFileName(fileName);
    factory->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    // ITK exceptions give their own description; other exceptions get the file name put in front.
    error = e.GetDescription();
    return false;
  }
  catch (const std::exception & e)
  {
    error = fileName + ": " + e.what();
    return false;
  }
  // A file that reads without an exception but yields no node still counts as a failure.
  if (factory->GetNumberOfOutputs() == 0)
  {
    error = fileName + ": the file holds no data";
    return false;
  }
  std::vector<vemo::DataNode::Pointer> nodes;
  for (unsigned int i = 0; i < factory->GetNumberOfOutputs(); ++i)
  {
    nodes.emplace_back(factory->GetOutput(i));
  }
  // All outputs of one file are added together, in the factory's order.
  this->AddReadNodes(nodes);
  return true;
}

void
QvemoWorkbenchWindow::AddReadNodes(const std::vector<vemo::DataNode::Pointer> & nodes)
{
  // Masks read from plain image files are shown as coloured overlays.
  static const float palette[][3] = { { 0.8f, 0.4f, 0.3f }, { 1.0f, 1.0f, 0.0f }, { 0.3f, 0.6f, 1.0f },
                                      { 0.3f, 1.0f, 0.3f }, { 1.0f, 0.5f, 0.0f }, { 0.8f, 0.3f, 1.0f } };
  // The counter is static and so shared by every window and call: colours cycle through the six
  // entries across the process, and the seventh mask gets the first colour again.
  static unsigned int masks = 0;
  // Opened data is no work of the user's yet: the plan stays as saved as it was.
  m_Autosave->BeginQuiet();
  // The deleter calls EndQuiet when the function leaves, including when Add throws, so each
  // BeginQuiet here is matched.
  const std::unique_ptr<QvemoPlanningAutosave, void (*)(QvemoPlanningAutosave *)> quiet(
    m_Autosave, [](QvemoPlanningAutosave * autosave) { autosave->EndQuiet(); });
  for (const vemo::DataNode::Pointer & node : nodes)
  {
    bool binary = false;
    // A node that already has a "binary" property, true or false, keeps it; only nodes without one
    // have their voxels scanned.
    if (!node->GetBoolProperty("binary", binary) && IsMask(dynamic_cast<vemo::Image *>(node->GetData())))
    {
      const float * colour = palette[masks++ % (sizeof(palette) / sizeof(palette[0]))];
      node->SetBoolProperty("binary", true);
      node->SetColor(colour[0], colour[1], colour[2]);
    }
    m_DataStorage->Add(node);
  }
}

/** What the loading thread read: the nodes of each file read, and the
 * failure that stopped it (empty when none did). */
struct QvemoWorkbenchWindow::Loaded
{
  std::vector<std::vector<vemo::DataNode::Pointer>> files;
  std::string error;
};

bool
QvemoWorkbenchWindow::OpenFilesInBackground(const std::vector<std::string> & fileNames,
                                            std::string & error,
                                            vemo::LoadingProgress * progress)
{
  error.clear();
  // Only one background loading runs at a time; m_Loading stays set until FinishLoading clears it.
  if (m_Loading)
  {
    error = "files are being opened: wait until they are, or cancel that";
    return false;
  }
  if (fileNames.empty())
  {
    error = "no files to open";
    return false;
  }
  for (const std::string & fileName : fileNames)
  {
    // Scene files are refused before any state changes, so a refused call leaves the window as it
    // was.
    if (this->IsSceneFile(fileName))
    {
      error = fileName + ": a scene opens at once, not in the background";
      return false;
    }
  }
  // A progress object passed in is used as it is, so its holder sees the same fraction and can
  // cancel; otherwise a new one is made.
  m_Loading = progress != nullptr ? progress : vemo::LoadingProgress::New().GetPointer();
  // Progress arrives on the loading thread; the bar moves on the window's,
  // once per tenth of a percent at most.
  auto shown = std::make_shared<std::atomic<int>>(-1);
  auto command = itk::CStyleCommand::New();
  struct Forward
  {
    QvemoWorkbenchWindow * window;
    std::shared_ptr<std::atomic<int>> shown;
  };
  auto forward = std::make_shared<Forward>(Forward{ this, shown });
  command->SetClientData(forward.get());
  command->SetCallback(
    [](itk::Object * caller, const itk::EventObject &, void * data)
    {
      auto * forward = static_cast<Forward *>(data);
      // Example: a fraction of 0.2534 gives lround(253.4) = 253, which is 25% on the 0..1000 bar.
      const int value =
        static_cast<int>(std::lround(1000.0 * static_cast<vemo::LoadingProgress *>(caller)->GetFraction()));
      // exchange stores the new value and returns the old one in a single step; only a real change
      // posts an event to the GUI thread, so repeated equal reports cost nothing.
      if (forward->shown->exchange(value) != value)
      {
        QvemoWorkbenchWindow * window = forward->window;
        // Queued, because the bar may only be touched on the window's thread while this callback
        // runs on the loading thread.
        QMetaObject::invokeMethod(
          window, [window, value]() { window->m_LoadingBar->setValue(value); }, Qt::QueuedConnection);
      }
    });
  // The forwarder lives until the loading has finished (m_LoadingForward).
  m_LoadingObserver = m_Loading->AddObserver(itk::ProgressEvent(), command);
  m_LoadingForward = forward;
  m_LoadingBar->setValue(0);
  m_LoadingBar->setVisible(true);
  m_CancelLoading->setEnabled(true);
  m_CancelLoading->setVisible(true);
  this->statusBar()->showMessage(fileNames.size() == 1 ? tr("Opening %1").arg(QString::fromStdString(fileNames.front()))
                                                       : tr("Opening %1 files").arg(fileNames.size()));

  // The thread holds its own reference to the progress object, so the object stays valid after
  // FinishLoading clears m_Loading.
  vemo::LoadingProgress::Pointer loading = m_Loading;
  m_LoadingThread = std::thread(
    [this, fileNames, loading]()
    {
      auto loaded = std::make_shared<Loaded>();
      const double count = static_cast<double>(fileNames.size());
      // Cancellation is checked only before each file; a file already being read is read to its
      // end.
      for (std::size_t i = 0; i < fileNames.size() && !loading->IsCancelled(); ++i)
      {
        // Each file gets an equal share of the whole: with four files, the second (i = 1) covers
        // 0.25 to 0.5.
        const vemo::LoadingProgress::Scope scope(loading, i / count, (i + 1) / count);
        auto factory = vemo::DataNodeFactory::New();
        try
        {
          factory->SetFileName(fileNames[i]);
          factory->Update();
        }
        catch (const itk::ExceptionObject & e)
        {
          // The first failure ends the loop; files read before it stay in the result.
          loaded->error = e.GetDescription();
          break;
        }
        catch (const std::exception & e)
        {
          loaded->error = fileNames[i] + ": " + e.what();
          break;
        }
        if (factory->GetNumberOfOutputs() == 0)
        {
          loaded->error = fileNames[i] + ": the file holds no data";
          break;
        }
        std::vector<vemo::DataNode::Pointer> nodes;
        for (unsigned int o = 0; o < factory->GetNumberOfOutputs(); ++o)
        {
          nodes.emplace_back(factory->GetOutput(o));
        }
        loaded->files.push_back(std::move(nodes));
        // Marks the file's share as done, so a fast reader still moves the bar to its end.
        loading->SetFraction((i + 1) / count);
      }
      // This is the thread's last step; the shared result stays alive in the posted lambda until
      // FinishLoading runs on the GUI thread.
      QMetaObject::invokeMethod(
        this, [this, loaded]() { this->FinishLoading(*loaded); }, Qt::QueuedConnection);
    });
  return true;
}

void
QvemoWorkbenchWindow::CancelLoading()
{
  if (!m_Loading)
  {
    return;
  }
  // Only raises the flag; FinishLoading, run when the worker's result arrives, clears the loading
  // state and hides the bar.
  m_Loading->Cancel();
  m_CancelLoading->setEnabled(false);
  this->statusBar()->showMessage(tr("Cancelling..."));
}

void
QvemoWorkbenchWindow::FinishLoading(const Loaded & loaded)
{
  if (m_LoadingThread.joinable())
  {
    // The worker posts FinishLoading as its last step, so this join waits only for the thread to
    // return.
    m_LoadingThread.join();
  }
  // Read before m_Loading is cleared: a cancel that comes after the last file was read still
  // discards everything.
  const bool cancelled = m_Loading->IsCancelled();
  m_Loading->RemoveObserver(m_LoadingObserver);
  m_Loading = nullptr;
  // The forwarder is freed only after its observer was removed, so no callback can reach freed
  // client data.
  m_LoadingForward.reset();
  m_LoadingBar->setVisible(false);
  m_CancelLoading->setVisible(false);
  // Decides how an error is shown: a message box for a loading started from a dialog, the status
  // bar alone otherwise.
  const bool fromDialog = m_LoadingFromDialog;
  m_LoadingFromDialog = false;
  if (cancelled)
  {
    // Nothing of a cancelled loading is added, not even the files read before.
    this->statusBar()->showMessage(tr("Opening cancelled: nothing was added."), 10000);
    Q_EMIT filesOpened(false, tr("cancelled"));
    return;
  }
  // Files read before a failure are added, even though the signal below reports the error.
  for (const auto & nodes : loaded.files)
  {
    this->AddReadNodes(nodes);
  }
  if (!loaded.files.empty())
  {
    vemo::MaskSurfaceVtkMapper3D::ShowOpenedMasksAsSurfaces(m_DataStorage);
    // The views are fitted only when something was added, so a loading that failed on its first
    // file leaves them as they were.
    this->InitializeViews();
  }
  this->statusBar()->clearMessage();
  if (!loaded.error.empty() && fromDialog)
  {
    this->ReportError(tr("Open data"), loaded.error);
  }
  else if (!loaded.error.empty())
  {
    this->statusBar()->showMessage(QString::fromStdString(vemo::UserMessage::FromText(loaded.error)), 10000);
  }
  // The raw error text is emitted, not the wording UserMessage makes for the user.
  Q_EMIT filesOpened(loaded.error.empty(), QString::fromStdString(loaded.error));
}

bool
QvemoWorkbenchWindow::OpenFiles(const std::vector<std::string> & fileNames, std::string & error)
{
  // Stops at the first file that fails; files opened before stay in the storage, and the views are
  // still fitted to them.
  bool success = true;
  for (const std::string & fileName : fileNames)
  {
    this->statusBar()->showMessage(tr("Opening %1").arg(QString::fromStdString(fileName)));
    if (!this->OpenFile(fileName, error))
    {
      success = false;
      break;
    }
  }
  this->statusBar()->clearMessage();
  this->InitializeViews();
  return success;
}

bool
QvemoWorkbenchWindow::SaveScene(const std::string & fileName, std::string & error)
{
  error.clear();
  if (!m_SceneFunctions.save)
  {
    error = fileName + ": scenes cannot be saved here";
    return false;
  }
  try
  {
    // A thrown std::exception becomes the error, and the autosave is not told of a save that
    // failed.
    m_SceneFunctions.save(m_DataStorage, fileName);
  }
  catch (const std::exception & e)
  {
    error = e.what();
    return false;
  }
  m_Autosave->SceneSaved(QString::fromStdString(fileName));
  return true;
}

bool
QvemoWorkbenchWindow::OpenFilesOrRecovery(const std::vector<std::string> & fileNames,
                                          std::string & error,
                                          bool inBackground)
{
  std::vector<std::string> scenes;
  std::copy_if(fileNames.begin(),
               fileNames.end(),
               std::back_inserter(scenes),
               [this](const std::string & file) { return this->IsSceneFile(file); });
  // An accepted restore replaces opening the given files entirely; the scene names among them are
  // handed to the offer.
  if (m_Autosave->OfferRestore(this, scenes))
  {
    this->InitializeViews();
    this->statusBar()->showMessage(tr("The plan was restored from its automatic copy."), 10000);
    return true;
  }
  // Background reading only when there are files, none of them a scene, and no loading runs;
  // otherwise they are opened at once.
  if (inBackground && scenes.empty() && !fileNames.empty() && !m_Loading)
  {
    // True only when the loading started, so FinishLoading reports its error in a message box.
    m_LoadingFromDialog = this->OpenFilesInBackground(fileNames, error);
    return m_LoadingFromDialog;
  }
  return this->OpenFiles(fileNames, error);
}

void
QvemoWorkbenchWindow::closeEvent(QCloseEvent * event)
{
  // The autosave may keep the window open, for example while its plan has unsaved changes it asks
  // about.
  if (m_Autosave->MayClose(this))
  {
    event->accept();
  }
  else
  {
    event->ignore();
  }
}

void
QvemoWorkbenchWindow::CloseAllData()
{
  // The list is taken first and removed in one call; the views are drawn right away, not at the
  // next timer tick.
  const auto nodes = m_DataStorage->GetAll();
  m_DataStorage->Remove(nodes);
  m_MultiWidget->RenderViews();
}

bool
QvemoWorkbenchWindow::InitializeViews()
{
  return m_MultiWidget->InitializeViews();
}

void
QvemoWorkbenchWindow::SetPluginFramework(vemo::PluginFramework * framework)
{
  m_PluginFramework = framework;
  // A framework that already has a storage keeps it; only one without gets this window's.
  if (framework != nullptr && framework->GetDataStorage() == nullptr)
  {
    framework->SetDataStorage(m_DataStorage);
  }
  this->FillViewsMenu();
}

void
QvemoWorkbenchWindow::FillViewsMenu()
{
  // Rebuilt from scratch each time, so setting a framework again leaves no stale entries; without
  // a framework the menu stays empty.
  m_ViewsMenu->clear();
  if (m_PluginFramework.IsNull())
  {
    return;
  }
  for (const vemo::ViewDescriptor & descriptor : m_PluginFramework->GetExtensionRegistry()->GetViews())
  {
    const QString id = QString::fromStdString(descriptor.id);
    QAction * action =
      m_ViewsMenu->addAction(QString::fromStdString(descriptor.name.empty() ? descriptor.id : descriptor.name));
    action->setObjectName(id);
    if (!descriptor.iconPath.empty())
    {
      action->setIcon(QIcon(QString::fromStdString(descriptor.iconPath)));
    }
    // The view is opened by its id; a failure is reported in a message box.
    connect(action,
            &QAction::triggered,
            this,
            [this, id]()
            {
              std::string error;
              if (!this->OpenView(id, error))
              {
                this->ReportError(tr("Open view"), error);
              }
            });
  }
}

bool
QvemoWorkbenchWindow::OpenView(const QString & idOrName, std::string & error)
{
  error.clear();
  const std::string wanted = idOrName.toStdString();
  const vemo::ViewDescriptor * descriptor = nullptr;
  if (m_PluginFramework.IsNotNull())
  {
    const auto & views = m_PluginFramework->GetExtensionRegistry()->GetViews();
    // An id match wins over a name match; this loop does not stop, so the last descriptor with
    // that id is taken, while the name search below keeps the first match and only when no id
    // matched.
    for (const auto & candidate : views)
    {
      if (candidate.id == wanted)
      {
        descriptor = &candidate;
      }
    }
    for (const auto & candidate : views)
    {
      if (descriptor == nullptr && candidate.name == wanted)
      {
        descriptor = &candidate;
      }
    }
  }
  if (descriptor == nullptr)
  {
    error = "unknown view \"" + wanted + "\"";
    return false;
  }
  // Each view opens at most once per window: an open one is only shown and raised.
  if (QDockWidget * dock = this->GetViewDock(descriptor->id))
  {
    dock->show();
    dock->raise();
    return true;
  }
  auto view = std::make_unique<ShownView>();
  view->id = descriptor->id;
  view->part = m_PluginFramework->GetExtensionRegistry()->CreateView(*descriptor);
  if (!view->part)
  {
    error = "the view \"" + wanted + "\" could not be created (class " + descriptor->className + ")";
    return false;
  }
  // The part gets the storage before CreatePartControl builds its widgets into the content widget.
  view->part->SetDataStorage(m_DataStorage);
  view->dock = new QDockWidget(view->part->GetPartName(), this);
  view->dock->setObjectName(QString::fromStdString(descriptor->id));
  auto * content = new QWidget(view->dock);
  view->part->CreatePartControl(content);
  view->dock->setWidget(content);
  this->addDockWidget(Qt::RightDockWidgetArea, view->dock);
  // Only functionality views get the four-view widget, and they follow their dock's visibility:
  // hiding it, or tabbing to another dock, deactivates them.
  if (auto * functionality = dynamic_cast<QvemoFunctionality *>(view->part.get()))
  {
    functionality->StdMultiWidgetAvailable(*m_MultiWidget);
    functionality->SetActivated(true);
    connect(view->dock,
            &QDockWidget::visibilityChanged,
            this,
            [functionality](bool visible) { functionality->SetActivated(visible); });
  }
  // The window owns the view from here on; the destructor releases it.
  m_OpenViews.push_back(std::move(view));
  return true;
}

vemo::ViewPart *
QvemoWorkbenchWindow::GetOpenView(const std::string & viewId) const
{
  for (const auto & view : m_OpenViews)
  {
    if (view->id == viewId)
    {
      return view->part.get();
    }
  }
  return nullptr;
}

QDockWidget *
QvemoWorkbenchWindow::GetViewDock(const std::string & viewId) const
{
  for (const auto & view : m_OpenViews)
  {
    if (view->id == viewId)
    {
      return view->dock;
    }
  }
  return nullptr;
}

QImage
QvemoWorkbenchWindow::Screenshot()
{
  // Events are run first so pending layout and updates apply; RenderViews(true) waits for surfaces
  // still being prepared; the second pass lets the finished pictures reach the widgets before grab
  // copies them.
  QApplication::processEvents();
  m_MultiWidget->RenderViews(true);
  QApplication::processEvents();
  return this->grab().toImage();
}

void
QvemoWorkbenchWindow::ReportError(const QString & title, const std::string & error)
{
  // In words for the user: no library prefixes, object addresses or source lines.
  const QString message = QString::fromStdString(vemo::UserMessage::FromText(error));
  this->statusBar()->showMessage(message, 10000);
  // The status bar keeps the message for 10 s after the box is closed.
  QMessageBox::warning(this, title, message);
}

void
QvemoWorkbenchWindow::OpenDataDialog()
{
  const QStringList files = QFileDialog::getOpenFileNames(this, tr("Open data"));
  if (files.isEmpty())
  {
    return;
  }
  std::vector<std::string> names;
  for (const QString & file : files)
  {
    names.push_back(file.toStdString());
  }
  std::string error;
  // Data files are read in the background; scenes, and files with them, at once.
  const bool scene =
    std::any_of(names.begin(), names.end(), [this](const auto & name) { return this->IsSceneFile(name); });
  // Opened in the background only when no scene was chosen and no loading runs; a scene among the
  // files makes all of them open at once.
  if (!scene && !m_Loading)
  {
    m_LoadingFromDialog = this->OpenFilesInBackground(names, error);
  }
  else if (m_Loading)
  {
    this->ReportError(tr("Open data"), "files are being opened: wait until they are, or cancel that");
  }
  else if (!this->OpenFiles(names, error))
  {
    this->ReportError(tr("Open data"), error);
  }
}

void
QvemoWorkbenchWindow::OpenFolderDialog()
{
  // File loading reads a folder as the image series it holds.
  const QString folder = QFileDialog::getExistingDirectory(this, tr("Open DICOM folder"));
  if (folder.isEmpty())
  {
    return;
  }
  std::string error;
  // The folder is passed as a single name, and the node factory reads it as one series.
  if (this->OpenFilesInBackground({ folder.toStdString() }, error))
  {
    // Setting this after the call is in time: FinishLoading arrives queued on this thread and
    // cannot run before this function returns.
    m_LoadingFromDialog = true;
  }
  else
  {
    this->ReportError(tr("Open DICOM folder"), error);
  }
}

void
QvemoWorkbenchWindow::OpenSceneDialog()
{
  QString filter;
  for (const std::string & ending : m_SceneFunctions.extensions)
  {
    // Extensions ".scene" and ".zip" give the filter "Scenes (*.scene *.zip)".
    filter += QString(" *") + QString::fromStdString(ending);
  }
  const QString file =
    QFileDialog::getOpenFileName(this, tr("Open scene"), QString(), tr("Scenes (%1)").arg(filter.trimmed()));
  if (file.isEmpty())
  {
    return;
  }
  std::string error;
  // Going through OpenFiles fits the views to the scene once it has been read.
  if (!this->OpenFiles({ file.toStdString() }, error))
  {
    this->ReportError(tr("Open scene"), error);
  }
}

void
QvemoWorkbenchWindow::SaveSceneDialog()
{
  const QString file = QFileDialog::getSaveFileName(this, tr("Save scene"));
  if (file.isEmpty())
  {
    return;
  }
  std::string error;
  if (!this->SaveScene(file.toStdString(), error))
  {
    this->ReportError(tr("Save scene"), error);
  }
  else
  {
    this->statusBar()->showMessage(tr("Saved %1").arg(file), 5000);
  }
}
