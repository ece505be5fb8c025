/*
 * Shows a wrapped title above a three-column grid of colour swatch, name and right-aligned value.
 * Each SetEntries call deletes every row and rebuilds the grid from the given entries, keeping a
 * copy for GetEntries. The widget starts hidden and is shown only while it holds at least one
 * entry.
 */
#include "QvemoColourLegend.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

QvemoColourLegend::QvemoColourLegend(QWidget * parent)
  : QWidget(parent)
  , m_Title(new QLabel(this))
  , m_Rows(new QGridLayout)
{
  auto * layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_Title->setObjectName("legendTitle");
  m_Title->setWordWrap(true);
  layout->addWidget(m_Title);
  m_Rows->setContentsMargins(0, 0, 0, 0);
  m_Rows->setHorizontalSpacing(6);
  // The name column takes all spare width, so swatches stay fixed and values sit at the right
  // edge.
  m_Rows->setColumnStretch(1, 1);
  layout->addLayout(m_Rows);
  this->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  this->hide();
}

void
QvemoColourLegend::SetTitle(const QString & title)
{
  m_Title->setText(title);
}

void
QvemoColourLegend::SetEntries(const std::vector<Entry> & entries)
{
  // takeAt(0) returns null once the grid is empty, which ends the loop. Deleting each item's
  // widget as well keeps old swatches and labels from lingering as orphaned children.
  while (QLayoutItem * item = m_Rows->takeAt(0))
  {
    delete item->widget();
    delete item;
  }
  m_Entries = entries;
  // The swatch side is one line of text, so each swatch is a square as tall as its name's first
  // line.
  const int side = this->fontMetrics().height();
  for (int i = 0; i < static_cast<int>(entries.size()); ++i)
  {
    const Entry & entry = entries[static_cast<std::size_t>(i)];
    auto * swatch = new QLabel(this);
    swatch->setObjectName(QString("legendSwatch%1").arg(i));
    swatch->setFixedSize(side, side);
    // A style sheet, not the palette: style sheets of the window would paint over a palette.
    swatch->setStyleSheet(QString("background-color: %1; border: 1px solid #404040;").arg(entry.colour.name()));
    auto * name = new QLabel(entry.name, this);
    name->setObjectName(QString("legendName%1").arg(i));
    name->setWordWrap(true);
    auto * value = new QLabel(entry.value, this);
    value->setObjectName(QString("legendValue%1").arg(i));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_Rows->addWidget(swatch, i, 0);
    m_Rows->addWidget(name, i, 1);
    m_Rows->addWidget(value, i, 2);
  }
  // An empty list, as Clear in the cut feedback panel passes, hides the whole legend.
  this->setVisible(!entries.empty());
}
