#ifndef QvemoPlanningPage_h
#define QvemoPlanningPage_h

#include <vector>

#include <QPointer>
#include <QWidget>

#include "vemoNodeSelector.h"

class QFormLayout;
class QLabel;
class QPushButton;

/** One page of the "Liver Planning" view: a form of fields with the page's
 * message below them.
 *
 * Takes the page's name ("trees", "margin", ...), which names the widget
 * ("<name>Page") and its message label ("<name>Message"). Gives the node
 * selectors and the step buttons it made (the view refreshes the selectors
 * and disables the step buttons while a step runs). The pages derived from it
 * build their own fields; the view runs the steps. GUI thread only. */
class QvemoPlanningPage : public QWidget
{
  Q_OBJECT

public:
  explicit QvemoPlanningPage(const QString & name, QWidget * parent = nullptr);

  const QString &
  GetName() const
  {
    return m_Name;
  }
  QLabel *
  GetMessageLabel() const
  {
    return m_Message;
  }
  const std::vector<QPointer<vemo::NodeSelector>> &
  GetSelectors() const
  {
    return m_Selectors;
  }
  const std::vector<QPointer<QPushButton>> &
  GetStepButtons() const
  {
    return m_StepButtons;
  }

protected:
  QFormLayout *
  Form() const
  {
    return m_Form;
  }
  /** A selector of the nodes the filter accepts, defaulting to the first tier
   * that holds one, in a row under `label`. */
  vemo::NodeSelector *
  AddSelector(const QString & label,
              const QString & objectName,
              vemo::NodeSelector::Filter filter,
              std::vector<vemo::NodeSelector::Filter> defaults,
              const QString & tip);
  /** A button; a step button is disabled while a step runs. */
  QPushButton *
  MakeButton(const QString & objectName, const QString & text, const QString & tip, bool step);
  /** Puts the message below the fields: call after the last row. */
  void
  AddMessageRow();

private:
  QString m_Name;
  QFormLayout * m_Form = nullptr;
  QLabel * m_Message = nullptr;
  std::vector<QPointer<vemo::NodeSelector>> m_Selectors;
  std::vector<QPointer<QPushButton>> m_StepButtons;
};

#endif
