/*
 * Builds the classification page: a tree selector, a count of the chosen tree's selected vessels,
 * a checkable pick button, a subtree check box, three rows of combo box plus Assign button, and
 * Undo and Redo. Each combo item stores its enum value as item data. GetClassification turns one
 * combo's data back into a Classification with only that field set. GetAssignButton indexes
 * m_Assign by the Assign value, so the palette rows must stay in the enum's order Type, Segment,
 * Status. The page connects none of its buttons to an action itself; callers fetch them through
 * the getters and connect them.
 */
#include "QvemoClassificationPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "QvemoSelectedVesselCount.h"
#include "vemoVesselTreeData.h"

using vemo::NodeSelector;
using vemo::VesselClassification;

QvemoClassificationPage::QvemoClassificationPage(QWidget * parent)
  : QvemoPlanningPage("classification", parent)
{
  auto * form = this->Form();
  auto * trees = this->AddSelector(tr("Tree"),
                                   "classificationTreeSelector",
                                   NodeSelector::IsVesselTree,
                                   { NodeSelector::AnyNode },
                                   tr("The tree whose selected vessels are classified"));
  // How many vessels the palette below classifies, following every pick.
  m_SelectionCount = new QvemoSelectedVesselCount;
  m_SelectionCount->setObjectName("selectedVesselCount");
  form->addRow(m_SelectionCount);
  // The count follows only changes of the selector's index. A missing node, or a node whose data
  // is not a VesselTreeData, makes dynamic_cast yield null, and the count is then given no tree.
  connect(trees,
          qOverload<int>(&QComboBox::currentIndexChanged),
          this,
          [this, trees]()
          {
            vemo::DataNode * treeNode = trees->GetSelectedNode();
            m_SelectionCount->SetTree(treeNode ? dynamic_cast<vemo::VesselTreeData *>(treeNode->GetData()) : nullptr);
          });
  // The last argument is false here, while the Assign, Undo and Redo buttons pass true. The
  // comment at the Assign buttons ties true to being disabled while a step runs.
  m_PickVessels =
    this->MakeButton("pickVesselsButton",
                     tr("Pick vessels in 3D"),
                     tr("A click on a vessel in the 3D view selects it, Shift and a click adds or removes "
                        "it, a click on nothing clears the selection"),
                     false);
  // Checkable, so callers can read and toggle its checked state rather than react to single
  // clicks.
  m_PickVessels->setCheckable(true);
  form->addRow(m_PickVessels);
  m_Subtree = new QCheckBox(tr("Whole subtree"));
  m_Subtree->setObjectName("subtreeCheck");
  m_Subtree->setToolTip(tr("Classifies the selected vessels with everything below them"));
  form->addRow(m_Subtree);
  m_TypeCombo = new QComboBox;
  m_TypeCombo->setObjectName("typeCombo");
  // The type list starts at enum value 0, so every type is offered. The segment and status loops
  // below start at 1, so their value 0 never appears in the combo.
  for (int t = 0; t < VesselClassification::NumberOfBloodVesselTypes; ++t)
  {
    m_TypeCombo->addItem(QString::fromStdString(VesselClassification::GetNameOfBloodVesselType(
                           static_cast<VesselClassification::BloodVesselType>(t))),
                         t);
  }
  m_SegmentCombo = new QComboBox;
  m_SegmentCombo->setObjectName("segmentCombo");
  // Item data holds the enum value, not the row: row 0 here carries value 1. GetClassification
  // therefore reads currentData, never currentIndex.
  for (int s = 1; s < VesselClassification::NumberOfSegmentTypes; ++s)
  {
    m_SegmentCombo->addItem(QString::fromStdString(VesselClassification::GetNameOfSegmentType(
                              static_cast<VesselClassification::SegmentType>(s))),
                            s);
  }
  m_StatusCombo = new QComboBox;
  m_StatusCombo->setObjectName("statusCombo");
  for (int s = 1; s < VesselClassification::NumberOfResectionStatuses; ++s)
  {
    m_StatusCombo->addItem(QString::fromStdString(VesselClassification::GetNameOfResectionStatus(
                             static_cast<VesselClassification::ResectionStatus>(s))),
                           s);
  }
  // Row i of this table fills m_Assign[i]. GetAssignButton relies on that, so this order must
  // match the Assign enum.
  const struct
  {
    QComboBox * combo;
    const char * name;
    QString label;
  } palette[] = { { m_TypeCombo, "assignTypeButton", tr("vessel type") },
                  { m_SegmentCombo, "assignSegmentButton", tr("segment") },
                  { m_StatusCombo, "assignStatusButton", tr("resection status") } };
  for (int i = 0; i < 3; ++i)
  {
    auto * row = new QHBoxLayout;
    row->addWidget(palette[i].combo);
    // Disabled while a step runs: a running step may read the tree.
    m_Assign[i] = this->MakeButton(
      palette[i].name, tr("Assign"), tr("Gives the selected vessels this %1").arg(palette[i].label), true);
    row->addWidget(m_Assign[i]);
    form->addRow(palette[i].label, row);
  }
  auto * row = new QHBoxLayout;
  m_Undo = this->MakeButton("undoButton", tr("Undo"), tr("Undoes the last action"), true);
  m_Redo = this->MakeButton("redoButton", tr("Redo"), tr("Redoes the last undone action"), true);
  row->addWidget(m_Undo);
  row->addWidget(m_Redo);
  form->addRow(row);
  this->AddMessageRow();
}

// Only the field of the chosen row is assigned; the others keep the default of a fresh
// Classification. Example: Segment with the first segment item chosen reads data 1 and sets
// segment to SegmentType(1).
vemo::VesselTreeSteps::Classification
QvemoClassificationPage::GetClassification(Assign what) const
{
  vemo::VesselTreeSteps::Classification classification;
  switch (what)
  {
    case Assign::Type:
      classification.type = static_cast<VesselClassification::BloodVesselType>(m_TypeCombo->currentData().toInt());
      break;
    case Assign::Segment:
      classification.segment = static_cast<VesselClassification::SegmentType>(m_SegmentCombo->currentData().toInt());
      break;
    case Assign::Status:
      classification.status = static_cast<VesselClassification::ResectionStatus>(m_StatusCombo->currentData().toInt());
      break;
  }
  return classification;
}

bool
QvemoClassificationPage::IsWholeSubtree() const
{
  return m_Subtree->isChecked();
}

QPushButton *
QvemoClassificationPage::GetAssignButton(Assign what) const
{
  // The enum class is cast to its index: Type gives 0, Segment 1, Status 2, matching the palette
  // rows filled in the constructor.
  return m_Assign[static_cast<int>(what)];
}
