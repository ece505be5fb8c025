#ifndef vemoRenderWindowInteractorAdapter_h
#define vemoRenderWindowInteractorAdapter_h

#include <vtkSmartPointer.h>

#include "vemoBaseRenderer.h"
#include "vemoGlobalInteraction.h"

class vtkCallbackCommand;
class vtkObject;
class vtkRenderWindowInteractor;

namespace vemo
{
/** Turns the events of a VTK render window interactor into framework events.
 *
 * Takes a framework renderer: it observes the interactor of the renderer's
 * window (making one when the window has none) and hands every mouse press,
 * release and move (with the display position, the world position under the
 * mouse from WorldPointPicker, the buttons held and Shift, Control and Alt)
 * and every key press to the dispatcher (the process-wide one unless another
 * is set). An event that an interactor handled goes no further; others reach
 * the window's interactor style as before (camera rotation and the like),
 * which keeps the events of a drag it started to itself.
 * The world position comes from the window's last drawing. Holds the
 * renderer and the interactor; stops observing when destroyed or given
 * another renderer. */
class RenderWindowInteractorAdapter : public itk::Object
{
public:
  vemoClassMacro(RenderWindowInteractorAdapter, itk::Object);
  vemoNewMacro(Self);

  void
  SetRenderer(BaseRenderer * renderer);
  BaseRenderer *
  GetRenderer() const
  {
    return m_Renderer;
  }
  vtkRenderWindowInteractor *
  GetInteractor() const;

  void
  SetGlobalInteraction(GlobalInteraction * dispatcher);
  GlobalInteraction *
  GetGlobalInteraction() const
  {
    return m_Dispatcher;
  }

protected:
  RenderWindowInteractorAdapter();
  ~RenderWindowInteractorAdapter() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  static void
  OnVtkEvent(vtkObject * caller, unsigned long eventId, void * clientData, void * callData);
  void
  HandleVtkEvent(unsigned long eventId);
  void
  StopObserving();

  BaseRenderer::Pointer m_Renderer;
  GlobalInteraction::Pointer m_Dispatcher;
  vtkSmartPointer<vtkRenderWindowInteractor> m_Interactor;
  vtkSmartPointer<vtkCallbackCommand> m_Command;
  std::vector<unsigned long> m_ObserverTags;
  /** Mouse buttons held, as Event::ButtonState bits. */
  int m_ButtonsHeld = 0;
};
} // namespace vemo

#endif
