#ifndef QvemoDataPage_h
#define QvemoDataPage_h

#include "QvemoPlanningPage.h"
#include "vemoDataStorage.h"

class QLabel;

/** Page 1 of the planning view, "Data": what the plan holds (masks and label
 * images, vessel trees, proposals by name) and the buttons that open and save
 * a scene (openSceneButton, saveSceneButton). Takes the storage to summarise. */
class QvemoDataPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  explicit QvemoDataPage(QWidget * parent = nullptr);

  QPushButton *
  GetOpenButton() const
  {
    return m_Open;
  }
  QPushButton *
  GetSaveButton() const
  {
    return m_Save;
  }

  /** Lists the storage's nodes by kind; "none" for a kind without one. */
  void
  ShowSummary(const vemo::DataStorage * storage);

private:
  QLabel * m_Summary = nullptr;
  QPushButton * m_Open = nullptr;
  QPushButton * m_Save = nullptr;
};

#endif
