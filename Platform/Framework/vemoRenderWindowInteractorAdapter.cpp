/*
 * Bridges a renderer's VTK interactor to the framework's GlobalInteraction dispatcher. SetRenderer
 * attaches one callback command to the interactor for eight mouse and key events at raised
 * priority and keeps the observer tags so StopObserving can detach them again. The static
 * OnVtkEvent forwards to HandleVtkEvent, which maps the VTK event to a framework type and button,
 * builds the modifier and held-button state, picks a world point for mouse events and dispatches.
 * A handled event sets the command's abort flag so lower-priority observers, the interactor
 * style's among them, do not receive it.
 */
#include "vemoRenderWindowInteractorAdapter.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include "vemoDisplayPositionEvent.h"
#include "vemoWorldPointPicker.h"

namespace vemo
{
namespace
{
/** The VTK events the adapter turns into framework events. */
constexpr unsigned long ObservedEvents[] = {
  vtkCommand::LeftButtonPressEvent,     vtkCommand::LeftButtonReleaseEvent, vtkCommand::MiddleButtonPressEvent,
  vtkCommand::MiddleButtonReleaseEvent, vtkCommand::RightButtonPressEvent,  vtkCommand::RightButtonReleaseEvent,
  vtkCommand::MouseMoveEvent,           vtkCommand::KeyPressEvent,
};

/** Above the interactor style's observers (priority 0), so the framework sees events first. */
constexpr float ObserverPriority = 1.0f;
} // namespace

// Starts with the process-wide dispatcher; the command carries this adapter as client data, which
// is why the destructor detaches it through StopObserving.
RenderWindowInteractorAdapter::RenderWindowInteractorAdapter()
  : m_Dispatcher(GlobalInteraction::GetInstance())
  , m_Command(vtkSmartPointer<vtkCallbackCommand>::New())
{
  m_Command->SetClientData(this);
  m_Command->SetCallback(&RenderWindowInteractorAdapter::OnVtkEvent);
}

RenderWindowInteractorAdapter::~RenderWindowInteractorAdapter()
{
  this->StopObserving();
}

void
RenderWindowInteractorAdapter::StopObserving()
{
  // Without an interactor there is nothing to remove; tags and held buttons are cleared either
  // way, since releases from the old interactor will no longer arrive.
  if (m_Interactor != nullptr)
  {
    for (const unsigned long tag : m_ObserverTags)
    {
      m_Interactor->RemoveObserver(tag);
    }
  }
  m_ObserverTags.clear();
  m_Interactor = nullptr;
  m_ButtonsHeld = 0;
}

void
RenderWindowInteractorAdapter::SetRenderer(BaseRenderer * renderer)
{
  // Setting the same renderer again returns early, so observers are never added twice.
  if (m_Renderer.GetPointer() == renderer)
  {
    return;
  }
  this->StopObserving();
  m_Renderer = renderer;
  if (renderer != nullptr)
  {
    vtkRenderWindow * window = renderer->GetRenderWindow();
    m_Interactor = window->GetInteractor();
    if (m_Interactor == nullptr)
    {
      // A window without an interactor gets a new one attached to it.
      m_Interactor = vtkSmartPointer<vtkRenderWindowInteractor>::New();
      m_Interactor->SetRenderWindow(window);
    }
    for (const unsigned long eventId : ObservedEvents)
    {
      // Each tag is kept so StopObserving removes exactly these observers.
      m_ObserverTags.push_back(m_Interactor->AddObserver(eventId, m_Command, ObserverPriority));
    }
  }
  this->Modified();
}

vtkRenderWindowInteractor *
RenderWindowInteractorAdapter::GetInteractor() const
{
  return m_Interactor;
}

void
RenderWindowInteractorAdapter::SetGlobalInteraction(GlobalInteraction * dispatcher)
{
  if (m_Dispatcher.GetPointer() != dispatcher)
  {
    m_Dispatcher = dispatcher;
    this->Modified();
  }
}

void
RenderWindowInteractorAdapter::OnVtkEvent(vtkObject *, unsigned long eventId, void * clientData, void *)
{
  // clientData is the adapter set in the constructor.
  static_cast<RenderWindowInteractorAdapter *>(clientData)->HandleVtkEvent(eventId);
}

void
RenderWindowInteractorAdapter::HandleVtkEvent(unsigned long eventId)
{
  // Events arriving after the renderer is cleared are ignored.
  if (m_Renderer.IsNull() || m_Interactor == nullptr)
  {
    return;
  }
  // Keeps the adapter alive while a handler drops the host's reference.
  const Pointer self(this);

  Event::Type type = Event::NoType;
  int button = Event::NoButton;
  switch (eventId)
  {
    case vtkCommand::LeftButtonPressEvent:
      type = Event::MouseButtonPress;
      button = Event::LeftButton;
      break;
    case vtkCommand::LeftButtonReleaseEvent:
      type = Event::MouseButtonRelease;
      button = Event::LeftButton;
      break;
    case vtkCommand::MiddleButtonPressEvent:
      type = Event::MouseButtonPress;
      button = Event::MiddleButton;
      break;
    case vtkCommand::MiddleButtonReleaseEvent:
      type = Event::MouseButtonRelease;
      button = Event::MiddleButton;
      break;
    case vtkCommand::RightButtonPressEvent:
      type = Event::MouseButtonPress;
      button = Event::RightButton;
      break;
    case vtkCommand::RightButtonReleaseEvent:
      type = Event::MouseButtonRelease;
      button = Event::RightButton;
      break;
    case vtkCommand::MouseMoveEvent:
      type = Event::MouseMove;
      break;
    case vtkCommand::KeyPressEvent:
      type = Event::KeyPress;
      break;
    // Only the eight observed events get past here; anything else is dropped.
    default:
      return;
  }

  int modifiers = 0;
  if (m_Interactor->GetShiftKey() != 0)
  {
    modifiers |= Event::ShiftButton;
  }
  if (m_Interactor->GetControlKey() != 0)
  {
    modifiers |= Event::ControlButton;
  }
  if (m_Interactor->GetAltKey() != 0)
  {
    modifiers |= Event::AltButton;
  }
  // The state during the event: a press already holds its button, a release still does.
  if (type == Event::MouseButtonPress)
  {
    m_ButtonsHeld |= button;
  }
  // With Shift held while pressing left, buttonState is ShiftButton|LeftButton; on the left
  // release it still contains LeftButton, which is removed only afterwards.
  const int buttonState = modifiers | m_ButtonsHeld;
  if (type == Event::MouseButtonRelease)
  {
    m_ButtonsHeld &= ~button;
  }

  bool handled = false;
  if (type == Event::KeyPress)
  {
    // A null key symbol is passed on as an empty string.
    const char * key = m_Interactor->GetKeySym();
    // A null dispatcher leaves the event unhandled.
    handled = m_Dispatcher && m_Dispatcher->HandleEvent(
                                Event(m_Renderer, type, button, buttonState, key != nullptr ? key : std::string()));
  }
  else
  {
    const int * position = m_Interactor->GetEventPosition();
    Point2D display;
    display[0] = position[0];
    display[1] = position[1];
    Point3D world;
    world.Fill(0.0);
    // world is zero-filled first so it is initialized before the pick; onGeometry tells handlers
    // whether the pick found geometry.
    const bool onGeometry = WorldPointPicker::Pick(m_Renderer, display, world);
    handled = m_Dispatcher && m_Dispatcher->HandleEvent(DisplayPositionEvent(
                                m_Renderer, type, button, buttonState, display, world, onGeometry));
  }
  if (handled)
  {
    // Aborting stops VTK from calling the remaining lower-priority observers for this event.
    m_Command->AbortFlagOn();
  }
  else if (type == Event::MouseButtonPress)
  {
    // The interactor style takes the drag that follows and keeps its events,
    // the release included, from other observers.
    m_ButtonsHeld &= ~button;
  }
}

void
RenderWindowInteractorAdapter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Renderer: " << (m_Renderer ? m_Renderer->GetName() : std::string("(none)")) << "\n";
  // The bit mask of buttons pressed and not yet released as seen through this adapter.
  os << indent << "Buttons held: " << m_ButtonsHeld << "\n";
}
} // namespace vemo
