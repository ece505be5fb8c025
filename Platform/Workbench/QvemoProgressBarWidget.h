#ifndef QvemoProgressBarWidget_h
#define QvemoProgressBarWidget_h

#include <QProgressBar>

#include <memory>

/** A progress bar that shows the framework's process-wide progress
 * (vemo::ProgressBar): steps done of all steps announced, hidden while no
 * work is announced and once every announced step is done.
 *
 * The framework's progress is reported from any thread; the counts are
 * handed to the GUI thread through the event loop, so the bar changes only
 * while that loop runs. Counts arriving after the widget is destroyed are
 * dropped. */
class QvemoProgressBarWidget : public QProgressBar
{
  Q_OBJECT

public:
  explicit QvemoProgressBarWidget(QWidget * parent = nullptr);
  ~QvemoProgressBarWidget() override;

private:
  void
  Show(unsigned int done, unsigned int total);

  struct Forwarder;
  std::shared_ptr<Forwarder> m_Forwarder;
  int m_Observer = 0;
};

#endif
