#ifndef vemoYetAnotherVesselTreeMapper3D_h
#define vemoYetAnotherVesselTreeMapper3D_h

#include <vector>

#include <itkTimeStamp.h>
#include <vtkSmartPointer.h>

#include "vemoLevelOfDetailActor.h"
#include "vemoMapperFactory.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeToLookupTableFilter.h"
#include "vemoVtkMapper.h"

class vtkAbstractCellLocator;
class vtkActor;
class vtkPolyData;
class vtkStaticCellLocator;
class vtkPolyDataMapper;

namespace vemo
{
/** Draws the vessel tree of time step 0 of a VesselTreeData node in 3D.
 *
 * The tree becomes one poly data shown through one actor (the same for every
 * renderer): a tube around the centre line of every visible vessel plus a
 * sphere at its last sample, or, when the node's "Render skeleton" is on, the
 * bare centre lines. Every point carries its vessel's id in the point array
 * "vesselIds" and is coloured through the node's vessel tree lookup table
 * (property "VesselTreeLookupTable", filled by a VesselTreeToLookupTableFilter),
 * so a pick or a classification change only recomputes the table.
 *
 * Rebuild rules:
 * - geometry when the tree's topology time is newer than the last build, or
 *   when an attribute change altered which vessels are visible (vessels with
 *   the visibility flag off are left out of the geometry, so hiding a vessel
 *   has to rebuild it);
 * - colours when the geometry was rebuilt, or the tree's attribute time or
 *   the node's lookup table is newer than the last build.
 *
 * Tube radius at each centre-line point is half the absolute diameter of its
 * sample. A diameter of 0 would make the tube filter divide by zero; such
 * points get the radius MinimumTubeRadius instead.
 *
 * Tubes and spheres have as few triangles as keep them within
 * TubeChordTolerance of the true surface: a tube or sphere has as few sides as
 * keep its polygon that close to its circle (GetNumberOfTubeSides(radius)),
 * at most 10 sides and a default-resolution sphere; and a tube runs through
 * only the samples that keep it that close to the tube through all samples
 * (a sample on a straight stretch of constant radius adds nothing). Thin and
 * densely sampled vessels, most of a large tree, thus get far fewer triangles;
 * on a view of a whole liver the difference stays well below a pixel.
 *
 * While the view is being moved (LevelOfDetailActor), the actor draws the
 * bare centre lines in the same colours instead of the tubes and spheres:
 * thousands of vessels then turn fluidly on a software renderer, and the
 * tubes come back with the still drawing when the movement ends. Picking and
 * the cell locator always work on the full geometry.
 *
 * Problems are reported as warnings and never thrown. */
class YetAnotherVesselTreeMapper3D : public VtkMapper
{
public:
  vemoClassMacro(YetAnotherVesselTreeMapper3D, VtkMapper);
  vemoNewMacro(Self);

  /** Radius (mm) of the tube at centre-line points whose diameter is 0. */
  static constexpr double MinimumTubeRadius = 1e-3;
  /** Largest distance (mm) between a drawn tube or sphere and the true one. */
  static constexpr double TubeChordTolerance = 0.1;
  /** Fewest sides of a tube, and resolution of a sphere. */
  static constexpr int MinimumTubeSides = 4;
  /** Most sides of a tube: the tubes of the thickest vessels. */
  static constexpr int MaximumTubeSides = 10;
  /** Resolution (theta and phi) of the spheres of the thickest vessels: the sphere source's default. */
  static constexpr int MaximumSphereResolution = 8;

  /** Sides of the tube around a vessel whose largest radius is `radius` (mm):
   * the fewest n with radius x (1 - cos(pi / n)) <= TubeChordTolerance,
   * between MinimumTubeSides and MaximumTubeSides. */
  static int
  GetNumberOfTubeSides(double radius);
  /** Theta and phi resolution of the sphere of radius `radius` (mm): the tube
   * sides of that radius, at most MaximumSphereResolution. */
  static int
  GetSphereResolution(double radius);

  /** Registers with the MapperFactory a creator that gives nodes holding a
   * VesselTreeData this mapper in the 3D slot; the module's start-up calls it
   * once. Returns the creator's id for MapperFactory::UnregisterCreator(). */
  static MapperFactory::CreatorId
  RegisterWithMapperFactory();

  /** The actor, the same for every renderer. */
  vtkProp *
  GetVtkProp(BaseRenderer * renderer) override;

  /** The node's data as VesselTreeData, or null. */
  virtual VesselTreeData *
  GetInput() const;

  /** Renderer-independent update: rebuilds geometry and colours as needed
   * (see the class description). */
  void
  GenerateData() override;
  /** Per-renderer update: chooses the drawn poly data, applies the node's
   * "visible" for the renderer and refreshes the colours when the lookup
   * table changed. */
  virtual void
  GenerateData(BaseRenderer * renderer);
  /** Runs GenerateData(renderer). */
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override;

  /** Centre lines of the visible vessels with at least two samples, one
   * polyline per vessel, with the point arrays "diameters" (radius: half the
   * absolute diameter; active scalars) and "vesselIds". */
  virtual void
  BuildSkeleton();
  /** Tubes and spheres, appended in this order. */
  virtual void
  BuildSkeletonSurface();
  /** Tubes around the skeleton's polylines; the radius follows "diameters",
   * the sides the largest radius of each polyline; samples a tube does not
   * need within TubeChordTolerance are left out. */
  virtual void
  BuildSkeletonTubes();
  /** A sphere of radius half the diameter (not its absolute value; a negative
   * radius counts as 0) at the last sample of every visible vessel, each
   * sphere equal to a sphere source's of resolution GetSphereResolution(radius). */
  virtual void
  BuildSkeletonSpheres();
  /** Updates the node's lookup table from the tree and colours the drawn
   * poly data by "vesselIds" through it. */
  virtual void
  BuildLookupTable();

  /** The node's "Render skeleton"; false when the node has none. */
  virtual bool
  RenderSkeleton() const;
  /** Modification time of the table of the node's "VesselTreeLookupTable",
   * 0 when there is none. */
  itk::ModifiedTimeType
  GetLutMTime() const;

  vtkPolyData *
  GetSkeleton() const;
  vtkPolyData *
  GetSkeletonSurface() const;
  vtkPolyData *
  GetTubes() const;
  vtkPolyData *
  GetSpheres() const;
  vtkActor *
  GetActor() const;
  vtkPolyDataMapper *
  GetVtkPolyDataMapper() const;
  /** The mapper of the centre lines drawn while the view moves. */
  vtkPolyDataMapper *
  GetMovingPolyDataMapper() const;

  /** A cell locator over the poly data that the actor draws, built on the
   * first call after the geometry changed; cell pickers given it find the
   * picked cell without testing every cell. Null while nothing is drawn. */
  vtkAbstractCellLocator *
  GetDrawnCellLocator();

protected:
  YetAnotherVesselTreeMapper3D();
  ~YetAnotherVesselTreeMapper3D() override;

  /** The poly data to draw: skeleton or skeleton surface. */
  vtkPolyData *
  GetDrawnPolyData() const;
  /** Gives the poly data mapper the poly data to draw. */
  void
  SelectDrawnPolyData();
  /** Calls visit(vessel) for every vessel of time step 0 (only those whose
   * visibility flag is on when visibleOnly), in preorder; false when there
   * is no tree. */
  template<class Visit>
  bool
  ForEachVessel(bool visibleOnly, Visit visit) const;
  template<class Visit>
  bool
  ForEachVisibleVessel(Visit visit) const;
  /** Centre lines as BuildSkeleton() makes them, of the visible vessels or of
   * all; false (centreLines untouched) without a tree. */
  bool
  MakeCentreLines(bool visibleOnly, vtkPolyData * centreLines) const;
  /** Tubes around centre lines made by MakeCentreLines(), as BuildSkeletonTubes() makes them. */
  vtkSmartPointer<vtkPolyData>
  MakeTubes(vtkPolyData * centreLines) const;
  /** Replaces the surface drawn when the skeleton is not rendered. */
  void
  SetSkeletonSurface(vtkPolyData * surface);
  /** True when the skeleton surface must be rebuilt although the tree did not
   * change (a subclass's own input changed); false here. */
  virtual bool
  IsSkeletonSurfaceOutOfDate() const
  {
    return false;
  }
  /** Ids of the vessels of time step 0 whose visibility flag is on, in preorder. */
  std::vector<int>
  CollectVisibleVesselIds() const;

private:
  vtkSmartPointer<vtkPolyData> m_Skeleton;
  vtkSmartPointer<vtkPolyData> m_SkeletonSurface;
  vtkSmartPointer<vtkPolyData> m_Tubes;
  vtkSmartPointer<vtkPolyData> m_Spheres;
  vtkSmartPointer<vtkPolyDataMapper> m_PolyDataMapper;
  vtkSmartPointer<vtkPolyDataMapper> m_MovingPolyDataMapper;
  vtkSmartPointer<LevelOfDetailActor> m_Actor;
  VesselTreeToLookupTableFilter::Pointer m_LookupTableFilter;
  itk::TimeStamp m_LastBuildTime;
  vtkSmartPointer<vtkStaticCellLocator> m_DrawnCellLocator;
  /** The visible vessels the geometry was built from. */
  std::vector<int> m_BuiltVisibleIds;
  /** The input's modification time after BuildLookupTable marked its
   * attributes modified, so that the update this causes is not taken for a
   * change of the tree. */
  itk::ModifiedTimeType m_OwnInputMTime = 0;
};
} // namespace vemo

#endif
