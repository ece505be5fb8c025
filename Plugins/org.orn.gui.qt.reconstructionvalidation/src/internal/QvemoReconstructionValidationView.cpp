/*
 * A workbench view that collects the reference, input and output folders and runs a
 * ReconstructionValidationRun on a worker thread through QtConcurrent. It shows the run's
 * messages, a results table and a distance legend. pushBtnValidate builds a fresh results store
 * and a forwarder that serves as the run's message sink, result sink and progress. When the future
 * ends, the QFutureWatcher calls ValidationEnded, which fills the table and selects the last row.
 * Selecting a row calls ShowDataset, which shows only that dataset's nodes and reframes the views.
 * The widgets exist only after CreateQtPartControl, so slots check HasControls before touching
 * them.
 */
#include "QvemoReconstructionValidationView.h"

#include <thread>

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QtConcurrent/QtConcurrentRun>

#include <vtkNew.h>
#include <vtkPoints.h>

#include "QvemoDistanceLegend.h"
#include "QvemoStdMultiWidget.h"
#include "QvemoValidationResultsTable.h"
#include "ui_QvemoReconstructionValidationViewControls.h"
#include "vemoDataStorageValidationResults.h"
#include "vemoLogger.h"
#include "vemoProgressBarValidationProgress.h"
#include "vemoReconstructionCoverage.h"
#include "vemoReconstructionValidationRun.h"
#include "vemoRenderingManager.h"
#include "vemoValidationGuiThreadForwarder.h"

const char * const QvemoReconstructionValidationView::VIEW_ID = "org.vemo.views.reconstructionvalidation";

namespace
{
// These texts are translation keys; Translated looks them up at runtime.
const char * const ReferenceToolTip = "Choose one of the downloaded reference folders depending on the criteria\n"
                                      "you want to validate (e.g. Stereo_SD_d_all, Stereo_SD_d_angle, ...).\n"
                                      "Example: D:\\Downloads\\Stereo_SD_d_blood";
const char * const InputToolTip =
  "Choose the folder where your reconstruction results (*.xyz)\n"
  "of the chosen criteria are stored. Example: D:\\Downloads\\not_rectified_KSM\\Stereo_SD_d_blood\n"
  "If you stored the results in the corresponding reference folders, this input box can be left out.";
const char * const SurfaceToolTip = "Surface reconstructions will be saved as *.stl \n"
                                    "files in the respective reference folders.";
const char * const RectifiedToolTip = "Enable this option if image coordinates are rectified";
const char * const OutputToolTip = "Choose the folder for the reports (results_<criterion>.csv) and saved surfaces.\n"
                                   "A second run replaces the reports in it. The reference folder stays unchanged:\n"
                                   "the output folder cannot be the reference folder or lie inside it.";

/** Folder paths as the file system takes them. */
std::string
LocalPath(const QString & path)
{
  // encodeName converts to the file system's local encoding; decodeName turns returned paths back
  // into QString.
  return QFile::encodeName(path).toStdString();
}

QString
Translated(const char * text)
{
  // The context is the controls form's, so translations made for the form apply to these texts
  // too.
  return QCoreApplication::translate("QvemoReconstructionValidationViewControls", text);
}
} // namespace

QvemoReconstructionValidationView::QvemoReconstructionValidationView()
  : m_InputPath("C://ReconstructionFolder")
{
  // Connected once in the constructor, so every run's end reaches ValidationEnded, including a run
  // whose exception was caught in the worker.
  connect(&m_Validation, &QFutureWatcher<bool>::finished, this, &QvemoReconstructionValidationView::ValidationEnded);
}

QvemoReconstructionValidationView::~QvemoReconstructionValidationView()
{
  // The run hands its results to this object; it must end first.
  m_Validation.waitForFinished();
  // Only the generated Ui holder is deleted here; the widgets setupUi built belong to the parent.
  delete m_Controls;
}

void
QvemoReconstructionValidationView::CreateQtPartControl(QWidget * parent)
{
  // A second call is ignored, so widgets and connections are not created twice.
  if (m_Controls)
  {
    return;
  }
  m_Parent = parent;
  m_Controls = new Ui::QvemoReconstructionValidationViewControls;
  m_Controls->setupUi(parent);

  connect(m_Controls->pushButton, &QPushButton::clicked, this, &QvemoReconstructionValidationView::pushBtnChooseInput);
  connect(
    m_Controls->pushButton_2, &QPushButton::clicked, this, &QvemoReconstructionValidationView::pushBtnChooseReference);
  connect(m_Controls->pushButton_3, &QPushButton::clicked, this, &QvemoReconstructionValidationView::pushBtnValidate);
  connect(
    m_Controls->pushButtonOutput, &QPushButton::clicked, this, &QvemoReconstructionValidationView::pushBtnChooseOutput);

  // Each tooltip goes on both the field and its button or label.
  const QString reference = Translated(ReferenceToolTip);
  m_Controls->lineEdit_2->setToolTip(reference);
  m_Controls->pushButton_2->setToolTip(reference);
  const QString input = Translated(InputToolTip);
  m_Controls->lineEdit->setToolTip(input);
  m_Controls->pushButton->setToolTip(input);
  const QString surface = Translated(SurfaceToolTip);
  m_Controls->checkBox->setToolTip(surface);
  m_Controls->label_4->setToolTip(surface);
  const QString rectified = Translated(RectifiedToolTip);
  m_Controls->checkBox_rectified->setToolTip(rectified);
  m_Controls->label_6->setToolTip(rectified);
  const QString output = Translated(OutputToolTip);
  m_Controls->lineEditOutput->setToolTip(output);
  m_Controls->pushButtonOutput->setToolTip(output);

  // The messages of a run, below the form (not part of it).
  m_MessageLabel = new QLabel(parent);
  m_MessageLabel->setObjectName("labelRunMessages");
  m_MessageLabel->setWordWrap(true);
  m_MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_MessageLabel->hide();
  m_Controls->verticalLayout->addWidget(m_MessageLabel);

  // The results of a run: the table, and the legend of the shown dataset's colours.
  m_ResultsTable = new QvemoValidationResultsTable(parent);
  m_ResultsTable->setObjectName("tableResults");
  m_ResultsTable->hide();
  // Stretch factor 1 lets the table take the spare vertical space.
  m_Controls->verticalLayout->addWidget(m_ResultsTable, 1);
  m_Legend = new QvemoDistanceLegend(parent);
  m_Legend->setObjectName("distanceLegend");
  m_Legend->hide();
  m_Controls->verticalLayout->addWidget(m_Legend);
  // Row is -1 when the table is cleared, and ShowDataset ignores that.
  connect(m_ResultsTable,
          &QTableWidget::currentCellChanged,
          this,
          [this](int row, int, int, int) { this->ShowDataset(row); });
}

void
QvemoReconstructionValidationView::StdMultiWidgetAvailable(QvemoStdMultiWidget & stdMultiWidget)
{
  if (m_Parent)
  {
    // The controls are usable only while a multi-widget is available.
    m_Parent->setEnabled(true);
  }
  m_MultiWidget = &stdMultiWidget;
  m_MultiWidget->SetWidgetPlanesVisibility(false);
}

void
QvemoReconstructionValidationView::StdMultiWidgetNotAvailable()
{
  if (m_Parent)
  {
    m_Parent->setEnabled(false);
  }
  // Without a multi-widget, directory dialogs have no parent and ShowDataset skips reframing.
  m_MultiWidget = nullptr;
}

void
QvemoReconstructionValidationView::SetDirectoryChooser(DirectoryChooser chooser)
{
  m_DirectoryChooser = std::move(chooser);
}

QString
QvemoReconstructionValidationView::ChooseDirectory(const QString & caption)
{
  QWidget * parent = m_MultiWidget;
  if (m_DirectoryChooser)
  {
    // A chooser set through SetDirectoryChooser replaces the dialog, and its return value is used
    // as is.
    return m_DirectoryChooser(parent, caption);
  }
  return QFileDialog::getExistingDirectory(parent, caption, QString(), QFileDialog::ShowDirsOnly);
}

void
QvemoReconstructionValidationView::pushBtnChooseInput()
{
  // A cancelled dialog returns an empty string, which is stored and shown as the input path.
  m_InputPath = this->ChooseDirectory("Choose directory with reconstructions");
  if (this->HasControls())
  {
    m_Controls->lineEdit->setText(m_InputPath);
  }
}

void
QvemoReconstructionValidationView::pushBtnChooseReference()
{
  m_ReferencePath = this->ChooseDirectory("Choose directory with reference");
  if (!this->HasControls())
  {
    return;
  }
  m_Controls->lineEdit_2->setText(m_ReferencePath);
  // A new reference gets its own default output folder, unless the user chose one.
  const QString output = m_Controls->lineEditOutput->text();
  // The output is overwritten only when it is empty or still the previous default. If reference
  // A's default is shown and B is chosen, B's default replaces it; an output the user picked
  // stays.
  if (!m_ReferencePath.isEmpty() && (output.isEmpty() || output == m_DefaultOutputPath))
  {
    m_DefaultOutputPath =
      QFile::decodeName(vemo::ReconstructionValidationRun::DefaultOutputPath(LocalPath(m_ReferencePath)).c_str());
    m_Controls->lineEditOutput->setText(m_DefaultOutputPath);
    m_OutputPath = m_DefaultOutputPath;
  }
}

void
QvemoReconstructionValidationView::pushBtnChooseOutput()
{
  const QString chosen = this->ChooseDirectory("Choose directory for the results");
  // A cancelled dialog or absent controls leave the earlier output unchanged.
  if (chosen.isEmpty() || !this->HasControls())
  {
    return;
  }
  // The check uses the reference as shown in its field, which may have been edited by hand.
  const std::string refused =
    vemo::ReconstructionValidationRun::CheckOutputPath(LocalPath(m_Controls->lineEdit_2->text()), LocalPath(chosen));
  if (!refused.empty())
  {
    // The earlier choice stays.
    m_RunMessages.clear();
    this->ShowRunWarning(QString::fromStdString(refused));
    m_MessageLabel->setText(QString::fromStdString(refused));
    m_MessageLabel->show();
    return;
  }
  m_OutputPath = chosen;
  m_Controls->lineEditOutput->setText(m_OutputPath);
}

bool
QvemoReconstructionValidationView::IsValidationRunning() const
{
  return m_Validation.isRunning();
}

QString
QvemoReconstructionValidationView::GetRunMessages() const
{
  return m_RunMessages.join("\n");
}

vemo::PointSet *
QvemoReconstructionValidationView::GetCurrentReconstruction() const
{
  // Null until a run has been started.
  return m_Results ? m_Results->GetCurrentReconstruction() : nullptr;
}

void
QvemoReconstructionValidationView::pushBtnValidate()
{
  // Only one run at a time; a click during a run is ignored.
  if (!this->HasControls() || this->IsValidationRunning())
  {
    return;
  }
  // The line edits are what the user sees, also after editing them by hand.
  m_InputPath = m_Controls->lineEdit->text();
  m_ReferencePath = m_Controls->lineEdit_2->text();
  m_OutputPath = m_Controls->lineEditOutput->text();
  // An empty output field gets the reference's default folder, as choosing the reference would
  // have set it.
  if (m_OutputPath.isEmpty() && !m_ReferencePath.isEmpty())
  {
    m_DefaultOutputPath =
      QFile::decodeName(vemo::ReconstructionValidationRun::DefaultOutputPath(LocalPath(m_ReferencePath)).c_str());
    m_OutputPath = m_DefaultOutputPath;
    m_Controls->lineEditOutput->setText(m_OutputPath);
  }

  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  if (storage.IsNull())
  {
    // Without the view's storage, results go into a private storage that the views do not show.
    storage = vemo::DataStorage::New();
  }
  // Each run gets a new results object, replacing the previous run's.
  m_Results = std::make_shared<vemo::DataStorageValidationResults>(storage);
  auto forwarder = std::make_shared<vemo::ValidationGuiThreadForwarder>(
    this,
    m_Results,
    std::make_shared<vemo::ProgressBarValidationProgress>(),
    [this](const std::string & text) { this->ShowRunWarning(QString::fromStdString(text)); });

  auto run = vemo::ReconstructionValidationRun::New();
  run->SetInputPath(LocalPath(m_InputPath));
  run->SetReferencePath(LocalPath(m_ReferencePath));
  run->SetOutputPath(LocalPath(m_OutputPath));
  run->SetRectified(m_Controls->checkBox_rectified->isChecked());
  run->SetSaveSurfaces(m_Controls->checkBox->isChecked());
  // The run gets raw pointers; the worker lambda below holds the forwarder's shared pointer, so it
  // outlives the run's use of it.
  run->SetMessageSink(forwarder.get());
  run->SetResultSink(forwarder.get());
  run->SetProgress(forwarder.get());

  m_RunMessages.clear();
  m_MessageLabel->setText(tr("Validation running..."));
  m_MessageLabel->show();
  // Re-enabled in ValidationEnded.
  m_Controls->pushButton_3->setEnabled(false);
  m_ResultsTable->SetResults({});
  m_ResultsTable->hide();
  m_Legend->hide();

  // run and forwarder are captured by value, so they stay alive on the worker thread until the
  // lambda returns.
  m_Validation.setFuture(QtConcurrent::run(
    [this, run, forwarder]()
    {
      // Warnings and errors the run logs on this thread are shown in the view.
      const std::thread::id worker = std::this_thread::get_id();
      const int sink = vemo::Logger::AddSink(
        [this, worker](const vemo::Logger::Record & record)
        {
          // Info records and records from other threads are dropped; only this worker's warnings
          // and errors reach the view.
          if (record.level == vemo::Logger::Level::Info || std::this_thread::get_id() != worker)
          {
            return;
          }
          const QString text = QString::fromStdString(record.message);
          // Queued, so AddRunMessage runs on the view's thread rather than on the worker.
          QMetaObject::invokeMethod(
            this, [this, text]() { this->AddRunMessage(text); }, Qt::QueuedConnection);
        });
      bool completed = false;
      // An exception becomes a logged error and a false result, so ValidationEnded reports the run
      // as stopped.
      try
      {
        completed = run->Run();
      }
      catch (const std::exception & error)
      {
        ornlog_error << "The validation stopped: " << error.what();
      }
      catch (...)
      {
        ornlog_error << "The validation stopped on an unknown error";
      }
      // The sink is removed only after the catch blocks, so their error lines still reach the
      // view.
      vemo::Logger::RemoveSink(sink);
      return completed;
    }));
}

void
QvemoReconstructionValidationView::ValidationEnded()
{
  // Without controls only the signal below is emitted.
  if (this->HasControls())
  {
    m_Controls->pushButton_3->setEnabled(true);
    const std::vector<vemo::ValidationResult> results =
      m_Results ? m_Results->GetResults() : std::vector<vemo::ValidationResult>();
    QString text;
    // False comes from Run itself or from a caught exception.
    if (!m_Validation.result())
    {
      text = tr("Validation stopped.");
    }
    else if (results.empty())
    {
      text = tr("Validation finished, but no dataset could be compared.");
    }
    else
    {
      // %n picks the plural form from the count and %1 is the output folder; 3 results read "3
      // dataset(s) compared".
      text = tr("Validation finished: %n dataset(s) compared. The reports are in %1.",
                nullptr,
                static_cast<int>(results.size()))
               .arg(m_OutputPath);
    }
    if (!m_RunMessages.isEmpty())
    {
      text += "\n" + this->GetRunMessages();
    }
    m_MessageLabel->setText(text);
    m_ResultsTable->SetResults(results);
    // The table and legend stay hidden when nothing was compared.
    m_ResultsTable->setVisible(!results.empty());
    m_Legend->setVisible(!results.empty());
    if (!results.empty())
    {
      // Selecting the last row shows its dataset and frames the views.
      const int last = static_cast<int>(results.size()) - 1;
      m_ResultsTable->setCurrentCell(last, 0);
      // setCurrentCell emits currentCellChanged only when the cell changes, so the explicit call
      // covers a selection that was already on the last row.
      this->ShowDataset(last);
    }
  }
  emit validationFinished();
}

void
QvemoReconstructionValidationView::ShowDataset(int row)
{
  // Row -1 (cleared selection) and rows beyond the results are ignored.
  if (!this->HasControls() || row < 0 || row >= static_cast<int>(m_ResultsTable->GetResults().size()))
  {
    return;
  }
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  const auto & results = m_ResultsTable->GetResults();
  if (storage.IsNotNull())
  {
    // For each result, nodes named datasetName plus "_reference" or "_reconstruction" become
    // visible only for the chosen row; with three results and row 1, only dataset 1's pair shows.
    // Missing nodes are skipped.
    for (int i = 0; i < static_cast<int>(results.size()); ++i)
    {
      for (const char * suffix : { "_reference", "_reconstruction" })
      {
        if (vemo::DataNode * node = storage->GetNamedNode(results[static_cast<std::size_t>(i)].datasetName + suffix))
        {
          node->SetVisibility(i == row);
        }
      }
    }
  }
  // The legend takes the selected dataset's own colour scale top.
  m_Legend->SetScaleMaximum(results[static_cast<std::size_t>(row)].colourScaleMaximum);
  // Framing fits the views to what is visible: the shown dataset's surfaces.
  if (m_MultiWidget && m_MultiWidget->GetDataStorage() != nullptr)
  {
    m_MultiWidget->InitializeViews();
  }
  // A redraw is requested even when there is no multi-widget.
  vemo::RenderingManager::GetInstance()->RequestUpdateAll();
}

void
QvemoReconstructionValidationView::AddRunMessage(const QString & text)
{
  // Messages accumulate until the next run or a refused output folder clears them.
  m_RunMessages.append(text);
  if (m_MessageLabel)
  {
    // While running, the label shows the running text and the messages so far; ValidationEnded
    // replaces it with the final text.
    m_MessageLabel->setText(tr("Validation running...") + "\n" + this->GetRunMessages());
  }
}

void
QvemoReconstructionValidationView::ShowRunWarning(const QString & text)
{
  this->AddRunMessage(text);
  // Modal, but not blocking: the run goes on while the box is open.
  auto * box = new QMessageBox(QMessageBox::Warning, tr("Reconstruction Validation"), text, QMessageBox::Ok, m_Parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(true);
  box->show();
}

float
QvemoReconstructionValidationView::checkCover(vemo::PointSet::Pointer CT_decimated,
                                              vemo::PointSet::Pointer reconstr_pointset)
{
  // Copies the positions from time step 0 of the reconstruction into vtkPoints; a null point set
  // gives an empty set to CheckCover.
  vtkNew<vtkPoints> reconstruction;
  if (reconstr_pointset)
  {
    for (const auto & entry : reconstr_pointset->GetPointMap(0))
    {
      reconstruction->InsertNextPoint(entry.second.position.GetDataPointer());
    }
  }
  return vemo::CheckCover(CT_decimated, reconstruction);
}
