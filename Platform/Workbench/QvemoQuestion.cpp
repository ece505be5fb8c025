/*
 * Routes every question through one process-wide asker that SetAsker replaces; while that function
 * is empty, Ask shows the modal message box instead.
 */
#include "QvemoQuestion.h"

namespace
{
QvemoQuestion::Asker &
CurrentAsker()
{
  static QvemoQuestion::Asker asker;
  return asker;
}
} // namespace

QMessageBox::StandardButton
QvemoQuestion::Ask(QWidget * parent, const Question & question)
{
  if (CurrentAsker())
  {
    return CurrentAsker()(parent, question);
  }
  return AskWithMessageBox(parent, question);
}

void
QvemoQuestion::SetAsker(Asker asker)
{
  CurrentAsker() = std::move(asker);
}

QMessageBox::StandardButton
QvemoQuestion::AskWithMessageBox(QWidget * parent, const Question & question)
{
  QMessageBox box(question.icon, question.title, question.text, question.buttons, parent);
  box.setObjectName(question.objectName);
  box.setDefaultButton(question.defaultButton);
  const QMessageBox::StandardButton escape =
    (question.buttons & QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
  if (question.buttons & escape)
  {
    box.setEscapeButton(escape);
  }
  const int answer = box.exec();
  // A result that is not one of the question's buttons, such as a box closed from its title bar,
  // counts as the escape button; for Yes | No that is No.
  return (question.buttons & answer) ? static_cast<QMessageBox::StandardButton>(answer) : escape;
}
