#ifndef QvemoScriptPlayer_h
#define QvemoScriptPlayer_h

#include <deque>
#include <map>
#include <set>
#include <string>

#include <QObject>
#include <QPointer>
#include <QString>

#include "vemoTypes.h"
#include "vemoWalkthroughScript.h"

class QAbstractButton;
class QDialog;
class QFileDialog;
class QLabel;
class QMenu;
class QMessageBox;
class QWidget;
class QvemoWorkbenchWindow;

/** Plays a walkthrough script (vemo::WalkthroughScript) through a shown
 * workbench window, as a user would: every action becomes real mouse and
 * key events (QMouseEvent, QKeyEvent) sent to the widget a user would touch.
 *
 * Takes the window (shown, with its files open) and the script. Controls are
 * found by what they show: menus and their items, view pages, buttons and
 * check boxes by their text, fields by the text of their label; '&' marks,
 * a trailing ':' and a trailing "..." do not count, page titles match with or
 * without their number ("2. Vessel trees" or "Vessel trees"). Only shown
 * controls count: a page's fields are found once the page is shown.
 * - menu and view click the menu bar's title and then the item in the
 *   opened menu; a list field opens its list with a click and clicks the
 *   item; set clicks into the field, selects all (Ctrl+A) and types the text
 *   key by key; tick and press click the box or button (tick also the box
 *   of a list's entry with that text, such as a node in the Data Manager).
 * - click and drag in a slice view first scroll it (PageUp/PageDown on the
 *   view) until its slice holds the point, then press at the point's
 *   projection (the renderer's world-to-display projection, in the widget's
 *   pixels); in the 3D view they press where the point is drawn.
 * - answer and confirm wait for the next file dialog or question: a file
 *   dialog gets the path typed into its file name field and its accepting
 *   button clicked (a folder dialog's folder is made first when missing, as a
 *   user makes it with the dialog); a question gets the button of that answer
 *   (yes: Yes, OK, Save...; no: No, Cancel, Discard...) clicked. The
 *   application's file dialogs must be Qt's own (Qt::AA_DontUseNativeDialogs),
 *   which the program sets before it plays.
 * - wait lets the event loop run until no step runs: no view shows an
 *   enabled "Cancel" button and the framework's progress has nothing to do.
 * - shot saves Screenshot() of the window (OpenGL views included) as PNG,
 *   written under a temporary name and renamed.
 *
 * Stops at the first action that cannot be done, with exit status 1 and a
 * message naming the action's line and text: a control that is missing,
 * hidden, disabled or ambiguous, a field that does not take the text, a point
 * outside a view, a file dialog or question the script did not answer (it
 * is closed), an error message a view shows after the action (a label with
 * the dynamic property "error" set), a step of a view that ends in failure
 * (a view's signal stepFinished(QString,bool) with false), a wait that
 * outlasts its time, a shot that cannot be written, an expected text not
 * shown within 3 s, or answers left over when the script ends. After the last
 * action it finishes with status 0. It never quits the application itself:
 * finished() tells the host, which ends without asking about unsaved work.
 * GUI thread only. */
class QvemoScriptPlayer : public QObject
{
  Q_OBJECT

public:
  QvemoScriptPlayer(QvemoWorkbenchWindow * window, vemo::WalkthroughScript * script, QObject * parent = nullptr);
  ~QvemoScriptPlayer() override;

  /** Starts watching for dialogs now (before the window opens its files)
   * and plays the actions from the event loop once it runs. */
  void
  Start();

  bool
  IsFinished() const
  {
    return m_Finished;
  }
  /** 0 after the last action, 1 after a failure. */
  int
  GetExitStatus() const
  {
    return m_Status;
  }
  /** "line N: ACTION: what went wrong", empty on success. */
  QString
  GetError() const
  {
    return m_Error;
  }

Q_SIGNALS:
  /** An action was done (its line), once what it changed was drawn. */
  void
  actionPlayed(int line);
  void
  finished(int status, const QString & error);

protected:
  bool
  eventFilter(QObject * watched, QEvent * event) override;

private Q_SLOTS:
  void
  PlayNext();
  void
  StepFinished(const QString & step, bool succeeded);

private:
  using Action = vemo::WalkthroughScript::Action;

  /** Records the first failure of the running action. */
  void
  Fail(const QString & reason);
  bool
  Failed() const
  {
    return !m_Failure.isEmpty();
  }
  void
  Finish(int status, const QString & error);

  void
  Play(const Action & action);
  void
  OpenMenu(const QStringList & path);
  void
  ShowPage(const QString & title);
  void
  Choose(const QString & label, const QString & item);
  void
  SetText(const QString & label, const QString & text);
  void
  Press(const QString & text, const QString & rowLabel);
  void
  Tick(const QString & text, bool on);
  void
  ClickInView(const Action & action);
  void
  DragInView(const Action & action);
  void
  KeyInView(const Action & action);
  void
  WaitForSteps(double seconds);
  void
  SaveShot(const QString & file);
  void
  ExpectMessage(const QString & text);

  /** The render widget of a view, scrolled (for a slice view) to the slice
   * of the point; null after a failure. */
  QWidget *
  GoToPoint(vemo::WalkthroughScript::ViewName view, const vemo::Point3D & point);
  /** The widget pixel where the view shows the point; false (with a
   * failure) when it lies outside the widget. */
  bool
  PixelOf(vemo::WalkthroughScript::ViewName view, const vemo::Point3D & point, QPoint & pixel);

  /** The shown widgets of the window and its docks. */
  QList<QWidget *>
  ShownWidgets() const;
  /** The widgets of the row of the shown label (its buddy, or the field of
   * its form row); empty with a failure when there is no such label. */
  QList<QWidget *>
  FieldWidgets(const QString & label);
  template<class T>
  T *
  FieldOf(const QString & label, const QString & what);
  /** The shown button with that text among the candidates; null with a failure. */
  QAbstractButton *
  FindButton(const QList<QWidget *> & candidates, const QString & text, const QString & what);

  /** Mouse press and release at a widget position (focus as a click gives it). */
  void
  Click(QWidget * widget, const QPoint & position, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void
  Mouse(QWidget * widget,
        int type,
        const QPoint & position,
        Qt::MouseButton button,
        Qt::MouseButtons buttons,
        Qt::KeyboardModifiers modifiers);
  void
  Key(QWidget * widget, int key, Qt::KeyboardModifiers modifiers, const QString & text = QString());
  void
  Type(QWidget * widget, const QString & text);
  /** Lets the event loop run for the time (timers, drawing, queued calls). */
  void
  Pause(int milliseconds);
  /** Pauses until the condition holds or the time is up; the condition's last value. */
  template<class Condition>
  bool
  PauseUntil(Condition condition, int milliseconds);

  void
  HandleDialog(QDialog * dialog);
  void
  AnswerFileDialog(QFileDialog * dialog);
  void
  AnswerQuestion(QMessageBox * box);

  /** Connects the stepFinished signal of every open view once. */
  void
  WatchViews();
  bool
  StepRunning() const;
  /** The visible error messages of the window's views, and their texts. */
  std::map<QLabel *, QString>
  ErrorMessages() const;

  QPointer<QvemoWorkbenchWindow> m_Window;
  vemo::WalkthroughScript::Pointer m_Script;
  std::size_t m_Next = 0;
  const Action * m_Current = nullptr;
  QString m_Failure;
  bool m_Finished = false;
  bool m_Started = false;
  int m_Status = 0;
  QString m_Error;

  struct Answer
  {
    int line = 0;
    QString text;
    QString path;
    bool yes = false;
  };
  std::deque<Answer> m_FileAnswers;
  std::deque<Answer> m_Confirmations;
  std::set<QObject *> m_WatchedViews;
};

#endif
