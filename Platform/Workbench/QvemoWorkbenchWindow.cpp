#include "QvemoWorkbenchWindow.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>

#include <itkMacro.h>

#include "QvemoStdMultiWidget.h"
#include "vemoDataNodeFactory.h"
#include "vemoImage.h"

namespace
{
bool
EndsWithIgnoringCase(const std::string & text, const std::string & ending)
{
  if (ending.size() > text.size())
  {
    return false;
  }
  return std::equal(ending.rbegin(), ending.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

/** True for an image of an integer voxel type whose voxels are all 0 or 1. */
bool
IsMask(const vemo::Image * image)
{
  if (image == nullptr || !image->IsInitialized() || !image->GetPixelType().IsInteger())
  {
    return false;
  }
  const std::size_t count = image->GetNumberOfVoxelsPerVolume() * image->GetTimeSteps();
  return vemo::DispatchPixelType(image->GetPixelType(), [&](auto zero) {
    using T = decltype(zero);
    const T * voxels = static_cast<const T *>(image->GetData());
    return std::all_of(voxels, voxels + count, [](T value) { return value == T(0) || value == T(1); });
  });
}
} // namespace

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

  m_ProgressBar = new QProgressBar(this);
  m_ProgressBar->setObjectName("progressBar");
  m_ProgressBar->setMaximumWidth(200);
  m_ProgressBar->setRange(0, 1);
  m_ProgressBar->setValue(0);
  m_ProgressBar->setTextVisible(false);
  this->statusBar()->addPermanentWidget(m_ProgressBar);

  this->CreateMenus();
}

QvemoWorkbenchWindow::~QvemoWorkbenchWindow()
{
  // The views let go of the nodes' props before the nodes go.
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
  QAction * openScene = m_FileMenu->addAction(tr("Open &scene..."), this, &QvemoWorkbenchWindow::OpenSceneDialog);
  openScene->setObjectName("actionOpenScene");
  QAction * saveScene = m_FileMenu->addAction(tr("Sa&ve scene..."), this, &QvemoWorkbenchWindow::SaveSceneDialog);
  saveScene->setObjectName("actionSaveScene");
  saveScene->setShortcut(QKeySequence::Save);
  QAction * close = m_FileMenu->addAction(tr("&Close all data"), this, &QvemoWorkbenchWindow::CloseAllData);
  close->setObjectName("actionCloseAll");
  m_FileMenu->addSeparator();
  QAction * quit = m_FileMenu->addAction(tr("&Quit"), this, &QWidget::close);
  quit->setObjectName("actionQuit");
  quit->setShortcut(QKeySequence::Quit);

  m_EditMenu = this->menuBar()->addMenu(tr("&Edit"));
  m_EditMenu->setObjectName("editMenu");

  m_ViewsMenu = this->menuBar()->addMenu(tr("&Views"));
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
}

bool
QvemoWorkbenchWindow::IsSceneFile(const std::string & fileName) const
{
  return std::any_of(m_SceneFunctions.extensions.begin(), m_SceneFunctions.extensions.end(),
                     [&fileName](const std::string & ending) { return EndsWithIgnoringCase(fileName, ending); });
}

bool
QvemoWorkbenchWindow::OpenFile(const std::string & fileName, std::string & error)
{
  error.clear();
  if (this->IsSceneFile(fileName))
  {
    if (!m_SceneFunctions.load)
    {
      error = fileName + ": scenes cannot be opened here";
      return false;
    }
    try
    {
      m_SceneFunctions.load(m_DataStorage, fileName);
    }
    catch (const std::exception & e)
    {
      error = e.what();
      return false;
    }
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
    error = e.GetDescription();
    return false;
  }
  catch (const std::exception & e)
  {
    error = fileName + ": " + e.what();
    return false;
  }
  if (factory->GetNumberOfOutputs() == 0)
  {
    error = fileName + ": the file holds no data";
    return false;
  }
  // Masks read from plain image files are shown as coloured overlays.
  static const float palette[][3] = { { 0.8f, 0.4f, 0.3f }, { 1.0f, 1.0f, 0.0f }, { 0.3f, 0.6f, 1.0f },
                                      { 0.3f, 1.0f, 0.3f }, { 1.0f, 0.5f, 0.0f }, { 0.8f, 0.3f, 1.0f } };
  static unsigned int masks = 0;
  for (unsigned int i = 0; i < factory->GetNumberOfOutputs(); ++i)
  {
    vemo::DataNode * node = factory->GetOutput(i);
    bool binary = false;
    if (!node->GetBoolProperty("binary", binary) && IsMask(dynamic_cast<vemo::Image *>(node->GetData())))
    {
      const float * colour = palette[masks++ % (sizeof(palette) / sizeof(palette[0]))];
      node->SetBoolProperty("binary", true);
      node->SetColor(colour[0], colour[1], colour[2]);
    }
    m_DataStorage->Add(node);
  }
  return true;
}

bool
QvemoWorkbenchWindow::OpenFiles(const std::vector<std::string> & fileNames, std::string & error)
{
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
    m_SceneFunctions.save(m_DataStorage, fileName);
  }
  catch (const std::exception & e)
  {
    error = e.what();
    return false;
  }
  return true;
}

void
QvemoWorkbenchWindow::CloseAllData()
{
  const auto nodes = m_DataStorage->GetAll();
  m_DataStorage->Remove(nodes);
  m_MultiWidget->RenderViews();
}

bool
QvemoWorkbenchWindow::InitializeViews()
{
  return m_MultiWidget->InitializeViews();
}

bool
QvemoWorkbenchWindow::OpenView(const QString & idOrName, std::string & error)
{
  error = "unknown view \"" + idOrName.toStdString() + "\"";
  return false;
}

QImage
QvemoWorkbenchWindow::Screenshot()
{
  QApplication::processEvents();
  m_MultiWidget->RenderViews();
  QApplication::processEvents();
  return this->grab().toImage();
}

void
QvemoWorkbenchWindow::ReportError(const QString & title, const std::string & error)
{
  this->statusBar()->showMessage(QString::fromStdString(error), 10000);
  QMessageBox::warning(this, title, QString::fromStdString(error));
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
  if (!this->OpenFiles(names, error))
  {
    this->ReportError(tr("Open data"), error);
  }
}

void
QvemoWorkbenchWindow::OpenSceneDialog()
{
  QString filter;
  for (const std::string & ending : m_SceneFunctions.extensions)
  {
    filter += QString(" *") + QString::fromStdString(ending);
  }
  const QString file = QFileDialog::getOpenFileName(this, tr("Open scene"), QString(), tr("Scenes (%1)").arg(filter.trimmed()));
  if (file.isEmpty())
  {
    return;
  }
  std::string error;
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
