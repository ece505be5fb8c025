#ifndef QvemoReconstructionValidationView_h
#define QvemoReconstructionValidationView_h

#include <functional>
#include <memory>

#include <QFutureWatcher>
#include <QPointer>
#include <QString>

#include "QvemoFunctionality.h"
#include "vemoPointSet.h"

class QLabel;
class QWidget;
class QvemoDistanceLegend;
class QvemoValidationResultsTable;

namespace Ui
{
class QvemoReconstructionValidationViewControls;
}

namespace vemo
{
class DataStorageValidationResults;
}

/** The workbench view "Reconstruction Validation": the user picks the folder of
 * reference data, the folder of reconstruction results and the output folder,
 * sets the two options (save the triangulated reconstructions, rectified
 * image coordinates) and runs the validation, which writes the CSV reports
 * into the output folder (replacing those of an earlier run) and puts the
 * compared surfaces into the data storage.
 *
 * The output folder defaults to the run's default beside the reference
 * folder once a reference is chosen (or when the field is empty at the run);
 * a folder that is the reference folder or inside it is refused with a
 * message, when chosen and when run. After a run the results stand in a
 * table (one row per compared dataset); the selected row's reference surface
 * (blue, half transparent) and reconstruction (its points coloured by their
 * distance, with a legend of the scale) are shown and the views are framed to
 * the data; the other datasets' surfaces are hidden.
 *
 * Takes its data storage and the standard multi-widget from the workbench.
 * The validation runs on a worker thread: the view stays responsive, "Run
 * Validation" is disabled until the run ends, progress goes to the framework's
 * progress bar, the data storage is changed on the GUI thread only, and the
 * run's warnings and errors are shown in the view (warning boxes that do not
 * block, and a message line below the form). Closing the view waits for a
 * running validation to end. Refuses nothing: a cancelled folder choice
 * stores an empty path. */
class QvemoReconstructionValidationView : public QvemoFunctionality
{
  Q_OBJECT

public:
  static const char * const VIEW_ID;

  /** Asks the user for a folder (directories only) with the given caption and
   * parent; an empty string means cancelled. */
  using DirectoryChooser = std::function<QString(QWidget * parent, const QString & caption)>;

  QvemoReconstructionValidationView();
  ~QvemoReconstructionValidationView() override;

  void
  CreateQtPartControl(QWidget * parent) override;
  void
  StdMultiWidgetAvailable(QvemoStdMultiWidget & stdMultiWidget) override;
  void
  StdMultiWidgetNotAvailable() override;

  /** Replaces the Qt directory dialog (for tests and scripted use); an empty
   * function restores the dialog. */
  void
  SetDirectoryChooser(DirectoryChooser chooser);

  const QString &
  GetInputPath() const
  {
    return m_InputPath;
  }
  const QString &
  GetReferencePath() const
  {
    return m_ReferencePath;
  }
  const QString &
  GetOutputPath() const
  {
    return m_OutputPath;
  }
  /** The kept points of the dataset read last, null before any run. */
  vemo::PointSet *
  GetCurrentReconstruction() const;
  QvemoStdMultiWidget *
  GetMultiWidget() const
  {
    return m_MultiWidget;
  }
  bool
  IsValidationRunning() const;
  /** The messages of the last run shown below the form. */
  QString
  GetRunMessages() const;

signals:
  /** Emitted on the GUI thread when a validation run has ended and its
   * results are in the data storage. */
  void
  validationFinished();

public slots:
  void
  pushBtnChooseInput();
  void
  pushBtnChooseReference();
  void
  pushBtnValidate();
  float
  checkCover(vemo::PointSet::Pointer CT_decimated, vemo::PointSet::Pointer reconstr_pointset);

private slots:
  /** Asks for the folder the reports are written to (never the reference folder). */
  void
  pushBtnChooseOutput();
  void
  ValidationEnded();
  /** Shows the surfaces of a table row's dataset only, with its legend, and frames the views. */
  void
  ShowDataset(int row);

private:
  /** True while the form exists (created and its parent not destroyed). */
  bool
  HasControls() const
  {
    return m_Controls != nullptr && !m_Parent.isNull();
  }
  QString
  ChooseDirectory(const QString & caption);
  void
  ShowRunWarning(const QString & text);
  void
  AddRunMessage(const QString & text);

  Ui::QvemoReconstructionValidationViewControls * m_Controls = nullptr;
  QvemoStdMultiWidget * m_MultiWidget = nullptr;
  /** The workbench owns the part control's widgets; they may go first. */
  QPointer<QWidget> m_Parent;
  QPointer<QLabel> m_MessageLabel;
  QPointer<QvemoValidationResultsTable> m_ResultsTable;
  QPointer<QvemoDistanceLegend> m_Legend;
  QString m_InputPath;
  QString m_ReferencePath;
  QString m_OutputPath;
  /** The output folder last filled in by default (replaced when the reference changes). */
  QString m_DefaultOutputPath;

  DirectoryChooser m_DirectoryChooser;
  /** Holds the current reconstruction: the kept points of the dataset read last. */
  std::shared_ptr<vemo::DataStorageValidationResults> m_Results;
  QFutureWatcher<bool> m_Validation;
  QStringList m_RunMessages;
};

#endif
