/*
 * Plays a walkthrough script against the workbench window as a user would: each action finds its
 * control by the text shown on screen and drives it with synthesized mouse and key events sent
 * straight to widgets. PlayNext runs one action per event-loop turn, then pauses so queued work
 * and drawing happen. It fails the action when a step view reports failure or a new error label
 * appears. Dialogs that open meanwhile are caught by an application-wide event filter and
 * answered, in order, from queues that earlier answer and confirm actions filled. The first
 * failure is kept with its script line, and Finish reports it once through the finished signal.
 */
#include "QvemoScriptPlayer.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBox>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoExtensionRegistry.h"
#include "vemoPlaneGeometry.h"
#include "vemoProgressBar.h"
#include "vemoSliceNavigationController.h"
#include "vemoViewPart.h"
#include "vemoVtkPropRenderer.h"

namespace
{
using Script = vemo::WalkthroughScript;

/** A control's text as the script names it: without '&' marks ("&&" is
 * one '&'), blanks around it, a trailing "..." and a trailing ':'. */
QString
Plain(const QString & text)
{
  // Example: "&Save &&Load..." becomes "Save &Load", and "Spacing:" becomes "Spacing". A lone '&'
  // is dropped and a doubled one keeps a single '&'.
  QString plain;
  for (int i = 0; i < text.size(); ++i)
  {
    if (text[i] == '&')
    {
      if (i + 1 < text.size() && text[i + 1] == '&')
      {
        plain += '&';
        ++i;
      }
      continue;
    }
    plain += text[i];
  }
  plain = plain.trimmed();
  // Both three dots and the single Unicode ellipsis character count as a trailing ellipsis.
  if (plain.endsWith("..."))
  {
    plain.chop(3);
  }
  else if (plain.endsWith(QChar(0x2026)))
  {
    plain.chop(1);
  }
  plain = plain.trimmed();
  if (plain.endsWith(':'))
  {
    plain.chop(1);
  }
  return plain.trimmed();
}

/** A page title without its leading number ("2. Vessel trees" -> "Vessel trees"). */
QString
WithoutNumber(const QString & title)
{
  // Removes leading digits, an optional '.' or ')', and the blanks after them. "3) Export" becomes
  // "Export", while "3D view" stays as it is because no blank follows the digit.
  static const QRegularExpression number("^\\d+[.)]?\\s+");
  return QString(title).remove(number);
}

bool
SameTitle(const QString & shown, const QString & wanted)
{
  // Titles match when they are equal after Plain, or when they are equal once their leading
  // numbers are removed. A script may therefore name "Vessel trees" for a page titled "2. Vessel
  // trees".
  const QString a = Plain(shown);
  const QString b = Plain(wanted);
  return a == b || WithoutNumber(a) == WithoutNumber(b);
}

/** A label's text as the user reads it (rich text without its tags). */
QString
ShownText(const QLabel * label)
{
  const QString text = label->text();
  // An AutoText label counts as rich text only when Qt's heuristic takes its text for HTML, the
  // same test the label uses when it draws the text.
  if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
  {
    return QTextDocumentFragment::fromHtml(text).toPlainText();
  }
  return text;
}

QString
Quoted(const QString & text)
{
  return "\"" + text + "\"";
}

/** The first few entries of a list, for messages. */
QString
Listing(const QStringList & names)
{
  // Quotes at most 12 names. With 15 names the message shows the first 12 and ends with ", ...".
  QStringList shown = names.mid(0, 12);
  for (QString & name : shown)
  {
    name = Quoted(name);
  }
  return shown.join(", ") + (names.size() > shown.size() ? ", ..." : "");
}

// Gathers every widget placed in the layout together with all of its descendants, recursing into
// nested layouts. A null layout adds nothing.
void
CollectWidgets(QLayout * layout, QList<QWidget *> & widgets)
{
  if (layout == nullptr)
  {
    return;
  }
  for (int i = 0; i < layout->count(); ++i)
  {
    QLayoutItem * item = layout->itemAt(i);
    if (item->widget() != nullptr)
    {
      widgets << item->widget();
      // Descendants are added as well, so a control inside a container widget of the row is found
      // too.
      widgets << item->widget()->findChildren<QWidget *>();
    }
    else if (item->layout() != nullptr)
    {
      CollectWidgets(item->layout(), widgets);
    }
  }
}

/** The layouts of a widget, its own and those nested in it. */
QList<QLayout *>
LayoutsOf(QWidget * widget)
{
  // Nested layouts are included because a label may sit in a sub-layout of its parent's main
  // layout rather than in that layout itself.
  QList<QLayout *> layouts;
  if (widget != nullptr && widget->layout() != nullptr)
  {
    layouts << widget->layout();
    layouts << widget->layout()->findChildren<QLayout *>();
  }
  return layouts;
}

/** The widgets of the label's row: the field of its form row, the items
 * after it in its grid row or box, else its buddy. */
QList<QWidget *>
RowOf(QLabel * label)
{
  // The first layout that holds the label decides the row. Only a box layout that yields nothing
  // lets the search go on, and in the end it falls back to the buddy.
  QList<QWidget *> widgets;
  for (QLayout * layout : LayoutsOf(label->parentWidget()))
  {
    if (auto * form = qobject_cast<QFormLayout *>(layout))
    {
      int row = -1;
      QFormLayout::ItemRole role;
      form->getWidgetPosition(label, &row, &role);
      // A label in a form's label role settles the row even when its field is empty. A label
      // placed in the field role is passed over.
      if (row >= 0 && role == QFormLayout::LabelRole)
      {
        if (QLayoutItem * field = form->itemAt(row, QFormLayout::FieldRole))
        {
          if (field->widget() != nullptr)
          {
            widgets << field->widget() << field->widget()->findChildren<QWidget *>();
          }
          CollectWidgets(field->layout(), widgets);
        }
        return widgets;
      }
    }
    else if (auto * grid = qobject_cast<QGridLayout *>(layout))
    {
      const int index = grid->indexOf(label);
      if (index >= 0)
      {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        // Takes everything to the right of the label's column span in its grid row. For a label at
        // column 0 with span 1 in a three-column grid, these are the items of columns 1 and 2.
        for (int c = column + columns; c < grid->columnCount(); ++c)
        {
          if (QLayoutItem * item = grid->itemAtPosition(row, c))
          {
            if (item->widget() != nullptr)
            {
              widgets << item->widget() << item->widget()->findChildren<QWidget *>();
            }
            CollectWidgets(item->layout(), widgets);
          }
        }
        return widgets;
      }
    }
    else if (auto * box = qobject_cast<QBoxLayout *>(layout))
    {
      const int index = box->indexOf(label);
      if (index >= 0)
      {
        // Collects the items after the label up to the next label. In a box "Width [spin] Height
        // [spin]", the label Width gets only the first spin box.
        for (int i = index + 1; i < box->count(); ++i)
        {
          QLayoutItem * item = box->itemAt(i);
          if (qobject_cast<QLabel *>(item->widget()) != nullptr)
          {
            break;
          }
          if (item->widget() != nullptr)
          {
            widgets << item->widget() << item->widget()->findChildren<QWidget *>();
          }
          CollectWidgets(item->layout(), widgets);
        }
        if (!widgets.isEmpty())
        {
          return widgets;
        }
      }
    }
  }
  // A label found in no layout row, or only in an empty box row, is answered with its buddy and
  // the buddy's children.
  if (label->buddy() != nullptr)
  {
    widgets << label->buddy() << label->buddy()->findChildren<QWidget *>();
  }
  return widgets;
}

/** Where a user clicks a button: a check box or radio button on its indicator. */
QPoint
HitPoint(QAbstractButton * button)
{
  // The indicator rectangle comes from the button's own style, so the click lands where that style
  // draws the box rather than on the text beside it.
  QStyleOptionButton option;
  option.initFrom(button);
  if (qobject_cast<QCheckBox *>(button) != nullptr)
  {
    return button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button).center();
  }
  if (qobject_cast<QRadioButton *>(button) != nullptr)
  {
    return button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button).center();
  }
  return button->rect().center();
}

/** The key of a key name of the script. */
int
QtKey(const std::string & name, QString & text)
{
  // Gives 0 and an empty text for an unknown name. A single character yields lower-case text, and
  // KeyInView upper-cases it when Shift is held.
  text.clear();
  if (name.size() == 1)
  {
    text = QString(QChar(name[0])).toLower();
    return name[0]; // Qt's codes of letters and digits are their ASCII codes
  }
  // Only 'F' followed by one or two digits is a function key, so "F5" gives Key_F1 + 4. 'F' alone
  // was already taken as a letter above.
  if (name[0] == 'F' && name.size() <= 3 && name.find_first_not_of("0123456789", 1) == std::string::npos)
  {
    return Qt::Key_F1 + std::stoi(name.substr(1)) - 1;
  }
  // Each name maps to its Qt key code and to the text its key event carries; the arrow and paging
  // keys carry no text.
  static const std::map<std::string, std::pair<int, const char *>> keys = {
    { "Up", { Qt::Key_Up, "" } },
    { "Down", { Qt::Key_Down, "" } },
    { "Left", { Qt::Key_Left, "" } },
    { "Right", { Qt::Key_Right, "" } },
    { "PageUp", { Qt::Key_PageUp, "" } },
    { "PageDown", { Qt::Key_PageDown, "" } },
    { "Home", { Qt::Key_Home, "" } },
    { "End", { Qt::Key_End, "" } },
    { "Space", { Qt::Key_Space, " " } },
    { "Return", { Qt::Key_Return, "\r" } },
    { "Enter", { Qt::Key_Enter, "\r" } },
    { "Escape", { Qt::Key_Escape, "\x1b" } },
    { "Tab", { Qt::Key_Tab, "\t" } },
    { "Backspace", { Qt::Key_Backspace, "\b" } },
    { "Delete", { Qt::Key_Delete, "\x7f" } },
    { "Plus", { Qt::Key_Plus, "+" } },
    { "Minus", { Qt::Key_Minus, "-" } },
  };
  const auto found = keys.find(name);
  if (found == keys.end())
  {
    return 0;
  }
  text = QString::fromLatin1(found->second.second);
  return found->second.first;
}

Qt::KeyboardModifiers
QtModifiers(int modifiers)
{
  // Only the Shift, Control and Alt bits of the script are translated; any other bit is ignored.
  Qt::KeyboardModifiers result = Qt::NoModifier;
  if (modifiers & Script::Shift)
  {
    result |= Qt::ShiftModifier;
  }
  if (modifiers & Script::Control)
  {
    result |= Qt::ControlModifier;
  }
  if (modifiers & Script::Alt)
  {
    result |= Qt::AltModifier;
  }
  return result;
}

int
ViewIndex(Script::ViewName view)
{
  switch (view)
  {
    case Script::ViewName::Axial:
      return QvemoStdMultiWidget::Axial;
    case Script::ViewName::Sagittal:
      return QvemoStdMultiWidget::Sagittal;
    case Script::ViewName::Coronal:
      return QvemoStdMultiWidget::Coronal;
    case Script::ViewName::ThreeD:
      return QvemoStdMultiWidget::ThreeD;
    default:
      return -1;
  }
}

// Used only in messages. Any view not named here, including ThreeD, is called "3d".
QString
ViewWord(Script::ViewName view)
{
  switch (view)
  {
    case Script::ViewName::Axial:
      return "axial";
    case Script::ViewName::Sagittal:
      return "sagittal";
    case Script::ViewName::Coronal:
      return "coronal";
    default:
      return "3d";
  }
}

// Reads three consecutive numbers starting at first, so the caller needs at least first + 3
// numbers. DragInView takes its end point from the numbers at 3 to 5.
vemo::Point3D
PointOf(const std::vector<double> & numbers, std::size_t first)
{
  vemo::Point3D point;
  for (unsigned int i = 0; i < 3; ++i)
  {
    point[i] = numbers[first + i];
  }
  return point;
}

QString
Describe(const vemo::Point3D & point)
{
  return QString("%1 %2 %3").arg(point[0]).arg(point[1]).arg(point[2]);
}

void
ClosePopups()
{
  // Each pass closes only the topmost popup, so a menu with two open submenus takes three passes.
  // The bound of ten ends the loop even if popups keep appearing.
  for (int guard = 0; guard < 10; ++guard)
  {
    QWidget * popup = QApplication::activePopupWidget();
    if (popup == nullptr)
    {
      return;
    }
    popup->close();
  }
}
} // namespace

QvemoScriptPlayer::QvemoScriptPlayer(QvemoWorkbenchWindow * window, vemo::WalkthroughScript * script, QObject * parent)
  : QObject(parent)
  , m_Window(window)
  , m_Script(script)
{
}

// The filter is installed only once Start has run. qApp may already be gone if the player outlives
// the application object.
QvemoScriptPlayer::~QvemoScriptPlayer()
{
  if (m_Started && qApp != nullptr)
  {
    qApp->removeEventFilter(this);
  }
}

// A second call does nothing. The first action runs from the event loop rather than inside Start,
// so the caller returns before any event is sent.
void
QvemoScriptPlayer::Start()
{
  if (m_Started)
  {
    return;
  }
  m_Started = true;
  qApp->installEventFilter(this);
  QTimer::singleShot(0, this, &QvemoScriptPlayer::PlayNext);
}

// Only the first failure is kept, so the final message names the action that went wrong first,
// formatted as line, action text and reason.
void
QvemoScriptPlayer::Fail(const QString & reason)
{
  if (this->Failed())
  {
    return;
  }
  m_Failure = m_Current != nullptr
                ? QString("line %1: %2: %3").arg(m_Current->line).arg(QString::fromStdString(m_Current->text), reason)
                : "before the first action: " + reason;
}

// Runs at most once. Removing the event filter stops dialogs from being answered after the end;
// the status is 0 on success and 1 on failure.
void
QvemoScriptPlayer::Finish(int status, const QString & error)
{
  if (m_Finished)
  {
    return;
  }
  m_Finished = true;
  m_Status = status;
  m_Error = error;
  qApp->removeEventFilter(this);
  Q_EMIT finished(status, error);
}

void
QvemoScriptPlayer::PlayNext()
{
  if (m_Finished)
  {
    return;
  }
  // A closed window becomes a failure, which the next check turns into status 1.
  if (m_Window.isNull())
  {
    this->Fail("the window is gone");
  }
  if (this->Failed())
  {
    this->Finish(1, m_Failure);
    return;
  }
  // Only before the first action. PauseUntil waits at most 10000 ms and its result is ignored, so
  // a window that is never exposed is still activated.
  if (m_Next == 0)
  {
    // The window is shown and takes the keyboard, as after a user's first click.
    this->PauseUntil([this]() { return m_Window->windowHandle() != nullptr && m_Window->windowHandle()->isExposed(); },
                     10000);
    QApplication::setActiveWindow(m_Window);
    m_Window->activateWindow();
    m_Window->raise();
    this->Pause(50);
  }
  const auto & actions = m_Script->GetActions();
  // Once every action has run, an answer or confirm that no dialog used fails the script with the
  // line of the first one left. File answers are checked before confirmations.
  if (m_Next >= actions.size())
  {
    for (const auto * answers : { &m_FileAnswers, &m_Confirmations })
    {
      if (!answers->empty())
      {
        const Answer & left = answers->front();
        this->Finish(1,
                     QString("line %1: %2: %3")
                       .arg(left.line)
                       .arg(left.text,
                            answers == &m_FileAnswers ? QString("no file dialog asked for this answer")
                                                      : QString("no question was asked for this answer")));
        return;
      }
    }
    this->Finish(0, QString());
    return;
  }
  // m_Current is set before playing, so Fail can name this action's line and text.
  m_Current = &actions[m_Next++];
  // Views opened since the last action are connected first, so a failed step reported during this
  // action is caught.
  this->WatchViews();
  // Error labels shown before the action are recorded. Afterwards only a label that is new or
  // whose text changed fails the action, so an error already on screen does not fail every later
  // action.
  const std::map<QLabel *, QString> before = this->ErrorMessages();
  this->Play(*m_Current);
  if (!this->Failed() && !m_Window.isNull())
  {
    // What the action changed shows once the event loop ran (queued calls, drawing).
    this->Pause(30);
    this->WatchViews();
    for (const auto & [label, text] : this->ErrorMessages())
    {
      const auto old = before.find(label);
      if (old == before.end() || old->second != text)
      {
        this->Fail("the window says: " + text.simplified());
        break;
      }
    }
  }
  // actionPlayed is emitted only for actions that did not fail. The next action, or the final
  // Finish, is scheduled through the event loop rather than called directly, so actions never nest
  // on the stack.
  if (!this->Failed())
  {
    Q_EMIT actionPlayed(m_Current->line);
  }
  QTimer::singleShot(0, this, &QvemoScriptPlayer::PlayNext);
}

void
QvemoScriptPlayer::Play(const Action & action)
{
  // A missing word gives an empty string, so a Press without a row label passes "" and searches
  // the whole window.
  const auto word = [&action](std::size_t i)
  { return i < action.words.size() ? QString::fromStdString(action.words[i]) : QString(); };
  using Verb = Script::Verb;
  switch (action.verb)
  {
    // Opens the view through the Views menu, then waits up to 3 s for the dock of each registered
    // view whose shown name matches. If no registered view matches, the action passes once the
    // menu item was clicked.
    case Verb::View:
    {
      const QString name = word(0);
      this->OpenMenu({ Plain(m_Window->GetViewsMenu()->title()), name });
      if (this->Failed())
      {
        return;
      }
      if (vemo::PluginFramework * framework = m_Window->GetPluginFramework())
      {
        for (const auto & descriptor : framework->GetExtensionRegistry()->GetViews())
        {
          // A descriptor without a name is shown under its id.
          const QString shownName = QString::fromStdString(descriptor.name.empty() ? descriptor.id : descriptor.name);
          if (Plain(shownName) == Plain(name))
          {
            QDockWidget * dock = m_Window->GetViewDock(descriptor.id);
            if (!this->PauseUntil([dock]() { return dock != nullptr && dock->isVisible(); }, 3000))
            {
              this->Fail("the view " + Quoted(name) + " did not open");
            }
          }
        }
      }
      break;
    }
    case Verb::Page:
      this->ShowPage(word(0));
      break;
    case Verb::Choose:
      this->Choose(word(0), word(1));
      break;
    case Verb::Set:
      this->SetText(word(0), word(1));
      break;
    case Verb::Press:
      this->Press(word(0), word(1));
      break;
    case Verb::Tick:
      this->Tick(word(0), action.on);
      break;
    case Verb::Click:
      this->ClickInView(action);
      break;
    case Verb::Drag:
      this->DragInView(action);
      break;
    case Verb::Key:
      this->KeyInView(action);
      break;
    case Verb::Menu:
    {
      QStringList path;
      for (const std::string & w : action.words)
      {
        path << QString::fromStdString(w);
      }
      this->OpenMenu(path);
      break;
    }
    // Answer and Confirm only queue their reply. The next file dialog or message box takes the
    // replies in order, so they must come before the action that opens the dialog.
    case Verb::Answer:
      m_FileAnswers.push_back({ action.line, QString::fromStdString(action.text), word(0), false });
      break;
    case Verb::Confirm:
      m_Confirmations.push_back({ action.line, QString::fromStdString(action.text), QString(), action.on });
      break;
    case Verb::Wait:
      // Without a number, Wait uses the script's default timeout in seconds.
      this->WaitForSteps(action.numbers.empty() ? Script::DefaultWaitSeconds : action.numbers.front());
      break;
    case Verb::Shot:
      this->SaveShot(word(0));
      break;
    case Verb::ExpectMessage:
      this->ExpectMessage(word(0));
      break;
  }
}

// --- Finding controls --------------------------------------------------------

QList<QWidget *>
QvemoScriptPlayer::ShownWidgets() const
{
  // Only visible widgets whose top-level window is the workbench window or a floating dock count
  // as shown. Widgets of dialogs and other windows are left out.
  QList<QWidget *> shown;
  if (m_Window.isNull())
  {
    return shown;
  }
  for (QWidget * widget : m_Window->findChildren<QWidget *>())
  {
    QWidget * top = widget->window();
    if (widget->isVisible() && (top == m_Window || qobject_cast<QDockWidget *>(top) != nullptr))
    {
      shown << widget;
    }
  }
  return shown;
}

QList<QWidget *>
QvemoScriptPlayer::FieldWidgets(const QString & label)
{
  QList<QWidget *> row;
  QList<QLabel *> labels;
  for (QWidget * widget : this->ShownWidgets())
  {
    auto * candidate = qobject_cast<QLabel *>(widget);
    if (candidate != nullptr && Plain(ShownText(candidate)) == Plain(label))
    {
      labels << candidate;
    }
  }
  // When no shown label matches, all labels of the window are searched, so the message can tell a
  // hidden field apart from a missing one.
  if (labels.isEmpty())
  {
    bool hidden = false;
    for (QLabel * candidate : m_Window->findChildren<QLabel *>())
    {
      hidden = hidden || Plain(ShownText(candidate)) == Plain(label);
    }
    this->Fail(hidden ? "the field " + Quoted(label) + " is not shown (show its page first)"
                      : "no field " + Quoted(label) + " in the window");
    return row;
  }
  for (QLabel * candidate : labels)
  {
    const QList<QWidget *> widgets = RowOf(candidate);
    if (widgets.isEmpty())
    {
      continue;
    }
    // Several shown labels with the same text pass as long as they lead to the same first widget.
    // Labels with no field are skipped, and two different fields fail as ambiguous.
    if (!row.isEmpty() && row.front() != widgets.front())
    {
      this->Fail("more than one field " + Quoted(label) + " is shown");
      return QList<QWidget *>();
    }
    row = widgets;
  }
  if (row.isEmpty())
  {
    this->Fail("the label " + Quoted(label) + " belongs to no field");
  }
  return row;
}

template<class T>
T *
QvemoScriptPlayer::FieldOf(const QString & label, const QString & what)
{
  // Returns the first visible widget of type T in the row. The row lists each widget before its
  // children, so a field is found before the widgets inside it.
  const QList<QWidget *> row = this->FieldWidgets(label);
  if (this->Failed())
  {
    return nullptr;
  }
  for (QWidget * widget : row)
  {
    if (auto * found = qobject_cast<T *>(widget); found != nullptr && found->isVisible())
    {
      return found;
    }
  }
  this->Fail("the field " + Quoted(label) + " is no " + what);
  return nullptr;
}

QAbstractButton *
QvemoScriptPlayer::FindButton(const QList<QWidget *> & candidates, const QString & text, const QString & what)
{
  QList<QAbstractButton *> found;
  for (QWidget * widget : candidates)
  {
    auto * button = qobject_cast<QAbstractButton *>(widget);
    // A button listed twice among the candidates counts once, so it is not reported as ambiguous
    // with itself.
    if (button != nullptr && button->isVisible() && Plain(button->text()) == Plain(text) && !found.contains(button))
    {
      found << button;
    }
  }
  // Two or more visible matches fail. The message points to the row's field label, which Press
  // accepts as its second word to narrow the search.
  if (found.size() > 1)
  {
    this->Fail(
      QString("%1 %2s %3 are shown: name the field of its row after it").arg(found.size()).arg(what, Quoted(text)));
    return nullptr;
  }
  if (found.isEmpty())
  {
    bool hidden = false;
    for (QAbstractButton * button : m_Window->findChildren<QAbstractButton *>())
    {
      hidden = hidden || Plain(button->text()) == Plain(text);
    }
    this->Fail(hidden ? "the " + what + " " + Quoted(text) + " is not shown (show its page first)"
                      : "no " + what + " " + Quoted(text) + " in the window");
    return nullptr;
  }
  if (!found.front()->isEnabled())
  {
    this->Fail("the " + what + " " + Quoted(text) + " is disabled");
    return nullptr;
  }
  return found.front();
}

std::map<QLabel *, QString>
QvemoScriptPlayer::ErrorMessages() const
{
  // Collects shown labels whose dynamic property "error" is true and whose shown text is not
  // blank. They are keyed by label so that PlayNext can compare before and after.
  std::map<QLabel *, QString> messages;
  for (QWidget * widget : this->ShownWidgets())
  {
    auto * label = qobject_cast<QLabel *>(widget);
    if (label != nullptr && label->property("error").toBool() && !ShownText(label).trimmed().isEmpty())
    {
      messages[label] = ShownText(label);
    }
  }
  return messages;
}

// --- Events --------------------------------------------------------------------

void
QvemoScriptPlayer::Mouse(QWidget * widget,
                         int type,
                         const QPoint & position,
                         Qt::MouseButton button,
                         Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers modifiers)
{
  // The window and global positions are both derived from the widget-local point. sendEvent
  // delivers the event synchronously, so its handlers have run when this returns.
  QMouseEvent event(static_cast<QEvent::Type>(type),
                    QPointF(position),
                    QPointF(widget->mapTo(widget->window(), position)),
                    QPointF(widget->mapToGlobal(position)),
                    button,
                    buttons,
                    modifiers);
  QApplication::sendEvent(widget, &event);
}

void
QvemoScriptPlayer::Click(QWidget * widget, const QPoint & position, Qt::KeyboardModifiers modifiers)
{
  // The QPointer notices when the move or press destroys the widget, for example a button that
  // closes its dialog; later events are then not sent.
  QPointer<QWidget> alive(widget);
  // A widget inside a scroll area is scrolled into sight first, as a user scrolls to it.
  for (QWidget * parent = widget->parentWidget(); parent != nullptr; parent = parent->parentWidget())
  {
    if (auto * area = qobject_cast<QScrollArea *>(parent))
    {
      area->ensureWidgetVisible(widget);
    }
  }
  // A click in a window makes it the active one, and gives focus as the widget takes it.
  if (QApplication::activeWindow() != widget->window() && QApplication::activePopupWidget() == nullptr)
  {
    QApplication::setActiveWindow(widget->window());
  }
  if ((widget->focusPolicy() & Qt::ClickFocus) != 0)
  {
    widget->setFocus(Qt::MouseFocusReason);
  }
  // A move comes before the press, so widgets that track the pointer, such as a menu highlighting
  // the item under it, see the pointer there first.
  this->Mouse(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton, modifiers);
  if (alive)
  {
    this->Mouse(widget, QEvent::MouseButtonPress, position, Qt::LeftButton, Qt::LeftButton, modifiers);
  }
  if (alive)
  {
    this->Mouse(widget, QEvent::MouseButtonRelease, position, Qt::LeftButton, Qt::NoButton, modifiers);
  }
}

void
QvemoScriptPlayer::Key(QWidget * widget, int key, Qt::KeyboardModifiers modifiers, const QString & text)
{
  // The release is sent only if the press left the widget alive.
  QPointer<QWidget> alive(widget);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  if (alive)
  {
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
  }
}

void
QvemoScriptPlayer::Type(QWidget * widget, const QString & text)
{
  // Each character becomes a press and a release. The key code is the upper-case ASCII code, or 0
  // beyond ASCII, and the text is the character itself. So 'a' is Key_A with "a", 'A' is Key_A
  // with Shift and "A", and 'ü' is key 0 with "ü".
  for (const QChar c : text)
  {
    const QChar upper = c.toUpper();
    const int key = upper.unicode() < 128 ? upper.unicode() : 0;
    const bool shifted = c.isLetter() && c.isUpper();
    this->Key(widget, key, shifted ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
  }
}

void
QvemoScriptPlayer::Pause(int milliseconds)
{
  // Runs a nested event loop for the given time, so timers, queued calls and painting happen while
  // the player waits. Dialog handling can therefore run inside any action.
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

template<class Condition>
bool
QvemoScriptPlayer::PauseUntil(Condition condition, int milliseconds)
{
  // Polls every 10 ms. On timeout the condition is checked once more and that value is returned,
  // so a condition that became true during the last pause still passes.
  QElapsedTimer clock;
  clock.start();
  while (!condition())
  {
    if (clock.elapsed() > milliseconds)
    {
      return condition();
    }
    this->Pause(10);
  }
  return true;
}

// --- Actions -------------------------------------------------------------------

void
QvemoScriptPlayer::OpenMenu(const QStringList & path)
{
  QMenuBar * bar = m_Window->menuBar();
  QAction * top = nullptr;
  QStringList titles;
  for (QAction * action : bar->actions())
  {
    if (action->isVisible() && action->menu() != nullptr)
    {
      titles << Plain(action->text());
      // The first visible menu-bar entry whose Plain title matches is taken. The titles of all
      // visible menus are kept for the failure message.
      top = top == nullptr && Plain(action->text()) == Plain(path.front()) ? action : top;
    }
  }
  if (top == nullptr)
  {
    this->Fail("no menu " + Quoted(path.front()) + " in the menu bar (it has " + Listing(titles) + ")");
    return;
  }
  if (!top->isEnabled())
  {
    this->Fail("the menu " + Quoted(path.front()) + " is disabled");
    return;
  }
  // The top menu is opened by clicking its title in the menu bar, and it must show within 3 s.
  this->Click(bar, bar->actionGeometry(top).center());
  QMenu * menu = top->menu();
  if (!this->PauseUntil([menu]() { return menu->isVisible(); }, 3000))
  {
    this->Fail("the menu " + Quoted(path.front()) + " did not open");
    ClosePopups();
    return;
  }
  // Each further path entry picks an item of the menu now open. An inner entry must open a
  // submenu, and the last entry must be a plain item.
  for (int i = 1; i < path.size(); ++i)
  {
    QAction * item = nullptr;
    QStringList items;
    for (QAction * action : menu->actions())
    {
      if (!action->isSeparator() && action->isVisible())
      {
        items << Plain(action->text());
        item = item == nullptr && Plain(action->text()) == Plain(path[i]) ? action : item;
      }
    }
    if (item == nullptr)
    {
      // Open popups are closed before failing, so no menu stays open after a path that went wrong.
      ClosePopups();
      this->Fail("the menu " + Quoted(path[i - 1]) + " has no item " + Quoted(path[i]) + " (it has " + Listing(items) +
                 ")");
      return;
    }
    if (!item->isEnabled())
    {
      ClosePopups();
      this->Fail("the menu item " + Quoted(path[i]) + " is disabled");
      return;
    }
    const QPoint centre = menu->actionGeometry(item).center();
    const bool last = i + 1 == path.size();
    if (!last)
    {
      QMenu * submenu = item->menu();
      if (submenu == nullptr)
      {
        ClosePopups();
        this->Fail("the menu item " + Quoted(path[i]) + " opens no menu");
        return;
      }
      this->Click(menu, centre);
      if (!this->PauseUntil([submenu]() { return submenu->isVisible(); }, 3000))
      {
        ClosePopups();
        this->Fail("the menu " + Quoted(path[i]) + " did not open");
        return;
      }
      menu = submenu;
      continue;
    }
    if (item->menu() != nullptr)
    {
      ClosePopups();
      this->Fail("the menu item " + Quoted(path[i]) + " opens a menu: name an item of it");
      return;
    }
    // The item is triggered when the button is released over it; an item
    // that opens a dialog returns once the dialog was answered.
    this->Click(menu, centre);
  }
  // After the last click the menus normally close themselves. Whatever is still open after 2 s is
  // closed here.
  this->PauseUntil([]() { return QApplication::activePopupWidget() == nullptr; }, 2000);
  ClosePopups();
}

void
QvemoScriptPlayer::ShowPage(const QString & title)
{
  struct Page
  {
    QWidget * pages;
    int index;
  };
  // Searches every tool box and tab widget of the window. Titles of visible containers are kept
  // for the message, and matches in hidden containers only change the message.
  std::vector<Page> shown;
  bool hidden = false;
  QStringList titles;
  for (QToolBox * box : m_Window->findChildren<QToolBox *>())
  {
    for (int i = 0; i < box->count(); ++i)
    {
      if (box->isVisible())
      {
        titles << box->itemText(i);
      }
      if (SameTitle(box->itemText(i), title))
      {
        hidden = hidden || !box->isVisible();
        if (box->isVisible())
        {
          shown.push_back({ box, i });
        }
      }
    }
  }
  for (QTabWidget * tabs : m_Window->findChildren<QTabWidget *>())
  {
    for (int i = 0; i < tabs->count(); ++i)
    {
      if (tabs->isVisible())
      {
        titles << tabs->tabText(i);
      }
      if (SameTitle(tabs->tabText(i), title))
      {
        hidden = hidden || !tabs->isVisible();
        if (tabs->isVisible())
        {
          shown.push_back({ tabs, i });
        }
      }
    }
  }
  // A title matched by pages in two visible containers is ambiguous and fails.
  if (shown.size() > 1)
  {
    this->Fail("more than one page " + Quoted(title) + " is shown");
    return;
  }
  if (shown.empty())
  {
    this->Fail(hidden ? "the page " + Quoted(title) + " is not shown (open its view first)"
                      : "no page " + Quoted(title) +
                          (titles.isEmpty() ? QString(" in the window") : " (the pages are " + Listing(titles) + ")"));
    return;
  }
  const Page page = shown.front();
  if (auto * box = qobject_cast<QToolBox *>(page.pages))
  {
    if (!box->isItemEnabled(page.index))
    {
      this->Fail("the page " + Quoted(title) + " is disabled");
      return;
    }
    if (box->currentIndex() != page.index)
    {
      // A tool box page is opened by clicking its title button. That button is found as a visible
      // direct child of the box whose text equals the page's item text exactly.
      QAbstractButton * titleButton = nullptr;
      for (QAbstractButton * button : box->findChildren<QAbstractButton *>())
      {
        if (button->isVisible() && button->text() == box->itemText(page.index) && button->parentWidget() == box)
        {
          titleButton = button;
        }
      }
      if (titleButton == nullptr)
      {
        this->Fail("the title of the page " + Quoted(title) + " is not shown");
        return;
      }
      this->Click(titleButton, titleButton->rect().center());
    }
    // The click's events are delivered synchronously, so the current index can be checked right
    // away.
    if (box->currentIndex() != page.index)
    {
      this->Fail("the page " + Quoted(title) + " did not open");
    }
    return;
  }
  auto * tabs = static_cast<QTabWidget *>(page.pages);
  if (!tabs->isTabEnabled(page.index))
  {
    this->Fail("the page " + Quoted(title) + " is disabled");
    return;
  }
  QTabBar * bar = tabs->tabBar();
  // A tab page is opened by clicking the centre of its tab in the tab bar.
  this->Click(bar, bar->tabRect(page.index).center());
  if (tabs->currentIndex() != page.index)
  {
    this->Fail("the page " + Quoted(title) + " did not open");
  }
}

void
QvemoScriptPlayer::Choose(const QString & label, const QString & item)
{
  QComboBox * combo = this->FieldOf<QComboBox>(label, "list");
  if (combo == nullptr)
  {
    return;
  }
  if (!combo->isEnabled())
  {
    this->Fail("the list " + Quoted(label) + " is disabled");
    return;
  }
  // An exact text match is preferred. Otherwise the first item whose Plain text matches is taken,
  // so "Linear" chooses "Linear...".
  int index = combo->findText(item, Qt::MatchExactly);
  QStringList items;
  for (int i = 0; i < combo->count(); ++i)
  {
    items << combo->itemText(i);
    index = index < 0 && Plain(combo->itemText(i)) == Plain(item) ? i : index;
  }
  if (index < 0)
  {
    this->Fail("the list " + Quoted(label) + " offers no " + Quoted(item) +
               (items.isEmpty() ? QString(" (it is empty)") : " (it offers " + Listing(items) + ")"));
    return;
  }
  // Choosing the item that is already current sends no events.
  if (combo->currentIndex() == index)
  {
    return;
  }
  // A click opens the list; the item is clicked once the list takes clicks
  // (it ignores a release within a double-click time of its opening).
  this->Click(combo, combo->rect().center());
  QAbstractItemView * view = combo->view();
  if (!this->PauseUntil([view]() { return view->isVisible(); }, 3000))
  {
    this->Fail("the list " + Quoted(label) + " did not open");
    return;
  }
  this->Pause(QApplication::doubleClickInterval() + 50);
  const QModelIndex modelIndex = combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex());
  // The row is scrolled into sight first, so its rectangle lies inside the viewport that is
  // clicked.
  view->scrollTo(modelIndex);
  this->Pause(20);
  const QPoint centre = view->visualRect(modelIndex).center();
  this->Click(view->viewport(), centre);
  // A popup still open after 2 s is hidden. The current index then tells whether the click took.
  this->PauseUntil([view]() { return !view->isVisible(); }, 2000);
  if (view->isVisible())
  {
    combo->hidePopup();
  }
  if (combo->currentIndex() != index)
  {
    this->Fail("the list " + Quoted(label) + " did not take " + Quoted(item));
  }
}

void
QvemoScriptPlayer::SetText(const QString & label, const QString & text)
{
  const QList<QWidget *> row = this->FieldWidgets(label);
  if (this->Failed())
  {
    return;
  }
  QWidget * field = nullptr;
  QWidget * typing = nullptr;
  // The first visible widget that takes text becomes the field: a spin box; an editable combo box,
  // typed into through its line edit; or a line edit that is not the inner editor of a spin box or
  // combo box.
  for (QWidget * widget : row)
  {
    if (field != nullptr || !widget->isVisible())
    {
      continue;
    }
    if (qobject_cast<QAbstractSpinBox *>(widget) != nullptr)
    {
      field = typing = widget;
    }
    else if (auto * combo = qobject_cast<QComboBox *>(widget); combo != nullptr && combo->isEditable())
    {
      field = combo;
      typing = combo->lineEdit();
    }
    else if (qobject_cast<QLineEdit *>(widget) != nullptr &&
             qobject_cast<QAbstractSpinBox *>(widget->parentWidget()) == nullptr &&
             qobject_cast<QComboBox *>(widget->parentWidget()) == nullptr)
    {
      field = typing = widget;
    }
  }
  if (field == nullptr)
  {
    this->Fail("the field " + Quoted(label) + " takes no text");
    return;
  }
  if (!field->isEnabled())
  {
    this->Fail("the field " + Quoted(label) + " is disabled");
    return;
  }
  if (auto * edit = qobject_cast<QLineEdit *>(typing); edit != nullptr && edit->isReadOnly())
  {
    this->Fail("the field " + Quoted(label) + " is read-only");
    return;
  }
  // Types as a user does: a click to focus, Ctrl+A to select the old text, then one key event per
  // character, so validators and edit signals run as they would for a user.
  this->Click(typing, typing->rect().center());
  this->Key(typing, Qt::Key_A, Qt::ControlModifier);
  this->Type(typing, text);
  this->Pause(20);

  // After typing, the field must show what was typed. A QSpinBox and a plain line edit must match
  // exactly, so a validator or input mask that changes the text fails the action.
  if (auto * spin = qobject_cast<QDoubleSpinBox *>(field))
  {
    bool number = false;
    const double wanted = QLocale().toDouble(text.trimmed(), &number);
    // A double spin box passes within half a unit of its last decimal, and the typed number is
    // parsed in the default locale. With 2 decimals, "1.234" shows 1.23, which is 0.004 away and
    // so under the limit of 0.005.
    if (!number || std::abs(spin->value() - wanted) > 0.5 * std::pow(10.0, -spin->decimals()))
    {
      this->Fail("the field " + Quoted(label) + " shows " + Quoted(spin->text()) + " after typing " + Quoted(text));
    }
  }
  else if (auto * whole = qobject_cast<QSpinBox *>(field))
  {
    bool number = false;
    const int wanted = QLocale().toInt(text.trimmed(), &number);
    if (!number || whole->value() != wanted)
    {
      this->Fail("the field " + Quoted(label) + " shows " + Quoted(whole->text()) + " after typing " + Quoted(text));
    }
  }
  else if (auto * edit = qobject_cast<QLineEdit *>(typing); edit != nullptr && edit->text() != text)
  {
    this->Fail("the field " + Quoted(label) + " shows " + Quoted(edit->text()) + " after typing " + Quoted(text));
  }
}

void
QvemoScriptPlayer::Press(const QString & text, const QString & rowLabel)
{
  // With a row label, only that label's row is searched, which tells apart buttons with the same
  // text in different rows.
  const QList<QWidget *> candidates = rowLabel.isEmpty() ? this->ShownWidgets() : this->FieldWidgets(rowLabel);
  if (this->Failed())
  {
    return;
  }
  if (QAbstractButton * button = this->FindButton(candidates, text, "button"))
  {
    this->Click(button, HitPoint(button));
  }
}

void
QvemoScriptPlayer::Tick(const QString & text, bool on)
{
  QList<QWidget *> boxes;
  bool buttonNamed = false;
  for (QWidget * widget : this->ShownWidgets())
  {
    if (auto * button = qobject_cast<QAbstractButton *>(widget); button != nullptr && button->isCheckable())
    {
      boxes << button;
      // Checkable buttons of the whole window are the candidates. List entries are searched only
      // when none of these buttons carries the text.
      buttonNamed = buttonNamed || Plain(button->text()) == Plain(text);
    }
  }
  if (!buttonNamed)
  {
    // A check box of a list's entry, such as the Data Manager's visibility.
    for (QWidget * widget : this->ShownWidgets())
    {
      auto * view = qobject_cast<QAbstractItemView *>(widget);
      if (view == nullptr || view->model() == nullptr)
      {
        continue;
      }
      // Searches each shown item view's model, recursively through tree children, for entries
      // whose display text equals the text exactly. The first entry that is user-checkable is
      // toggled.
      const QModelIndexList found = view->model()->match(view->model()->index(0, 0, view->rootIndex()),
                                                         Qt::DisplayRole,
                                                         text,
                                                         -1,
                                                         Qt::MatchExactly | Qt::MatchRecursive);
      for (const QModelIndex & index : found)
      {
        if ((view->model()->flags(index) & Qt::ItemIsUserCheckable) == 0)
        {
          continue;
        }
        if (!(view->model()->flags(index) & Qt::ItemIsEnabled))
        {
          this->Fail("the check box of " + Quoted(text) + " is disabled");
          return;
        }
        const auto checked = [&view, index]()
        { return view->model()->data(index, Qt::CheckStateRole).toInt() == Qt::Checked; };
        // An entry already in the wanted state ends the action without a click.
        if (checked() == on)
        {
          return;
        }
        view->scrollTo(index);
        // The box sits at the left of the entry, as the style lays it out.
        const QRect rect = view->visualRect(index);
        // Clicks at one focus-frame margin plus one, plus half the indicator width, from the
        // entry's left edge. With a margin of 2 and a width of 13, the click lands 9 pixels right
        // of that edge.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const int width = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
        this->Click(view->viewport(), QPoint(rect.left() + margin + width / 2, rect.center().y()));
        this->Pause(20);
        if (checked() != on)
        {
          this->Fail("the check box of " + Quoted(text) + " did not " + (on ? "tick" : "untick"));
        }
        return;
      }
    }
  }
  QAbstractButton * box = this->FindButton(boxes, text, "check box");
  // FindButton fails when no checkable button carries the text. A box already in the wanted state
  // is left alone.
  if (box == nullptr || box->isChecked() == on)
  {
    return;
  }
  this->Click(box, HitPoint(box));
  if (box->isChecked() != on)
  {
    this->Fail("the check box " + Quoted(text) + " did not " + (on ? "tick" : "untick"));
  }
}

QWidget *
QvemoScriptPlayer::GoToPoint(Script::ViewName view, const vemo::Point3D & point)
{
  QvemoStdMultiWidget * views = m_Window->GetStdMultiWidget();
  const int index = ViewIndex(view);
  QWidget * widget = views != nullptr ? views->GetRenderWidget(index) : nullptr;
  if (widget == nullptr || !widget->isVisible())
  {
    this->Fail("the " + ViewWord(view) + " view is not shown");
    return nullptr;
  }
  // The 3D view has no slices to change, so its widget is returned at once.
  if (index == QvemoStdMultiWidget::ThreeD)
  {
    return widget;
  }
  vemo::SliceNavigationController * slices = views->GetRenderer(index)->GetSliceNavigationController();
  if (slices == nullptr || slices->GetNumberOfSlices() == 0)
  {
    this->Fail("the " + ViewWord(view) + " view shows no slices");
    return nullptr;
  }
  // Scrolls as a user does, one key press a slice, until the slice holds the point.
  const unsigned int target = slices->GetSliceOfPoint(point);
  int direction = 1; // PageUp's direction in slice numbers, as seen
  // PageUp is first assumed to raise the slice number, and the assumption flips after a press
  // moves the wrong way. The guard limits the presses to the slice count plus 2, for example 52
  // for 50 slices.
  for (unsigned int guard = 0; slices->GetSlice() != target && guard < slices->GetNumberOfSlices() + 2; ++guard)
  {
    const unsigned int before = slices->GetSlice();
    const int wanted = target > before ? 1 : -1;
    this->Key(widget, wanted * direction > 0 ? Qt::Key_PageUp : Qt::Key_PageDown, Qt::NoModifier);
    const unsigned int after = slices->GetSlice();
    // A press that leaves the slice unchanged means the view does not scroll, which fails at once
    // instead of pressing until the guard runs out.
    if (after == before)
    {
      this->Fail("the " + ViewWord(view) + " view does not scroll to the slice of the point");
      return nullptr;
    }
    if ((after > before ? 1 : -1) != wanted)
    {
      direction = -direction;
    }
  }
  if (slices->GetSlice() != target)
  {
    this->Fail("the " + ViewWord(view) + " view does not scroll to the slice of the point");
    return nullptr;
  }
  const vemo::PlaneGeometry * plane = slices->GetCurrentPlaneGeometry();
  if (plane != nullptr && slices->GetNumberOfSlices() > 1)
  {
    // The slice spacing is the distance from a neighbouring plane to the point projected on the
    // current plane. The point must lie within half a spacing of the current plane, plus 1e-6, for
    // example 0.5 for a spacing of 1.
    const vemo::PlaneGeometry::Pointer neighbour = slices->GetPlaneGeometry(target > 0 ? target - 1 : target + 1);
    const double spacing = neighbour->Distance(plane->ProjectPointOntoPlane(point));
    if (plane->Distance(point) > 0.5 * spacing + 1e-6)
    {
      this->Fail("the point " + Describe(point) + " lies outside the slices of the " + ViewWord(view) + " view");
      return nullptr;
    }
  }
  // Gives the view time to draw the new slice before its pixels are computed.
  this->Pause(30);
  return widget;
}

bool
QvemoScriptPlayer::PixelOf(Script::ViewName view, const vemo::Point3D & point, QPoint & pixel)
{
  QvemoStdMultiWidget * views = m_Window->GetStdMultiWidget();
  const int index = ViewIndex(view);
  QWidget * widget = views->GetRenderWidget(index);
  vtkRenderer * renderer = views->GetRenderer(index)->GetVtkRenderer();
  vtkRenderWindow * window = views->GetRenderWindow(index);
  // VTK's display coordinates are device pixels from the bottom; Qt's are
  // widget pixels from the top.
  renderer->SetWorldPoint(point[0], point[1], point[2], 1.0);
  renderer->WorldToDisplay();
  double display[3];
  renderer->GetDisplayPoint(display);
  // On a screen with ratio 2 and a render window 600 device pixels high, display point (400, 100)
  // becomes widget pixel (200, 250).
  const double ratio = widget->devicePixelRatioF();
  const int * size = window->GetSize();
  const double x = display[0] / ratio;
  const double y = (size[1] - display[1]) / ratio;
  pixel = QPoint(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  // A result that is not finite, or a pixel outside the widget, fails, so a point off the visible
  // part of the view is never clicked.
  if (!std::isfinite(x) || !std::isfinite(y) || !widget->rect().contains(pixel))
  {
    this->Fail("the point " + Describe(point) + " lies outside the " + ViewWord(view) + " view");
    return false;
  }
  return true;
}

void
QvemoScriptPlayer::ClickInView(const Action & action)
{
  // The view first scrolls to the slice that holds the point. The point is then projected to a
  // pixel of that slice and clicked with the action's modifiers held.
  const vemo::Point3D point = PointOf(action.numbers, 0);
  QWidget * widget = this->GoToPoint(action.view, point);
  QPoint pixel;
  if (widget == nullptr || !this->PixelOf(action.view, point, pixel))
  {
    return;
  }
  this->Click(widget, pixel, QtModifiers(action.modifiers));
}

void
QvemoScriptPlayer::DragInView(const Action & action)
{
  const vemo::Point3D from = PointOf(action.numbers, 0);
  const vemo::Point3D to = PointOf(action.numbers, 3);
  QWidget * widget = this->GoToPoint(action.view, from);
  QPoint start;
  QPoint end;
  if (widget == nullptr || !this->PixelOf(action.view, from, start) || !this->PixelOf(action.view, to, end))
  {
    return;
  }
  // Sends a press at the start, ten moves with the left button held and 15 ms of event loop after
  // each, then a release at the end. From (100, 100) to (200, 150), the third move goes to (130,
  // 115).
  QPointer<QWidget> alive(widget);
  widget->setFocus(Qt::MouseFocusReason);
  this->Mouse(widget, QEvent::MouseMove, start, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  this->Mouse(widget, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  constexpr int Steps = 10;
  for (int i = 1; i <= Steps && alive; ++i)
  {
    const QPoint position = start + (end - start) * i / Steps;
    this->Mouse(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    this->Pause(15);
  }
  if (alive)
  {
    this->Mouse(widget, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  }
}

void
QvemoScriptPlayer::KeyInView(const Action & action)
{
  QvemoStdMultiWidget * views = m_Window->GetStdMultiWidget();
  QWidget * widget = views != nullptr ? views->GetRenderWidget(ViewIndex(action.view)) : nullptr;
  if (widget == nullptr || !widget->isVisible())
  {
    this->Fail("the " + ViewWord(action.view) + " view is not shown");
    return;
  }
  QString text;
  const int key = QtKey(action.words.front(), text);
  const Qt::KeyboardModifiers modifiers = QtModifiers(action.modifiers);
  // Shift upper-cases the key's text, and Control or Alt clear it, so Ctrl with "S" sends Key_S
  // with empty text.
  if ((modifiers & Qt::ShiftModifier) != 0)
  {
    text = text.toUpper();
  }
  if ((modifiers & (Qt::ControlModifier | Qt::AltModifier)) != 0)
  {
    text.clear();
  }
  // Focus moves to the named render widget first, so the key reaches that view rather than the
  // control last clicked.
  widget->setFocus(Qt::OtherFocusReason);
  this->Key(widget, key, modifiers, text);
}

bool
QvemoScriptPlayer::StepRunning() const
{
  // A step counts as running while the global progress has steps not yet done, or while any shown
  // push button reads "Cancel" and is enabled.
  const vemo::ProgressBar * progress = vemo::ProgressBar::GetInstance();
  if (progress->GetStepsDone() < progress->GetTotalSteps())
  {
    return true;
  }
  for (QWidget * widget : this->ShownWidgets())
  {
    auto * button = qobject_cast<QPushButton *>(widget);
    if (button != nullptr && button->isEnabled() && Plain(button->text()) == "Cancel")
    {
      return true;
    }
  }
  return false;
}

void
QvemoScriptPlayer::WaitForSteps(double seconds)
{
  QElapsedTimer clock;
  clock.start();
  // A step that has just ended shows its result once the event loop ran.
  this->Pause(20);
  // The end is confirmed by a second look 50 ms later, so a step that starts right after another
  // has ended is not missed. A failure reported meanwhile ends the wait at once, and the timeout
  // counts from entry.
  while (!this->Failed())
  {
    if (!this->StepRunning())
    {
      this->Pause(50);
      if (!this->StepRunning())
      {
        return;
      }
    }
    if (clock.elapsed() > seconds * 1000.0)
    {
      this->Fail(QString("the running step did not end within %1 s").arg(seconds));
      return;
    }
    this->Pause(50);
  }
}

void
QvemoScriptPlayer::SaveShot(const QString & file)
{
  // A relative file name is resolved against the current working directory, and its folder is
  // created first.
  const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(file));
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
  {
    this->Fail("cannot make the folder of " + path);
    return;
  }
  this->Pause(50);
  const QImage picture = m_Window->Screenshot();
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves no half-written picture.
  QSaveFile out(path);
  if (picture.isNull() || !out.open(QIODevice::WriteOnly) || !picture.save(&out, "PNG") || !out.commit())
  {
    this->Fail("cannot write the picture " + path);
  }
}

void
QvemoScriptPlayer::ExpectMessage(const QString & text)
{
  // Passes when the status bar's current message holds the text as given, or when a shown label
  // holds it with runs of whitespace collapsed on both sides. The check is polled for up to 3 s.
  const auto shown = [this, &text]()
  {
    if (m_Window->statusBar() != nullptr && m_Window->statusBar()->currentMessage().contains(text))
    {
      return true;
    }
    for (QWidget * widget : this->ShownWidgets())
    {
      auto * label = qobject_cast<QLabel *>(widget);
      if (label != nullptr && ShownText(label).simplified().contains(text.simplified()))
      {
        return true;
      }
    }
    return false;
  };
  if (!this->PauseUntil(shown, 3000))
  {
    this->Fail("no shown text holds " + Quoted(text));
  }
}

// --- Views and dialogs ---------------------------------------------------------

void
QvemoScriptPlayer::WatchViews()
{
  if (m_Window.isNull() || m_Window->GetPluginFramework() == nullptr)
  {
    return;
  }
  for (const auto & descriptor : m_Window->GetPluginFramework()->GetExtensionRegistry()->GetViews())
  {
    // Each open view is connected once and remembered in m_WatchedViews. Only views that declare
    // stepFinished(QString,bool) are connected, through the string-based connect, because the
    // signal is looked up at run time.
    auto * view = dynamic_cast<QObject *>(m_Window->GetOpenView(descriptor.id));
    if (view == nullptr || m_WatchedViews.count(view) != 0)
    {
      continue;
    }
    m_WatchedViews.insert(view);
    if (view->metaObject()->indexOfSignal("stepFinished(QString,bool)") >= 0)
    {
      connect(view, SIGNAL(stepFinished(QString, bool)), this, SLOT(StepFinished(QString, bool)));
    }
  }
}

void
QvemoScriptPlayer::StepFinished(const QString & step, bool succeeded)
{
  // Successful steps, and steps that end after the script has finished, are ignored.
  if (succeeded || m_Finished)
  {
    return;
  }
  // The reason is read from labels named after the step with "Message" appended, so step "segment"
  // reads "segmentMessage". If there are several, the last one found wins.
  QString reason;
  for (QLabel * label : m_Window->findChildren<QLabel *>(step + "Message"))
  {
    reason = ShownText(label).simplified();
  }
  this->Fail("the step " + Quoted(step) + " failed" + (reason.isEmpty() ? QString() : ": " + reason));
}

bool
QvemoScriptPlayer::eventFilter(QObject * watched, QEvent * event)
{
  if (event->type() == QEvent::Show && !m_Finished)
  {
    // Catches every top-level dialog shown in the application while the script runs. The event is
    // not consumed, so the dialog still shows normally.
    auto * dialog = qobject_cast<QDialog *>(watched);
    if (dialog != nullptr && dialog->isWindow())
    {
      // Answered from the dialog's own event loop, once it runs.
      QPointer<QDialog> shown(dialog);
      QTimer::singleShot(0,
                         this,
                         [this, shown]()
                         {
                           // The QPointer and the visibility check skip a dialog that was deleted
                           // or closed before the queued call ran.
                           if (shown && shown->isVisible())
                           {
                             this->HandleDialog(shown);
                           }
                         });
    }
  }
  return QObject::eventFilter(watched, event);
}

void
QvemoScriptPlayer::HandleDialog(QDialog * dialog)
{
  // File dialogs take the queued answers and message boxes the queued confirmations. Any other
  // dialog fails the script and is rejected, which ends its modal loop.
  if (auto * files = qobject_cast<QFileDialog *>(dialog))
  {
    this->AnswerFileDialog(files);
  }
  else if (auto * box = qobject_cast<QMessageBox *>(dialog))
  {
    this->AnswerQuestion(box);
  }
  else
  {
    this->Fail("an unexpected window " + Quoted(dialog->windowTitle()) + " opened");
    dialog->reject();
  }
}

void
QvemoScriptPlayer::AnswerFileDialog(QFileDialog * dialog)
{
  QPointer<QFileDialog> alive(dialog);
  // After an earlier failure the dialog is rejected too, so a failing script does not leave a
  // modal dialog waiting.
  if (m_FileAnswers.empty() || this->Failed())
  {
    this->Fail("the file dialog " + Quoted(dialog->windowTitle()) +
               " asked for a file, but no answer was given before");
    dialog->reject();
    return;
  }
  const Answer answer = m_FileAnswers.front();
  m_FileAnswers.pop_front();
  const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(answer.path));
  // A user makes a missing folder with the dialog's "New Folder" button.
  if (dialog->fileMode() == QFileDialog::Directory || dialog->testOption(QFileDialog::ShowDirsOnly))
  {
    QDir().mkpath(path);
  }
  else if (dialog->acceptMode() == QFileDialog::AcceptSave)
  {
    QDir().mkpath(QFileInfo(path).absolutePath());
  }
  // Finds the file name field and the button box by the child names used in Qt's widget-based file
  // dialog.
  auto * edit = dialog->findChild<QLineEdit *>("fileNameEdit");
  auto * buttons = dialog->findChild<QDialogButtonBox *>("buttonBox");
  QAbstractButton * accept = nullptr;
  if (buttons != nullptr)
  {
    for (QAbstractButton * button : buttons->buttons())
    {
      accept = accept == nullptr && buttons->buttonRole(button) == QDialogButtonBox::AcceptRole ? button : accept;
    }
  }
  if (edit == nullptr || accept == nullptr)
  {
    this->Fail("the file dialog " + Quoted(dialog->windowTitle()) + " has no file name field to type into");
    dialog->reject();
    return;
  }
  this->Click(edit, edit->rect().center());
  this->Key(edit, Qt::Key_A, Qt::ControlModifier);
  // The full absolute path is typed, so the folder the dialog currently shows does not matter.
  this->Type(edit, path);
  this->Pause(20);
  if (!alive)
  {
    return;
  }
  if (!accept->isEnabled())
  {
    this->Fail("the file dialog " + Quoted(dialog->windowTitle()) + " does not take " + path);
    dialog->reject();
    return;
  }
  this->Click(accept, accept->rect().center());
  // A dialog still visible after the accept click did not take the path and is rejected.
  if (alive && dialog->isVisible())
  {
    this->Fail("the file dialog " + Quoted(dialog->windowTitle()) + " did not take " + path);
    dialog->reject();
  }
}

void
QvemoScriptPlayer::AnswerQuestion(QMessageBox * box)
{
  QPointer<QMessageBox> alive(box);
  // The question is stripped of HTML and has its whitespace collapsed, and it is cut at 300
  // characters for the failure message.
  QString asked = box->windowTitle().isEmpty() ? box->text() : box->windowTitle() + ": " + box->text();
  asked = QTextDocumentFragment::fromHtml(asked).toPlainText().simplified();
  if (asked.size() > 300)
  {
    asked = asked.left(300) + "...";
  }
  if (m_Confirmations.empty() || this->Failed())
  {
    this->Fail("the program asked " + Quoted(asked) + ", but no confirm was given before");
    box->reject();
    return;
  }
  const Answer answer = m_Confirmations.front();
  m_Confirmations.pop_front();
  // A yes answer first looks for Yes, Ok, Save, Apply, YesToAll, Open and Retry, in that order; a
  // no answer looks for No, Discard, Cancel, Close, Abort and NoToAll. A custom button with a
  // fitting role is used only when none of these exists. A question with Save, Discard and Cancel
  // is answered no with Discard.
  const std::vector<QMessageBox::StandardButton> yes = { QMessageBox::Yes,   QMessageBox::Ok,       QMessageBox::Save,
                                                         QMessageBox::Apply, QMessageBox::YesToAll, QMessageBox::Open,
                                                         QMessageBox::Retry };
  const std::vector<QMessageBox::StandardButton> no = {
    QMessageBox::No,    QMessageBox::Discard, QMessageBox::Cancel,
    QMessageBox::Close, QMessageBox::Abort,   QMessageBox::NoToAll
  };
  QAbstractButton * button = nullptr;
  for (QMessageBox::StandardButton standard : answer.yes ? yes : no)
  {
    button = button == nullptr ? box->button(standard) : button;
  }
  for (QAbstractButton * candidate : box->buttons())
  {
    const QMessageBox::ButtonRole role = box->buttonRole(candidate);
    const bool fits =
      answer.yes
        ? (role == QMessageBox::YesRole || role == QMessageBox::AcceptRole || role == QMessageBox::ApplyRole)
        : (role == QMessageBox::NoRole || role == QMessageBox::RejectRole || role == QMessageBox::DestructiveRole);
    button = button == nullptr && fits ? candidate : button;
  }
  if (button == nullptr || !button->isVisible())
  {
    this->Fail("the question " + Quoted(asked) + " cannot be answered " + (answer.yes ? "yes" : "no"));
    box->reject();
    return;
  }
  this->Click(button, button->rect().center());
  // A box still visible after the click did not take the answer and is rejected, so its modal loop
  // ends.
  if (alive && box->isVisible())
  {
    this->Fail("the question " + Quoted(asked) + " stayed open");
    box->reject();
  }
}
