#ifndef QvemoLiverPlanningView_h
#define QvemoLiverPlanningView_h

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>

#include "QvemoClassificationPage.h"
#include "QvemoFunctionality.h"
#include "QvemoPlanningInteraction.h"
#include "QvemoStdMultiWidget.h"
#include "vemoDataStorage.h"
#include "vemoImage.h"
#include "vemoPlanInProgress.h"
#include "vemoPlanningSceneParts.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoTumourDistanceMap.h"
#include "vemoTypes.h"
#include "vemoVolumetryReport.h"

class QLabel;
class QPushButton;
class QvemoDataPage;
class QvemoVesselTreesPage;
class QvemoSupplyAreasPage;
class QvemoSafetyMarginPage;
class QvemoProposalsPage;
class QvemoVolumetryPage;
class QvemoOutputPage;
class QvemoPlanningChoices;
class QvemoPlanningPictures;

namespace vemo
{
class NodeSelector;
}

/** The workbench view "Liver Planning": walks the user through a case in
 * eight pages, each usable on its own: the case's data (open and save a
 * scene), vessel trees from vessel masks (skeletonization; pruning and
 * smoothing with a live preview), classification of the selected vessels
 * with undo and redo, supply areas, safety margin, resection proposals (by
 * generator and by a cutting surface through the points of a point set, each
 * kept under a unique name and compared in a table), the volumetry of a
 * proposal against the remnant thresholds, and the screenshots and HTML
 * report of the case.
 *
 * Each page is a widget of its own (QvemoDataPage, QvemoVesselTreesPage,
 * QvemoClassificationPage, QvemoSupplyAreasPage, QvemoSafetyMarginPage,
 * QvemoProposalsPage, QvemoVolumetryPage, QvemoOutputPage); the view runs
 * their steps through the module's library calls and keeps the step in
 * progress and the preview in a vemo::PlanInProgress.
 *
 * Takes the workbench's data storage; every input is chosen in a combo box
 * of the storage's nodes of the fitting type that follows the storage's
 * changes. Gives new nodes in the storage. Long steps (skeletonization,
 * supply areas, margin, proposals, the report's text) run on a worker
 * thread one at a time with the framework's progress bar and a Cancel
 * button; screenshots and the report's pictures are drawn on the GUI thread
 * (which owns the OpenGL contexts), one picture per pass of the event loop,
 * with the same bar and button. Their nodes are added on the GUI thread only when the step succeeded and
 * was not cancelled, so a failed or cancelled step leaves no part of its
 * result and keeps the earlier ones. A failure is shown on the step's page.
 * Refuses a proposal name that is empty or already used, and a step whose
 * inputs are not chosen (a message on the page).
 *
 * With the multi-widget the inputs also come from clicks in the views
 * (QvemoPlanningInteraction): "Pick in view" takes the next click in a slice
 * view or on the 3D view's surfaces as the tree's start point ("Use
 * crosshair" takes the crosshair position), "Pick vessels in 3D" lets clicks
 * in the 3D view select vessels of the classification page's tree (the
 * tree's own selection, which the palette classifies), and "Place points"
 * edits the chosen landmark point set (made below the organ when none is
 * chosen) on the organ's surface or on the slices with the curved cutting
 * plane following; the list under the point set (QvemoLandmarkList) selects,
 * moves and deletes its points.
 * GUI thread only. */
class QvemoLiverPlanningView : public QvemoFunctionality
{
  Q_OBJECT

public:
  static const char * const VIEW_ID;

  /** Asks for a file to open (save false) or to write (save true); an empty
   * string means cancelled. */
  using FileChooser =
    std::function<QString(QWidget * parent, const QString & caption, const QString & filter, bool save)>;
  /** Asks for a folder; an empty string means cancelled. */
  using DirectoryChooser = std::function<QString(QWidget * parent, const QString & caption)>;

  QvemoLiverPlanningView();
  ~QvemoLiverPlanningView() override;

  void
  CreateQtPartControl(QWidget * parent) override;
  void
  SetDataStorage(vemo::DataStorage * storage) override;
  /** Lets the start point be taken from the multi-widget's crosshair. */
  void
  StdMultiWidgetAvailable(QvemoStdMultiWidget & stdMultiWidget) override;
  void
  StdMultiWidgetNotAvailable() override;

  /** Replace the Qt dialogs (tests, scripted use); an empty function restores them. */
  void
  SetFileChooser(FileChooser chooser);
  void
  SetDirectoryChooser(DirectoryChooser chooser);

  /** The start point of the next tree (world mm), shown in the start point
   * field; a click in a slice view fills it. Without one the tree starts
   * where the skeleton enters the mask. */
  void
  SetStartPoint(const vemo::Point3D & point);
  void
  ClearStartPoint();
  /** The start point the field holds; none when it is empty; throws
   * std::runtime_error when it is not three numbers. */
  std::optional<vemo::Point3D>
  GetStartPoint() const;

  /** The selectors, for the host's click handlers and scripted use. */
  vemo::NodeSelector *
  GetSelector(const QString & objectName) const;

  bool
  IsStepRunning() const;
  /** The message shown on a page ("data", "trees", "classification",
   * "supply", "margin", "proposals", "volumetry", "output"). */
  QString
  GetPageMessage(const QString & page) const;

  /** The volumetry shown on the volumetry page (of the chosen proposal). */
  std::optional<vemo::VolumetryReport>
  GetShownVolumetry() const
  {
    return m_ShownVolumetry;
  }
  std::optional<vemo::VolumetryReport::RemnantCheck>
  GetShownRemnant() const
  {
    return m_ShownRemnant;
  }

  /** The click handling of the views; null without the multi-widget. */
  QvemoPlanningInteraction *
  GetInteraction() const;

  /** The preview node of pruning and smoothing, or null. */
  vemo::DataNode *
  GetPreviewNode() const
  {
    return m_Plan->GetPreviewNode();
  }

Q_SIGNALS:
  /** A step ended on the GUI thread (after its nodes were added). */
  void
  stepFinished(const QString & step, bool succeeded);

public Q_SLOTS:
  /** Fills the start point field with the multi-widget's crosshair position. */
  void
  useCrosshairAsStartPoint();
  /** Takes (true) the next click in a view as start point, or stops waiting. */
  void
  pickStartPoint(bool on);
  /** Lets clicks in the 3D view select vessels of the classification tree. */
  void
  pickVessels(bool on);
  /** Lets clicks in the 3D view place and drag the cutting landmarks. */
  void
  placeLandmarks(bool on);
  void
  openScene();
  void
  saveScene();
  void
  buildTree();
  /** Recomputes the preview from the sliders now (the sliders call it debounced). */
  void
  updatePreview();
  void
  applyPreview();
  void
  discardPreview();
  void
  assignType();
  void
  assignSegment();
  void
  assignStatus();
  void
  undo();
  void
  redo();
  void
  computeSupplyAreas();
  void
  computeMargin();
  void
  propose();
  void
  proposeByPlane();
  void
  updateComparison();
  void
  updateVolumetry();
  void
  writeScreenshots();
  void
  writeReport();
  void
  cancelStep();

private Q_SLOTS:
  /** Takes the outcome of the plan's step when it has ended. */
  void
  PollPlan();
  void
  StepEnded(const QString & name, bool succeeded, bool cancelled, const QString & error);
  void
  PicturesEnded(bool succeeded, bool cancelled, const QString & error, const QStringList & files);

private:
  void
  StorageChanged();
  /** Shows the interaction's mode on the three toggle buttons. */
  void
  ShowInteractionMode();
  /** Puts "Flip sides" on the chosen landmarks as their "invert normals",
   * which turns the drawn cutting surface's colours over. */
  void
  ShowFlipOnPlane();
  /** Colours the drawn cutting surface of the chosen points by its distance
   * to the page's tumour against the safety margin (TumourDistanceColouring on
   * the plane's node), and shows the legend; without a tumour, no colours. */
  void
  UpdatePlaneColouring();
  /** The proposal nodes of the comparison table's chosen rows, top first. */
  std::vector<vemo::DataNode::Pointer>
  ChosenProposals() const;
  /** "Combine": one proposal of the chosen rows (CombineSteps::Combine). */
  void
  combineProposals();
  /** "Save cut..." (cut) or "Save parts...": the chosen row's cutting surface
   * to a file, or its parts' surfaces as .stl into a folder. */
  void
  exportProposal(bool cut);
  /** Keeps a running interaction `mode` on the node of the selector: when
   * another node is chosen the mode stops, and starts again through `start`
   * when there is one. */
  void
  FollowSelector(const QString & selectorName,
                 QvemoPlanningInteraction::Mode mode,
                 void (QvemoLiverPlanningView::*start)(bool));
  void
  UpdateDataSummary();
  void
  ShowMessage(const QString & page, const QString & text, bool error);
  /** Undoes (back) or redoes one step, unless a step is running. */
  void
  StepThroughHistory(bool back);
  /** Starts a long step of the page; the commit runs on the GUI thread and
   * any node it added is removed again when it throws. */
  void
  RunStep(const QString & page, const std::function<std::function<void()>()> & work);
  void
  SetBusy(bool busy);
  std::optional<vemo::PlanningSceneParts>
  PartsForPictures();
  /** A step completed: the host's autosave keeps the plan (`changedInPlace`
   * for changes of node data, which the storage does not see). */
  void
  PlanStepDone(bool changedInPlace);
  /** Draws the screenshot series of the parts into the folder on the GUI
   * thread, one picture per pass of the event loop (the thread that owns the
   * OpenGL contexts), as a step of the output page; `then` gets the files. */
  bool
  DrawPictures(const vemo::PlanningSceneParts & parts,
               const QString & folder,
               const std::function<void(const QStringList & files)> & then);
  void
  Classify(QvemoClassificationPage::Assign what);
  QString
  ChooseFile(const QString & caption, const QString & filter, bool save);
  QString
  ChooseDirectory(const QString & caption);
  /** Checks the name for a new proposal; an error text, empty when usable. */
  QString
  ProposalNameProblem(const QString & name) const;
  vemo::DataNode *
  Selected(const QString & objectName) const;
  /** The organ the plausibility checks compare with: the chosen organ of the
   * proposals page, else of the supply areas page; null without one. */
  vemo::DataNode *
  OrganForChecks() const;
  /** The Proposals page's tumour mask, never the organ itself; null when none is chosen. */
  vemo::Image::ConstPointer
  ProposalTumour(const vemo::DataNode * organNode);
  /** How a proposal step ended on the Proposals page: "Done." (with the side
   * a cut resected and why), or a warning when the proposal leaves tumour in
   * the remaining part. */
  void
  ShowTumourInRemnant(const vemo::ResectionProposalDescriptorProperty & descriptor, const QString & side);
  void
  RemovePreview();

  QPointer<QWidget> m_Parent;
  std::map<QString, QPointer<QLabel>> m_Messages;
  std::vector<QPointer<vemo::NodeSelector>> m_Selectors;
  std::vector<QPointer<QPushButton>> m_StepButtons;

  QPointer<QvemoDataPage> m_DataPage;
  QPointer<QvemoVesselTreesPage> m_TreesPage;
  QPointer<QvemoClassificationPage> m_ClassificationPage;
  QPointer<QvemoSupplyAreasPage> m_SupplyPage;
  QPointer<QvemoSafetyMarginPage> m_MarginPage;
  QPointer<QvemoProposalsPage> m_ProposalsPage;
  QPointer<QvemoVolumetryPage> m_VolumetryPage;
  QPointer<QvemoOutputPage> m_OutputPage;
  /** The distance map of the page's tumour, for the colours of the placed surface. */
  vemo::TumourDistanceMap::Pointer m_DistanceMap;
  vemo::Image::ConstPointer m_DistanceTumour;
  itk::ModifiedTimeType m_DistanceTumourTime = 0;
  QPointer<QPushButton> m_Cancel;
  QPointer<QPushButton> m_CrosshairStart;
  QPointer<QvemoStdMultiWidget> m_MultiWidget;
  QPointer<QvemoPlanningInteraction> m_Interaction;
  QPointer<QPushButton> m_PickStart;
  QPointer<QPushButton> m_PickVessels;
  QPointer<QPushButton> m_PlaceLandmarks;

  /** The background step and the preview. */
  vemo::PlanInProgress::Pointer m_Plan;
  /** The warnings of the step that ended last. */
  QStringList m_StepWarnings;
  QvemoPlanningPictures * m_Pictures = nullptr;
  QPointer<QvemoPlanningChoices> m_Choices;
  std::function<void(const QStringList &)> m_PicturesDone;
  QString m_JobPage;
  FileChooser m_FileChooser;
  DirectoryChooser m_DirectoryChooser;
  unsigned long m_StorageObserver = 0;
  QString m_SceneFile;
  std::vector<std::string> m_SceneDataFiles;
  std::optional<vemo::VolumetryReport> m_ShownVolumetry;
  std::optional<vemo::VolumetryReport::RemnantCheck> m_ShownRemnant;
};

#endif
