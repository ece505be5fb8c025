#ifndef QvemoCutFeedbackPanel_h
#define QvemoCutFeedbackPanel_h

#include <QWidget>

#include "vemoResectionProposalDescriptorProperty.h"

class QLabel;
class QTableWidget;
class QvemoColourLegend;

/** What a cut passes, for the proposals page: the colour legend of the cut's
 * distance to the tumour (red below the safety margin, yellow up to 5 mm
 * more, green beyond), the smallest distance (label "tumourDistanceLabel",
 * marked red below the margin) and the vessels the cut crosses, largest
 * first (table "cutVesselTable": vessel id, type, diameter in mm; each
 * diameter cell holds its full value as Qt::UserRole).
 *
 * Takes a proposal's descriptor and the margin; a descriptor without a
 * distance hides the legend and the figure, one without cut vessels the
 * table. Clear() hides everything. */
class QvemoCutFeedbackPanel : public QWidget
{
public:
  explicit QvemoCutFeedbackPanel(QWidget * parent = nullptr);

  void
  Show(const vemo::ResectionProposalDescriptorProperty & descriptor, double marginMm);
  /** Only the legend, for a surface coloured while its points are placed. */
  void
  ShowLegend(double marginMm);
  void
  Clear();

private:
  QvemoColourLegend * m_Legend;
  QLabel * m_Distance;
  QLabel * m_VesselTitle;
  QTableWidget * m_Vessels;
};

#endif
