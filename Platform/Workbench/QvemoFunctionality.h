#ifndef QvemoFunctionality_h
#define QvemoFunctionality_h

#include "vemoViewPart.h"

class QvemoStdMultiWidget;

/** The legacy functionality view: a view part whose widgets are built by
 * CreateQtPartControl and that is told when the host's standard multi-widget
 * (the slice and 3D views) comes and goes and when the view is shown or hidden.
 *
 * CreatePartControl remembers the parent and calls CreateQtPartControl, which
 * a view may make idempotent. The host calls StdMultiWidgetAvailable once the
 * multi-widget exists (or when the view is created while it exists) and
 * StdMultiWidgetNotAvailable before it goes away, and SetActivated when the
 * view is shown or hidden, which calls the Activated/Deactivated hooks on a
 * change. The default hooks do nothing. GUI thread only. */
class QvemoFunctionality : public vemo::ViewPart
{
  Q_OBJECT

public:
  explicit QvemoFunctionality(QObject * parent = nullptr);
  ~QvemoFunctionality() override;

  void
  CreatePartControl(QWidget * parent) override;
  /** Builds the view's widgets on the parent. */
  virtual void
  CreateQtPartControl(QWidget * parent) = 0;

  virtual void
  StdMultiWidgetAvailable(QvemoStdMultiWidget & stdMultiWidget);
  virtual void
  StdMultiWidgetNotAvailable();

  /** Called by the host when the view is shown (true) or hidden (false). */
  void
  SetActivated(bool activated);
  bool
  IsActivated() const
  {
    return m_Activated;
  }

  /** The storage the view works on (the host's), or null. */
  vemo::DataStorage *
  GetDefaultDataStorage() const
  {
    return this->GetDataStorage();
  }

protected:
  /** The view was shown. */
  virtual void
  Activated();
  /** The view was hidden. */
  virtual void
  Deactivated();

private:
  bool m_Activated = false;
};

#endif
