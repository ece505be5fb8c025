#ifndef QvemoQuestion_h
#define QvemoQuestion_h

#include <functional>

#include <QMessageBox>
#include <QString>

class QWidget;

/** The questions the workbench and its views ask the user (restore a plan
 * after a crash, save before quitting, go on with an implausible result), all
 * through one hook so that a scripted player or a test can answer them.
 *
 * Takes a question: the message box's object name (which tells the question
 * apart, e.g. "restorePlanQuestion"), title, text, standard buttons and the
 * default button. Gives the button chosen. By default a modal QMessageBox
 * with exactly these (object name, standard buttons) is shown, so that a
 * player may also find it and press its buttons; SetAsker replaces that for
 * the whole process (an empty function restores it). A closed box counts as
 * its escape button (Cancel, else No). GUI thread only. */
class QvemoQuestion
{
public:
  struct Question
  {
    QString objectName;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox::StandardButton defaultButton = QMessageBox::No;
    QMessageBox::Icon icon = QMessageBox::Question;
  };
  using Asker = std::function<QMessageBox::StandardButton(QWidget * parent, const Question & question)>;

  static QMessageBox::StandardButton
  Ask(QWidget * parent, const Question & question);

  static void
  SetAsker(Asker asker);

  /** The message box the default asker shows. */
  static QMessageBox::StandardButton
  AskWithMessageBox(QWidget * parent, const Question & question);
};

#endif
