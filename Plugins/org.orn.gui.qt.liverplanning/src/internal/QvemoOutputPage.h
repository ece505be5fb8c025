#ifndef QvemoOutputPage_h
#define QvemoOutputPage_h

#include "QvemoPlanningPage.h"

/** Page 8 of the planning view, "Screenshots and report": the buttons that
 * write the screenshots into a folder and the planning report as an HTML
 * file. */
class QvemoOutputPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  explicit QvemoOutputPage(QWidget * parent = nullptr);

  QPushButton *
  GetScreenshotsButton() const
  {
    return m_Screenshots;
  }
  QPushButton *
  GetReportButton() const
  {
    return m_Report;
  }

private:
  QPushButton * m_Screenshots = nullptr;
  QPushButton * m_Report = nullptr;
};

#endif
