#ifndef QvemoStatusBar_h
#define QvemoStatusBar_h

#include <QStatusBar>

#include <memory>

/** A status bar that shows the framework's process-wide status line
 * (vemo::StatusBar): each text for its given time (0 until replaced), error
 * texts in red, an empty text clears the bar.
 *
 * Texts may be displayed from any thread; they reach the bar through the GUI
 * thread's event loop. Texts arriving after the bar is destroyed are dropped. */
class QvemoStatusBar : public QStatusBar
{
  Q_OBJECT

public:
  explicit QvemoStatusBar(QWidget * parent = nullptr);
  ~QvemoStatusBar() override;

  /** True while the shown text is an error text. */
  bool
  IsShowingError() const
  {
    return m_Error;
  }

private:
  void
  Show(const QString & text, int milliseconds, bool error);

  struct Forwarder;
  std::shared_ptr<Forwarder> m_Forwarder;
  int m_Observer = 0;
  bool m_Error = false;
};

#endif
