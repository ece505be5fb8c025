/*
 * Builds the Safety margin page: a tumour selector, a millimetre spin box and a step button,
 * followed by the message row. The view reads the margin and the name for the resulting node from
 * the spin box.
 */
#include "QvemoSafetyMarginPage.h"

#include <sstream>

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QPushButton>

using vemo::NodeSelector;

QvemoSafetyMarginPage::QvemoSafetyMarginPage(QWidget * parent)
  : QvemoPlanningPage("margin", parent)
{
  auto * form = this->Form();
  this->AddSelector(tr("Tumour"),
                    "marginTumorSelector",
                    NodeSelector::IsImage,
                    { NodeSelector::HasRole(vemo::PlanningRoles::Role::Tumour) },
                    tr("The tumour mask"));
  m_Millimetres = new QDoubleSpinBox;
  m_Millimetres->setObjectName("marginSpin");
  // Values are kept between 0.5 and 50 mm, and the spin box starts at 10.
  m_Millimetres->setRange(0.5, 50.0);
  m_Millimetres->setValue(10.0);
  m_Millimetres->setSuffix(" mm");
  form->addRow(tr("Margin"), m_Millimetres);
  m_Compute = this->MakeButton("computeMarginButton", tr("Compute margin"), tr("Grows the tumour by the margin"), true);
  form->addRow(m_Compute);
  this->AddMessageRow();
}

double
QvemoSafetyMarginPage::GetMillimetres() const
{
  return m_Millimetres->value();
}

std::string
QvemoSafetyMarginPage::GetMarginName() const
{
  std::ostringstream name;
  // The stream uses its default formatting, so 10.0 gives "safety margin (10 mm)" and 2.5 gives
  // "safety margin (2.5 mm)".
  name << "safety margin (" << m_Millimetres->value() << " mm)";
  return name.str();
}
