#ifndef vemoLevelOfDetailActor_h
#define vemoLevelOfDetailActor_h

#include <vtkOpenGLActor.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

class vtkRenderWindow;

namespace vemo
{
/** An actor that draws a lighter mapper while its view is being moved.
 *
 * Takes the mapper of the full picture (SetMapper(), as any actor) and,
 * optionally, a moving mapper (SetMovingMapper()) that draws a lighter
 * stand-in of the same data: centre lines for tubes, a point cloud for a
 * surface. A drawing uses the moving mapper while the render window is moving
 * (IsMoving()): VTK's interactor styles ask the window for their
 * interactor's desired update rate when a mouse interaction starts and for
 * the still update rate when it ends, and draw once more then, which brings
 * the full picture back.
 *
 * Everything but the drawing stays with the full mapper: GetMapper(), the
 * bounds, opacity and picking. Without a moving mapper the actor is a plain
 * actor. */
class LevelOfDetailActor : public vtkOpenGLActor
{
public:
  static LevelOfDetailActor *
  New();
  vtkTypeMacro(LevelOfDetailActor, vtkOpenGLActor);
  void
  PrintSelf(ostream & os, vtkIndent indent) override;

  /** True when the window asks for more frames per second than its
   * interactor's still update rate; a window without an interactor is never
   * moving. */
  static bool
  IsMoving(vtkRenderWindow * window);

  /** The mapper drawn while the window is moving; null draws the full
   * mapper always. */
  void
  SetMovingMapper(vtkMapper * mapper);
  vtkMapper *
  GetMovingMapper() const;

  /** The mapper the last drawing used: the full or the moving one; null
   * before the first drawing. */
  vtkMapper *
  GetLastDrawnMapper() const;

  /** Draws the moving mapper instead of `mapper` while the view moves. */
  void
  Render(vtkRenderer * renderer, vtkMapper * mapper) override;
  /** Releases the moving mapper's resources as well. */
  void
  ReleaseGraphicsResources(vtkWindow * window) override;

protected:
  LevelOfDetailActor() = default;
  ~LevelOfDetailActor() override = default;

private:
  LevelOfDetailActor(const LevelOfDetailActor &) = delete;
  void
  operator=(const LevelOfDetailActor &) = delete;

  vtkSmartPointer<vtkMapper> m_MovingMapper;
  vtkWeakPointer<vtkMapper> m_LastDrawnMapper;
};
} // namespace vemo

#endif
