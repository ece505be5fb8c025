/*
 * Builds the Proposals page row by row on the shared planning-page form and reads its state back
 * for the view. The organ, tree, tumour, margin and landmark selectors are registered through
 * AddSelector. Propose, Cut, Combine and both save buttons are made as step buttons, while the
 * checkable Place points button is left out of that set. The generator combo is filled from the
 * generator registry, with each entry's registry name as item data. ShowComparison rebuilds the
 * comparison table from the proposal descriptors on the storage's nodes, and
 * GetChosenProposalNames reads the selected rows back in table order.
 */
#include "QvemoProposalsPage.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include "QvemoCutFeedbackPanel.h"
#include "QvemoLandmarkList.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoResectionVolumetry.h"
#include "vemoVolumetryReport.h"

using vemo::NodeSelector;
using Role = vemo::PlanningRoles::Role;

QvemoProposalsPage::QvemoProposalsPage(QWidget * parent)
  : QvemoPlanningPage("proposals", parent)
{
  auto * form = this->Form();
  // The default is the first node holding the Organ role.
  this->AddSelector(tr("Organ"),
                    "proposalOrganSelector",
                    NodeSelector::IsImage,
                    { NodeSelector::HasRole(Role::Organ) },
                    tr("The organ mask"));
  // Defaults are tried in tiers: a tree named after the portal vein first, then any vessel tree.
  this->AddSelector(tr("Tree"),
                    "proposalTreeSelector",
                    NodeSelector::IsVesselTree,
                    { NodeSelector::IsNamedAfterPortalVein, NodeSelector::AnyNode },
                    tr("The classified tree"));
  this->AddSelector(tr("Tumour"),
                    "proposalTumorSelector",
                    NodeSelector::IsImage,
                    { NodeSelector::HasRole(Role::Tumour) },
                    tr("The tumour mask: a cut resects the side holding it, and a proposal that leaves tumour "
                       "in the remnant is marked"));
  this->AddSelector(tr("Safety margin"),
                    "proposalMarginSelector",
                    NodeSelector::IsImage,
                    { NodeSelector::HasRole(Role::Margin) },
                    tr("The safety margin mask"));
  m_Generator = new QComboBox;
  m_Generator->setObjectName("generatorCombo");
  for (const auto & entry : vemo::ResectionProposalGeneratorRegistry::GetEntries())
  {
    // The text shown is the proposal name, while the item data is the registry name that
    // GetGenerator returns.
    m_Generator->addItem(QString::fromStdString(entry.proposalName), QString::fromStdString(entry.name));
    // The item just added is the last one, so count() - 1 is its index for the description
    // tooltip.
    m_Generator->setItemData(m_Generator->count() - 1, QString::fromStdString(entry.description), Qt::ToolTipRole);
  }
  form->addRow(tr("Generator"), m_Generator);
  m_Name = new QLineEdit;
  m_Name->setObjectName("proposalNameEdit");
  m_Name->setToolTip(tr("Every proposal is kept under a name of its own"));
  form->addRow(tr("Name"), m_Name);
  // A step button: the view disables it while a step runs, and the view also runs the step.
  m_Propose = this->MakeButton("proposeButton", tr("Propose"), tr("Runs the chosen generator"), true);
  form->addRow(m_Propose);
  // The returned selector is handed to the landmark list in the next row.
  auto * landmarks = this->AddSelector(tr("Landmarks"),
                                       "landmarkSelector",
                                       NodeSelector::IsPointSet,
                                       { NodeSelector::HasRole(Role::Landmarks) },
                                       tr("The points the cutting surface passes through"));
  form->addRow(new QvemoLandmarkList(landmarks));
  // Not a step button (last argument false), so it stays usable while a step runs. Being
  // checkable, it stays down until pressed again.
  m_PlaceLandmarks = this->MakeButton("placeLandmarksButton",
                                      tr("Place points"),
                                      tr("Shift and a click on the organ in the 3D view or on a slice adds a point, a "
                                         "press on a point and a drag moves it; the cutting surface follows"),
                                      false);
  m_PlaceLandmarks->setCheckable(true);
  form->addRow(m_PlaceLandmarks);
  // ShowFlipped sets this box with its signals blocked, so only the user's clicks are reported
  // through it.
  m_Flip = new QCheckBox(tr("Flip sides"));
  m_Flip->setObjectName("flipCheck");
  m_Flip->setToolTip(tr("Resects the other side of the cutting surface"));
  form->addRow(m_Flip);
  m_Cut = this->MakeButton("cutButton", tr("Cut"), tr("Proposes the resection by the cutting surface"), true);
  form->addRow(m_Cut);
  // The last cut's distance to the tumour and the vessels it crosses.
  m_CutFeedback = new QvemoCutFeedbackPanel;
  form->addRow(m_CutFeedback);
  // One name column and four value columns. ShowComparison fills columns 1 to 4 from its values
  // array in header order.
  m_Comparison = new QTableWidget(0, 5);
  m_Comparison->setObjectName("comparisonTable");
  m_Comparison->setHorizontalHeaderLabels(
    { tr("proposal"), tr("resected [ml]"), tr("resected [%]"), tr("remaining [ml]"), tr("remaining [%]") });
  m_Comparison->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Several resections of one plan: choose their rows, then "Combine".
  m_Comparison->setSelectionBehavior(QAbstractItemView::SelectRows);
  // MultiSelection toggles a row on each click without modifier keys, so several rows can be
  // gathered for Combine.
  m_Comparison->setSelectionMode(QAbstractItemView::MultiSelection);
  form->addRow(m_Comparison);
  m_Combine = this->MakeButton("combineButton",
                               tr("Combine"),
                               tr("One proposal of the chosen rows: the organ minus every part any of them resects; "
                                  "a part several resect goes to the upper row"),
                               true);
  form->addRow(m_Combine);
  // The save buttons are step buttons too, and they act on the chosen row.
  m_ExportCut = this->MakeButton(
    "exportCutButton", tr("Save cut..."), tr("Saves the chosen row's cutting surface as .stl, .obj or .vtp"), true);
  m_ExportParts = this->MakeButton("exportPartsButton",
                                   tr("Save parts..."),
                                   tr("Saves the chosen row's parts as surfaces into a folder (.stl, .obj or .vtp)"),
                                   true);
  // Both save buttons share one form row.
  auto * exportRow = new QHBoxLayout;
  exportRow->addWidget(m_ExportCut);
  exportRow->addWidget(m_ExportParts);
  form->addRow(exportRow);
  // The message row goes last, after every other row.
  this->AddMessageRow();
}

std::string
QvemoProposalsPage::GetGenerator() const
{
  // This is the registry name kept as item data, not the shown text. It is empty when the registry
  // gave no entries.
  return m_Generator->currentData().toString().toStdString();
}

QString
QvemoProposalsPage::GetProposalName() const
{
  // Leading and trailing blanks are dropped, so a name of only spaces comes back empty.
  return m_Name->text().trimmed();
}

bool
QvemoProposalsPage::IsFlipped() const
{
  return m_Flip->isChecked();
}

void
QvemoProposalsPage::ShowFlipped(bool flip)
{
  // While the blocker lives, the check box sends no toggled or stateChanged signals. The blocker
  // is released when the method returns.
  const QSignalBlocker blocker(m_Flip);
  m_Flip->setChecked(flip);
}

std::vector<std::string>
QvemoProposalsPage::GetChosenProposalNames() const
{
  std::vector<int> rows;
  // selectedRows returns rows in the order they were chosen, not in table order.
  for (const QModelIndex & index : m_Comparison->selectionModel()->selectedRows())
  {
    rows.push_back(index.row());
  }
  // After sorting, the top row comes first. This order decides which row gets a part that several
  // proposals resect.
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> names;
  for (const int row : rows)
  {
    // A row without a name item is skipped.
    if (const auto * item = m_Comparison->item(row, 0))
    {
      names.push_back(item->text().toStdString());
    }
  }
  return names;
}

void
QvemoProposalsPage::ShowComparison(const vemo::DataStorage * storage)
{
  // The table is cleared first, so a null storage leaves it empty.
  m_Comparison->setRowCount(0);
  if (storage == nullptr)
  {
    return;
  }
  using Descriptor = vemo::ResectionProposalDescriptorProperty;
  auto volumetry = vemo::ResectionVolumetry::New();
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    // Only nodes with a ResectionProposalDescriptor property count as proposals. All other nodes
    // are skipped.
    auto * descriptor = dynamic_cast<Descriptor *>(node->GetProperty("ResectionProposalDescriptor"));
    if (descriptor == nullptr)
    {
      continue;
    }
    // One volumetry object serves every proposal: its descriptor is swapped before each report.
    volumetry->SetRPDescriptor(descriptor);
    const auto report = vemo::VolumetryReport::Of(*volumetry);
    const auto * resected = report.Find(Descriptor::ResectedPart);
    const auto * remaining = report.Find(Descriptor::RemainingPart);
    // A part missing from the report shows as 0.0. For example, a report without a remaining part
    // gives 0.0 ml and 0.0 % in those two columns.
    const double values[] = { resected ? resected->volume : 0.0,
                              resected ? resected->sharePercent : 0.0,
                              remaining ? remaining->volume : 0.0,
                              remaining ? remaining->sharePercent : 0.0 };
    // Rows are appended in the order the storage returns its nodes.
    const int row = m_Comparison->rowCount();
    m_Comparison->insertRow(row);
    m_Comparison->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(node->GetName())));
    for (int c = 0; c < 4; ++c)
    {
      // The cell shows one decimal: 123.456 is shown as "123.5".
      auto * item = new QTableWidgetItem(QString::number(values[c], 'f', 1));
      // The full value for scripted reading; the cell shows it rounded.
      item->setData(Qt::UserRole, values[c]);
      m_Comparison->setItem(row, c + 1, item);
    }
  }
}
