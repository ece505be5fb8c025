#ifndef QvemoSafetyMarginPage_h
#define QvemoSafetyMarginPage_h

#include <string>

#include "QvemoPlanningPage.h"

class QDoubleSpinBox;

/** Page 5 of the planning view, "Safety margin": the tumour, the margin in mm
 * (0.5 to 50, 10 at first) and "Compute margin". */
class QvemoSafetyMarginPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  explicit QvemoSafetyMarginPage(QWidget * parent = nullptr);

  double
  GetMillimetres() const;
  /** The node name of the margin: "safety margin (<mm> mm)". */
  std::string
  GetMarginName() const;
  QDoubleSpinBox *
  GetMillimetresSpin() const
  {
    return m_Millimetres;
  }
  QPushButton *
  GetComputeButton() const
  {
    return m_Compute;
  }

private:
  QDoubleSpinBox * m_Millimetres = nullptr;
  QPushButton * m_Compute = nullptr;
};

#endif
