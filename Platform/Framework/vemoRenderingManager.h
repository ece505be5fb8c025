#ifndef vemoRenderingManager_h
#define vemoRenderingManager_h

#include <atomic>
#include <set>
#include <vector>

#include "vemoMacros.h"

class vtkRenderWindow;

namespace vemo
{
class DataNode;
class TimeGeometry;

/** The process-wide register of render windows and their update requests.
 *
 * Every framework renderer registers its window here while it lives.
 * Algorithms and interactors that changed data ask for an update
 * (RequestUpdate, RequestUpdateAll), which only marks the windows; the host
 * draws the marked windows with ExecutePendingRequests when it is idle (the
 * command-line host after each command). ForceImmediateUpdate draws at once.
 * Marking never draws, so it is safe without a display.
 *
 * Used from the GUI thread only, but for RequestUpdateAllFromAnyThread. */
class RenderingManager : public itk::Object
{
public:
  vemoClassMacro(RenderingManager, itk::Object);

  using RenderWindowVector = std::vector<vtkRenderWindow *>;

  /** The one instance of the process. */
  static RenderingManager *
  GetInstance();

  /** Registers a window (once; null is ignored). */
  void
  AddRenderWindow(vtkRenderWindow * window);
  /** Forgets a window and its pending request. */
  void
  RemoveRenderWindow(vtkRenderWindow * window);
  bool
  IsRegistered(const vtkRenderWindow * window) const;
  /** The registered windows, in order of registration. */
  const RenderWindowVector &
  GetAllRegisteredRenderWindows() const
  {
    return m_RenderWindows;
  }

  /** Marks a registered window for drawing. */
  void
  RequestUpdate(vtkRenderWindow * window);
  /** Marks every registered window for drawing. */
  void
  RequestUpdateAll();
  /** Marks the registered windows whose picture shows the node: those whose
   * renderer has a mapper for the node in its slot, or would get one from
   * the MapperFactory, and those without a framework renderer. A change that
   * only alters how the node itself is drawn (a moved point, a recoloured
   * vessel) thus leaves the other views alone. A null node marks every
   * window. */
  void
  RequestUpdateOfWindowsShowing(DataNode * node);
  /** Marks every registered window, from any thread (work finished on a
   * worker thread): the marks are set on the GUI thread by the next
   * TakeRequestsFromOtherThreads, which ExecutePendingRequests calls first. */
  void
  RequestUpdateAllFromAnyThread()
  {
    m_RequestedFromOtherThread = true;
  }
  /** Sets the marks asked for by RequestUpdateAllFromAnyThread; true when there were any. */
  bool
  TakeRequestsFromOtherThreads();
  bool
  IsUpdatePending(const vtkRenderWindow * window) const;
  /** Draws every marked window and clears the marks. */
  void
  ExecutePendingRequests();
  /** Draws the window now (through its renderer, which first brings its props
   * up to date) and clears its mark. Throws when no display is available. */
  void
  ForceImmediateUpdate(vtkRenderWindow * window);
  void
  ForceImmediateUpdateAll();

  /** Shows the extent of the time geometry (the world bounds of all its
   * steps) in the window: the camera controller takes them as its view bounds
   * and the camera is fitted to them, keeping its direction (a 2D renderer
   * instead steps through the planes of the first step's geometry and its
   * camera looks at them face-on, see CameraController::FitToSlice); the renderer goes
   * to time step 0 and the window is marked for drawing. False, with nothing
   * changed, for a window without renderer and for a missing or empty
   * geometry. */
  bool
  InitializeView(vtkRenderWindow * window, const TimeGeometry * geometry);
  /** InitializeView for every registered window; false when any failed. */
  bool
  InitializeViews(const TimeGeometry * geometry);

protected:
  RenderingManager() = default;
  ~RenderingManager() override = default;

private:
  RenderWindowVector m_RenderWindows;
  std::set<const vtkRenderWindow *> m_Pending;
  std::atomic<bool> m_RequestedFromOtherThread{ false };
};
} // namespace vemo

#endif
