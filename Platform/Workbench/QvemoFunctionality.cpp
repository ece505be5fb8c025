/*
 * Base for views whose widgets CreateQtPartControl builds; CreatePartControl stores the parent
 * first. SetActivated keeps the shown state and calls Activated or Deactivated.
 */
#include "QvemoFunctionality.h"

QvemoFunctionality::QvemoFunctionality(QObject * parent)
  : vemo::ViewPart(parent)
{
}

QvemoFunctionality::~QvemoFunctionality() = default;

void
QvemoFunctionality::CreatePartControl(QWidget * parent)
{
  this->SetParentWidget(parent);
  this->CreateQtPartControl(parent);
}

void
QvemoFunctionality::StdMultiWidgetAvailable(QvemoStdMultiWidget &)
{
}

void
QvemoFunctionality::StdMultiWidgetNotAvailable()
{
}

void
QvemoFunctionality::SetActivated(bool activated)
{
  // Setting the same state again calls no hook.
  if (activated == m_Activated)
  {
    return;
  }
  m_Activated = activated;
  if (activated)
  {
    this->Activated();
  }
  else
  {
    this->Deactivated();
  }
}

void
QvemoFunctionality::Activated()
{
}

void
QvemoFunctionality::Deactivated()
{
}
