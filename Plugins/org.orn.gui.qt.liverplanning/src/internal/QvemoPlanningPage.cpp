/*
 * Builds the shared frame of a planning page: a form layout owned by the widget, a word-wrapped
 * message label, and the lists of selectors and step buttons that the view reads back. Derived
 * pages call AddSelector and MakeButton while building their rows, and call AddMessageRow after
 * the last row so that the message sits below them.
 */
#include "QvemoPlanningPage.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>

QvemoPlanningPage::QvemoPlanningPage(const QString & name, QWidget * parent)
  : QWidget(parent)
  , m_Name(name)
  , m_Form(new QFormLayout(this))
  , m_Message(new QLabel)
{
  this->setObjectName(name + "Page");
  // The label gets its parent only when AddMessageRow puts it into the form.
  m_Message->setObjectName(name + "Message");
  m_Message->setWordWrap(true);
}

vemo::NodeSelector *
QvemoPlanningPage::AddSelector(const QString & label,
                               const QString & objectName,
                               vemo::NodeSelector::Filter filter,
                               std::vector<vemo::NodeSelector::Filter> defaults,
                               const QString & tip)
{
  auto * box = new vemo::NodeSelector(std::move(filter), std::move(defaults));
  box->setObjectName(objectName);
  box->setToolTip(tip);
  // QPointer entries become null if a selector is deleted, so the view can tell which ones are
  // gone.
  m_Selectors.push_back(box);
  m_Form->addRow(label, box);
  return box;
}

QPushButton *
QvemoPlanningPage::MakeButton(const QString & objectName, const QString & text, const QString & tip, bool step)
{
  // The button is not put into the form here. The caller adds it to a row or layout, which gives
  // it its parent.
  auto * button = new QPushButton(text);
  button->setObjectName(objectName);
  button->setToolTip(tip);
  if (step)
  {
    m_StepButtons.push_back(button);
  }
  return button;
}

void
QvemoPlanningPage::AddMessageRow()
{
  // A single-widget row spans the whole form width, below the labelled fields added before it.
  m_Form->addRow(m_Message);
}
