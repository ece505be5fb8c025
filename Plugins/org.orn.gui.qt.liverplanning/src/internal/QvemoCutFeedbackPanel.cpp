/*
 * Shows what a resection proposal's cut passes. It fills a three-band distance legend, a label
 * with the smallest tumour distance and a table of crossed vessels. Show decides visibility from
 * the descriptor's HasTumourDistance and HasCutVessels. ShowLegend fills only the legend, and
 * Clear empties the parts and hides the panel. The constructor ends in Clear, so the panel starts
 * hidden until one of the other two calls shows it.
 */
#include "QvemoCutFeedbackPanel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "QvemoColourLegend.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoTumourDistanceMap.h"

namespace
{
// BandColour writes three bytes into rgb, used as red, green and blue.
QColor
ColourOf(vemo::TumourDistanceMap::Band band)
{
  unsigned char rgb[3];
  vemo::TumourDistanceMap::BandColour(band, rgb);
  return QColor(rgb[0], rgb[1], rgb[2]);
}
} // namespace

QvemoCutFeedbackPanel::QvemoCutFeedbackPanel(QWidget * parent)
  : QWidget(parent)
  , m_Legend(new QvemoColourLegend)
  , m_Distance(new QLabel)
  , m_VesselTitle(new QLabel(tr("Vessels the cut crosses (to ligate), largest first:")))
  , m_Vessels(new QTableWidget(0, 3))
{
  this->setObjectName("cutFeedbackPanel");
  auto * layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Legend->setObjectName("tumourDistanceLegend");
  m_Legend->SetTitle(tr("Distance of the cut to the tumour"));
  m_Distance->setObjectName("tumourDistanceLabel");
  m_Distance->setWordWrap(true);
  m_VesselTitle->setWordWrap(true);
  m_Vessels->setObjectName("cutVesselTable");
  m_Vessels->setHorizontalHeaderLabels({ tr("vessel"), tr("type"), tr("diameter [mm]") });
  m_Vessels->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_Vessels->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  m_Vessels->verticalHeader()->hide();
  layout->addWidget(m_Legend);
  layout->addWidget(m_Distance);
  layout->addWidget(m_VesselTitle);
  layout->addWidget(m_Vessels);
  this->Clear();
}

void
QvemoCutFeedbackPanel::Show(const vemo::ResectionProposalDescriptorProperty & descriptor, double marginMm)
{
  const bool distance = descriptor.HasTumourDistance();
  if (distance)
  {
    this->ShowLegend(marginMm);
    const double d = descriptor.GetTumourDistanceMm();
    // Example: margin 10 and d 8.26 give "8.3 mm, below the 10 mm margin" in dark red. A d of
    // exactly 10 is not below and shows in the default colour.
    const bool below = d < marginMm;
    m_Distance->setText(
      below
        ? tr("Smallest distance to the tumour: <b>%1 mm</b>, below the %2 mm margin.").arg(d, 0, 'f', 1).arg(marginMm)
        : tr("Smallest distance to the tumour: <b>%1 mm</b>.").arg(d, 0, 'f', 1));
    m_Distance->setStyleSheet(below ? "color: #b00000;" : QString());
    // The property keeps the unrounded distance, while the text shows one decimal.
    m_Distance->setProperty("distanceMm", d);
  }
  m_Legend->setVisible(distance);
  m_Distance->setVisible(distance);

  const bool vessels = descriptor.HasCutVessels();
  // Rows are dropped before refilling, so a descriptor with fewer or no vessels leaves no rows
  // from the previous one.
  m_Vessels->setRowCount(0);
  if (vessels)
  {
    const auto & list = descriptor.GetCutVessels();
    m_Vessels->setRowCount(static_cast<int>(list.size()));
    for (int row = 0; row < static_cast<int>(list.size()); ++row)
    {
      const auto & v = list[static_cast<std::size_t>(row)];
      m_Vessels->setItem(row, 0, new QTableWidgetItem(QString::number(v.vessel)));
      m_Vessels->setItem(
        row, 1, new QTableWidgetItem(QString::fromStdString(vemo::CutFeedbackSteps::VesselTypeName(v.type))));
      auto * diameter = new QTableWidgetItem(QString::number(v.diameterMm, 'f', 1));
      // The text rounds to one decimal (3.26 shows "3.3"), while Qt::UserRole keeps 3.26 for
      // readers of the table.
      diameter->setData(Qt::UserRole, v.diameterMm);
      m_Vessels->setItem(row, 2, diameter);
    }
    // A present but empty list keeps the title with a "no vessel" sentence, while the table itself
    // is hidden below.
    m_VesselTitle->setText(list.empty() ? tr("The cut crosses no vessel.")
                                        : tr("Vessels the cut crosses (to ligate), largest first:"));
  }
  m_VesselTitle->setVisible(vessels);
  m_Vessels->setVisible(vessels && !descriptor.GetCutVessels().empty());
  // The panel stays visible if either part has data; with neither it hides completely.
  this->setVisible(distance || vessels);
}

void
QvemoCutFeedbackPanel::ShowLegend(double marginMm)
{
  using Band = vemo::TumourDistanceMap::Band;
  // The yellow band ends YellowBandMm beyond the margin. With margin 10 and a YellowBandMm of 5,
  // the rows read "< 10 mm", "10 to 15 mm" and "> 15 mm".
  const double yellowTo = marginMm + vemo::TumourDistanceMap::YellowBandMm;
  m_Legend->SetEntries(
    { { ColourOf(Band::Red), tr("below the margin"), tr("< %1 mm").arg(marginMm) },
      { ColourOf(Band::Yellow), tr("up to 5 mm beyond it"), tr("%1 to %2 mm").arg(marginMm).arg(yellowTo) },
      { ColourOf(Band::Green), tr("farther"), tr("> %1 mm").arg(yellowTo) } });
  // Shows the panel too, without touching the distance label or the vessel parts, which keep
  // whatever visibility they had.
  m_Legend->setVisible(true);
  this->setVisible(true);
}

void
QvemoCutFeedbackPanel::Clear()
{
  // An empty entry list also makes the legend hide itself.
  m_Legend->SetEntries({});
  m_Distance->clear();
  m_Vessels->setRowCount(0);
  this->setVisible(false);
}
