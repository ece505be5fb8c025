#ifndef vemoPointSetVtkMapper_h
#define vemoPointSetVtkMapper_h

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vemoPointSet.h"
#include "vemoVtkMapper.h"

namespace vemo
{
/** Draws a PointSet as numbered marks, in 3D renderers and in slice (2D)
 * renderers alike.
 *
 * - 3D: every point of the renderer's time step is a sphere of the node's
 *   float "point radius" (millimetres, default DefaultRadius) around it.
 * - 2D: a point whose sphere the renderer's plane cuts, or whose nearest slice
 *   is the one shown (within half the slice spacing of the plane), is a flat
 *   disc in the plane around its projection: the sphere's cut, at least half
 *   the sphere's radius. Points farther from the plane are not drawn.
 * Every drawn point carries its number (its index + 1) beside its mark, the
 * text kept upright on the screen; a view of more than 200 marks (a point
 * cloud rather than landmarks) draws coarser spheres without numbers. Marks and numbers take the node's "color"
 * (DefaultColor without one) and "opacity"; a selected point is drawn in the
 * node's "selected color" (DefaultSelectedColor without one) and a quarter
 * larger.
 *
 * The spheres are drawn without writing depth: the world point picked under
 * the mouse (WorldPointPicker) is the surface a point sits on, not the
 * point's own sphere, so points are placed and dragged on that surface. The
 * numbers are drawn over the scene.
 *
 * The mapper keeps the props of each renderer apart; a renderer without
 * camera, a slice renderer without plane, data other than a point set or an
 * invisible node draw nothing. */
class PointSetVtkMapper : public VtkMapper
{
public:
  vemoClassMacro(PointSetVtkMapper, VtkMapper);
  vemoNewMacro(Self);

  static constexpr double DefaultRadius = 3.0;
  static constexpr float DefaultColor[3] = { 1.0f, 1.0f, 0.0f };
  static constexpr float DefaultSelectedColor[3] = { 0.0f, 0.9f, 1.0f };

  /** A point as drawn in a renderer at the last update. */
  struct Mark
  {
    PointSet::PointIdentifier id = 0;
    /** Centre of the sphere (3D) or of the disc in the plane (2D). */
    Point3D centre;
    /** Radius of the sphere or of the disc, millimetres. */
    double radius = 0.0;
    bool selected = false;
    std::string label;
  };

  PointSet *
  GetInput() const;

  vtkProp *
  GetVtkProp(BaseRenderer * renderer) override;
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override;
  /** The marks are placed in world coordinates. */
  void
  UpdateVtkTransform(BaseRenderer *) override
  {
  }

  /** The marks drawn in the renderer at its last update (none before). */
  std::vector<Mark>
  GetMarks(const BaseRenderer * renderer) const;

protected:
  PointSetVtkMapper();
  ~PointSetVtkMapper() override;

private:
  struct LocalStorage;
  LocalStorage &
  GetLocalStorage(const BaseRenderer * renderer);
  /** The marks of the points the renderer shows. */
  std::vector<Mark>
  MakeMarks(BaseRenderer * renderer, double radius) const;

  std::map<const BaseRenderer *, std::unique_ptr<LocalStorage>> m_LocalStorage;
};
} // namespace vemo

#endif
