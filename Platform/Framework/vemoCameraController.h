#ifndef vemoCameraController_h
#define vemoCameraController_h

#include <array>
#include <string>

#include "vemoMacros.h"

namespace vemo
{
class BaseRenderer;

/** Places the camera of a renderer: the six standard anatomical views and
 * fitting the camera to bounds.
 *
 * World axes are patient axes: x runs from the patient's right to left, y from
 * anterior to posterior and z from caudal to cranial. The standard views look
 * at the patient from outside, each with a perspective camera:
 *
 * | view      | camera at | looks along | view-up | image right | image up  |
 * |-----------|-----------|-------------|---------|-------------|-----------|
 * | anterior  | -y        | +y          | +z      | +x (left)   | cranial   |
 * | posterior | +y        | -y          | +z      | -x (right)  | cranial   |
 * | sinister  | +x        | -x          | +z      | +y (post.)  | cranial   |
 * | dexter    | -x        | +x          | +z      | -y (ant.)   | cranial   |
 * | cranial   | +z        | -z          | -y      | -x (right)  | anterior  |
 * | caudal    | -z        | +z          | -y      | +x (left)   | anterior  |
 *
 * So the anterior view shows the patient's left on the image's right, as when
 * facing the patient, and the caudal view matches an axial slice seen from the
 * feet. The camera is fitted to the view bounds: those given by
 * SetViewBounds (RenderingManager::InitializeView sets them) or, when none
 * are set, the bounds of everything the renderer currently shows.
 *
 * Owned by its renderer, which it refers to without a reference. */
class CameraController : public itk::Object
{
public:
  vemoClassMacro(CameraController, itk::Object);
  vemoNewMacro(Self);

  enum StandardView
  {
    Anterior = 0,
    Posterior,
    Sinister,
    Dexter,
    Cranial,
    Caudal
  };
  static constexpr int NumberOfStandardViews = 6;

  /** "anterior", "posterior", "sinister", "dexter", "cranial", "caudal". */
  static const char *
  GetStandardViewName(StandardView view);
  /** The view of that name; false for an unknown name. */
  static bool
  GetStandardViewByName(const std::string & name, StandardView & view);

  void
  SetRenderer(BaseRenderer * renderer)
  {
    m_Renderer = renderer;
  }
  BaseRenderer *
  GetRenderer() const
  {
    return m_Renderer;
  }

  /** xmin, xmax, ymin, ymax, zmin, zmax in world coordinates. */
  using BoundsType = std::array<double, 6>;
  void
  SetViewBounds(const BoundsType & bounds);
  void
  ClearViewBounds();
  bool
  HasViewBounds() const
  {
    return m_HasViewBounds;
  }
  const BoundsType &
  GetViewBounds() const
  {
    return m_ViewBounds;
  }

  /** Turns the camera to the view and fits it to the view bounds. False (the
   * camera unchanged) without a renderer or without anything to fit to. */
  bool
  SetStandardView(StandardView view);
  /** Fits the camera to the view bounds, keeping its direction. */
  bool
  Fit();
  /** For a 2D renderer: a parallel camera that looks at the planes of the
   * renderer's slice navigation controller face-on, with the controller's
   * view right and up on the screen, centred on its world geometry and zoomed
   * so that the geometry's extent across the view fits the window. False
   * (the camera unchanged) without a renderer or without a world geometry. */
  bool
  FitToSlice();

protected:
  CameraController() = default;
  ~CameraController() override = default;

private:
  /** The view bounds, else the bounds of the renderer's visible props. */
  bool
  GetFitBounds(BoundsType & bounds) const;

  BaseRenderer * m_Renderer = nullptr;
  BoundsType m_ViewBounds{};
  bool m_HasViewBounds = false;
};
} // namespace vemo

#endif
