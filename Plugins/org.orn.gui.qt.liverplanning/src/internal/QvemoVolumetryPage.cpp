/*
 * Builds the volumetry page and fills it from a resection proposal. The constructor lays out the
 * proposal selector, the body weight and threshold spin boxes, an eight-column read-only table,
 * two remnant labels and a functional remnant box. Every input change is routed to
 * volumetryInputsChanged so that the owner can recompute. Show() clears the page, runs a
 * ResectionVolumetry on the descriptor with the current thresholds, writes one table row per
 * report row, then checks the remnant and sets both labels. It returns the same report and check
 * it displays.
 */
#include "QvemoVolumetryPage.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QTableWidget>

#include "QvemoFunctionalRemnantBox.h"

#include "vemoResectionVolumetry.h"

using vemo::NodeSelector;

namespace
{
// Fixed-point text with the given number of decimals: Number(12.345, 1) gives "12.3".
QString
Number(double value, int decimals)
{
  return QString::number(value, 'f', decimals);
}

// Sets a "below" dynamic property that code and style rules can query, plus an inline dark red
// bold style; an empty style sheet restores the default look.
void
Mark(QLabel * label, bool below)
{
  label->setProperty("below", below);
  label->setStyleSheet(below ? "color: #b00000; font-weight: bold;" : "");
}
} // namespace

QvemoVolumetryPage::QvemoVolumetryPage(QWidget * parent)
  : QvemoPlanningPage("volumetry", parent)
{
  auto * form = this->Form();
  auto * proposals = this->AddSelector(tr("Proposal"),
                                       "volumetryProposalSelector",
                                       NodeSelector::IsProposal,
                                       { NodeSelector::AnyNode },
                                       tr("The proposal whose volumes are shown"));
  // The spin boxes start at the default-constructed thresholds of the report type.
  const vemo::VolumetryReport::RemnantThresholds defaults;
  // Every spin box gets two decimals, so a value such as 0.005 cannot be entered.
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
  // The range minimum 0 doubles as "not known", as the tooltip tells the user; the raw value is
  // handed to CheckRemnant.
  m_BodyWeight = spin("bodyWeightSpin", 0.0, 500.0, 0.0, " kg");
  m_BodyWeight->setToolTip(tr("The patient's body weight; 0 when not known"));
  // Both thresholds have a floor of 0.01 %, so neither can be set to zero.
  m_MinimumRemnant = spin("minimumRemnantSpin", 0.01, 100.0, defaults.minimumRemnantPercent, " %");
  m_MinimumRatio = spin("minimumRatioSpin", 0.01, 100.0, defaults.minimumRemnantBodyWeightPercent, " %");
  form->addRow(tr("Body weight"), m_BodyWeight);
  form->addRow(tr("Minimal remnant share"), m_MinimumRemnant);
  form->addRow(tr("Minimal remnant to body weight"), m_MinimumRatio);
  // Starts with no rows. Column 0 is the resection type, and columns 1 to 7 are filled from the
  // values vector in Show(), in the header's order.
  m_Table = new QTableWidget(0, 8);
  m_Table->setObjectName("volumetryTable");
  m_Table->setHorizontalHeaderLabels({ tr("resection type"),
                                       tr("volume [ml]"),
                                       tr("share [%]"),
                                       tr("corrected 1 [ml]"),
                                       tr("corrected 2 [ml]"),
                                       tr("largest body weight [kg]"),
                                       tr("corrected 1 [kg]"),
                                       tr("corrected 2 [kg]") });
  // The table is read-only; its cells are set only by Show().
  m_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  form->addRow(m_Table);
  m_RemnantShare = new QLabel;
  m_RemnantShare->setObjectName("remnantShareLabel");
  m_RemnantRatio = new QLabel;
  m_RemnantRatio->setObjectName("remnantRatioLabel");
  form->addRow(m_RemnantShare);
  form->addRow(m_RemnantRatio);
  m_Functional = new QvemoFunctionalRemnantBox;
  form->addRow(m_Functional);
  // Both slots hang on the same signal and Qt calls them in connection order. A new proposal
  // therefore first empties the functional remnant box, then tells the owner to recompute.
  connect(proposals, qOverload<int>(&QComboBox::currentIndexChanged), m_Functional, &QvemoFunctionalRemnantBox::Clear);
  connect(
    proposals, qOverload<int>(&QComboBox::currentIndexChanged), this, &QvemoVolumetryPage::volumetryInputsChanged);
  for (auto * s : { m_BodyWeight, m_MinimumRemnant, m_MinimumRatio })
  {
    connect(s, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &QvemoVolumetryPage::volumetryInputsChanged);
  }
  this->AddMessageRow();
}

double
QvemoVolumetryPage::GetBodyWeight() const
{
  return m_BodyWeight->value();
}

vemo::VolumetryReport::RemnantThresholds
QvemoVolumetryPage::GetThresholds() const
{
  return { m_MinimumRemnant->value(), m_MinimumRatio->value() };
}

void
QvemoVolumetryPage::Clear()
{
  // setRowCount(0) deletes the table's items; the labels' styling is left as it was.
  m_Table->setRowCount(0);
  m_RemnantShare->clear();
  m_RemnantRatio->clear();
}

std::pair<vemo::VolumetryReport, vemo::VolumetryReport::RemnantCheck>
QvemoVolumetryPage::Show(vemo::ResectionProposalDescriptorProperty * descriptor)
{
  // Cleared first, so that if the volumetry throws the page shows nothing rather than the previous
  // proposal's numbers.
  this->Clear();
  // The module's constants, as the planning report uses them; the largest
  // body weight is the one at which the remnant meets the ratio threshold.
  const vemo::VolumetryReport::RemnantThresholds thresholds = this->GetThresholds();
  auto volumetry = vemo::ResectionVolumetry::New();
  volumetry->SetMinimumLivermass(thresholds.MinimumLivermass());
  volumetry->SetRPDescriptor(descriptor);
  const auto report = vemo::VolumetryReport::Of(*volumetry);
  for (const auto & r : report.rows)
  {
    const int row = m_Table->rowCount();
    m_Table->insertRow(row);
    // This order must match header columns 1 to 7.
    const std::vector<double> values = { r.volume,
                                         r.sharePercent,
                                         r.correctedVolume1,
                                         r.correctedVolume2,
                                         r.maxBodyWeight,
                                         r.maxBodyWeightCorrected1,
                                         r.maxBodyWeightCorrected2 };
    m_Table->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(r.name)));
    for (std::size_t c = 0; c < values.size(); ++c)
    {
      // One decimal is shown, while Qt::UserRole keeps the full value: 123.456 ml shows "123.5"
      // but its data is 123.456.
      auto * item = new QTableWidgetItem(Number(values[c], 1));
      item->setData(Qt::UserRole, values[c]);
      m_Table->setItem(row, static_cast<int>(c) + 1, item);
    }
  }
  // The liver density comes from the volumetry object; the body weight is passed raw, including 0.
  const vemo::VolumetryReport::RemnantCheck remnant =
    report.CheckRemnant(volumetry->GetLiverDensity(), m_BodyWeight->value(), thresholds);
  // The threshold suffix appears only when shareBelow is set. With a 30 % threshold, 500 ml of
  // 2000 ml reads "25.00 % (500.0 ml of 2000.0 ml) - below the threshold of 30.00 %".
  m_RemnantShare->setText(tr("Remnant share of the organ: %1 % (%2 ml of %3 ml)%4")
                            .arg(Number(remnant.sharePercent, 2),
                                 Number(remnant.volume, 1),
                                 Number(report.organVolume, 1),
                                 remnant.shareBelow
                                   ? tr(" - below the threshold of %1 %").arg(Number(m_MinimumRemnant->value(), 2))
                                   : QString()));
  Mark(m_RemnantShare, remnant.shareBelow);
  // Without a body weight, a fixed sentence replaces the ratio line.
  if (remnant.hasBodyWeight)
  {
    m_RemnantRatio->setText(tr("Remnant weight in relation to the body weight: %1 % (%2 kg)%3")
                              .arg(Number(remnant.bodyWeightPercent, 2),
                                   Number(remnant.kilograms, 3),
                                   remnant.bodyWeightBelow
                                     ? tr(" - below the threshold of %1 %").arg(Number(m_MinimumRatio->value(), 2))
                                     : QString()));
  }
  else
  {
    m_RemnantRatio->setText(tr("No body weight given: the remnant-to-body-weight ratio is not shown."));
  }
  // Mark runs in both branches and after every Show(), which is what removes the red styling left
  // by an earlier proposal, since Clear() does not.
  Mark(m_RemnantRatio, remnant.bodyWeightBelow);
  return { report, remnant };
}
