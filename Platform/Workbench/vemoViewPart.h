#ifndef vemoViewPart_h
#define vemoViewPart_h

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "vemoDataStorage.h"
#include "vemoExtensionRegistry.h"

namespace vemo
{
/** A view of the workbench: an object that builds its widgets on a parent
 * widget the host gives it (CreatePartControl) and works on the host's data
 * storage.
 *
 * Made by the extension registry from a view descriptor (which it keeps for
 * the host: id, name, icon) or directly. The host sets the data storage
 * before it calls CreatePartControl; the part does not own the parent widget
 * (widgets made on it belong to the parent). GUI thread only. */
class ViewPart : public QObject
{
  Q_OBJECT

public:
  explicit ViewPart(QObject * parent = nullptr);
  ~ViewPart() override;

  /** Builds the view's widgets on the parent. */
  virtual void
  CreatePartControl(QWidget * parent) = 0;
  /** Gives the keyboard focus to the view's main control (the parent widget by default). */
  virtual void
  SetFocus();

  const ViewDescriptor &
  GetViewDescriptor() const
  {
    return m_Descriptor;
  }
  void
  SetViewDescriptor(const ViewDescriptor & descriptor)
  {
    m_Descriptor = descriptor;
  }
  /** The descriptor's name, or its id when it has no name. */
  QString
  GetPartName() const;

  /** The storage the view works on (null until the host sets it). */
  DataStorage *
  GetDataStorage() const
  {
    return m_DataStorage;
  }
  virtual void
  SetDataStorage(DataStorage * storage);

  /** The widget given to CreatePartControl, or null. */
  QWidget *
  GetParentWidget() const
  {
    return m_ParentWidget;
  }

protected:
  /** Called by CreatePartControl implementations to remember the parent. */
  void
  SetParentWidget(QWidget * parent)
  {
    m_ParentWidget = parent;
  }

private:
  ViewDescriptor m_Descriptor;
  DataStorage::Pointer m_DataStorage;
  QPointer<QWidget> m_ParentWidget;
};
} // namespace vemo

#endif
