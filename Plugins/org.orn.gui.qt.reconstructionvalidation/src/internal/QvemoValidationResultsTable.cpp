/*
 * Fills the read-only results table: SetResults keeps a copy of the run's results and rebuilds one
 * row per result, with text cells made by TextItem and numeric cells by NumberItem, which adds
 * alignment, a full-precision tool tip and the raw value under Qt::UserRole. The constructor sets
 * headers in the order of the Column enum and fixes row selection and sizing; sizeHint keeps the
 * preferred size small so a narrow dock can hold the table.
 */
#include "QvemoValidationResultsTable.h"

#include <QHeaderView>

namespace
{
QTableWidgetItem *
TextItem(const QString & text)
{
  auto * item = new QTableWidgetItem(text);
  // Without Qt::ItemIsEditable the cell can be selected but not edited, whatever the edit
  // triggers.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

/** A number right-aligned with two decimals; the full value in the tool tip. */
QTableWidgetItem *
NumberItem(double value, int decimals = 2)
{
  // With the default two decimals 12.3456 shows as "12.35", while the 'g' tool tip with 10
  // significant digits shows 12.3456.
  QTableWidgetItem * item = TextItem(QString::number(value, 'f', decimals));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  item->setToolTip(QString::number(value, 'g', 10));
  // Keeps the unrounded value with the item, apart from the rounded text shown.
  item->setData(Qt::UserRole, value);
  return item;
}
} // namespace

QvemoValidationResultsTable::QvemoValidationResultsTable(QWidget * parent)
  : QTableWidget(0, ColumnCount, parent)
{
  // The labels must stay in the order of the Column enum, since SetResults places each item by
  // those enum values.
  this->setHorizontalHeaderLabels({ tr("Criterion"),
                                    tr("Dataset"),
                                    tr("Points"),
                                    tr("Mean [mm]"),
                                    tr("SD [mm]"),
                                    tr("RMS [mm]"),
                                    tr("Median [mm]"),
                                    tr("Min [mm]"),
                                    tr("Max [mm]"),
                                    tr("Coverage [%]") });
  this->setEditTriggers(QAbstractItemView::NoEditTriggers);
  this->setSelectionBehavior(QAbstractItemView::SelectRows);
  this->setSelectionMode(QAbstractItemView::SingleSelection);
  this->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  this->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  this->horizontalHeader()->setStretchLastSection(true);
  this->verticalHeader()->setVisible(false);
  this->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
  this->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  this->setMinimumHeight(120);
}

void
QvemoValidationResultsTable::SetResults(const std::vector<vemo::ValidationResult> & results)
{
  m_Results = results;
  // Drops the earlier run's items before the row count changes; an empty result list leaves zero
  // rows.
  this->clearContents();
  this->setRowCount(static_cast<int>(results.size()));
  for (int row = 0; row < static_cast<int>(results.size()); ++row)
  {
    const vemo::ValidationResult & result = results[static_cast<std::size_t>(row)];
    const vemo::ValidationData & data = result.data;
    QTableWidgetItem * criterion = TextItem(QString::fromStdString(result.criterion));
    // The criterion cell's tool tip carries the path of the report the row came from.
    criterion->setToolTip(QString::fromStdString(result.reportPath));
    this->setItem(row, CriterionColumn, criterion);
    this->setItem(row, DatasetColumn, TextItem(QString::fromStdString(result.datasetName)));
    // The point count is shown without decimals; coverage below uses one.
    this->setItem(row, PointsColumn, NumberItem(data.numberOfPoints, 0));
    this->setItem(row, MeanColumn, NumberItem(data.mean));
    this->setItem(row, SdColumn, NumberItem(data.sd));
    this->setItem(row, RmsColumn, NumberItem(data.rms));
    this->setItem(row, MedianColumn, NumberItem(data.median));
    this->setItem(row, MinColumn, NumberItem(data.min));
    this->setItem(row, MaxColumn, NumberItem(data.max));
    this->setItem(row, CoverageColumn, NumberItem(data.coverage, 1));
  }
  // Fits the columns once after filling; they stay interactive, so the user can resize them
  // afterwards.
  this->resizeColumnsToContents();
}

QSize
QvemoValidationResultsTable::sizeHint() const
{
  // A small fixed hint, together with the Ignored horizontal policy, keeps the column widths from
  // forcing the dock wider.
  return QSize(200, 160);
}
