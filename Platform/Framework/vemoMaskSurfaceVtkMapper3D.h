#ifndef vemoMaskSurfaceVtkMapper3D_h
#define vemoMaskSurfaceVtkMapper3D_h

#include <atomic>
#include <future>
#include <memory>

#include <vtkSmartPointer.h>

#include "vemoDataStorage.h"
#include "vemoImage.h"
#include "vemoLevelOfDetailActor.h"
#include "vemoVtkMapper.h"

class vtkMaskPoints;
class vtkPolyData;
class vtkPolyDataMapper;

namespace vemo
{
/** Draws a mask (an image whose non-zero voxels are inside) in 3D as the
 * surface around its inside.
 *
 * The MapperFactory gives it to nodes holding an Image whose bool property
 * SurfaceProperty ("mask surface") is true; hosts set it on the masks a user
 * opens. The surface (MakeSurface) is that of time step 0, in the image's
 * index coordinates: the prop is placed by the image's index-to-world
 * transform, so it follows the image's origin, spacing and directions.
 *
 * Drawn with the node's "visible", "material", "color" and "opacity"; a
 * float property OpacityProperty ("mask surface opacity") replaces the
 * opacity in 3D (a semi-transparent organ over its opaque 2D overlay). A
 * translucent surface is drawn as its far side only (the near side culled),
 * so that what lies inside it keeps its own colours.
 *
 * Making the surface of a large mask takes up to a second. A renderer that
 * prepares in background (BaseRenderer::SetPreparesInBackground) draws the
 * node once its surface is ready, made on a worker thread, and asks the
 * RenderingManager (RequestUpdateAllFromAnyThread) to draw then; any other
 * renderer waits for the surface. A changed mask starts a new surface; the
 * old one is drawn until the new one is ready. */
class MaskSurfaceVtkMapper3D : public VtkMapper
{
public:
  vemoClassMacro(MaskSurfaceVtkMapper3D, VtkMapper);
  vemoNewMacro(Self);

  static constexpr const char * SurfaceProperty = "mask surface";
  static constexpr const char * OpacityProperty = "mask surface opacity";
  /** Points of the cloud drawn while the view moves, at most. */
  static constexpr int MovingPointCount = 2000;
  /** Voxels of the mask's box above which it is averaged in blocks of 2^3 (or more). */
  static constexpr std::size_t MaximumSampledVoxels = std::size_t(1) << 23;
  /** Triangles above which the surface is decimated to about this many. */
  static constexpr vtkIdType MaximumTriangles = 300000;

  /** True for a node this mapper draws (see the class description). */
  static bool
  IsShownAsSurface(const DataNode * node);

  /** Asks for the surfaces of the masks a user opened: every node of the
   * storage that holds an image, is "binary" and is derived from no other
   * node, and has no SurfaceProperty yet, gets it: true, but false for a
   * vessel mask (named "portal", "hepatic", "vessel", "vein" or "arter...",
   * but not "tumo(u)r", "lesion" or "metasta...": the tree built from it
   * shows the vessels); one whose name says it is
   * the organ ("liver", "organ", "parenchyma") gets OpacityProperty
   * OrganOpacity. Names are compared ignoring case. Returns how many nodes
   * are to show their surface. */
  static unsigned int
  ShowOpenedMasksAsSurfaces(DataStorage * storage);
  static constexpr float OrganOpacity = 0.35f;

  /** The surface around the non-zero voxels of time step 0, in index
   * coordinates: voxel (i, j, k) has its centre at (i, j, k). The mask is
   * averaged over blocks of b^3 voxels where its box holds more than
   * MaximumSampledVoxels; the level 1/2 of the (averaged) mask is extracted
   * (flying edges), smoothed (windowed sinc) and, above MaximumTriangles,
   * decimated; normals point outwards. An empty polydata for a mask without
   * inside; null when `cancel` became true. Thread-safe for distinct images. */
  static vtkSmartPointer<vtkPolyData>
  MakeSurface(const Image * mask, const std::atomic<bool> * cancel = nullptr);

  vtkProp *
  GetVtkProp(BaseRenderer * renderer) override;
  void
  GenerateData() override;
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override;

  /** The surface drawn now (null before the first is ready). */
  vtkPolyData *
  GetSurface() const;
  /** True while a surface is being made. */
  bool
  IsMakingSurface() const;
  /** Waits for the surface being made and takes it. */
  void
  WaitForSurface();

protected:
  MaskSurfaceVtkMapper3D();
  ~MaskSurfaceVtkMapper3D() override;

private:
  struct Job;
  /** Takes a finished surface; with `wait`, waits for it first. */
  void
  TakeSurface(bool wait);

  std::shared_ptr<Job> m_Job;
  vtkSmartPointer<vtkPolyData> m_Surface;
  vtkSmartPointer<vtkPolyDataMapper> m_PolyDataMapper;
  vtkSmartPointer<vtkMaskPoints> m_Cloud;
  vtkSmartPointer<vtkPolyDataMapper> m_MovingPolyDataMapper;
  vtkSmartPointer<LevelOfDetailActor> m_Actor;
};
} // namespace vemo

#endif
