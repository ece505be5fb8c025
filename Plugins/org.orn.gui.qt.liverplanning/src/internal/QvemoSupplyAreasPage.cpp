/*
 * Builds the Supply areas page: organ and tree selectors, a mode combo, a step button, and a
 * colour legend above the message row. The combo is filled from a fixed table of calculator modes,
 * each stored as int item data. GetMode casts the current item's data back to the calculator's
 * mode, while GetAreasName uses the shown text in the result's node name. After a computation,
 * ShowLegend turns the legend computed from the area image, the mode and the lookup table into
 * coloured rows that give each area's volume.
 */
#include "QvemoSupplyAreasPage.h"

#include <utility>
#include <vector>

#include <QComboBox>
#include <QFormLayout>
#include <QPushButton>

#include "QvemoColourLegend.h"
#include "vemoPlanningRoles.h"
#include "vemoSupplyAreaLegend.h"

using vemo::NodeSelector;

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
} // namespace

QvemoSupplyAreasPage::QvemoSupplyAreasPage(QWidget * parent)
  : QvemoPlanningPage("supply", parent)
{
  auto * form = this->Form();
  this->AddSelector(tr("Organ"),
                    "supplyOrganSelector",
                    NodeSelector::IsImage,
                    { NodeSelector::HasRole(vemo::PlanningRoles::Role::Organ) },
                    tr("The organ mask"));
  // Tiered defaults: a tree named after the portal vein first, then any vessel tree.
  this->AddSelector(tr("Tree"),
                    "supplyTreeSelector",
                    NodeSelector::IsVesselTree,
                    { NodeSelector::IsNamedAfterPortalVein, NodeSelector::AnyNode },
                    tr("The supplying tree"));
  m_Mode = new QComboBox;
  m_Mode->setObjectName("supplyModeCombo");
  for (const auto & [mode, name] : SupplyModes)
  {
    // The shown text is the translated table name. The item data is the mode's numeric value,
    // which GetMode casts back.
    m_Mode->addItem(tr(name), static_cast<int>(mode));
  }
  form->addRow(tr("Mode"), m_Mode);
  m_Compute = this->MakeButton("computeSupplyButton",
                               tr("Compute supply areas"),
                               tr("Labels the organ by the vessels nearest to each voxel"),
                               true);
  form->addRow(m_Compute);
  // What the overlay's colours stand for, with the volume of each supply area.
  m_Legend = new QvemoColourLegend;
  m_Legend->setObjectName("supplyLegend");
  form->addRow(m_Legend);
  this->AddMessageRow();
}

Calculator::CalculationMode
QvemoSupplyAreasPage::GetMode() const
{
  // The mode is read from the item data rather than the row index, so reordering the table keeps
  // each row mapped to its mode.
  return static_cast<Calculator::CalculationMode>(m_Mode->currentData().toInt());
}

std::string
QvemoSupplyAreasPage::GetAreasName() const
{
  // With "Portal vein by segment" shown, this gives "supply areas (Portal vein by segment)". Under
  // a translation, the translated text ends up in the name.
  return "supply areas (" + m_Mode->currentText().toStdString() + ")";
}

void
QvemoSupplyAreasPage::ShowLegend(const std::string & name,
                                 const vemo::Image * areas,
                                 Calculator::CalculationMode mode,
                                 const vemo::LookupTable * colours)
{
  std::vector<QvemoColourLegend::Entry> entries;
  for (const auto & area : vemo::SupplyAreaLegend::Compute(areas, mode, colours))
  {
    // The colour's first three components are read as red, green and blue in 0..1, as fromRgbF
    // expects. The volume shows one decimal: 12.34 becomes "12.3 ml".
    entries.push_back({ QColor::fromRgbF(area.colour[0], area.colour[1], area.colour[2]),
                        QString::fromStdString(area.name),
                        tr("%1 ml").arg(area.millilitres, 0, 'f', 1) });
  }
  // The title is the areas' name followed by a colon.
  m_Legend->SetTitle(tr("%1:").arg(QString::fromStdString(name)));
  // The entries are handed over as one list, in the order Compute returned the areas.
  m_Legend->SetEntries(entries);
}
