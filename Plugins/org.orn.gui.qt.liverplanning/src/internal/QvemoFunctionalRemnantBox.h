#ifndef QvemoFunctionalRemnantBox_h
#define QvemoFunctionalRemnantBox_h

#include <QGroupBox>

#include "vemoRemnantStep.h"

class QLabel;
class QPushButton;

/** The functional remnant on the volumetry page, beside the geometric one: a
 * button ("functionalRemnantButton") that asks for it (showRequested(); the
 * view runs HostScene::ShowFunctionalRemnant for the chosen proposal, which
 * also draws the lost parts over the slices and in 3D) and three lines: the
 * functional remnant's share of the organ ("functionalShareLabel") and, with
 * a body weight, its weight per body weight ("functionalRatioLabel"), each
 * marked (property "below", full value as property "value") under its
 * threshold, and the volumes that lose inflow and outflow
 * ("functionalLossLabel"). Takes a result and the page's body weight and
 * thresholds; computes nothing itself. */
class QvemoFunctionalRemnantBox : public QGroupBox
{
  Q_OBJECT

public:
  explicit QvemoFunctionalRemnantBox(QWidget * parent = nullptr);

  void
  Clear();
  void
  Show(const vemo::RemnantStep::Result & result, double bodyWeight, double liverDensity);
  /** A line for a step that could not run. */
  void
  ShowError(const QString & message);

Q_SIGNALS:
  void
  showRequested();

private:
  QPushButton * m_Button = nullptr;
  QLabel * m_Share = nullptr;
  QLabel * m_Ratio = nullptr;
  QLabel * m_Losses = nullptr;
};

#endif
