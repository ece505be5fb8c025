/*
 * Default view behaviour: focus on the remembered parent, display name and data storage.
 */
#include "vemoViewPart.h"

namespace vemo
{
ViewPart::ViewPart(QObject * parent)
  : QObject(parent)
{
}

ViewPart::~ViewPart() = default;

void
ViewPart::SetFocus()
{
  // QPointer becomes null once the parent widget is destroyed, so a deleted parent is skipped.
  if (m_ParentWidget)
  {
    m_ParentWidget->setFocus();
  }
}

QString
ViewPart::GetPartName() const
{
  return QString::fromStdString(m_Descriptor.name.empty() ? m_Descriptor.id : m_Descriptor.name);
}

void
ViewPart::SetDataStorage(DataStorage * storage)
{
  m_DataStorage = storage;
}
} // namespace vemo
