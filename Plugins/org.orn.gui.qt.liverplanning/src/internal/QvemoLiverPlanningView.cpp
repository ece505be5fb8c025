#include "QvemoLiverPlanningView.h"

#include "QvemoLandmarkList.h"

#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExp>
#include <QSignalBlocker>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

#include <itkCommand.h>

#include "QvemoColourLegend.h"
#include "QvemoCutFeedbackPanel.h"
#include "QvemoFunctionalRemnantBox.h"
#include "QvemoPlanningInteraction.h"
#include "QvemoPlanningAutosave.h"
#include "QvemoPlanningChoices.h"
#include "QvemoPlanningPictures.h"
#include "QvemoQuestion.h"
#include "QvemoSelectedVesselCount.h"
#include "vemoCombineSteps.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoFileWriterRegistry.h"
#include "vemoDeformablePlane.h"
#include "vemoHostScene.h"
#include "vemoLookupTableProperty.h"
#include "vemoNodeSelector.h"
#include "vemoPageLayout.h"
#include "vemoOperationEvent.h"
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
#include "vemoSupplyAreaLegend.h"
#include "vemoSurface.h"
#include "vemoTumourDistanceColouring.h"
#include "vemoUndoController.h"
#include "vemoUserMessage.h"
#include "vemoVesselTreeClassificationOperation.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeSteps.h"

using vemo::DataNode;
using vemo::NodeSelector;

const char * const QvemoLiverPlanningView::VIEW_ID = "org.orn.views.liverplanning";

namespace
{
using Calculator = vemo::VascularSupplyAreasCalculator;

/** The supply area modes in the order of their values. */
const std::vector<std::pair<Calculator::CalculationMode, const char *>> SupplyModes = {
  { Calculator::OnlyDefinedPortaBySegment, "Portal vein by segment (defined segments only)" },
  { Calculator::PortaBySegment, "Portal vein by segment" },
  { Calculator::OnlyDefinedHepaBySegment, "Hepatic veins by segment (defined segments only)" },
  { Calculator::HepaBySegment, "Hepatic veins by segment" },
  { Calculator::EntireTreeBySegment, "Entire tree by segment" },
  { Calculator::EntireTreeByType, "Entire tree by vessel type" },
  { Calculator::ResectionStatusPorta, "Portal vein by resection status" },
  { Calculator::ResectionStatusPortaFlagged, "Portal vein by resection status (flagged)" },
  { Calculator::ResectionStatusHepa, "Hepatic veins by resection status" },
  { Calculator::ResectionStatusHepaFlagged, "Hepatic veins by resection status (flagged)" },
};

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

QString
Number(double value, int decimals)
{
  return QString::number(value, 'f', decimals);
}

using Role = vemo::PlanningRoles::Role;

/** The default tier of the nodes of a planning role. */
NodeSelector::Filter
HasRole(Role role)
{
  return [role](const DataNode * node) { return vemo::PlanningRoles::Of(node) == role; };
}

const NodeSelector::Filter AnyNode = [](const DataNode *) { return true; };

/** Trees named after the portal vein first: the supply areas' and proposals' default mode. */
const NodeSelector::Filter PortalTree = [](const DataNode * node)
{ return QString::fromStdString(node->GetName()).contains("portal", Qt::CaseInsensitive); };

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
  return QvemoQuestion::Ask(parent, question) == QMessageBox::Yes;
}
} // namespace

QvemoLiverPlanningView::QvemoLiverPlanningView()
  : m_Plan(vemo::PlanInProgress::New())
  , m_Pictures(new QvemoPlanningPictures(this))
{
  // The plan calls back on its worker; the outcome is taken on the GUI thread.
  m_Plan->SetFinishedCallback([this]() { QMetaObject::invokeMethod(this, "PollPlan", Qt::QueuedConnection); });
  connect(m_Pictures, &QvemoPlanningPictures::finished, this, &QvemoLiverPlanningView::PicturesEnded);
}

QvemoLiverPlanningView::~QvemoLiverPlanningView()
{
  if (auto * storage = this->GetDataStorage(); storage != nullptr && m_StorageObserver != 0)
  {
    storage->RemoveObserver(m_StorageObserver);
  }
  delete m_Interaction;
  delete m_Pictures;
  // Waits for a running step and drops its result.
  m_Plan->SetFinishedCallback(nullptr);
  m_Plan = nullptr;
}

void
QvemoLiverPlanningView::SetDataStorage(vemo::DataStorage * storage)
{
  if (auto * old = this->GetDataStorage(); old != nullptr && m_StorageObserver != 0)
  {
    old->RemoveObserver(m_StorageObserver);
    m_StorageObserver = 0;
  }
  QvemoFunctionality::SetDataStorage(storage);
  m_Plan->SetDataStorage(storage);
  if (storage != nullptr)
  {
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
  this->StorageChanged();
}

void
QvemoLiverPlanningView::CreateQtPartControl(QWidget * parent)
{
  if (!m_Parent.isNull())
  {
    return;
  }
  m_Parent = parent;
  auto * layout = new QVBoxLayout(parent);
  auto * pages = new QToolBox(parent);
  pages->setObjectName("pages");
  layout->addWidget(pages);

  auto selector = [this](const QString & name, NodeSelector::Filter filter, std::vector<NodeSelector::Filter> defaults,
                         const QString & tip)
  {
    auto * box = new NodeSelector(std::move(filter), std::move(defaults));
    box->setObjectName(name);
    box->setToolTip(tip);
    m_Selectors.push_back(box);
    return box;
  };
  auto button = [this](const QString & name, const QString & text, const QString & tip, bool step)
  {
    auto * b = new QPushButton(text);
    b->setObjectName(name);
    b->setToolTip(tip);
    if (step)
    {
      m_StepButtons.push_back(b);
    }
    return b;
  };
  auto page = [this, pages](const QString & name, const QString & title)
  {
    auto * widget = new QWidget;
    widget->setObjectName(name + "Page");
    auto * form = new QFormLayout(widget);
    auto * message = new QLabel;
    message->setObjectName(name + "Message");
    message->setWordWrap(true);
    m_Messages[name] = message;
    pages->addItem(widget, title);
    return form;
  };
  auto finish = [this](QFormLayout * form, const QString & name) { form->addRow(m_Messages[name]); };

  // 1. Data
  {
    auto * form = page("data", tr("1. Data"));
    m_DataSummary = new QLabel;
    m_DataSummary->setObjectName("dataSummary");
    m_DataSummary->setWordWrap(true);
    form->addRow(m_DataSummary);
    auto * row = new QHBoxLayout;
    auto * open = button("openSceneButton", tr("Open scene..."), tr("Adds the nodes of a scene file"), false);
    auto * save = button("saveSceneButton", tr("Save scene..."), tr("Saves every node as a scene file"), false);
    connect(open, &QPushButton::clicked, this, &QvemoLiverPlanningView::openScene);
    connect(save, &QPushButton::clicked, this, &QvemoLiverPlanningView::saveScene);
    row->addWidget(open);
    row->addWidget(save);
    form->addRow(row);
    finish(form, "data");
  }
  // 2. Vessel trees
  {
    auto * form = page("trees", tr("2. Vessel trees"));
    form->addRow(tr("Vessel mask"),
                 selector("vesselMaskSelector", NodeSelector::IsImage, { HasRole(Role::VesselMask) },
                          tr("The mask to build a tree from")));
    m_StartPoint = new QLineEdit;
    m_StartPoint->setObjectName("startPointEdit");
    m_StartPoint->setPlaceholderText(tr("automatic"));
    m_StartPoint->setToolTip(tr("Where the tree starts: x y z in mm (a click in a slice view fills it); "
                                "empty for the skeleton's entry point"));
    m_CrosshairStart = button("crosshairStartButton", tr("Use crosshair"),
                              tr("Takes the crosshair position of the slice views as start point"), false);
    m_CrosshairStart->setEnabled(!m_MultiWidget.isNull());
    connect(m_CrosshairStart, &QPushButton::clicked, this, &QvemoLiverPlanningView::useCrosshairAsStartPoint);
    m_PickStart = button("pickStartButton", tr("Pick in view"),
                         tr("The next click in a slice view, or on a surface in the 3D view, gives the start point"),
                         false);
    m_PickStart->setCheckable(true);
    connect(m_PickStart, &QPushButton::toggled, this, &QvemoLiverPlanningView::pickStartPoint);
    auto * startRow = new QHBoxLayout;
    startRow->addWidget(m_StartPoint);
    startRow->addWidget(m_CrosshairStart);
    startRow->addWidget(m_PickStart);
    form->addRow(tr("Start point"), startRow);
    auto * build = button("buildTreeButton", tr("Build tree"), tr("Skeletonizes the mask into a vessel tree"), true);
    connect(build, &QPushButton::clicked, this, &QvemoLiverPlanningView::buildTree);
    form->addRow(build);

    form->addRow(tr("Tree"),
                 selector("pruneTreeSelector", NodeSelector::IsVesselTree, { AnyNode }, tr("The tree to prune and smooth")));
    m_PruneSlider = new QSlider(Qt::Horizontal);
    m_PruneSlider->setObjectName("pruneSlider");
    m_PruneSlider->setRange(0, 500);
    m_PruneSlider->setToolTip(tr("Removes terminal branches whose relevance is below a tenth of this value"));
    form->addRow(tr("Prune"), m_PruneSlider);
    m_SmoothSlider = new QSlider(Qt::Horizontal);
    m_SmoothSlider->setObjectName("smoothSlider");
    m_SmoothSlider->setRange(0, 20);
    m_SmoothSlider->setToolTip(tr("Passes of centre line and diameter smoothing"));
    form->addRow(tr("Smooth"), m_SmoothSlider);
    m_PreviewTimer = new QTimer(this);
    m_PreviewTimer->setSingleShot(true);
    m_PreviewTimer->setInterval(250);
    connect(m_PreviewTimer, &QTimer::timeout, this, &QvemoLiverPlanningView::updatePreview);
    connect(m_PruneSlider, &QSlider::valueChanged, m_PreviewTimer, qOverload<>(&QTimer::start));
    connect(m_SmoothSlider, &QSlider::valueChanged, m_PreviewTimer, qOverload<>(&QTimer::start));
    auto * row = new QHBoxLayout;
    auto * apply = button("applyPreviewButton", tr("Apply"), tr("Keeps the preview as a tree of its own"), false);
    auto * discard = button("discardPreviewButton", tr("Discard"), tr("Removes the preview"), false);
    connect(apply, &QPushButton::clicked, this, &QvemoLiverPlanningView::applyPreview);
    connect(discard, &QPushButton::clicked, this, &QvemoLiverPlanningView::discardPreview);
    row->addWidget(apply);
    row->addWidget(discard);
    form->addRow(row);
    finish(form, "trees");
  }
  // 3. Classification
  {
    auto * form = page("classification", tr("3. Classification"));
    form->addRow(tr("Tree"),
                 selector("classificationTreeSelector", NodeSelector::IsVesselTree, { AnyNode }, tr("The tree whose selected "
                                                                                         "vessels are classified")));
    // How many vessels the palette below classifies, following every pick.
    m_SelectionCount = new QvemoSelectedVesselCount;
    m_SelectionCount->setObjectName("selectedVesselCount");
    form->addRow(m_SelectionCount);
    connect(this->GetSelector("classificationTreeSelector"), qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this]()
            {
              DataNode * treeNode = this->Selected("classificationTreeSelector");
              m_SelectionCount->SetTree(treeNode ? dynamic_cast<vemo::VesselTreeData *>(treeNode->GetData()) : nullptr);
            });
    m_PickVessels = button("pickVesselsButton", tr("Pick vessels in 3D"),
                           tr("A click on a vessel in the 3D view selects it, Shift and a click adds or removes "
                              "it, a click on nothing clears the selection"),
                           false);
    m_PickVessels->setCheckable(true);
    connect(m_PickVessels, &QPushButton::toggled, this, &QvemoLiverPlanningView::pickVessels);
    // Picking follows the chosen tree, and ends without one.
    this->FollowSelector("classificationTreeSelector", QvemoPlanningInteraction::Mode::Vessels,
                         &QvemoLiverPlanningView::pickVessels);
    form->addRow(m_PickVessels);
    m_Subtree = new QCheckBox(tr("Whole subtree"));
    m_Subtree->setObjectName("subtreeCheck");
    m_Subtree->setToolTip(tr("Classifies the selected vessels with everything below them"));
    form->addRow(m_Subtree);
    m_TypeCombo = new QComboBox;
    m_TypeCombo->setObjectName("typeCombo");
    for (int t = 0; t < vemo::VesselClassification::NumberOfBloodVesselTypes; ++t)
    {
      m_TypeCombo->addItem(QString::fromStdString(vemo::VesselClassification::GetNameOfBloodVesselType(
                             static_cast<vemo::VesselClassification::BloodVesselType>(t))),
                           t);
    }
    m_SegmentCombo = new QComboBox;
    m_SegmentCombo->setObjectName("segmentCombo");
    for (int s = 1; s < vemo::VesselClassification::NumberOfSegmentTypes; ++s)
    {
      m_SegmentCombo->addItem(QString::fromStdString(vemo::VesselClassification::GetNameOfSegmentType(
                                static_cast<vemo::VesselClassification::SegmentType>(s))),
                              s);
    }
    m_StatusCombo = new QComboBox;
    m_StatusCombo->setObjectName("statusCombo");
    for (int s = 1; s < vemo::VesselClassification::NumberOfResectionStatuses; ++s)
    {
      m_StatusCombo->addItem(QString::fromStdString(vemo::VesselClassification::GetNameOfResectionStatus(
                               static_cast<vemo::VesselClassification::ResectionStatus>(s))),
                             s);
    }
    auto addAssign = [&](QComboBox * combo, const QString & name, const QString & label, void (QvemoLiverPlanningView::*slot)())
    {
      auto * row = new QHBoxLayout;
      row->addWidget(combo);
      // Disabled while a step runs: a running step may read the tree.
      auto * b = button(name, tr("Assign"), tr("Gives the selected vessels this %1").arg(label), true);
      connect(b, &QPushButton::clicked, this, slot);
      row->addWidget(b);
      form->addRow(label, row);
    };
    addAssign(m_TypeCombo, "assignTypeButton", tr("vessel type"), &QvemoLiverPlanningView::assignType);
    addAssign(m_SegmentCombo, "assignSegmentButton", tr("segment"), &QvemoLiverPlanningView::assignSegment);
    addAssign(m_StatusCombo, "assignStatusButton", tr("resection status"), &QvemoLiverPlanningView::assignStatus);
    auto * row = new QHBoxLayout;
    auto * undoButton = button("undoButton", tr("Undo"), tr("Undoes the last action"), true);
    auto * redoButton = button("redoButton", tr("Redo"), tr("Redoes the last undone action"), true);
    connect(undoButton, &QPushButton::clicked, this, &QvemoLiverPlanningView::undo);
    connect(redoButton, &QPushButton::clicked, this, &QvemoLiverPlanningView::redo);
    row->addWidget(undoButton);
    row->addWidget(redoButton);
    form->addRow(row);
    finish(form, "classification");
  }
  // 4. Supply areas
  {
    auto * form = page("supply", tr("4. Supply areas"));
    form->addRow(tr("Organ"), selector("supplyOrganSelector", NodeSelector::IsImage, { HasRole(Role::Organ) }, tr("The organ mask")));
    form->addRow(tr("Tree"), selector("supplyTreeSelector", NodeSelector::IsVesselTree, { PortalTree, AnyNode }, tr("The supplying tree")));
    m_ModeCombo = new QComboBox;
    m_ModeCombo->setObjectName("supplyModeCombo");
    for (const auto & [mode, name] : SupplyModes)
    {
      m_ModeCombo->addItem(tr(name), static_cast<int>(mode));
    }
    form->addRow(tr("Mode"), m_ModeCombo);
    auto * compute = button("computeSupplyButton", tr("Compute supply areas"), tr("Labels the organ by the vessels "
                                                                                 "nearest to each voxel"), true);
    connect(compute, &QPushButton::clicked, this, &QvemoLiverPlanningView::computeSupplyAreas);
    form->addRow(compute);
    // What the overlay's colours stand for, with the volume of each supply area.
    m_SupplyLegend = new QvemoColourLegend;
    m_SupplyLegend->setObjectName("supplyLegend");
    form->addRow(m_SupplyLegend);
    finish(form, "supply");
  }
  // 5. Safety margin
  {
    auto * form = page("margin", tr("5. Safety margin"));
    form->addRow(tr("Tumour"), selector("marginTumorSelector", NodeSelector::IsImage, { HasRole(Role::Tumour) }, tr("The tumour mask")));
    m_MarginMm = new QDoubleSpinBox;
    m_MarginMm->setObjectName("marginSpin");
    m_MarginMm->setRange(0.5, 50.0);
    m_MarginMm->setValue(10.0);
    m_MarginMm->setSuffix(" mm");
    form->addRow(tr("Margin"), m_MarginMm);
    auto * compute = button("computeMarginButton", tr("Compute margin"), tr("Grows the tumour by the margin"), true);
    connect(compute, &QPushButton::clicked, this, &QvemoLiverPlanningView::computeMargin);
    form->addRow(compute);
    finish(form, "margin");
  }
  // 6. Proposals
  {
    auto * form = page("proposals", tr("6. Proposals"));
    form->addRow(tr("Organ"), selector("proposalOrganSelector", NodeSelector::IsImage, { HasRole(Role::Organ) }, tr("The organ mask")));
    form->addRow(tr("Tree"),
                 selector("proposalTreeSelector", NodeSelector::IsVesselTree, { PortalTree, AnyNode }, tr("The classified tree")));
    form->addRow(tr("Tumour"),
                 selector("proposalTumorSelector", NodeSelector::IsImage, { HasRole(Role::Tumour) },
                          tr("The tumour mask: a cut resects the side holding it, and a proposal that leaves tumour "
                             "in the remnant is marked")));
    form->addRow(tr("Safety margin"),
                 selector("proposalMarginSelector", NodeSelector::IsImage, { HasRole(Role::Margin) },
                          tr("The safety margin mask")));
    m_GeneratorCombo = new QComboBox;
    m_GeneratorCombo->setObjectName("generatorCombo");
    for (const auto & entry : vemo::ResectionProposalGeneratorRegistry::GetEntries())
    {
      m_GeneratorCombo->addItem(QString::fromStdString(entry.proposalName), QString::fromStdString(entry.name));
      m_GeneratorCombo->setItemData(m_GeneratorCombo->count() - 1, QString::fromStdString(entry.description),
                                    Qt::ToolTipRole);
    }
    form->addRow(tr("Generator"), m_GeneratorCombo);
    m_ProposalName = new QLineEdit;
    m_ProposalName->setObjectName("proposalNameEdit");
    m_ProposalName->setToolTip(tr("Every proposal is kept under a name of its own"));
    form->addRow(tr("Name"), m_ProposalName);
    auto * proposeButton = button("proposeButton", tr("Propose"), tr("Runs the chosen generator"), true);
    connect(proposeButton, &QPushButton::clicked, this, &QvemoLiverPlanningView::propose);
    form->addRow(proposeButton);
    form->addRow(tr("Landmarks"), selector("landmarkSelector", NodeSelector::IsPointSet, { HasRole(Role::Landmarks) },
                                           tr("The points the cutting surface passes through")));
    form->addRow(new QvemoLandmarkList(this->GetSelector("landmarkSelector")));
    m_PlaceLandmarks = button("placeLandmarksButton", tr("Place points"),
                              tr("Shift and a click on the organ in the 3D view or on a slice adds a point, a press "
                                 "on a point and a drag moves it; the cutting surface follows"),
                              false);
    m_PlaceLandmarks->setCheckable(true);
    connect(m_PlaceLandmarks, &QPushButton::toggled, this, &QvemoLiverPlanningView::placeLandmarks);
    // Placing follows the chosen point set, and ends without one.
    this->FollowSelector("landmarkSelector", QvemoPlanningInteraction::Mode::Landmarks,
                         &QvemoLiverPlanningView::placeLandmarks);
    form->addRow(m_PlaceLandmarks);
    m_Flip = new QCheckBox(tr("Flip sides"));
    m_Flip->setObjectName("flipCheck");
    m_Flip->setToolTip(tr("Resects the other side of the cutting surface"));
    form->addRow(m_Flip);
    // The box and the chosen point set's "invert normals" (the property the
    // drawn cutting surface takes its front and back colours from) are kept
    // equal, so the colours turn over with the side that is resected.
    connect(m_Flip, &QCheckBox::toggled, this, &QvemoLiverPlanningView::ShowFlipOnPlane);
    connect(this->GetSelector("landmarkSelector"), qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this]()
            {
              bool flip = m_Flip->isChecked();
              if (DataNode * landmarkNode = this->Selected("landmarkSelector"))
              {
                landmarkNode->GetBoolProperty("invert normals", flip);
              }
              const QSignalBlocker blocker(m_Flip);
              m_Flip->setChecked(flip);
            });
    auto * cut = button("cutButton", tr("Cut"), tr("Proposes the resection by the cutting surface"), true);
    connect(cut, &QPushButton::clicked, this, &QvemoLiverPlanningView::proposeByPlane);
    form->addRow(cut);
    // The last cut's distance to the tumour and the vessels it crosses.
    m_CutFeedback = new QvemoCutFeedbackPanel;
    form->addRow(m_CutFeedback);
    // The drawn surface's colours follow the page's tumour and the margin.
    for (const char * name : { "proposalTumorSelector", "landmarkSelector", "proposalOrganSelector" })
    {
      connect(this->GetSelector(name), qOverload<int>(&QComboBox::currentIndexChanged), this,
              &QvemoLiverPlanningView::UpdatePlaneColouring);
    }
    if (m_MarginMm)
    {
      connect(m_MarginMm, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
              &QvemoLiverPlanningView::UpdatePlaneColouring);
    }
    m_Comparison = new QTableWidget(0, 5);
    m_Comparison->setObjectName("comparisonTable");
    m_Comparison->setHorizontalHeaderLabels(
      { tr("proposal"), tr("resected [ml]"), tr("resected [%]"), tr("remaining [ml]"), tr("remaining [%]") });
    m_Comparison->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Several resections of one plan: choose their rows, then "Combine".
    m_Comparison->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Comparison->setSelectionMode(QAbstractItemView::MultiSelection);
    form->addRow(m_Comparison);
    auto * combine = button("combineButton", tr("Combine"),
                            tr("One proposal of the chosen rows: the organ minus every part any of them resects; "
                               "a part several resect goes to the upper row"),
                            true);
    connect(combine, &QPushButton::clicked, this, &QvemoLiverPlanningView::combineProposals);
    form->addRow(combine);
    auto * exportCut = button("exportCutButton", tr("Save cut..."),
                              tr("Saves the chosen row's cutting surface as .stl, .obj or .vtp"), true);
    connect(exportCut, &QPushButton::clicked, this, [this]() { this->exportProposal(true); });
    auto * exportParts = button("exportPartsButton", tr("Save parts..."),
                                tr("Saves the chosen row's parts as surfaces into a folder (.stl, .obj or .vtp)"), true);
    connect(exportParts, &QPushButton::clicked, this, [this]() { this->exportProposal(false); });
    auto * exportRow = new QHBoxLayout;
    exportRow->addWidget(exportCut);
    exportRow->addWidget(exportParts);
    form->addRow(exportRow);
    finish(form, "proposals");
  }
  // 7. Volumetry
  {
    auto * form = page("volumetry", tr("7. Volumetry"));
    auto * proposals =
      selector("volumetryProposalSelector", NodeSelector::IsProposal, { AnyNode }, tr("The proposal whose volumes are shown"));
    form->addRow(tr("Proposal"), proposals);
    const vemo::VolumetryReport::RemnantThresholds defaults;
    auto spin = [](const QString & name, double low, double high, double value, const QString & suffix)
    {
      auto * s = new QDoubleSpinBox;
      s->setObjectName(name);
      s->setRange(low, high);
      s->setDecimals(2);
      s->setValue(value);
      s->setSuffix(suffix);
      return s;
    };
    m_BodyWeight = spin("bodyWeightSpin", 0.0, 500.0, 0.0, " kg");
    m_BodyWeight->setToolTip(tr("The patient's body weight; 0 when not known"));
    m_MinimumRemnant = spin("minimumRemnantSpin", 0.01, 100.0, defaults.minimumRemnantPercent, " %");
    m_MinimumRatio = spin("minimumRatioSpin", 0.01, 100.0, defaults.minimumRemnantBodyWeightPercent, " %");
    form->addRow(tr("Body weight"), m_BodyWeight);
    form->addRow(tr("Minimal remnant share"), m_MinimumRemnant);
    form->addRow(tr("Minimal remnant to body weight"), m_MinimumRatio);
    m_Volumetry = new QTableWidget(0, 8);
    m_Volumetry->setObjectName("volumetryTable");
    m_Volumetry->setHorizontalHeaderLabels({ tr("resection type"), tr("volume [ml]"), tr("share [%]"),
                                             tr("corrected 1 [ml]"), tr("corrected 2 [ml]"),
                                             tr("largest body weight [kg]"), tr("corrected 1 [kg]"),
                                             tr("corrected 2 [kg]") });
    m_Volumetry->setEditTriggers(QAbstractItemView::NoEditTriggers);
    form->addRow(m_Volumetry);
    m_RemnantShare = new QLabel;
    m_RemnantShare->setObjectName("remnantShareLabel");
    m_RemnantRatio = new QLabel;
    m_RemnantRatio->setObjectName("remnantRatioLabel");
    form->addRow(m_RemnantShare);
    form->addRow(m_RemnantRatio);
    // The functional remnant of the chosen proposal, on request: one library
    // call computes it and draws the lost parts over the slices and in 3D.
    auto * functional = new QvemoFunctionalRemnantBox;
    form->addRow(functional);
    connect(functional, &QvemoFunctionalRemnantBox::showRequested, this, [this, functional] {
      try
      {
        const vemo::VolumetryReport::RemnantThresholds thresholds{ m_MinimumRemnant->value(), m_MinimumRatio->value() };
        const auto result =
          vemo::HostScene::ShowFunctionalRemnant(this->GetDataStorage(), this->Selected("volumetryProposalSelector"),
                                                 thresholds);
        functional->Show(result, m_BodyWeight->value(), vemo::ResectionVolumetry::New()->GetLiverDensity());
        vemo::RenderingManager::GetInstance()->RequestUpdateAll();
      }
      catch (const std::exception & e)
      {
        functional->ShowError(QString::fromStdString(e.what()));
      }
    });
    connect(proposals, qOverload<int>(&QComboBox::currentIndexChanged), functional, &QvemoFunctionalRemnantBox::Clear);
    connect(proposals, qOverload<int>(&QComboBox::currentIndexChanged), this, &QvemoLiverPlanningView::updateVolumetry);
    for (auto * s : { m_BodyWeight.data(), m_MinimumRemnant.data(), m_MinimumRatio.data() })
    {
      connect(s, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &QvemoLiverPlanningView::updateVolumetry);
    }
    finish(form, "volumetry");
  }
  // 8. Screenshots and report
  {
    auto * form = page("output", tr("8. Screenshots and report"));
    auto * shots =
      button("screenshotsButton", tr("Screenshots..."), tr("Writes the views of the case into a folder"), true);
    auto * report = button("reportButton", tr("Report..."), tr("Writes the planning report as an HTML file"), true);
    connect(shots, &QPushButton::clicked, this, &QvemoLiverPlanningView::writeScreenshots);
    connect(report, &QPushButton::clicked, this, &QvemoLiverPlanningView::writeReport);
    form->addRow(shots);
    form->addRow(report);
    finish(form, "output");
  }

  // The pages fit the dock's width: nothing scrolls sideways.
  vemo::PageLayout::FitToWidth(pages);

  m_Cancel = new QPushButton(tr("Cancel"));
  m_Cancel->setObjectName("cancelButton");
  m_Cancel->setToolTip(tr("Stops waiting for the running step; its result is dropped"));
  m_Cancel->setEnabled(false);
  connect(m_Cancel, &QPushButton::clicked, this, &QvemoLiverPlanningView::cancelStep);
  layout->addWidget(m_Cancel);
  m_Choices = new QvemoPlanningChoices(parent, this);
  m_Choices->SetDataStorage(this->GetDataStorage());
  this->StorageChanged();
  this->SetBusy(m_Plan->IsRunning());
  this->ShowInteractionMode();
}

void
QvemoLiverPlanningView::StdMultiWidgetAvailable(QvemoStdMultiWidget & stdMultiWidget)
{
  m_MultiWidget = &stdMultiWidget;
  if (m_CrosshairStart)
  {
    m_CrosshairStart->setEnabled(true);
  }
  delete m_Interaction;
  m_Interaction = new QvemoPlanningInteraction(&stdMultiWidget, this->GetDataStorage(), this);
  connect(m_Interaction, &QvemoPlanningInteraction::startPointPicked, this,
          [this](double x, double y, double z)
          {
            vemo::Point3D point;
            point[0] = x;
            point[1] = y;
            point[2] = z;
            this->SetStartPoint(point);
            this->ShowMessage("trees", tr("Start point picked."), false);
          });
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
  const auto mode = m_Interaction ? m_Interaction->GetMode() : QvemoPlanningInteraction::Mode::None;
  const std::pair<QPushButton *, QvemoPlanningInteraction::Mode> toggles[] = {
    { m_PickStart, QvemoPlanningInteraction::Mode::StartPoint },
    { m_PickVessels, QvemoPlanningInteraction::Mode::Vessels },
    { m_PlaceLandmarks, QvemoPlanningInteraction::Mode::Landmarks }
  };
  for (const auto & [toggle, itsMode] : toggles)
  {
    if (toggle)
    {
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
  if (!organNode || storage == nullptr)
  {
    this->ShowMessage("proposals", tr("Choose an organ mask first."), true);
    this->ShowInteractionMode();
    return;
  }
  // The points go on the organ's drawn surface: it is made once, below the organ.
  bool shown = false;
  const auto derivations = storage->GetDerivations(organNode);
  for (const auto & derived : *derivations)
  {
    shown = shown || dynamic_cast<vemo::Surface *>(derived->GetData()) != nullptr;
  }
  if (!shown)
  {
    try
    {
      auto surface = vemo::PlanningSceneParts::SurfaceOfMask(static_cast<vemo::Image *>(organNode->GetData()),
                                                             organNode->GetName());
      auto surfaceNode =
        vemo::HostScene::Add(storage, surface, organNode->GetName() + " surface", ParentsOf(organNode));
      surfaceNode->SetColor(0.85f, 0.5f, 0.45f);
    }
    catch (const std::exception & e)
    {
      this->ShowMessage("proposals", tr("Cannot show the organ's surface: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
      this->ShowInteractionMode();
      return;
    }
  }
  vemo::DataNode::Pointer landmarks = this->Selected("landmarkSelector");
  if (!landmarks)
  {
    // A new, empty point set below the organ takes the clicks.
    landmarks = vemo::HostScene::Add(storage, vemo::PointSet::New(), "cutting landmarks", ParentsOf(organNode));
    if (auto * selector = this->GetSelector("landmarkSelector"))
    {
      selector->SetSelectedNode(landmarks);
    }
  }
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
  this->ShowMessage("proposals", tr("Shift-click on the organ in the 3D view or on a slice to add points; drag them to move."), false);
}

void
QvemoLiverPlanningView::ShowFlipOnPlane()
{
  if (DataNode * landmarkNode = this->Selected("landmarkSelector"))
  {
    landmarkNode->SetBoolProperty("invert normals", m_Flip->isChecked());
    vemo::RenderingManager::GetInstance()->RequestUpdateAll();
  }
}

std::vector<vemo::DataNode::Pointer>
QvemoLiverPlanningView::ChosenProposals() const
{
  std::vector<vemo::DataNode::Pointer> nodes;
  auto * storage = const_cast<QvemoLiverPlanningView *>(this)->GetDataStorage();
  if (!m_Comparison || storage == nullptr)
  {
    return nodes;
  }
  std::vector<int> rows;
  for (const QModelIndex & index : m_Comparison->selectionModel()->selectedRows())
  {
    rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());
  for (const int row : rows)
  {
    if (const auto * item = m_Comparison->item(row, 0))
    {
      if (vemo::DataNode * node = storage->GetNamedNode(item->text().toStdString()))
      {
        nodes.push_back(node);
      }
    }
  }
  return nodes;
}

void
QvemoLiverPlanningView::combineProposals()
{
  const auto chosen = this->ChosenProposals();
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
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
    input.labels = dynamic_cast<vemo::Image *>(node->GetData());
    input.descriptor =
      dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(node->GetProperty("ResectionProposalDescriptor"));
    input.name = node->GetName();
    inputs.push_back(input);
    names << QString::fromStdString(node->GetName());
  }
  const QString name = m_ProposalName && !m_ProposalName->text().trimmed().isEmpty()
                         ? m_ProposalName->text().trimmed()
                         : tr("combined: %1").arg(names.join(" + "));
  if (const QString problem = this->ProposalNameProblem(name); !problem.isEmpty())
  {
    this->ShowMessage("proposals", problem, true);
    return;
  }
  vemo::Image::ConstPointer organ = static_cast<vemo::Image *>(organNode->GetData());
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  this->RunStep("proposals",
                [organ, inputs, organNode, storage, name]()
                {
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
      vemo::DataNode * cutNode = storage->GetNamedNode(name + " cutting surface");
      if (cutNode == nullptr)
      {
        this->ShowMessage("proposals", tr("This proposal has no cutting surface."), true);
        return;
      }
      const QString file = this->ChooseFile(tr("Save the cutting surface"), filter, true);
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
      const auto below = storage->GetDerivations(proposal);
      for (const auto & node : *below)
      {
        if (dynamic_cast<vemo::Surface *>(node->GetData()) == nullptr || node->GetName() == name + " cutting surface")
        {
          continue;
        }
        std::string file = node->GetName();
        for (char & c : file)
        {
          c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        vemo::FileWriterRegistry::Write(node->GetData(), folder.toStdString() + "/" + file + ".stl");
        ++saved;
      }
      this->ShowMessage("proposals", tr("%1 parts saved to %2 as .stl.").arg(saved).arg(folder), false);
    }
  }
  catch (const std::exception & e)
  {
    this->ShowMessage("proposals", QString::fromStdString(vemo::UserMessage::FromException(e)), true);
  }
}

void
QvemoLiverPlanningView::UpdatePlaneColouring()
{
  auto * storage = this->GetDataStorage();
  DataNode * landmarks = this->Selected("landmarkSelector");
  DataNode * planeNode =
    storage != nullptr && landmarks != nullptr ? vemo::DeformablePlane::FindDeformablePlaneBelow(storage, landmarks) : nullptr;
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
    m_DistanceTumourTime = tumour ? tumour->GetMTime() : 0;
    if (tumour)
    {
      auto map = vemo::TumourDistanceMap::New();
      try
      {
        map->SetTumours({ tumour.GetPointer() });
        m_DistanceMap = map;
      }
      catch (const std::runtime_error &)
      {
        // A tumour mask without tumour voxels colours nothing.
      }
    }
  }
  const double marginMm = m_MarginMm ? m_MarginMm->value() : vemo::CutFeedbackSteps::DefaultMarginMm;
  auto colouring = vemo::TumourDistanceColouring::New();
  colouring->SetMap(m_DistanceMap);
  colouring->SetMarginMm(marginMm);
  planeNode->SetProperty(vemo::PointColouringProperty::Name, colouring);
  if (m_CutFeedback && m_DistanceMap)
  {
    m_CutFeedback->ShowLegend(marginMm);
  }
  vemo::RenderingManager::GetInstance()->RequestUpdateAll();
}

void
QvemoLiverPlanningView::useCrosshairAsStartPoint()
{
  if (m_MultiWidget)
  {
    this->SetStartPoint(m_MultiWidget->GetCrosshairPosition());
  }
}

void
QvemoLiverPlanningView::SetFileChooser(FileChooser chooser)
{
  m_FileChooser = std::move(chooser);
}

void
QvemoLiverPlanningView::SetDirectoryChooser(DirectoryChooser chooser)
{
  m_DirectoryChooser = std::move(chooser);
}

QString
QvemoLiverPlanningView::ChooseFile(const QString & caption, const QString & filter, bool save)
{
  if (m_FileChooser)
  {
    return m_FileChooser(m_Parent, caption, filter, save);
  }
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
  if (m_StartPoint)
  {
    m_StartPoint->setText(QString("%1 %2 %3").arg(point[0], 0, 'g', 10).arg(point[1], 0, 'g', 10).arg(point[2], 0, 'g', 10));
  }
}

void
QvemoLiverPlanningView::ClearStartPoint()
{
  if (m_StartPoint)
  {
    m_StartPoint->clear();
  }
}

std::optional<vemo::Point3D>
QvemoLiverPlanningView::GetStartPoint() const
{
  const QString text = m_StartPoint ? m_StartPoint->text().trimmed() : QString();
  if (text.isEmpty())
  {
    return std::nullopt;
  }
  const QStringList parts = text.split(QRegExp("[\\s,;]+"), Qt::SkipEmptyParts);
  vemo::Point3D point;
  bool ok = parts.size() == 3;
  for (int i = 0; ok && i < 3; ++i)
  {
    point[i] = parts[i].toDouble(&ok);
    ok = ok && std::isfinite(point[i]);
  }
  if (!ok)
  {
    throw std::runtime_error("the start point must be three numbers (x y z in mm), or empty for the automatic one");
  }
  return point;
}

NodeSelector *
QvemoLiverPlanningView::GetSelector(const QString & objectName) const
{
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
  return selector ? selector->GetSelectedNode() : nullptr;
}

void
QvemoLiverPlanningView::FollowSelector(const QString & selectorName,
                                       QvemoPlanningInteraction::Mode mode,
                                       void (QvemoLiverPlanningView::*start)(bool))
{
  connect(this->GetSelector(selectorName), qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this, selectorName, mode, start]()
          {
            if (m_Interaction && m_Interaction->GetMode() == mode &&
                m_Interaction->GetModeNode() != this->Selected(selectorName))
            {
              m_Interaction->Stop();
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
  return m_Plan->IsRunning() || (m_Pictures && m_Pictures->IsRunning());
}

QString
QvemoLiverPlanningView::GetPageMessage(const QString & page) const
{
  const auto found = m_Messages.find(page);
  return found != m_Messages.end() && found->second ? found->second->text() : QString();
}

void
QvemoLiverPlanningView::ShowMessage(const QString & page, const QString & text, bool error)
{
  const auto found = m_Messages.find(page);
  if (found == m_Messages.end() || !found->second)
  {
    return;
  }
  found->second->setText(text);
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
  if (!m_DataSummary)
  {
    return;
  }
  QStringList masks, trees, proposals, others;
  if (auto * storage = this->GetDataStorage())
  {
    const auto all = storage->GetAll();
    for (const auto & node : *all)
    {
      const QString name = QString::fromStdString(node->GetName());
      if (NodeSelector::IsProposal(node))
      {
        proposals << name;
      }
      else if (NodeSelector::IsVesselTree(node))
      {
        trees << name;
      }
      else if (NodeSelector::IsImage(node))
      {
        masks << name;
      }
    }
  }
  auto line = [](const QString & what, const QStringList & names)
  { return what + ": " + (names.isEmpty() ? QObject::tr("none") : names.join(", ")); };
  m_DataSummary->setText(line(tr("Masks and label images"), masks) + "\n" + line(tr("Vessel trees"), trees) + "\n" +
                         line(tr("Proposals"), proposals));
}

void
QvemoLiverPlanningView::SetBusy(bool busy)
{
  for (const auto & b : m_StepButtons)
  {
    if (b)
    {
      b->setEnabled(!busy);
    }
  }
  if (m_Cancel)
  {
    m_Cancel->setEnabled(busy && !m_Plan->IsCancelRequested());
  }
}

void
QvemoLiverPlanningView::RunStep(const QString & page, const std::function<std::function<void()>()> & work)
{
  if (this->IsStepRunning())
  {
    this->ShowMessage(page, tr("Another step is running: wait for it or cancel it."), true);
    return;
  }
  m_JobPage = page;
  // A commit that fails half way takes back what it added (the plan's rollback).
  const bool started = m_Plan->Start(page.toStdString(), [work]() -> vemo::PlanInProgress::Commit { return work(); });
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
  m_Plan->Cancel();
  this->ShowMessage(m_JobPage, tr("Cancelling: the result will be dropped."), false);
  this->SetBusy(true);
}

void
QvemoLiverPlanningView::PollPlan()
{
  const auto outcome = m_Plan->Poll();
  if (!outcome)
  {
    return;
  }
  m_StepWarnings.clear();
  for (const std::string & warning : outcome->warnings)
  {
    m_StepWarnings << QString::fromStdString(warning);
  }
  this->StepEnded(QString::fromStdString(outcome->step), outcome->succeeded, outcome->cancelled,
                  QString::fromStdString(outcome->error));
}

void
QvemoLiverPlanningView::StepEnded(const QString & name, bool succeeded, bool cancelled, const QString & error)
{
  this->SetBusy(false);
  // What the step logged as warnings is shown with its outcome, not hidden behind "Done.".
  const QStringList warnings = m_StepWarnings;
  const QString warningText =
    warnings.isEmpty() ? QString() : "\n" + tr("Warnings:") + "\n- " + warnings.join("\n- ");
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
  if (succeeded)
  {
    this->PlanStepDone(false);
  }
  Q_EMIT stepFinished(name, succeeded);
}

void
QvemoLiverPlanningView::PlanStepDone(bool changedInPlace)
{
  if (auto * autosave = QvemoPlanningAutosave::Of(this->GetDataStorage()))
  {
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
    const bool intoEmptyPlan = storage->GetAll()->empty();
    const auto loaded = vemo::HostScene::Load(storage, file.toStdString());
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
    this->ShowMessage("data", tr("Cannot open the scene: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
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
    m_SceneFile = file;
    if (auto * autosave = QvemoPlanningAutosave::Of(storage))
    {
      autosave->SceneSaved(file);
    }
    this->ShowMessage("data", tr("Saved %1.").arg(file), false);
  }
  catch (const std::exception & e)
  {
    this->ShowMessage("data", tr("Cannot save the scene: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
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
  const QString problem = QString::fromStdString(vemo::PlanningPlausibility::VesselMaskProblem(
    mask, vemo::PlanningRoles::Of(maskNode) == Role::Organ || maskNode == organNode,
    organNode ? static_cast<vemo::Image *>(organNode->GetData()) : nullptr));
  if (!problem.isEmpty() && !GoOnDespite(m_Parent, "implausibleTreeQuestion", tr("A tree of this mask"), problem))
  {
    this->ShowMessage("trees", tr("No tree built: %1.").arg(problem), true);
    return;
  }
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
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
  if (source != nullptr && source == m_Plan->GetPreviewNode())
  {
    source = m_Plan->GetPreviewSource();
  }
  if (storage == nullptr || source == nullptr || !m_PruneSlider || !m_SmoothSlider)
  {
    this->ShowMessage("trees", tr("Choose a tree to prune and smooth."), true);
    return;
  }
  try
  {
    auto * data = static_cast<vemo::VesselTreeData *>(source->GetData());
    vemo::VesselTreeHandle tree = data->GetVesselTreeData(0);
    if (m_PruneSlider->value() > 0)
    {
      tree = vemo::VesselTreeSteps::Prune(tree, m_PruneSlider->value() / 10.0f);
    }
    if (m_SmoothSlider->value() > 0)
    {
      tree = vemo::VesselTreeSteps::Smooth(tree, static_cast<unsigned int>(m_SmoothSlider->value()));
    }
    m_Plan->ShowTreePreview(source, tree);
    this->ShowMessage("trees", tr("Preview: prune %1, smooth %2 passes.")
                                 .arg(m_PruneSlider->value() / 10.0)
                                 .arg(m_SmoothSlider->value()),
                      false);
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
  if (m_PreviewTimer && m_PreviewTimer->isActive())
  {
    m_PreviewTimer->stop();
    this->updatePreview();
  }
  if (!m_Plan->GetPreviewNode())
  {
    this->ShowMessage("trees", tr("There is no preview to apply: move a slider first."), true);
    return;
  }
  m_Plan->KeepPreview(m_Plan->GetPreviewSource()->GetName() + " (pruned " +
                      QString::number(m_PruneSlider->value() / 10.0).toStdString() + ", smoothed " +
                      std::to_string(m_SmoothSlider->value()) + ")");
  this->StorageChanged();
  this->ShowMessage("trees", tr("The pruned and smoothed tree is kept."), false);
  // The kept tree was a helper object until now.
  this->PlanStepDone(true);
}

void
QvemoLiverPlanningView::discardPreview()
{
  if (m_PreviewTimer)
  {
    m_PreviewTimer->stop();
  }
  this->RemovePreview();
  this->ShowMessage("trees", tr("Preview removed."), false);
}

// --- 3. Classification ------------------------------------------------------

void
QvemoLiverPlanningView::assignType()
{
  this->Classify(Assign::Type);
}

void
QvemoLiverPlanningView::assignSegment()
{
  this->Classify(Assign::Segment);
}

void
QvemoLiverPlanningView::assignStatus()
{
  this->Classify(Assign::Status);
}

void
QvemoLiverPlanningView::Classify(Assign what)
{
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
  const std::vector<int> selected = data->GetActiveVesselIds();
  if (selected.empty())
  {
    this->ShowMessage("classification", tr("Select vessels first."), true);
    return;
  }
  vemo::VesselTreeSteps::Classification classification;
  switch (what)
  {
    case Assign::Type:
      classification.type =
        static_cast<vemo::VesselClassification::BloodVesselType>(m_TypeCombo->currentData().toInt());
      break;
    case Assign::Segment:
      classification.segment =
        static_cast<vemo::VesselClassification::SegmentType>(m_SegmentCombo->currentData().toInt());
      break;
    case Assign::Status:
      classification.status =
        static_cast<vemo::VesselClassification::ResectionStatus>(m_StatusCombo->currentData().toInt());
      break;
  }
  const auto classified =
    vemo::VesselTreeSteps::ClassifySelection(data, m_Subtree && m_Subtree->isChecked(), classification);
  const std::size_t count = classified.selected;
  vemo::UndoController::GetInstance()->SetOperationEvent(std::make_unique<vemo::OperationEvent>(
    data, classified.MakeRedo(), classified.MakeUndo(), "classify vessels"));
  node->Modified();
  this->ShowMessage("classification",
                    count == 1 ? tr("1 vessel classified.") : tr("%1 vessels classified.").arg(count), false);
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
  if (m_Plan->IsRunning())
  {
    this->ShowMessage("classification", tr("Wait for the running step: it may read the tree."), true);
    return;
  }
  auto * controller = vemo::UndoController::GetInstance();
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
  const auto mode = static_cast<Calculator::CalculationMode>(m_ModeCombo->currentData().toInt());
  const std::string name = "supply areas (" + m_ModeCombo->currentText().toStdString() + ")";
  vemo::Image::ConstPointer organ = static_cast<vemo::Image *>(organNode->GetData());
  vemo::VesselTreeData::ConstPointer tree = static_cast<vemo::VesselTreeData *>(treeNode->GetData());
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  QPointer<QvemoColourLegend> legend = m_SupplyLegend;
  this->RunStep("supply",
                [organ, tree, mode, name, treeNode, storage, legend]()
                {
                  vemo::Image::Pointer areas = vemo::PlanningSteps::SupplyAreas(organ, tree, mode);
                  return [areas, name, tree, mode, treeNode, storage, legend]()
                  {
                    auto node = vemo::HostScene::AddSupplyAreas(storage, areas, name, tree, treeNode, mode);
                    const vemo::LookupTable::Pointer colours =
                      dynamic_cast<vemo::LookupTableProperty *>(node->GetProperty("LookupTable"))->GetLookupTable();
                    if (legend)
                    {
                      std::vector<QvemoColourLegend::Entry> entries;
                      for (const auto & area : vemo::SupplyAreaLegend::Compute(areas, mode, colours))
                      {
                        entries.push_back({ QColor::fromRgbF(area.colour[0], area.colour[1], area.colour[2]),
                                            QString::fromStdString(area.name),
                                            QObject::tr("%1 ml").arg(area.millilitres, 0, 'f', 1) });
                      }
                      legend->SetTitle(QObject::tr("%1:").arg(QString::fromStdString(name)));
                      legend->SetEntries(entries);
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
  const double millimetres = m_MarginMm->value();
  vemo::Image::ConstPointer tumor = static_cast<vemo::Image *>(tumorNode->GetData());
  DataNode * organNode = this->OrganForChecks();
  vemo::Image::ConstPointer organ = organNode ? static_cast<vemo::Image *>(organNode->GetData()) : nullptr;
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  std::ostringstream name;
  name << "safety margin (" << millimetres << " mm)";
  const std::string marginName = name.str();
  QPointer<QvemoLiverPlanningView> self(this);
  this->RunStep("margin",
                [tumor, organ, millimetres, marginName, tumorNode, storage, self]()
                {
                  vemo::Image::Pointer margin = vemo::PlanningSteps::SafetyMargin(tumor, millimetres);
                  vemo::Surface::Pointer surface = vemo::PlanningSceneParts::SurfaceOfMask(margin, "safety margin");
                  const QString problem =
                    QString::fromStdString(vemo::PlanningPlausibility::MarginProblem(organ, margin));
                  return [margin, surface, marginName, tumorNode, storage, problem, self]()
                  {
                    if (!problem.isEmpty())
                    {
                      if (!self || !GoOnDespite(self->m_Parent, "implausibleMarginQuestion", tr("The safety margin"),
                                                problem))
                      {
                        if (self)
                        {
                          self->ShowMessage("margin", tr("No margin added: %1.").arg(problem), true);
                        }
                        return;
                      }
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
  if (name.trimmed().isEmpty())
  {
    return tr("Give the proposal a name.");
  }
  if (auto * storage = this->GetDataStorage())
  {
    const auto all = storage->GetAll();
    for (const auto & node : *all)
    {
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
  const QString name = m_ProposalName->text().trimmed();
  if (const QString problem = this->ProposalNameProblem(name); !problem.isEmpty())
  {
    this->ShowMessage("proposals", problem, true);
    return;
  }
  const auto * entry =
    vemo::ResectionProposalGeneratorRegistry::Find(m_GeneratorCombo->currentData().toString().toStdString());
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
  vemo::DataNode::Pointer treeNode = this->Selected("proposalTreeSelector");
  vemo::DataNode::Pointer marginNode = this->Selected("proposalMarginSelector");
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
                      if (const QString problem = self->ProposalNameProblem(name); !problem.isEmpty())
                      {
                        throw std::runtime_error(problem.toStdString());
                      }
                    }
                    if (!problems.isEmpty())
                    {
                      const QString text = problems.join("; ");
                      if (!self || !GoOnDespite(self->m_Parent, "implausibleProposalQuestion", tr("The proposal"), text))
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
  const QString name = m_ProposalName->text().trimmed();
  if (const QString problem = this->ProposalNameProblem(name); !problem.isEmpty())
  {
    this->ShowMessage("proposals", problem, true);
    return;
  }
  vemo::DataNode::Pointer organNode = this->Selected("proposalOrganSelector");
  DataNode * landmarkNode = this->Selected("landmarkSelector");
  if (!organNode || landmarkNode == nullptr)
  {
    this->ShowMessage("proposals", tr("Choose an organ mask and a point set of landmarks first."), true);
    return;
  }
  const std::vector<vemo::Point3D> landmarks = static_cast<vemo::PointSet *>(landmarkNode->GetData())->GetPositions();
  const bool flip = m_Flip->isChecked();
  vemo::Image::ConstPointer organ = static_cast<vemo::Image *>(organNode->GetData());
  // The side rule takes the page's tumour, else its safety margin.
  vemo::Image::ConstPointer tumour = this->ProposalTumour(organNode);
  vemo::DataNode::Pointer marginNode = this->Selected("proposalMarginSelector");
  vemo::Image::ConstPointer margin =
    marginNode && marginNode != organNode ? dynamic_cast<vemo::Image *>(marginNode->GetData()) : nullptr;
  vemo::DataStorage::Pointer storage = this->GetDataStorage();
  // The vessels the cut crosses are looked for in the trees shown.
  std::vector<vemo::VesselTreeHandle> trees;
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    auto * tree = dynamic_cast<vemo::VesselTreeData *>(node->GetData());
    if (tree != nullptr && node->IsVisible(nullptr) && tree->GetVesselTreeData(0))
    {
      trees.push_back(tree->GetVesselTreeData(0));
    }
  }
  const double marginMm = m_MarginMm ? m_MarginMm->value() : vemo::CutFeedbackSteps::DefaultMarginMm;
  QPointer<QvemoLiverPlanningView> self(this);
  this->RunStep("proposals",
                [organ, landmarks, flip, tumour, margin, organNode, storage, name, trees, marginMm, self]()
                {
                  std::vector<const vemo::Image *> tumours;
                  if (tumour)
                  {
                    tumours.push_back(tumour);
                  }
                  auto proposal = vemo::PlanningSteps::ProposeByPlane(organ, landmarks, flip, tumours, margin);
                  const auto feedback = vemo::CutFeedbackSteps::Measure(proposal.cut, organ, tumours, trees);
                  vemo::CutFeedbackSteps::Record(feedback, proposal.generator->GetRPDescriptor());
                  const QString problem = QString::fromStdString(
                    vemo::PlanningPlausibility::ResectionProblem(proposal.generator->GetRPDescriptor()));
                  return [proposal, organ, landmarks, organNode, storage, name, problem, feedback, marginMm, self]()
                  {
                    if (self)
                    {
                      if (const QString nameProblem = self->ProposalNameProblem(name); !nameProblem.isEmpty())
                      {
                        throw std::runtime_error(nameProblem.toStdString());
                      }
                    }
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
                    vemo::CutFeedbackSteps::AddToStorage(storage, proposalNode, name.toStdString(), feedback, marginMm);
                    if (self)
                    {
                      self->ShowTumourInRemnant(*proposal.generator->GetRPDescriptor(),
                                                QString::fromStdString(proposal.sideText));
                      self->m_CutFeedback->Show(*proposal.generator->GetRPDescriptor(), marginMm);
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
  const bool warn = descriptor.HasTumourInRemnant() && descriptor.GetTumourInRemnantMl() > 0.0;
  if (warn)
  {
    text = tr("Warning: this proposal leaves %1 ml of tumour in the remaining part.")
             .arg(descriptor.GetTumourInRemnantMl(), 0, 'f', 1) +
           (side.isEmpty() ? QString() : QStringLiteral(" (") + side + QStringLiteral(")"));
  }
  this->ShowMessage("proposals", text, warn);
}

void
QvemoLiverPlanningView::updateComparison()
{
  if (!m_Comparison)
  {
    return;
  }
  m_Comparison->setRowCount(0);
  auto * storage = this->GetDataStorage();
  if (storage == nullptr)
  {
    return;
  }
  using Descriptor = vemo::ResectionProposalDescriptorProperty;
  auto volumetry = vemo::ResectionVolumetry::New();
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    auto * descriptor = dynamic_cast<Descriptor *>(node->GetProperty("ResectionProposalDescriptor"));
    if (descriptor == nullptr)
    {
      continue;
    }
    volumetry->SetRPDescriptor(descriptor);
    const auto report = vemo::VolumetryReport::Of(*volumetry);
    const auto * resected = report.Find(Descriptor::ResectedPart);
    const auto * remaining = report.Find(Descriptor::RemainingPart);
    const int row = m_Comparison->rowCount();
    m_Comparison->insertRow(row);
    const QStringList cells = { QString::fromStdString(node->GetName()),
                                Number(resected ? resected->volume : 0.0, 1),
                                Number(resected ? resected->sharePercent : 0.0, 1),
                                Number(remaining ? remaining->volume : 0.0, 1),
                                Number(remaining ? remaining->sharePercent : 0.0, 1) };
    for (int c = 0; c < cells.size(); ++c)
    {
      auto * item = new QTableWidgetItem(cells[c]);
      if (c > 0)
      {
        // The full value for scripted reading; the cell shows it rounded.
        const double full = c == 1   ? (resected ? resected->volume : 0.0)
                            : c == 2 ? (resected ? resected->sharePercent : 0.0)
                            : c == 3 ? (remaining ? remaining->volume : 0.0)
                                     : (remaining ? remaining->sharePercent : 0.0);
        item->setData(Qt::UserRole, full);
      }
      m_Comparison->setItem(row, c, item);
    }
  }
}

// --- 7. Volumetry ----------------------------------------------------------

void
QvemoLiverPlanningView::updateVolumetry()
{
  m_ShownVolumetry.reset();
  m_ShownRemnant.reset();
  if (!m_Volumetry)
  {
    return;
  }
  m_Volumetry->setRowCount(0);
  m_RemnantShare->clear();
  m_RemnantRatio->clear();
  DataNode * node = this->Selected("volumetryProposalSelector");
  auto * descriptor = node ? dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(
                               node->GetProperty("ResectionProposalDescriptor"))
                           : nullptr;
  if (descriptor == nullptr)
  {
    return;
  }
  try
  {
    // The module's constants, as the planning report uses them; the largest
    // body weight is the one at which the remnant meets the ratio threshold.
    const vemo::VolumetryReport::RemnantThresholds thresholds{ m_MinimumRemnant->value(), m_MinimumRatio->value() };
    auto volumetry = vemo::ResectionVolumetry::New();
    volumetry->SetMinimumLivermass(thresholds.MinimumLivermass());
    volumetry->SetRPDescriptor(descriptor);
    const auto report = vemo::VolumetryReport::Of(*volumetry);
    for (const auto & r : report.rows)
    {
      const int row = m_Volumetry->rowCount();
      m_Volumetry->insertRow(row);
      const std::vector<double> values = { r.volume,           r.sharePercent,  r.correctedVolume1,
                                           r.correctedVolume2, r.maxBodyWeight, r.maxBodyWeightCorrected1,
                                           r.maxBodyWeightCorrected2 };
      m_Volumetry->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(r.name)));
      for (std::size_t c = 0; c < values.size(); ++c)
      {
        auto * item = new QTableWidgetItem(Number(values[c], 1));
        item->setData(Qt::UserRole, values[c]);
        m_Volumetry->setItem(row, static_cast<int>(c) + 1, item);
      }
    }
    const vemo::VolumetryReport::RemnantCheck remnant =
      report.CheckRemnant(volumetry->GetLiverDensity(), m_BodyWeight->value(), thresholds);
    auto mark = [](QLabel * label, bool below)
    {
      label->setProperty("below", below);
      label->setStyleSheet(below ? "color: #b00000; font-weight: bold;" : "");
    };
    m_RemnantShare->setText(tr("Remnant share of the organ: %1 % (%2 ml of %3 ml)%4")
                              .arg(Number(remnant.sharePercent, 2), Number(remnant.volume, 1),
                                   Number(report.organVolume, 1),
                                   remnant.shareBelow ? tr(" - below the threshold of %1 %")
                                                          .arg(Number(m_MinimumRemnant->value(), 2))
                                                      : QString()));
    mark(m_RemnantShare, remnant.shareBelow);
    if (remnant.hasBodyWeight)
    {
      m_RemnantRatio->setText(tr("Remnant weight in relation to the body weight: %1 % (%2 kg)%3")
                                .arg(Number(remnant.bodyWeightPercent, 2), Number(remnant.kilograms, 3),
                                     remnant.bodyWeightBelow ? tr(" - below the threshold of %1 %")
                                                                 .arg(Number(m_MinimumRatio->value(), 2))
                                                             : QString()));
    }
    else
    {
      m_RemnantRatio->setText(tr("No body weight given: the remnant-to-body-weight ratio is not shown."));
    }
    mark(m_RemnantRatio, remnant.bodyWeightBelow);
    m_ShownVolumetry = report;
    m_ShownRemnant = remnant;
    this->ShowMessage("volumetry", QString(), false);
  }
  catch (const std::exception & e)
  {
    this->ShowMessage("volumetry", tr("Failed: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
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
  if (this->IsStepRunning())
  {
    this->ShowMessage("output", tr("Another step is running: wait for it or cancel it."), true);
    return false;
  }
  try
  {
    m_Pictures->Start(storage, parts, folder, vemo::PlanningReport::PictureSeriesOf(parts),
                      vemo::PlanningScreenshots::Options{});
  }
  catch (const itk::ExceptionObject & e)
  {
    this->ShowMessage("output", tr("Failed: %1").arg(QString::fromStdString(e.GetDescription())), true);
    return false;
  }
  catch (const std::exception & e)
  {
    this->ShowMessage("output", tr("Failed: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
    return false;
  }
  m_PicturesDone = then;
  m_JobPage = "output";
  this->ShowMessage("output", tr("Drawing the pictures..."), false);
  this->SetBusy(true);
  return true;
}

void
QvemoLiverPlanningView::PicturesEnded(bool succeeded, bool cancelled, const QString & error, const QStringList & files)
{
  const auto then = std::move(m_PicturesDone);
  m_PicturesDone = nullptr;
  if (succeeded && then)
  {
    // The rest of the output (the report's text) follows as a step of its own.
    this->SetBusy(false);
    this->ShowMessage("output", tr("Running..."), false);
    then(files);
    if (m_Plan->IsRunning())
    {
      return;
    }
  }
  // Drawing logs no step warnings of its own.
  m_StepWarnings.clear();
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
    this->ShowMessage("output", tr("Failed: %1").arg(QString::fromStdString(vemo::UserMessage::FromException(e))), true);
    return std::nullopt;
  }
}

void
QvemoLiverPlanningView::writeScreenshots()
{
  const QString folder = this->ChooseDirectory(tr("Folder for the screenshots"));
  const auto parts = folder.isEmpty() ? std::nullopt : this->PartsForPictures();
  if (!parts)
  {
    return;
  }
  QPointer<QvemoLiverPlanningView> self(this);
  this->DrawPictures(*parts, folder,
                     [self, folder](const QStringList & files)
                     {
                       if (self)
                       {
                         self->ShowMessage("output",
                                           tr("%1 screenshots written to %2.").arg(files.size()).arg(folder), false);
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
  options.bodyWeight = m_BodyWeight ? m_BodyWeight->value() : 0.0;
  if (m_MinimumRemnant && m_MinimumRatio)
  {
    options.minimumRemnantPercent = m_MinimumRemnant->value();
    options.minimumRemnantBodyWeightPercent = m_MinimumRatio->value();
  }
  const vemo::PlanningReport::Inputs inputs{ m_SceneFile.isEmpty() ? std::string("(scene not saved)")
                                                                   : m_SceneFile.toStdString(),
                                             m_SceneDataFiles, vemo::PlanningScreenshots::PatientOf(storage) };
  try
  {
    // An output that cannot be written fails before anything is drawn.
    vemo::PlanningReport::Check(file.toStdString(), options);
  }
  catch (const std::exception & e)
  {
    const std::string problem = e.what();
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
  this->DrawPictures(parts, pictures->path(),
                     [self, pictures, parts, inputs, file, options](const QStringList & files)
                     {
                       if (!self)
                       {
                         return;
                       }
                       std::vector<std::string> names;
                       for (const QString & f : files)
                       {
                         names.push_back(f.toStdString());
                       }
                       self->RunStep("output",
                                     [pictures, parts, inputs, file, options, names, self]()
                                     {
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
