/*
 * Runs a liver resection planning panel laid out as eight pages in a tool box (data, vessel trees,
 * classification, supply areas, safety margin, proposals, volumetry, output), gathering each
 * page's message label, node selectors and step buttons into shared lists looked up by name. Long
 * computations go through RunStep into the plan object: a work closure computes, then returns a
 * commit closure that adds the result. The plan's finished callback queues PollPlan, which hands
 * the outcome to StepEnded to re-enable the buttons, show the message and tell the autosave.
 * Picture drawing runs through a separate pictures object and ends in PicturesEnded; RunStep and
 * DrawPictures both refuse to start while either kind of work runs. Storage modifications reach
 * StorageChanged, which refreshes the selectors and the pages built on them, while clicking in the
 * views goes through an interaction object rebuilt for each multi-widget, whose mode the toggle
 * buttons mirror.
 */
#include "QvemoLiverPlanningView.h"

#include <cctype>
#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QToolBox>
#include <QVBoxLayout>

#include <itkCommand.h>

#include "QvemoCutFeedbackPanel.h"
#include "QvemoDataPage.h"
#include "QvemoFunctionalRemnantBox.h"
#include "QvemoOutputPage.h"
#include "QvemoPlanningAutosave.h"
#include "QvemoPlanningChoices.h"
#include "QvemoPlanningInteraction.h"
#include "QvemoPlanningPictures.h"
#include "QvemoProposalsPage.h"
#include "QvemoQuestion.h"
#include "QvemoSafetyMarginPage.h"
#include "QvemoSupplyAreasPage.h"
#include "QvemoVesselTreesPage.h"
#include "QvemoVolumetryPage.h"
#include "vemoCombineSteps.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoDeformablePlane.h"
#include "vemoFileWriterRegistry.h"
#include "vemoHostScene.h"
#include "vemoLookupTableProperty.h"
#include "vemoNodeSelector.h"
#include "vemoOperationEvent.h"
#include "vemoPageLayout.h"
#include "vemoPlanningPlausibility.h"
#include "vemoPlanningReport.h"
#include "vemoPlanningRoles.h"
#include "vemoPlanningSceneParts.h"
#include "vemoPlanningScreenshots.h"
#include "vemoPlanningSteps.h"
#include "vemoPointSet.h"
#include "vemoRenderingManager.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoResectionVolumetry.h"
#include "vemoSurface.h"
#include "vemoTumourDistanceColouring.h"
#include "vemoUndoController.h"
#include "vemoUserMessage.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeSteps.h"

using vemo::DataNode;
using vemo::NodeSelector;

const char * const QvemoLiverPlanningView::VIEW_ID = "org.orn.views.liverplanning";

namespace
{
// Builds the parent set for a new node: it holds just the given node, or is empty for null, so
// HostScene::Add places the new node below that node.
vemo::DataStorage::SetOfObjects::Pointer
ParentsOf(DataNode * node)
{
  auto parents = vemo::DataStorage::SetOfObjects::New();
  if (node != nullptr)
  {
    parents->push_back(node);
  }
  return parents;
}

using Role = vemo::PlanningRoles::Role;

/** Asks through the workbench's question hook whether to go on with an
 * implausible result; true for yes. */
bool
GoOnDespite(QWidget * parent, const QString & objectName, const QString & what, const QString & problems)
{
  QvemoQuestion::Question question;
  question.objectName = objectName;
  question.title = QObject::tr("Check the inputs");
  question.text = QObject::tr("%1 looks implausible: %2.\n\nKeep it anyway?").arg(what, problems);
  question.icon = QMessageBox::Warning;
  // Only an explicit Yes counts; any other answer, such as closing the box, means not going on.
  return QvemoQuestion::Ask(parent, question) == QMessageBox::Yes;
}
} // namespace

QvemoLiverPlanningView::QvemoLiverPlanningView()
  : m_Plan(vemo::PlanInProgress::New())
  , m_Pictures(new QvemoPlanningPictures(this))
{
  // The plan calls back on its worker; the outcome is taken on the GUI thread.
  m_Plan->SetFinishedCallback([this]() { QMetaObject::invokeMethod(this, "PollPlan", Qt::QueuedConnection); });
  // Picture drawing reports its end through this signal, not through the plan, so it ends in
  // PicturesEnded rather than PollPlan.
  connect(m_Pictures, &QvemoPlanningPictures::finished, this, &QvemoLiverPlanningView::PicturesEnded);
}

QvemoLiverPlanningView::~QvemoLiverPlanningView()
{
  // A zero tag means no observer was registered. Removing it first stops a storage modification
  // during teardown from calling StorageChanged on a view being destroyed.
  if (auto * storage = this->GetDataStorage(); storage != nullptr && m_StorageObserver != 0)
  {
    storage->RemoveObserver(m_StorageObserver);
  }
  delete m_Interaction;
  delete m_Pictures;
  // Waits for a running step and drops its result.
  m_Plan->SetFinishedCallback(nullptr);
  // The callback is cleared before the plan is released, so a step that finishes now cannot queue
  // PollPlan onto this view.
  m_Plan = nullptr;
}

void
QvemoLiverPlanningView::SetDataStorage(vemo::DataStorage * storage)
{
  // The old observer is removed before the base class switches storage, because afterwards
  // GetDataStorage returns the new storage and the old tag would be removed from the wrong one.
  if (auto * old = this->GetDataStorage(); old != nullptr && m_StorageObserver != 0)
  {
    old->RemoveObserver(m_StorageObserver);
    m_StorageObserver = 0;
  }
  QvemoFunctionality::SetDataStorage(storage);
  // The plan adds its results and previews to the same storage the view shows.
  m_Plan->SetDataStorage(storage);
  if (storage != nullptr)
  {
    // Every ModifiedEvent of the storage calls StorageChanged; the returned tag is kept so that
    // the destructor or the next SetDataStorage can remove exactly this observer.
    auto command = itk::SimpleMemberCommand<QvemoLiverPlanningView>::New();
    command->SetCallbackFunction(this, &QvemoLiverPlanningView::StorageChanged);
    m_StorageObserver = storage->AddObserver(itk::ModifiedEvent(), command);
  }
  if (m_MultiWidget)
  {
    // The clicks act on the new storage's nodes.
    this->StdMultiWidgetAvailable(*m_MultiWidget);
  }
  if (m_Choices)
  {
    m_Choices->SetDataStorage(storage);
  }
  // Refreshes the selectors and the summaries at once instead of waiting for the new storage's
  // next modification.
  this->StorageChanged();
}

void
QvemoLiverPlanningView::CreateQtPartControl(QWidget * parent)
{
  // A second call is ignored, so the pages, the connections and the collected lists are made only
  // once per view.
  if (!m_Parent.isNull())
  {
    return;
  }
  m_Parent = parent;
  auto * layout = new QVBoxLayout(parent);
  auto * pages = new QToolBox(parent);
  pages->setObjectName("pages");
  layout->addWidget(pages);

  // The pages are made without a parent; addItem below places them in the tool box, which then
  // holds them.
  m_DataPage = new QvemoDataPage;
  m_TreesPage = new QvemoVesselTreesPage;
  m_ClassificationPage = new QvemoClassificationPage;
  m_SupplyPage = new QvemoSupplyAreasPage;
  m_MarginPage = new QvemoSafetyMarginPage;
  m_ProposalsPage = new QvemoProposalsPage;
  m_VolumetryPage = new QvemoVolumetryPage;
  m_OutputPage = new QvemoOutputPage;
  const std::pair<QvemoPlanningPage *, QString> titled[] = {
    { m_DataPage, tr("1. Data") },
    { m_TreesPage, tr("2. Vessel trees") },
    { m_ClassificationPage, tr("3. Classification") },
    { m_SupplyPage, tr("4. Supply areas") },
    { m_MarginPage, tr("5. Safety margin") },
    { m_ProposalsPage, tr("6. Proposals") },
    { m_VolumetryPage, tr("7. Volumetry") },
    { m_OutputPage, tr("8. Screenshots and report") },
  };
  // For each page, its message label is filed under the page's name (the key every ShowMessage
  // call uses, such as "trees" or "proposals") and its selectors and step buttons join flat lists.
  // GetSelector searches the first list by object name and SetBusy switches the second.
  for (const auto & [page, title] : titled)
  {
    pages->addItem(page, title);
    // If two pages gave the same name, the later page's label would replace the earlier one here.
    m_Messages[page->GetName()] = page->GetMessageLabel();
    m_Selectors.insert(m_Selectors.end(), page->GetSelectors().begin(), page->GetSelectors().end());
    m_StepButtons.insert(m_StepButtons.end(), page->GetStepButtons().begin(), page->GetStepButtons().end());
  }

  // 1. Data
  connect(m_DataPage->GetOpenButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::openScene);
  connect(m_DataPage->GetSaveButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::saveScene);
  // 2. Vessel trees
  m_CrosshairStart = m_TreesPage->GetCrosshairButton();
  // Enabled only if a multi-widget arrived earlier; StdMultiWidgetAvailable enables it otherwise.
  m_CrosshairStart->setEnabled(!m_MultiWidget.isNull());
  connect(m_CrosshairStart, &QPushButton::clicked, this, &QvemoLiverPlanningView::useCrosshairAsStartPoint);
  m_PickStart = m_TreesPage->GetPickStartButton();
  // Connected to toggled, not clicked: unchecking the button ends picking through the same slot.
  connect(m_PickStart, &QPushButton::toggled, this, &QvemoLiverPlanningView::pickStartPoint);
  connect(m_TreesPage->GetBuildButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::buildTree);
  connect(m_TreesPage, &QvemoVesselTreesPage::previewRequested, this, &QvemoLiverPlanningView::updatePreview);
  connect(m_TreesPage->GetApplyButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::applyPreview);
  connect(m_TreesPage->GetDiscardButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::discardPreview);
  // 3. Classification
  m_PickVessels = m_ClassificationPage->GetPickVesselsButton();
  connect(m_PickVessels, &QPushButton::toggled, this, &QvemoLiverPlanningView::pickVessels);
  // Picking follows the chosen tree, and ends without one.
  this->FollowSelector(
    "classificationTreeSelector", QvemoPlanningInteraction::Mode::Vessels, &QvemoLiverPlanningView::pickVessels);
  using Assign = QvemoClassificationPage::Assign;
  // The three assign buttons all lead to Classify, each with its own kind of classification.
  connect(m_ClassificationPage->GetAssignButton(Assign::Type),
          &QPushButton::clicked,
          this,
          &QvemoLiverPlanningView::assignType);
  connect(m_ClassificationPage->GetAssignButton(Assign::Segment),
          &QPushButton::clicked,
          this,
          &QvemoLiverPlanningView::assignSegment);
  connect(m_ClassificationPage->GetAssignButton(Assign::Status),
          &QPushButton::clicked,
          this,
          &QvemoLiverPlanningView::assignStatus);
  // Undo and redo go through the global undo controller, where Classify registers its operations.
  connect(m_ClassificationPage->GetUndoButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::undo);
  connect(m_ClassificationPage->GetRedoButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::redo);
  // 4. Supply areas, 5. Safety margin
  connect(m_SupplyPage->GetComputeButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::computeSupplyAreas);
  connect(m_MarginPage->GetComputeButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::computeMargin);
  // 6. Proposals
  connect(m_ProposalsPage->GetProposeButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::propose);
  m_PlaceLandmarks = m_ProposalsPage->GetPlaceLandmarksButton();
  connect(m_PlaceLandmarks, &QPushButton::toggled, this, &QvemoLiverPlanningView::placeLandmarks);
  // Placing follows the chosen point set, and ends without one.
  this->FollowSelector(
    "landmarkSelector", QvemoPlanningInteraction::Mode::Landmarks, &QvemoLiverPlanningView::placeLandmarks);
  // The box and the chosen point set's "invert normals" (the property the
  // drawn cutting surface takes its front and back colours from) are kept
  // equal, so the colours turn over with the side that is resected.
  connect(m_ProposalsPage->GetFlipCheck(), &QCheckBox::toggled, this, &QvemoLiverPlanningView::ShowFlipOnPlane);
  connect(this->GetSelector("landmarkSelector"),
          qOverload<int>(&QComboBox::currentIndexChanged),
          this,
          [this]()
          {
            // flip starts from the box and is overwritten with the new point set's stored "invert
            // normals", so with no point set chosen the box keeps its state.
            bool flip = m_ProposalsPage->IsFlipped();
            if (DataNode * landmarkNode = this->Selected("landmarkSelector"))
            {
              landmarkNode->GetBoolProperty("invert normals", flip);
            }
            m_ProposalsPage->ShowFlipped(flip);
          });
  connect(m_ProposalsPage->GetCutButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::proposeByPlane);
  connect(m_ProposalsPage->GetCombineButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::combineProposals);
  // True exports the cutting surface as one file, false exports each part below the proposal into
  // a folder.
  connect(m_ProposalsPage->GetExportCutButton(), &QPushButton::clicked, this, [this]() { this->exportProposal(true); });
  connect(
    m_ProposalsPage->GetExportPartsButton(), &QPushButton::clicked, this, [this]() { this->exportProposal(false); });
  // The drawn surface's colours follow the page's tumour and the margin.
  for (const char * name : { "proposalTumorSelector", "landmarkSelector", "proposalOrganSelector" })
  {
    connect(this->GetSelector(name),
            qOverload<int>(&QComboBox::currentIndexChanged),
            this,
            &QvemoLiverPlanningView::UpdatePlaneColouring);
  }
  // The margin width sets the colour band of the drawn surface, so it is recoloured as the value
  // changes.
  connect(m_MarginPage->GetMillimetresSpin(),
          qOverload<double>(&QDoubleSpinBox::valueChanged),
          this,
          &QvemoLiverPlanningView::UpdatePlaneColouring);
  // 7. Volumetry
  connect(m_VolumetryPage, &QvemoVolumetryPage::volumetryInputsChanged, this, &QvemoLiverPlanningView::updateVolumetry);
  // The functional remnant of the chosen proposal, on request: one library
  // call computes it and draws the lost parts over the slices and in 3D.
  QvemoFunctionalRemnantBox * functional = m_VolumetryPage->GetFunctionalRemnantBox();
  connect(functional,
          &QvemoFunctionalRemnantBox::showRequested,
          this,
          [this, functional]
          {
            try
            {
              // The thresholds come from the volumetry page; any exception from here on is shown
              // in the box, not in the page's message line.
              const auto result = vemo::HostScene::ShowFunctionalRemnant(
                this->GetDataStorage(), this->Selected("volumetryProposalSelector"), m_VolumetryPage->GetThresholds());
              // The liver density is read from a freshly made volumetry object.
              functional->Show(
                result, m_VolumetryPage->GetBodyWeight(), vemo::ResectionVolumetry::New()->GetLiverDensity());
              // The overlays just added only appear once all views redraw.
              vemo::RenderingManager::GetInstance()->RequestUpdateAll();
            }
            catch (const std::exception & e)
            {
              functional->ShowError(QString::fromStdString(e.what()));
            }
          });
  // 8. Screenshots and report
  connect(m_OutputPage->GetScreenshotsButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::writeScreenshots);
  connect(m_OutputPage->GetReportButton(), &QPushButton::clicked, this, &QvemoLiverPlanningView::writeReport);

  // The pages fit the dock's width: nothing scrolls sideways.
  vemo::PageLayout::FitToWidth(pages);

  // Disabled until a step starts; SetBusy turns it on and off afterwards.
  m_Cancel = new QPushButton(tr("Cancel"));
  m_Cancel->setObjectName("cancelButton");
  m_Cancel->setToolTip(tr("Stops waiting for the running step; its result is dropped"));
  m_Cancel->setEnabled(false);
  connect(m_Cancel, &QPushButton::clicked, this, &QvemoLiverPlanningView::cancelStep);
  layout->addWidget(m_Cancel);
  // Made after the pages, and given the current storage, since the storage may have been set
  // before the controls existed.
  m_Choices = new QvemoPlanningChoices(parent, this);
  m_Choices->SetDataStorage(this->GetDataStorage());
  // Before this point m_Selectors was empty, so earlier StorageChanged calls filled nothing; this
  // fills the new selectors.
  this->StorageChanged();
  // Matches the buttons to the plan in case a step is already running when the controls are made.
  this->SetBusy(m_Plan->IsRunning());
  this->ShowInteractionMode();
}

void
QvemoLiverPlanningView::StdMultiWidgetAvailable(QvemoStdMultiWidget & stdMultiWidget)
{
  // The crosshair button and the interaction both need this widget, so both are set up here.
  m_MultiWidget = &stdMultiWidget;
  if (m_CrosshairStart)
  {
    m_CrosshairStart->setEnabled(true);
  }
  // The old interaction is dropped and a new one is bound to this widget and the current storage;
  // SetDataStorage calls this method for the same rebinding.
  delete m_Interaction;
  m_Interaction = new QvemoPlanningInteraction(&stdMultiWidget, this->GetDataStorage(), this);
  connect(m_Interaction,
          &QvemoPlanningInteraction::startPointPicked,
          this,
          [this](double x, double y, double z)
          {
            vemo::Point3D point;
            point[0] = x;
            point[1] = y;
            point[2] = z;
            this->SetStartPoint(point);
            this->ShowMessage("trees", tr("Start point picked."), false);
          });
  // Toggles follow the interaction's mode whenever it changes, including stops the view did not
  // ask for.
  connect(m_Interaction, &QvemoPlanningInteraction::modeChanged, this, &QvemoLiverPlanningView::ShowInteractionMode);
  this->ShowInteractionMode();
}

void
QvemoLiverPlanningView::StdMultiWidgetNotAvailable()
{
  m_MultiWidget = nullptr;
  if (m_CrosshairStart)
  {
    m_CrosshairStart->setEnabled(false);
  }
  // m_Interaction reads as null once the object is deleted, so ShowInteractionMode below disables
  // and unchecks all three toggles.
  delete m_Interaction;
  this->ShowInteractionMode();
}

QvemoPlanningInteraction *
QvemoLiverPlanningView::GetInteraction() const
{
  return m_Interaction;
}

void
QvemoLiverPlanningView::ShowInteractionMode()
{
  // With no interaction the mode counts as None, which leaves every toggle unchecked.
  const auto mode = m_Interaction ? m_Interaction->GetMode() : QvemoPlanningInteraction::Mode::None;
  // Each toggle is paired with the mode it shows; for example, in Vessels mode only the vessel
  // picking button ends up checked.
  const std::pair<QPushButton *, QvemoPlanningInteraction::Mode> toggles[] = {
    { m_PickStart, QvemoPlanningInteraction::Mode::StartPoint },
    { m_PickVessels, QvemoPlanningInteraction::Mode::Vessels },
    { m_PlaceLandmarks, QvemoPlanningInteraction::Mode::Landmarks }
  };
  for (const auto & [toggle, itsMode] : toggles)
  {
    if (toggle)
    {
      // Signals are blocked so that setting the checked state does not call pickStartPoint,
      // pickVessels or placeLandmarks and start or stop the interaction again.
      const QSignalBlocker quiet(toggle);
      toggle->setEnabled(!m_Interaction.isNull());
      toggle->setChecked(mode == itsMode);
    }
  }
}

void
QvemoLiverPlanningView::pickStartPoint(bool on)
{
  if (!m_Interaction)
  {
    return;
  }
  // Turning picking on replaces whatever mode was active, since the interaction has one mode at a
  // time.
  if (on)
  {
    m_Interaction->StartPickingStartPoint();
    this->ShowMessage("trees", tr("Click the start point in a slice view or on a surface in the 3D view."), false);
  }
  else if (m_Interaction->GetMode() == QvemoPlanningInteraction::Mode::StartPoint)
  {
    m_Interaction->Stop();
  }
}

void
QvemoLiverPlanningView::pickVessels(bool on)
{
  if (!m_Interaction)
  {
    return;
  }
  if (!on)
  {
    if (m_Interaction->GetMode() == QvemoPlanningInteraction::Mode::Vessels)
    {
      m_Interaction->Stop();
    }
    return;
  }
  // Fails without a tree; the toggle is then reset to the actual mode, which unchecks it.
  if (!m_Interaction->StartPickingVessels(this->Selected("classificationTreeSelector")))
  {
    this->ShowMessage("classification", tr("Choose a tree first."), true);
    this->ShowInteractionMode();
    return;
  }
  this->ShowMessage("classification", tr("Click vessels in the 3D view."), false);
}

void
QvemoLiverPlanningView::placeLandmarks(bool on)
{
  if (!m_Interaction)
  {
    return;
  }
  if (!on)
  {
    if (m_Interaction->GetMode() == QvemoPlanningInteraction::Mode::Landmarks)
    {
      m_Interaction->Stop();
    }
    return;
  }
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
  auto * storage = this->GetDataStorage();
  // The landmarks sit on the organ, so an organ mask and a storage are needed before anything is
  // added.
  if (!organNode || storage == nullptr)
  {
    this->ShowMessage("proposals", tr("Choose an organ mask first."), true);
    this->ShowInteractionMode();
    return;
  }
  // The points go on the organ's drawn surface: it is made once, below the organ.
  bool shown = false;
  // Any Surface node below the organ counts as its drawn surface, so the surface is added only on
  // the first start.
  const auto derivations = storage->GetDerivations(organNode);
  for (const auto & derived : *derivations)
  {
    shown = shown || dynamic_cast<vemo::Surface *>(derived->GetData()) != nullptr;
  }
  if (!shown)
  {
    try
    {
      // The surface is made from the organ's mask and added as "<organ> surface" below the organ
      // node.
      auto surface =
        vemo::PlanningSceneParts::SurfaceOfMask(static_cast<vemo::Image *>(organNode->GetData()), organNode->GetName());
      auto surfaceNode =
        vemo::HostScene::Add(storage, surface, organNode->GetName() + " surface", ParentsOf(organNode));
      surfaceNode->SetColor(0.85f, 0.5f, 0.45f);
    }
    catch (const std::exception & e)
    {
      // Failing to make the surface ends placing before any point set is created, and the toggle
      // is reset.
      this->ShowMessage(
        "proposals",
        tr("Cannot show the organ's surface: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))),
        true);
      this->ShowInteractionMode();
      return;
    }
  }
  // The chosen point set takes the clicks; only without a choice is a new one made.
  vemo::DataNode::Pointer landmarks = this->Selected("landmarkSelector");
  if (!landmarks)
  {
    // A new, empty point set below the organ takes the clicks.
    landmarks = vemo::HostScene::Add(storage, vemo::PointSet::New(), "cutting landmarks", ParentsOf(organNode));
    // The new set is chosen in the selector so that the flip box, the colouring and the cut all
    // read the same set.
    if (auto * selector = this->GetSelector("landmarkSelector"))
    {
      selector->SetSelectedNode(landmarks);
    }
  }
  // Fails when the interaction cannot edit this point set; the toggle is then reset.
  if (!m_Interaction->StartPlacingLandmarks(organNode, landmarks))
  {
    this->ShowMessage("proposals", tr("The landmarks cannot be edited."), true);
    this->ShowInteractionMode();
    return;
  }
  // A new cutting surface starts with its sides unflipped: it takes the box's.
  this->ShowFlipOnPlane();
  // The surface shows its distance to the page's tumour while it is placed.
  this->UpdatePlaneColouring();
  this->ShowMessage(
    "proposals", tr("Shift-click on the organ in the 3D view or on a slice to add points; drag them to move."), false);
}

void
QvemoLiverPlanningView::ShowFlipOnPlane()
{
  // Writes the box into the chosen set's "invert normals"; without the proposals page the value is
  // false.
  if (DataNode * landmarkNode = this->Selected("landmarkSelector"))
  {
    landmarkNode->SetBoolProperty("invert normals", m_ProposalsPage && m_ProposalsPage->IsFlipped());
    vemo::RenderingManager::GetInstance()->RequestUpdateAll();
  }
}

std::vector<vemo::DataNode::Pointer>
QvemoLiverPlanningView::ChosenProposals() const
{
  std::vector<vemo::DataNode::Pointer> nodes;
  // The cast reaches GetDataStorage from this const method; the storage is only read.
  auto * storage = const_cast<QvemoLiverPlanningView *>(this)->GetDataStorage();
  if (!m_ProposalsPage || storage == nullptr)
  {
    return nodes;
  }
  // Names in the table are resolved to nodes; a name with no node is skipped, so the result may be
  // shorter than the table's choice.
  for (const std::string & name : m_ProposalsPage->GetChosenProposalNames())
  {
    if (vemo::DataNode * node = storage->GetNamedNode(name))
    {
      nodes.push_back(node);
    }
  }
  return nodes;
}

void
QvemoLiverPlanningView::combineProposals()
{
  const auto chosen = this->ChosenProposals();
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
  // Combining needs the organ and at least two proposals: with one chosen, nothing is started.
  if (chosen.size() < 2 || !organNode)
  {
    this->ShowMessage("proposals", tr("Choose the organ and at least two proposals in the table first."), true);
    return;
  }
  std::vector<vemo::CombineSteps::Input> inputs;
  QStringList names;
  for (const auto & node : chosen)
  {
    vemo::CombineSteps::Input input;
    // Each input carries the proposal's label image, its descriptor property and its name.
    input.labels = dynamic_cast<vemo::Image *>(node->GetData());
    input.descriptor =
      dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(node->GetProperty("ResectionProposalDescriptor"));
    input.name = node->GetName();
    inputs.push_back(input);
    names << QString::fromStdString(node->GetName());
  }
  const QString typed = m_ProposalsPage->GetProposalName();
  // Without a typed name the default joins the inputs, e.g. proposals "A" and "B" give "combined:
  // A + B".
  const QString name = !typed.isEmpty() ? typed : tr("combined: %1").arg(names.join(" + "));
  // The name is checked before the step starts, so a duplicate costs no computation.
  if (const QString problem = this->ProposalNameProblem(name); !problem.isEmpty())
  {
    this->ShowMessage("proposals", problem, true);
    return;
  }
  // The closures capture smart pointers and copies only, not widgets, so the work does not reach
  // into the view.
  vemo::Image::ConstPointer organ = static_cast<vemo::Image *>(organNode->GetData());
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  this->RunStep("proposals",
                [organ, inputs, organNode, storage, name]()
                {
                  // The combination is computed in the work closure; the returned commit adds the
                  // combined proposal below the organ.
                  auto generator = vemo::CombineSteps::Combine(organ, inputs);
                  return [generator, organNode, storage, name]()
                  { vemo::HostScene::AddProposal(storage, generator, name.toStdString(), organNode); };
                });
}

void
QvemoLiverPlanningView::exportProposal(bool cut)
{
  const auto chosen = this->ChosenProposals();
  auto * storage = this->GetDataStorage();
  // Export needs exactly one chosen proposal; zero or several are refused alike.
  if (chosen.size() != 1 || storage == nullptr)
  {
    this->ShowMessage("proposals", tr("Choose one proposal in the table first."), true);
    return;
  }
  const vemo::DataNode::Pointer proposal = chosen.front();
  const std::string name = proposal->GetName();
  const QString filter = tr("Surfaces (*.stl *.obj *.vtp)");
  try
  {
    if (cut)
    {
      // The cutting surface is found by name, "<proposal> cutting surface".
      vemo::DataNode * cutNode = storage->GetNamedNode(name + " cutting surface");
      if (cutNode == nullptr)
      {
        this->ShowMessage("proposals", tr("This proposal has no cutting surface."), true);
        return;
      }
      const QString file = this->ChooseFile(tr("Save the cutting surface"), filter, true);
      // An empty name means the dialog was cancelled; nothing is written and no message is shown.
      if (file.isEmpty())
      {
        return;
      }
      vemo::FileWriterRegistry::Write(cutNode->GetData(), file.toStdString());
      this->ShowMessage("proposals", tr("Cutting surface saved to %1.").arg(file), false);
    }
    else
    {
      const QString folder = this->ChooseDirectory(tr("Save the parts into a folder"));
      if (folder.isEmpty())
      {
        return;
      }
      int saved = 0;
      // Every Surface node below the proposal except its cutting surface is one part.
      const auto below = storage->GetDerivations(proposal);
      for (const auto & node : *below)
      {
        if (dynamic_cast<vemo::Surface *>(node->GetData()) == nullptr || node->GetName() == name + " cutting surface")
        {
          continue;
        }
        // File names come from the node names with each byte that is not a letter or digit turned
        // into '_', e.g. "left lobe (IV)" becomes "left_lobe__IV_"; the unsigned cast keeps
        // std::isalnum defined for bytes above 127.
        std::string file = node->GetName();
        for (char & c : file)
        {
          c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        // Parts are always written as .stl, whatever the dialog's filter shows.
        vemo::FileWriterRegistry::Write(node->GetData(), folder.toStdString() + "/" + file + ".stl");
        ++saved;
      }
      // The count may be zero when no part surfaces exist below the proposal.
      this->ShowMessage("proposals", tr("%1 parts saved to %2 as .stl.").arg(saved).arg(folder), false);
    }
  }
  catch (const std::exception & e)
  {
    // A failure part way through leaves the parts written so far in the folder and shows only the
    // error.
    this->ShowMessage("proposals", QString::fromStdString(vemo::UserMessage::FromException(e)), true);
  }
}

void
QvemoLiverPlanningView::UpdatePlaneColouring()
{
  auto * storage = this->GetDataStorage();
  DataNode * landmarks = this->Selected("landmarkSelector");
  // Only a deformable plane below the chosen landmark set is coloured; without one nothing
  // happens.
  DataNode * planeNode = storage != nullptr && landmarks != nullptr
                           ? vemo::DeformablePlane::FindDeformablePlaneBelow(storage, landmarks)
                           : nullptr;
  if (planeNode == nullptr)
  {
    return;
  }
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
  vemo::Image::ConstPointer tumour = this->ProposalTumour(organNode);
  // The distances are computed once per tumour; a drag only looks them up.
  if (tumour != m_DistanceTumour || (tumour && tumour->GetMTime() != m_DistanceTumourTime))
  {
    m_DistanceMap = nullptr;
    m_DistanceTumour = tumour;
    // Without a tumour the stored time is zero and the map stays null, so the colouring gets no
    // distances.
    m_DistanceTumourTime = tumour ? tumour->GetMTime() : 0;
    if (tumour)
    {
      auto map = vemo::TumourDistanceMap::New();
      try
      {
        // If SetTumours throws, m_DistanceTumour is still recorded, so no new attempt is made
        // until the tumour or its time changes.
        map->SetTumours({ tumour.GetPointer() });
        m_DistanceMap = map;
      }
      catch (const std::runtime_error &)
      {
        // A tumour mask without tumour voxels colours nothing.
      }
    }
  }
  // Without the margin page the step's default margin is used.
  const double marginMm = m_MarginPage ? m_MarginPage->GetMillimetres() : vemo::CutFeedbackSteps::DefaultMarginMm;
  auto colouring = vemo::TumourDistanceColouring::New();
  colouring->SetMap(m_DistanceMap);
  colouring->SetMarginMm(marginMm);
  // A new colouring object is set on each call, holding the current map and margin.
  planeNode->SetProperty(vemo::PointColouringProperty::Name, colouring);
  // The legend is shown only when distances exist to explain.
  if (m_ProposalsPage && m_DistanceMap)
  {
    m_ProposalsPage->GetCutFeedback()->ShowLegend(marginMm);
  }
  vemo::RenderingManager::GetInstance()->RequestUpdateAll();
}

void
QvemoLiverPlanningView::useCrosshairAsStartPoint()
{
  // Without a multi-widget there is no crosshair, and the start point stays as it was.
  if (m_MultiWidget)
  {
    this->SetStartPoint(m_MultiWidget->GetCrosshairPosition());
  }
}

void
QvemoLiverPlanningView::SetFileChooser(FileChooser chooser)
{
  // Once set, ChooseFile calls this instead of opening a file dialog.
  m_FileChooser = std::move(chooser);
}

void
QvemoLiverPlanningView::SetDirectoryChooser(DirectoryChooser chooser)
{
  // Once set, ChooseDirectory calls this instead of opening a folder dialog.
  m_DirectoryChooser = std::move(chooser);
}

QString
QvemoLiverPlanningView::ChooseFile(const QString & caption, const QString & filter, bool save)
{
  if (m_FileChooser)
  {
    return m_FileChooser(m_Parent, caption, filter, save);
  }
  // The dialogs start in their default folder; an empty result means the user cancelled, which
  // every caller treats as doing nothing.
  return save ? QFileDialog::getSaveFileName(m_Parent, caption, QString(), filter)
              : QFileDialog::getOpenFileName(m_Parent, caption, QString(), filter);
}

QString
QvemoLiverPlanningView::ChooseDirectory(const QString & caption)
{
  if (m_DirectoryChooser)
  {
    return m_DirectoryChooser(m_Parent, caption);
  }
  return QFileDialog::getExistingDirectory(m_Parent, caption);
}

void
QvemoLiverPlanningView::SetStartPoint(const vemo::Point3D & point)
{
  // The start point lives on the trees page; without the pages it is dropped.
  if (m_TreesPage)
  {
    m_TreesPage->SetStartPoint(point);
  }
}

void
QvemoLiverPlanningView::ClearStartPoint()
{
  if (m_TreesPage)
  {
    m_TreesPage->ClearStartPoint();
  }
}

std::optional<vemo::Point3D>
QvemoLiverPlanningView::GetStartPoint() const
{
  // Without the trees page there is no start point.
  return m_TreesPage ? m_TreesPage->GetStartPoint() : std::nullopt;
}

NodeSelector *
QvemoLiverPlanningView::GetSelector(const QString & objectName) const
{
  // The first selector with this object name wins; an unknown name gives null.
  for (const auto & selector : m_Selectors)
  {
    if (selector && selector->objectName() == objectName)
    {
      return selector;
    }
  }
  return nullptr;
}

DataNode *
QvemoLiverPlanningView::Selected(const QString & objectName) const
{
  auto * selector = this->GetSelector(objectName);
  // Null when no selector has the name or nothing is chosen in it.
  return selector ? selector->GetSelectedNode() : nullptr;
}

void
QvemoLiverPlanningView::FollowSelector(const QString & selectorName,
                                       QvemoPlanningInteraction::Mode mode,
                                       void (QvemoLiverPlanningView::*start)(bool))
{
  connect(this->GetSelector(selectorName),
          qOverload<int>(&QComboBox::currentIndexChanged),
          this,
          [this, selectorName, mode, start]()
          {
            // Acts only while this selector's mode runs on a different node than the one now
            // chosen, so re-selecting the same node does not restart.
            if (m_Interaction && m_Interaction->GetMode() == mode &&
                m_Interaction->GetModeNode() != this->Selected(selectorName))
            {
              m_Interaction->Stop();
              // The restart goes through the toggle's own slot (pickVessels or placeLandmarks), so
              // its checks and messages apply to the new node.
              if (this->Selected(selectorName) != nullptr)
              {
                (this->*start)(true);
              }
            }
          });
}

DataNode *
QvemoLiverPlanningView::OrganForChecks() const
{
  // The proposals page's organ is preferred; the supply page's organ is the fallback, and null
  // means no organ is chosen on either.
  for (const char * field : { "proposalOrganSelector", "supplyOrganSelector" })
  {
    if (DataNode * organ = this->Selected(field))
    {
      return organ;
    }
  }
  return nullptr;
}

bool
QvemoLiverPlanningView::IsStepRunning() const
{
  // Either a plan step or picture drawing makes the view busy.
  return m_Plan->IsRunning() || (m_Pictures && m_Pictures->IsRunning());
}

QString
QvemoLiverPlanningView::GetPageMessage(const QString & page) const
{
  const auto found = m_Messages.find(page);
  // Empty for an unknown page or a label that no longer exists.
  return found != m_Messages.end() && found->second ? found->second->text() : QString();
}

void
QvemoLiverPlanningView::ShowMessage(const QString & page, const QString & text, bool error)
{
  const auto found = m_Messages.find(page);
  // A message for an unknown page, or a page whose label is gone, is dropped.
  if (found == m_Messages.end() || !found->second)
  {
    return;
  }
  found->second->setText(text);
  // The error flag is also stored on the label as its "error" property; the red style is cleared
  // again for plain messages.
  found->second->setProperty("error", error);
  found->second->setStyleSheet(error ? "color: #b00000;" : "");
  // A message below the visible part of a long page is scrolled into view.
  if (!text.isEmpty())
  {
    vemo::PageLayout::ScrollIntoView(found->second);
  }
}

void
QvemoLiverPlanningView::StorageChanged()
{
  auto * storage = this->GetDataStorage();
  // The plan is told first, then the selectors refresh; the summary, comparison and volumetry come
  // last because they read the refreshed selections.
  m_Plan->StorageChanged();
  for (const auto & selector : m_Selectors)
  {
    if (selector)
    {
      selector->Refresh(storage);
    }
  }
  this->UpdateDataSummary();
  this->updateComparison();
  this->updateVolumetry();
  if (m_Choices)
  {
    m_Choices->StorageChanged();
  }
}

void
QvemoLiverPlanningView::UpdateDataSummary()
{
  if (m_DataPage)
  {
    m_DataPage->ShowSummary(this->GetDataStorage());
  }
}

void
QvemoLiverPlanningView::SetBusy(bool busy)
{
  for (const auto & b : m_StepButtons)
  {
    if (b)
    {
      // Step buttons are off while busy, which keeps a second step from being started by hand.
      b->setEnabled(!busy);
    }
  }
  if (m_Cancel)
  {
    // Cancel is on only while busy with no cancel already asked for, so one press greys it.
    m_Cancel->setEnabled(busy && !m_Plan->IsCancelRequested());
  }
}

void
QvemoLiverPlanningView::RunStep(const QString & page, const std::function<std::function<void()>()> & work)
{
  // One step at a time: a step started during a plan step or picture drawing is refused with a
  // message on its own page.
  if (this->IsStepRunning())
  {
    this->ShowMessage(page, tr("Another step is running: wait for it or cancel it."), true);
    return;
  }
  // Recorded before starting, so a later cancel message goes to the page that started the step.
  m_JobPage = page;
  // A commit that fails half way takes back what it added (the plan's rollback).
  const bool started = m_Plan->Start(page.toStdString(), [work]() -> vemo::PlanInProgress::Commit { return work(); });
  // If the plan does not start, the page keeps its message and the buttons stay as they are.
  if (started)
  {
    this->ShowMessage(page, tr("Running..."), false);
    this->SetBusy(true);
  }
}

void
QvemoLiverPlanningView::cancelStep()
{
  if (m_Pictures && m_Pictures->IsRunning())
  {
    // Drawing is cancelled through the pictures object; PicturesEnded later reports the end.
    m_Pictures->Cancel();
    if (m_Cancel)
    {
      m_Cancel->setEnabled(false);
    }
    return;
  }
  if (!m_Plan->IsRunning())
  {
    return;
  }
  // After Cancel, SetBusy re-evaluates the Cancel button with the request pending, which greys it
  // while the step buttons stay off until StepEnded.
  m_Plan->Cancel();
  this->ShowMessage(m_JobPage, tr("Cancelling: the result will be dropped."), false);
  this->SetBusy(true);
}

void
QvemoLiverPlanningView::PollPlan()
{
  // No outcome means there is nothing to take yet, and nothing changes.
  const auto outcome = m_Plan->Poll();
  if (!outcome)
  {
    return;
  }
  // The warnings are copied before StepEnded, which reads them from m_StepWarnings.
  m_StepWarnings.clear();
  for (const std::string & warning : outcome->warnings)
  {
    m_StepWarnings << QString::fromStdString(warning);
  }
  this->StepEnded(QString::fromStdString(outcome->step),
                  outcome->succeeded,
                  outcome->cancelled,
                  QString::fromStdString(outcome->error));
}

void
QvemoLiverPlanningView::StepEnded(const QString & name, bool succeeded, bool cancelled, const QString & error)
{
  // The buttons come back first, whatever the outcome.
  this->SetBusy(false);
  // What the step logged as warnings is shown with its outcome, not hidden behind "Done.".
  const QStringList warnings = m_StepWarnings;
  // For example, warnings "a" and "b" give "\nWarnings:\n- a\n- b".
  const QString warningText = warnings.isEmpty() ? QString() : "\n" + tr("Warnings:") + "\n- " + warnings.join("\n- ");
  if (cancelled)
  {
    this->ShowMessage(name, tr("Cancelled: nothing was added."), false);
  }
  else if (!succeeded)
  {
    this->ShowMessage(name, tr("Failed: %1").arg(error) + warningText, true);
  }
  else if (this->GetPageMessage(name) == tr("Running..."))
  {
    this->ShowMessage(name, tr("Done.") + warningText, false);
  }
  else if (!warnings.isEmpty())
  {
    this->ShowMessage(name, this->GetPageMessage(name) + warningText, false);
  }
  // Only a successful step counts for the autosave; cancelled or failed ones add nothing.
  if (succeeded)
  {
    this->PlanStepDone(false);
  }
  // Emitted for every ending, also for cancelled and failed steps.
  Q_EMIT stepFinished(name, succeeded);
}

void
QvemoLiverPlanningView::PlanStepDone(bool changedInPlace)
{
  // Without an autosave for this storage nothing is recorded.
  if (auto * autosave = QvemoPlanningAutosave::Of(this->GetDataStorage()))
  {
    // In-place edits (a kept preview, a classification, an undo) are reported as changes before
    // the step is counted, since they add no new node of their own.
    if (changedInPlace)
    {
      autosave->PlanChanged();
    }
    autosave->StepCompleted();
  }
}

// --- 1. Data ---------------------------------------------------------------

void
QvemoLiverPlanningView::openScene()
{
  auto * storage = this->GetDataStorage();
  const QString file = this->ChooseFile(tr("Open scene"), tr("Scenes (*.rs);;All files (*)"), false);
  if (file.isEmpty() || storage == nullptr)
  {
    return;
  }
  try
  {
    // Measured before loading, since the load itself adds nodes.
    const bool intoEmptyPlan = storage->GetAll()->empty();
    const auto loaded = vemo::HostScene::Load(storage, file.toStdString());
    // The scene file and its data files are kept for the report's inputs.
    m_SceneFile = file;
    m_SceneDataFiles = loaded.dataFiles;
    if (auto * autosave = QvemoPlanningAutosave::Of(storage))
    {
      autosave->SceneOpened(file, intoEmptyPlan);
    }
    this->ShowMessage("data", tr("Opened %1: %2 nodes.").arg(file).arg(loaded.nodes.size()), false);
  }
  catch (const std::exception & e)
  {
    this->ShowMessage(
      "data", tr("Cannot open the scene: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
  }
}

void
QvemoLiverPlanningView::saveScene()
{
  auto * storage = this->GetDataStorage();
  const QString file = this->ChooseFile(tr("Save scene"), tr("Scenes (*.rs)"), true);
  if (file.isEmpty() || storage == nullptr)
  {
    return;
  }
  try
  {
    vemo::HostScene::Save(storage, file.toStdString());
    // The saved file becomes the scene named in later reports.
    m_SceneFile = file;
    if (auto * autosave = QvemoPlanningAutosave::Of(storage))
    {
      autosave->SceneSaved(file);
    }
    this->ShowMessage("data", tr("Saved %1.").arg(file), false);
  }
  catch (const std::exception & e)
  {
    this->ShowMessage(
      "data", tr("Cannot save the scene: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
  }
}

// --- 2. Vessel trees --------------------------------------------------------

void
QvemoLiverPlanningView::buildTree()
{
  vemo::DataNode::Pointer maskNode = this->Selected("vesselMaskSelector");
  if (!maskNode)
  {
    this->ShowMessage("trees", tr("Choose a vessel mask first."), true);
    return;
  }
  vemo::PlanningSteps::SkeletonizationOptions options;
  try
  {
    // Reading the start point can throw; the tree is then not built and the reason is shown.
    options.startPoint = this->GetStartPoint();
  }
  catch (const std::exception & e)
  {
    this->ShowMessage("trees", QString::fromStdString(vemo::UserMessage::FromException(e)), true);
    return;
  }
  vemo::Image::ConstPointer mask = static_cast<vemo::Image *>(maskNode->GetData());
  // A tree of the organ mask is a fat blob: asked before the long skeletonization.
  DataNode * organNode = this->OrganForChecks();
  // The mask counts as the organ when it has the organ role or is the chosen organ itself; the
  // organ mask, if any, is passed along for comparison.
  const QString problem = QString::fromStdString(vemo::PlanningPlausibility::VesselMaskProblem(
    mask,
    vemo::PlanningRoles::Of(maskNode) == Role::Organ || maskNode == organNode,
    organNode ? static_cast<vemo::Image *>(organNode->GetData()) : nullptr));
  // Declining stops here; going on keeps the problem so that the commit can show it after the tree
  // is added.
  if (!problem.isEmpty() && !GoOnDespite(m_Parent, "implausibleTreeQuestion", tr("A tree of this mask"), problem))
  {
    this->ShowMessage("trees", tr("No tree built: %1.").arg(problem), true);
    return;
  }
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  // The commit may run after the view is gone, so it reaches the view only through this guarded
  // pointer.
  QPointer<QvemoLiverPlanningView> self(this);
  this->RunStep("trees",
                [mask, options, maskNode, storage, problem, self]()
                {
                  vemo::VesselTreeData::Pointer tree = vemo::PlanningSteps::TreeFromMask(mask, options);
                  return [tree, maskNode, storage, problem, self]()
                  {
                    auto node = vemo::HostScene::Add(storage, tree, maskNode->GetName() + " tree", ParentsOf(maskNode));
                    vemo::PlanningRoles::Mark(node, Role::VesselTree);
                    if (self && !problem.isEmpty())
                    {
                      self->ShowMessage("trees", tr("Tree built, but check it: %1.").arg(problem), true);
                    }
                  };
                });
}

void
QvemoLiverPlanningView::updatePreview()
{
  auto * storage = this->GetDataStorage();
  DataNode * source = this->Selected("pruneTreeSelector");
  // If the chosen tree is the preview itself, its source is used, so pruning and smoothing always
  // start from the original tree instead of compounding.
  if (source != nullptr && source == m_Plan->GetPreviewNode())
  {
    source = m_Plan->GetPreviewSource();
  }
  if (storage == nullptr || source == nullptr || !m_TreesPage)
  {
    this->ShowMessage("trees", tr("Choose a tree to prune and smooth."), true);
    return;
  }
  try
  {
    auto * data = static_cast<vemo::VesselTreeData *>(source->GetData());
    // Only the first tree of the data is pruned and smoothed.
    vemo::VesselTreeHandle tree = data->GetVesselTreeData(0);
    const int prune = m_TreesPage->GetPruneValue();
    const int smooth = m_TreesPage->GetSmoothValue();
    if (prune > 0)
    {
      // The slider counts in tenths: a value of 25 prunes with 2.5.
      tree = vemo::VesselTreeSteps::Prune(tree, prune / 10.0f);
    }
    if (smooth > 0)
    {
      // The smooth value is a number of passes; zero, like a zero prune, skips that step.
      tree = vemo::VesselTreeSteps::Smooth(tree, static_cast<unsigned int>(smooth));
    }
    m_Plan->ShowTreePreview(source, tree);
    this->ShowMessage("trees", tr("Preview: prune %1, smooth %2 passes.").arg(prune / 10.0).arg(smooth), false);
  }
  catch (const std::exception & e)
  {
    this->ShowMessage("trees", tr("Failed: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
  }
}

void
QvemoLiverPlanningView::RemovePreview()
{
  m_Plan->ClearPreview();
}

void
QvemoLiverPlanningView::applyPreview()
{
  // A pending preview is computed now, so the kept tree matches the sliders as they stand.
  if (m_TreesPage && m_TreesPage->StopPreviewTimer())
  {
    this->updatePreview();
  }
  if (!m_Plan->GetPreviewNode())
  {
    this->ShowMessage("trees", tr("There is no preview to apply: move a slider first."), true);
    return;
  }
  // The kept tree is named after its source and the settings, e.g. source "portal tree", prune 25
  // and smooth 3 give "portal tree (pruned 2.5, smoothed 3)".
  m_Plan->KeepPreview(m_Plan->GetPreviewSource()->GetName() + " (pruned " +
                      QString::number(m_TreesPage->GetPruneValue() / 10.0).toStdString() + ", smoothed " +
                      std::to_string(m_TreesPage->GetSmoothValue()) + ")");
  // Refreshes the selectors explicitly so the kept tree can be chosen at once.
  this->StorageChanged();
  this->ShowMessage("trees", tr("The pruned and smoothed tree is kept."), false);
  // The kept tree was a helper object until now.
  this->PlanStepDone(true);
}

void
QvemoLiverPlanningView::discardPreview()
{
  if (m_TreesPage)
  {
    // A pending preview would otherwise come back after the removal.
    m_TreesPage->StopPreviewTimer();
  }
  this->RemovePreview();
  this->ShowMessage("trees", tr("Preview removed."), false);
}

// --- 3. Classification ------------------------------------------------------

void
QvemoLiverPlanningView::assignType()
{
  this->Classify(QvemoClassificationPage::Assign::Type);
}

void
QvemoLiverPlanningView::assignSegment()
{
  this->Classify(QvemoClassificationPage::Assign::Segment);
}

void
QvemoLiverPlanningView::assignStatus()
{
  this->Classify(QvemoClassificationPage::Assign::Status);
}

void
QvemoLiverPlanningView::Classify(QvemoClassificationPage::Assign what)
{
  // A running step's worker may read this tree, so the classification is not changed under it.
  if (m_Plan->IsRunning())
  {
    this->ShowMessage("classification", tr("Wait for the running step: it may read the tree."), true);
    return;
  }
  DataNode * node = this->Selected("classificationTreeSelector");
  auto * data = node ? dynamic_cast<vemo::VesselTreeData *>(node->GetData()) : nullptr;
  if (data == nullptr)
  {
    this->ShowMessage("classification", tr("Choose a tree first."), true);
    return;
  }
  // The vessels to classify are the tree's active vessel ids, set by clicking in the 3D view.
  const std::vector<int> selected = data->GetActiveVesselIds();
  if (selected.empty())
  {
    this->ShowMessage("classification", tr("Select vessels first."), true);
    return;
  }
  // Applies the classification to the selection, or to whole subtrees if the page asks for it, and
  // returns the count with closures to redo and undo it.
  const auto classified = vemo::VesselTreeSteps::ClassifySelection(
    data, m_ClassificationPage->IsWholeSubtree(), m_ClassificationPage->GetClassification(what));
  const std::size_t count = classified.selected;
  // The change is registered as one operation, so undo and redo take it back and forth as a whole.
  vemo::UndoController::GetInstance()->SetOperationEvent(
    std::make_unique<vemo::OperationEvent>(data, classified.MakeRedo(), classified.MakeUndo(), "classify vessels"));
  // Marking the node modified lets its observers and views see the new classification.
  node->Modified();
  this->ShowMessage(
    "classification", count == 1 ? tr("1 vessel classified.") : tr("%1 vessels classified.").arg(count), false);
  this->PlanStepDone(true);
}

void
QvemoLiverPlanningView::undo()
{
  this->StepThroughHistory(true);
}

void
QvemoLiverPlanningView::redo()
{
  this->StepThroughHistory(false);
}

void
QvemoLiverPlanningView::StepThroughHistory(bool back)
{
  // Undo and redo change the data as well, so they wait for a running step like Classify does.
  if (m_Plan->IsRunning())
  {
    this->ShowMessage("classification", tr("Wait for the running step: it may read the tree."), true);
    return;
  }
  auto * controller = vemo::UndoController::GetInstance();
  // False from the controller means there was nothing to undo or redo, which is not an error.
  if (!(back ? controller->Undo() : controller->Redo()))
  {
    this->ShowMessage("classification", back ? tr("Nothing to undo.") : tr("Nothing to redo."), false);
    return;
  }
  this->PlanStepDone(true);
}

// --- 4. Supply areas --------------------------------------------------------

void
QvemoLiverPlanningView::computeSupplyAreas()
{
  vemo::DataNode::Pointer organNode = this->Selected("supplyOrganSelector");
  vemo::DataNode::Pointer treeNode = this->Selected("supplyTreeSelector");
  if (!organNode || !treeNode)
  {
    this->ShowMessage("supply", tr("Choose an organ mask and a tree first."), true);
    return;
  }
  const auto mode = m_SupplyPage->GetMode();
  const std::string name = m_SupplyPage->GetAreasName();
  vemo::Image::ConstPointer organ = static_cast<vemo::Image *>(organNode->GetData());
  vemo::VesselTreeData::ConstPointer tree = static_cast<vemo::VesselTreeData *>(treeNode->GetData());
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  // The commit shows the legend only if the supply page still exists.
  QPointer<QvemoSupplyAreasPage> legend = m_SupplyPage;
  this->RunStep("supply",
                [organ, tree, mode, name, treeNode, storage, legend]()
                {
                  vemo::Image::Pointer areas = vemo::PlanningSteps::SupplyAreas(organ, tree, mode);
                  return [areas, name, tree, mode, treeNode, storage, legend]()
                  {
                    // The areas are added with the tree and its mode; the lookup table of the
                    // added node gives the legend its colours.
                    auto node = vemo::HostScene::AddSupplyAreas(storage, areas, name, tree, treeNode, mode);
                    const vemo::LookupTable::Pointer colours =
                      dynamic_cast<vemo::LookupTableProperty *>(node->GetProperty("LookupTable"))->GetLookupTable();
                    if (legend)
                    {
                      legend->ShowLegend(name, areas, mode, colours);
                    }
                  };
                });
}

// --- 5. Safety margin ------------------------------------------------------

void
QvemoLiverPlanningView::computeMargin()
{
  vemo::DataNode::Pointer tumorNode = this->Selected("marginTumorSelector");
  if (!tumorNode)
  {
    this->ShowMessage("margin", tr("Choose a tumour mask first."), true);
    return;
  }
  const double millimetres = m_MarginPage->GetMillimetres();
  vemo::Image::ConstPointer tumor = static_cast<vemo::Image *>(tumorNode->GetData());
  DataNode * organNode = this->OrganForChecks();
  // Without an organ on either page, the plausibility check gets a null organ.
  vemo::Image::ConstPointer organ = organNode ? static_cast<vemo::Image *>(organNode->GetData()) : nullptr;
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  const std::string marginName = m_MarginPage->GetMarginName();
  QPointer<QvemoLiverPlanningView> self(this);
  this->RunStep(
    "margin",
    [tumor, organ, millimetres, marginName, tumorNode, storage, self]()
    {
      // The margin, its surface and its plausibility check are all computed in the work closure;
      // only the question is left for the commit.
      vemo::Image::Pointer margin = vemo::PlanningSteps::SafetyMargin(tumor, millimetres);
      vemo::Surface::Pointer surface = vemo::PlanningSceneParts::SurfaceOfMask(margin, "safety margin");
      const QString problem = QString::fromStdString(vemo::PlanningPlausibility::MarginProblem(organ, margin));
      return [margin, surface, marginName, tumorNode, storage, problem, self]()
      {
        if (!problem.isEmpty())
        {
          // With the view gone no question can be asked, so an implausible margin is then not
          // added.
          if (!self || !GoOnDespite(self->m_Parent, "implausibleMarginQuestion", tr("The safety margin"), problem))
          {
            if (self)
            {
              self->ShowMessage("margin", tr("No margin added: %1.").arg(problem), true);
            }
            return;
          }
          // The margin is added with a warning that stays instead of "Done.", since StepEnded
          // keeps a message that is not "Running...".
          self->ShowMessage("margin", tr("Margin added, but check it: %1.").arg(problem), true);
        }
        vemo::HostScene::AddMargin(storage, margin, marginName, tumorNode, surface);
      };
    });
}

// --- 6. Proposals ----------------------------------------------------------

QString
QvemoLiverPlanningView::ProposalNameProblem(const QString & name) const
{
  // Leading and trailing spaces are ignored: "  A " counts as "A" and is refused if a proposal "A"
  // exists.
  if (name.trimmed().isEmpty())
  {
    return tr("Give the proposal a name.");
  }
  if (auto * storage = this->GetDataStorage())
  {
    const auto all = storage->GetAll();
    for (const auto & node : *all)
    {
      // Only proposal nodes count, so a mask or tree with the same name does not block the name.
      if (NodeSelector::IsProposal(node) && QString::fromStdString(node->GetName()) == name.trimmed())
      {
        return tr("A proposal named \"%1\" exists already: choose another name.").arg(name.trimmed());
      }
    }
  }
  return QString();
}

void
QvemoLiverPlanningView::propose()
{
  const QString name = m_ProposalsPage->GetProposalName();
  if (const QString problem = this->ProposalNameProblem(name); !problem.isEmpty())
  {
    this->ShowMessage("proposals", problem, true);
    return;
  }
  const auto * entry = vemo::ResectionProposalGeneratorRegistry::Find(m_ProposalsPage->GetGenerator());
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
  vemo::DataNode::Pointer treeNode = this->Selected("proposalTreeSelector");
  vemo::DataNode::Pointer marginNode = this->Selected("proposalMarginSelector");
  // A generator that needs a safety margin also needs one chosen; the message names the margin
  // only in that case.
  if (entry == nullptr || !organNode || !treeNode || (entry->needsSafetyMargin && !marginNode))
  {
    this->ShowMessage("proposals",
                      tr("Choose an organ mask, a tree%1 first.")
                        .arg(entry && entry->needsSafetyMargin ? tr(" and a safety margin") : QString()),
                      true);
    return;
  }
  const std::string generator = entry->name;
  vemo::Image::ConstPointer organ = static_cast<vemo::Image *>(organNode->GetData());
  vemo::VesselTreeData::ConstPointer tree = static_cast<vemo::VesselTreeData *>(treeNode->GetData());
  vemo::Image::ConstPointer margin =
    entry->needsSafetyMargin ? static_cast<vemo::Image *>(marginNode->GetData()) : nullptr;
  // The proposal is placed below the margin node for margin-based generators, else below the tree.
  vemo::DataNode::Pointer source = entry->needsSafetyMargin ? marginNode : treeNode;
  vemo::Image::ConstPointer tumour = this->ProposalTumour(organNode);
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  QPointer<QvemoLiverPlanningView> self(this);
  this->RunStep("proposals",
                [generator, organ, tree, margin, tumour, source, storage, name, self]()
                {
                  std::vector<const vemo::Image *> tumours;
                  if (tumour)
                  {
                    tumours.push_back(tumour);
                  }
                  // The proposal and its plausibility checks are computed in the work closure; the
                  // margin check only runs when a margin is used.
                  auto proposal = vemo::PlanningSteps::Propose(generator, organ, tree, margin, tumours);
                  QStringList problems;
                  for (const std::string & problem :
                       { margin ? vemo::PlanningPlausibility::MarginProblem(organ, margin) : std::string(),
                         vemo::PlanningPlausibility::ResectionProblem(proposal->GetRPDescriptor()) })
                  {
                    if (!problem.empty())
                    {
                      problems << QString::fromStdString(problem);
                    }
                  }
                  return [proposal, source, storage, name, problems, self]()
                  {
                    if (self)
                    {
                      // The name is checked again, since another proposal may have taken it while
                      // the step ran; throwing fails the step with that text.
                      if (const QString problem = self->ProposalNameProblem(name); !problem.isEmpty())
                      {
                        throw std::runtime_error(problem.toStdString());
                      }
                    }
                    if (!problems.isEmpty())
                    {
                      const QString text = problems.join("; ");
                      // With the view gone, an implausible proposal is not added, as nobody can be
                      // asked.
                      if (!self ||
                          !GoOnDespite(self->m_Parent, "implausibleProposalQuestion", tr("The proposal"), text))
                      {
                        if (self)
                        {
                          self->ShowMessage("proposals", tr("No proposal added: %1.").arg(text), true);
                        }
                        return;
                      }
                    }
                    vemo::HostScene::AddProposal(storage, proposal, name.toStdString(), source);
                    if (self)
                    {
                      // Writes "Done." or the tumour-in-remnant warning to the page; the problem
                      // warning below builds on that text.
                      self->ShowTumourInRemnant(*proposal->GetRPDescriptor(), QString());
                      if (!problems.isEmpty())
                      {
                        // Never "Done." after an implausible result: the warning, and the remnant's.
                        const QString remnant = self->GetPageMessage("proposals");
                        self->ShowMessage("proposals",
                                          tr("Proposal added, but check it: %1.").arg(problems.join("; ")) +
                                            (remnant.startsWith(tr("Done")) ? QString() : " " + remnant),
                                          true);
                      }
                    }
                  };
                });
}

void
QvemoLiverPlanningView::proposeByPlane()
{
  const QString name = m_ProposalsPage->GetProposalName();
  if (const QString problem = this->ProposalNameProblem(name); !problem.isEmpty())
  {
    this->ShowMessage("proposals", problem, true);
    return;
  }
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
  DataNode * landmarkNode = this->Selected("landmarkSelector");
  // The cut needs an organ and a point set of landmarks.
  if (!organNode || landmarkNode == nullptr)
  {
    this->ShowMessage("proposals", tr("Choose an organ mask and a point set of landmarks first."), true);
    return;
  }
  // The landmark positions are copied now, so later edits of the points do not reach the running
  // step.
  const std::vector<vemo::Point3D> landmarks = static_cast<vemo::PointSet *>(landmarkNode->GetData())->GetPositions();
  const bool flip = m_ProposalsPage->IsFlipped();
  vemo::Image::ConstPointer organ = static_cast<vemo::Image *>(organNode->GetData());
  // The side rule takes the page's tumour, else its safety margin.
  vemo::Image::ConstPointer tumour = this->ProposalTumour(organNode);
  vemo::DataNode::Pointer marginNode = this->Selected("proposalMarginSelector");
  // A margin that is the organ itself is ignored, as is a margin node whose data is not an image.
  vemo::Image::ConstPointer margin =
    marginNode && marginNode != organNode ? dynamic_cast<vemo::Image *>(marginNode->GetData()) : nullptr;
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  // The vessels the cut crosses are looked for in the trees shown.
  std::vector<vemo::VesselTreeHandle> trees;
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    auto * tree = dynamic_cast<vemo::VesselTreeData *>(node->GetData());
    // Only visible trees with a first tree count; hidden trees are left out of the crossing check.
    if (tree != nullptr && node->IsVisible(nullptr) && tree->GetVesselTreeData(0))
    {
      trees.push_back(tree->GetVesselTreeData(0));
    }
  }
  const double marginMm = m_MarginPage ? m_MarginPage->GetMillimetres() : vemo::CutFeedbackSteps::DefaultMarginMm;
  QPointer<QvemoLiverPlanningView> self(this);
  this->RunStep(
    "proposals",
    [organ, landmarks, flip, tumour, margin, organNode, storage, name, trees, marginMm, self]()
    {
      std::vector<const vemo::Image *> tumours;
      if (tumour)
      {
        tumours.push_back(tumour);
      }
      auto proposal = vemo::PlanningSteps::ProposeByPlane(organ, landmarks, flip, tumours, margin);
      // The cut's feedback is measured against the organ, the tumour and the trees, and recorded
      // in the proposal's descriptor so that later views of it can show the figures.
      const auto feedback = vemo::CutFeedbackSteps::Measure(proposal.cut, organ, tumours, trees);
      vemo::CutFeedbackSteps::Record(feedback, proposal.generator->GetRPDescriptor());
      const QString problem =
        QString::fromStdString(vemo::PlanningPlausibility::ResectionProblem(proposal.generator->GetRPDescriptor()));
      return [proposal, organ, landmarks, organNode, storage, name, problem, feedback, marginMm, self]()
      {
        if (self)
        {
          // Rechecked at commit time, like in propose, since the name may have been taken
          // meanwhile.
          if (const QString nameProblem = self->ProposalNameProblem(name); !nameProblem.isEmpty())
          {
            throw std::runtime_error(nameProblem.toStdString());
          }
        }
        // An implausible cut is added only after an explicit yes; with the view gone it is
        // dropped.
        if (!problem.isEmpty() &&
            (!self || !GoOnDespite(self->m_Parent, "implausibleProposalQuestion", tr("The cut"), problem)))
        {
          if (self)
          {
            self->ShowMessage("proposals", tr("No proposal added: %1.").arg(problem), true);
          }
          return;
        }
        auto proposalNode =
          vemo::HostScene::AddPlaneProposal(storage, proposal, organ, landmarks, name.toStdString(), organNode);
        // The feedback is stored next to the proposal, using the margin read when the step
        // started.
        vemo::CutFeedbackSteps::AddToStorage(storage, proposalNode, name.toStdString(), feedback, marginMm);
        if (self)
        {
          // The side text from the cut is shown with "Done" or with the warning.
          self->ShowTumourInRemnant(*proposal.generator->GetRPDescriptor(), QString::fromStdString(proposal.sideText));
          if (self->m_ProposalsPage)
          {
            self->m_ProposalsPage->GetCutFeedback()->Show(*proposal.generator->GetRPDescriptor(), marginMm);
          }
          if (!problem.isEmpty())
          {
            // Never "Done." after an implausible result.
            const QString remnant = self->GetPageMessage("proposals");
            self->ShowMessage("proposals",
                              tr("Proposal added, but check it: %1.").arg(problem) +
                                (remnant.startsWith(tr("Done")) ? QString() : " " + remnant),
                              true);
          }
        }
      };
    });
}

vemo::Image::ConstPointer
QvemoLiverPlanningView::ProposalTumour(const DataNode * organNode)
{
  // The organ itself is never taken for the tumour.
  DataNode * tumourNode = this->Selected("proposalTumorSelector");
  // Null without a tumour choice or when it is the organ; a node whose data is not an image also
  // gives null.
  if (tumourNode == nullptr || tumourNode == organNode)
  {
    return nullptr;
  }
  return dynamic_cast<vemo::Image *>(tumourNode->GetData());
}

void
QvemoLiverPlanningView::ShowTumourInRemnant(const vemo::ResectionProposalDescriptorProperty & descriptor,
                                            const QString & side)
{
  QString text = side.isEmpty() ? tr("Done.") : tr("Done: %1.").arg(side);
  // Warns only when the descriptor has a tumour figure and it is above zero; the amount is shown
  // with one decimal, e.g. 3.46 ml as "3.5".
  const bool warn = descriptor.HasTumourInRemnant() && descriptor.GetTumourInRemnantMl() > 0.0;
  if (warn)
  {
    text = tr("Warning: this proposal leaves %1 ml of tumour in the remaining part.")
             .arg(descriptor.GetTumourInRemnantMl(), 0, 'f', 1) +
           (side.isEmpty() ? QString() : QStringLiteral(" (") + side + QStringLiteral(")"));
  }
  // The warning is shown as an error, so it is marked red.
  this->ShowMessage("proposals", text, warn);
}

void
QvemoLiverPlanningView::updateComparison()
{
  if (m_ProposalsPage)
  {
    m_ProposalsPage->ShowComparison(this->GetDataStorage());
  }
}

// --- 7. Volumetry ----------------------------------------------------------

void
QvemoLiverPlanningView::updateVolumetry()
{
  // Results are cleared first, so a missing descriptor or a failure leaves none kept.
  m_ShownVolumetry.reset();
  m_ShownRemnant.reset();
  if (!m_VolumetryPage)
  {
    return;
  }
  m_VolumetryPage->Clear();
  DataNode * node = this->Selected("volumetryProposalSelector");
  auto * descriptor =
    node ? dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(node->GetProperty("ResectionProposalDescriptor"))
         : nullptr;
  if (descriptor == nullptr)
  {
    return;
  }
  try
  {
    // The page computes the figures; the report and the remnant are kept for later use.
    const auto [report, remnant] = m_VolumetryPage->Show(descriptor);
    m_ShownVolumetry = report;
    m_ShownRemnant = remnant;
    // A success clears any earlier error on the page.
    this->ShowMessage("volumetry", QString(), false);
  }
  catch (const std::exception & e)
  {
    this->ShowMessage(
      "volumetry", tr("Failed: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
  }
}

// --- 8. Screenshots and report ---------------------------------------------

bool
QvemoLiverPlanningView::DrawPictures(const vemo::PlanningSceneParts & parts,
                                     const QString & folder,
                                     const std::function<void(const QStringList & files)> & then)
{
  auto * storage = this->GetDataStorage();
  if (storage == nullptr || !m_Pictures)
  {
    return false;
  }
  // Drawing counts as a step, so it waits for any plan step or drawing.
  if (this->IsStepRunning())
  {
    this->ShowMessage("output", tr("Another step is running: wait for it or cancel it."), true);
    return false;
  }
  try
  {
    m_Pictures->Start(
      storage, parts, folder, vemo::PlanningReport::PictureSeriesOf(parts), vemo::PlanningScreenshots::Options{});
  }
  catch (const itk::ExceptionObject & e)
  {
    this->ShowMessage("output", tr("Failed: %1").arg(QString::fromStdString(e.GetDescription())), true);
    return false;
  }
  catch (const std::exception & e)
  {
    this->ShowMessage(
      "output", tr("Failed: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
    return false;
  }
  // Set only once drawing has started; the callback receives the drawn files when drawing
  // succeeds.
  m_PicturesDone = then;
  m_JobPage = "output";
  this->ShowMessage("output", tr("Drawing the pictures..."), false);
  this->SetBusy(true);
  return true;
}

void
QvemoLiverPlanningView::PicturesEnded(bool succeeded, bool cancelled, const QString & error, const QStringList & files)
{
  // The callback is taken out before running, so it runs at most once and may start a new drawing
  // with its own.
  const auto then = std::move(m_PicturesDone);
  m_PicturesDone = nullptr;
  if (succeeded && then)
  {
    // The rest of the output (the report's text) follows as a step of its own.
    this->SetBusy(false);
    this->ShowMessage("output", tr("Running..."), false);
    then(files);
    // If the callback started a plan step, that step's PollPlan ends the output instead.
    if (m_Plan->IsRunning())
    {
      return;
    }
  }
  // Drawing logs no step warnings of its own.
  m_StepWarnings.clear();
  // Otherwise the drawing ends here; the screenshot message written by the callback is not
  // "Running...", so StepEnded keeps it.
  this->StepEnded("output", succeeded, cancelled, error);
}

/** The scene's parts for the pictures, or none with the reason on the page.
 * Finding them adds the surfaces of parts that are only masks. */
std::optional<vemo::PlanningSceneParts>
QvemoLiverPlanningView::PartsForPictures()
{
  auto * storage = this->GetDataStorage();
  if (storage == nullptr)
  {
    return std::nullopt;
  }
  try
  {
    return vemo::PlanningSceneParts::Find(storage);
  }
  catch (const std::exception & e)
  {
    this->ShowMessage(
      "output", tr("Failed: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
    return std::nullopt;
  }
}

void
QvemoLiverPlanningView::writeScreenshots()
{
  const QString folder = this->ChooseDirectory(tr("Folder for the screenshots"));
  // A cancelled folder dialog skips the search, which would otherwise add surfaces to the scene.
  const auto parts = folder.isEmpty() ? std::nullopt : this->PartsForPictures();
  if (!parts)
  {
    return;
  }
  QPointer<QvemoLiverPlanningView> self(this);
  this->DrawPictures(*parts,
                     folder,
                     [self, folder](const QStringList & files)
                     {
                       if (self)
                       {
                         self->ShowMessage(
                           "output", tr("%1 screenshots written to %2.").arg(files.size()).arg(folder), false);
                       }
                     });
}

void
QvemoLiverPlanningView::writeReport()
{
  auto * storage = this->GetDataStorage();
  if (storage == nullptr)
  {
    return;
  }
  const QString file = this->ChooseFile(tr("Planning report"), tr("HTML files (*.html)"), true);
  if (file.isEmpty())
  {
    return;
  }
  vemo::PlanningReport::Options options;
  if (m_VolumetryPage)
  {
    options.bodyWeight = m_VolumetryPage->GetBodyWeight();
    options.minimumRemnantPercent = m_VolumetryPage->GetThresholds().minimumRemnantPercent;
    options.minimumRemnantBodyWeightPercent = m_VolumetryPage->GetThresholds().minimumRemnantBodyWeightPercent;
  }
  // A scene never opened or saved in this view is named "(scene not saved)".
  const vemo::PlanningReport::Inputs inputs{ m_SceneFile.isEmpty() ? std::string("(scene not saved)")
                                                                   : m_SceneFile.toStdString(),
                                             m_SceneDataFiles,
                                             vemo::PlanningScreenshots::PatientOf(storage) };
  try
  {
    // An output that cannot be written fails before anything is drawn.
    vemo::PlanningReport::Check(file.toStdString(), options);
  }
  catch (const std::exception & e)
  {
    const std::string problem = e.what();
    // The failure goes through RunStep as a step whose work throws, so it ends like any failed
    // output step, with "Failed: ..." on the page and stepFinished emitted.
    this->RunStep("output", [problem]() -> std::function<void()> { throw std::runtime_error(problem); });
    return;
  }
  // The pictures are drawn here on the GUI thread into a folder of their own;
  // the report's text is put together on the worker.
  auto pictures = std::make_shared<QTemporaryDir>();
  if (!pictures->isValid())
  {
    this->ShowMessage("output", tr("Failed: no folder for the report's pictures"), true);
    return;
  }
  const auto found = this->PartsForPictures();
  if (!found)
  {
    return;
  }
  const vemo::PlanningSceneParts parts = *found;
  QPointer<QvemoLiverPlanningView> self(this);
  this->DrawPictures(parts,
                     pictures->path(),
                     [self, pictures, parts, inputs, file, options](const QStringList & files)
                     {
                       if (!self)
                       {
                         return;
                       }
                       // The drawn files are passed to the report as plain strings.
                       std::vector<std::string> names;
                       for (const QString & f : files)
                       {
                         names.push_back(f.toStdString());
                       }
                       self->RunStep("output",
                                     [pictures, parts, inputs, file, options, names, self]()
                                     {
                                       // The report's text is composed in the step's work closure
                                       // from the parts, the inputs and the pictures; the commit
                                       // only shows where it went.
                                       vemo::PlanningReport::Compose(parts, inputs, names, file.toStdString(), options);
                                       return [file, self]()
                                       {
                                         if (self)
                                         {
                                           self->ShowMessage("output", tr("Report written to %1.").arg(file), false);
                                         }
                                       };
                                     });
                     });
}
