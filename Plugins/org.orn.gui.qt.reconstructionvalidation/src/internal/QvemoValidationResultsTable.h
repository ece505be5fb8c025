#ifndef QvemoValidationResultsTable_h
#define QvemoValidationResultsTable_h

#include <vector>

#include <QTableWidget>

#include "vemoValidationResultSink.h"

/** The results of a validation run as a table: one row per compared dataset
 * (point file) with its criterion, dataset name, number of points, the
 * distance statistics (mean, SD, RMS, median, min, max in mm) and the
 * coverage in percent, the numbers of the report's row.
 *
 * Takes the run's results in the order they came; SetResults replaces the
 * rows of an earlier run. Cells are read-only, whole rows are selected, every
 * column can be resized by the user and the table scrolls inside itself, so a
 * narrow dock keeps its width. */
class QvemoValidationResultsTable : public QTableWidget
{
public:
  enum Column
  {
    CriterionColumn = 0,
    DatasetColumn,
    PointsColumn,
    MeanColumn,
    SdColumn,
    RmsColumn,
    MedianColumn,
    MinColumn,
    MaxColumn,
    CoverageColumn,
    ColumnCount
  };

  explicit QvemoValidationResultsTable(QWidget * parent = nullptr);

  void
  SetResults(const std::vector<vemo::ValidationResult> & results);
  const std::vector<vemo::ValidationResult> &
  GetResults() const
  {
    return m_Results;
  }

  QSize
  sizeHint() const override;

private:
  std::vector<vemo::ValidationResult> m_Results;
};

#endif
