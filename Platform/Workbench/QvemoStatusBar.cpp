/*
 * Connects the bar to the process-wide vemo::StatusBar: the constructor adds an observer that
 * copies each message and queues a call of Show on the bar's thread, and the destructor removes
 * that observer. The observer reaches the bar only through a shared Forwarder whose pointer is
 * cleared under its mutex, so a message arriving during destruction finds null and is dropped.
 */
#include "QvemoStatusBar.h"

#include <mutex>

#include "vemoStatusBar.h"

/** Posts the texts to the bar while it exists. */
struct QvemoStatusBar::Forwarder
{
  std::mutex mutex;
  QvemoStatusBar * bar = nullptr;
};

QvemoStatusBar::QvemoStatusBar(QWidget * parent)
  : QStatusBar(parent)
  , m_Forwarder(std::make_shared<Forwarder>())
{
  this->setObjectName("statusBar");
  m_Forwarder->bar = this;
  std::weak_ptr<Forwarder> forwarder = m_Forwarder;
  m_Observer = vemo::StatusBar::GetInstance()->AddObserver(
    [forwarder](const vemo::StatusBar::Message & message)
    {
      const auto shared = forwarder.lock();
      if (!shared)
      {
        return;
      }
      const QString text = QString::fromStdString(message.text);
      const int milliseconds = message.milliseconds;
      const bool error = message.error;
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (QvemoStatusBar * bar = shared->bar)
      {
        QMetaObject::invokeMethod(
          bar, [bar, text, milliseconds, error] { bar->Show(text, milliseconds, error); }, Qt::QueuedConnection);
      }
    });
}

QvemoStatusBar::~QvemoStatusBar()
{
  vemo::StatusBar::GetInstance()->RemoveObserver(m_Observer);
  std::lock_guard<std::mutex> lock(m_Forwarder->mutex);
  m_Forwarder->bar = nullptr;
}

void
QvemoStatusBar::Show(const QString & text, int milliseconds, bool error)
{
  // An empty text clears the bar and never counts as an error, so the red style goes with it.
  m_Error = error && !text.isEmpty();
  this->setStyleSheet(m_Error ? "QStatusBar { color: red; }" : QString());
  if (text.isEmpty())
  {
    this->clearMessage();
  }
  else
  {
    this->showMessage(text, milliseconds);
  }
}
