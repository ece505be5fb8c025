#ifndef QvemoSupplyAreasPage_h
#define QvemoSupplyAreasPage_h

#include <string>

#include "QvemoPlanningPage.h"
#include "vemoImage.h"
#include "vemoLookupTable.h"
#include "vemoVascularSupplyAreasCalculator.h"

class QComboBox;
class QvemoColourLegend;

/** Page 4 of the planning view, "Supply areas": the organ, the tree, the mode
 * (segments, types or resection statuses of which veins) and "Compute supply
 * areas", with a legend of the last areas computed: each area's colour, name
 * and volume in ml. */
class QvemoSupplyAreasPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  explicit QvemoSupplyAreasPage(QWidget * parent = nullptr);

  vemo::VascularSupplyAreasCalculator::CalculationMode
  GetMode() const;
  /** The node name of areas of the chosen mode: "supply areas (<mode>)". */
  std::string
  GetAreasName() const;
  QPushButton *
  GetComputeButton() const
  {
    return m_Compute;
  }

  /** Shows the legend of the areas (named `name`) drawn in `colours`. */
  void
  ShowLegend(const std::string & name,
             const vemo::Image * areas,
             vemo::VascularSupplyAreasCalculator::CalculationMode mode,
             const vemo::LookupTable * colours);

private:
  QComboBox * m_Mode = nullptr;
  QPushButton * m_Compute = nullptr;
  QvemoColourLegend * m_Legend = nullptr;
};

#endif
