#include "QvemoProgressBarWidget.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "vemoProgressBar.h"

/** Posts the counts to the widget while it exists (the lock keeps the widget
 * from going away between the check and the post). */
struct QvemoProgressBarWidget::Forwarder
{
  std::mutex mutex;
  QvemoProgressBarWidget * widget = nullptr;
};

QvemoProgressBarWidget::QvemoProgressBarWidget(QWidget * parent)
  : QProgressBar(parent)
  , m_Forwarder(std::make_shared<Forwarder>())
{
  this->setObjectName("progressBar");
  this->setTextVisible(true);
  m_Forwarder->widget = this;
  vemo::ProgressBar * progress = vemo::ProgressBar::GetInstance();
  std::weak_ptr<Forwarder> forwarder = m_Forwarder;
  m_Observer = progress->AddObserver(
    [forwarder](unsigned int done, unsigned int total)
    {
      const auto shared = forwarder.lock();
      if (!shared)
      {
        return;
      }
      std::lock_guard<std::mutex> lock(shared->mutex);
      if (QvemoProgressBarWidget * widget = shared->widget)
      {
        QMetaObject::invokeMethod(
          widget, [widget, done, total] { widget->Show(done, total); }, Qt::QueuedConnection);
      }
    });
  this->Show(progress->GetStepsDone(), progress->GetTotalSteps());
}

QvemoProgressBarWidget::~QvemoProgressBarWidget()
{
  vemo::ProgressBar::GetInstance()->RemoveObserver(m_Observer);
  std::lock_guard<std::mutex> lock(m_Forwarder->mutex);
  m_Forwarder->widget = nullptr;
}

void
QvemoProgressBarWidget::Show(unsigned int done, unsigned int total)
{
  // All announced steps done: the framework starts counting from zero again.
  if (total == 0 || done >= total)
  {
    this->reset();
    this->setVisible(false);
    return;
  }
  this->setRange(0, static_cast<int>(std::min<unsigned int>(total, INT_MAX)));
  this->setValue(static_cast<int>(done));
  this->setVisible(true);
}
