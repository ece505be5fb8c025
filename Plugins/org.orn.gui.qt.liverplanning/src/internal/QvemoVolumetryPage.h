#ifndef QvemoVolumetryPage_h
#define QvemoVolumetryPage_h

#include <optional>

#include "QvemoPlanningPage.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoVolumetryReport.h"

class QDoubleSpinBox;
class QLabel;
class QTableWidget;
class QvemoFunctionalRemnantBox;

/** Page 7 of the planning view, "Volumetry": the proposal, the body weight
 * and the two remnant thresholds, the table of the proposal's volumes per
 * resection type (with both correction factors and the largest body
 * weights; each cell's full value as its Qt::UserRole data) and two lines on
 * the remnant, marked (property "below") when under a threshold.
 *
 * Gives volumetryInputsChanged() when the proposal, the body weight or a
 * threshold changes; Show() computes and shows the volumetry of a descriptor
 * (module's constants, as the planning report uses them) and throws what
 * the volumetry throws. */
class QvemoVolumetryPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  explicit QvemoVolumetryPage(QWidget * parent = nullptr);

  double
  GetBodyWeight() const;
  vemo::VolumetryReport::RemnantThresholds
  GetThresholds() const;

  /** The functional remnant of the chosen proposal, shown on request. */
  QvemoFunctionalRemnantBox *
  GetFunctionalRemnantBox() const
  {
    return m_Functional;
  }

  /** Empties the table and the remnant lines. */
  void
  Clear();
  /** Shows the descriptor's volumetry; returns what is shown. */
  std::pair<vemo::VolumetryReport, vemo::VolumetryReport::RemnantCheck>
  Show(vemo::ResectionProposalDescriptorProperty * descriptor);

Q_SIGNALS:
  void
  volumetryInputsChanged();

private:
  QDoubleSpinBox * m_BodyWeight = nullptr;
  QDoubleSpinBox * m_MinimumRemnant = nullptr;
  QDoubleSpinBox * m_MinimumRatio = nullptr;
  QTableWidget * m_Table = nullptr;
  QLabel * m_RemnantShare = nullptr;
  QLabel * m_RemnantRatio = nullptr;
  QvemoFunctionalRemnantBox * m_Functional = nullptr;
};

#endif
