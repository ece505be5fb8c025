#ifndef vemoImageVtkMapper2D_h
#define vemoImageVtkMapper2D_h

#include <map>
#include <memory>

#include <vtkSmartPointer.h>

#include "vemoImage.h"
#include "vemoLevelWindow.h"
#include "vemoVtkMapper.h"

class vtkDataArray;
class vtkImageActor;
class vtkImageData;
class vtkImageMapToColors;
class vtkImageReslice;
class vtkLookupTable;
class vtkMatrix4x4;

namespace vemo
{
/** Draws a 3D image in a 2D renderer: the image is resampled on the plane the
 * renderer shows (BaseRenderer::GetCurrentWorldPlaneGeometry), taking the
 * image's geometry (origin, spacing, direction) into account, coloured and
 * shown as a flat picture lying in that plane.
 *
 * How the voxels are coloured follows the node's properties:
 * - "binary" true: a mask; voxels of value 1 or more in the node's "color"
 *   (white when absent), zero transparent; nearest-voxel sampling;
 * - otherwise a "LookupTable" (LookupTableProperty): a label image coloured
 *   through that table (whose alpha decides what is transparent);
 *   nearest-voxel sampling;
 * - otherwise grey values through "levelwindow" (LevelWindowProperty), or,
 *   without it, through the whole value range of the image: values at or below
 *   the lower bound black, at or above the upper bound white; linear
 *   sampling. Where the plane leaves the image the picture is black.
 * The picture's opacity is the node's "opacity" (1 when absent).
 *
 * Pictures of several images share the plane; each is lifted towards the
 * camera by a fraction of a millimetre so that masks and label images lie
 * over grey images, then by the node's "layer" (int), then by the order of the
 * nodes in the renderer's storage (later nodes on top). Fully opaque pictures
 * are drawn as opaque props whose transparent pixels are left out, so the
 * nearest one shows whatever the drawing order; pictures with an opacity
 * below 1 go through VTK's translucent drawing.
 *
 * A renderer whose plane misses the image shows nothing of it; a renderer
 * without a plane, an uninitialised image or a 2D image show nothing. The
 * mapper keeps one picture per renderer. */
class ImageVtkMapper2D : public VtkMapper
{
public:
  vemoClassMacro(ImageVtkMapper2D, VtkMapper);
  vemoNewMacro(Self);

  enum DisplayMode
  {
    Grey = 0,
    Binary,
    Labels
  };

  /** The node's data as Image, or null. */
  Image *
  GetInput() const;

  /** How the node's image is coloured now (see the class description). */
  DisplayMode
  GetDisplayMode(const BaseRenderer * renderer = nullptr) const;
  /** The grey-value window used in Grey mode: the node's "levelwindow", or
   * the image's value range. */
  LevelWindow
  GetLevelWindow(const BaseRenderer * renderer = nullptr) const;

  vtkProp *
  GetVtkProp(BaseRenderer * renderer) override;
  void
  GenerateData() override;
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override;
  /** The picture is placed by the plane (GenerateDataForRenderer). */
  void
  UpdateVtkTransform(BaseRenderer *) override
  {
  }

  /** The coloured picture (RGBA) last made for the renderer, in plane
   * millimetres; null when the renderer shows nothing of the image. */
  vtkImageData *
  GetSliceImage(const BaseRenderer * renderer) const;

protected:
  ImageVtkMapper2D();
  ~ImageVtkMapper2D() override;

private:
  struct LocalStorage;
  LocalStorage &
  GetLocalStorage(const BaseRenderer * renderer);
  /** The voxels of time step t as VTK image in index coordinates (origin 0,
   * spacing 1), sharing the image's memory. */
  vtkImageData *
  GetVolume(unsigned int t);
  /** Finds the image's value range when the image changed since. */
  void
  UpdateScalarRange() const;
  /** Millimetres the picture is lifted towards the camera. */
  double
  GetDepthOffset(const BaseRenderer * renderer, DisplayMode mode) const;

  std::map<const BaseRenderer *, std::unique_ptr<LocalStorage>> m_LocalStorage;
  vtkSmartPointer<vtkImageData> m_Volume;
  unsigned int m_VolumeTimeStep = 0;
  itk::ModifiedTimeType m_VolumeTime = 0;
  /** The voxel memory wrapped by m_Volume, kept alive while wrapped. */
  ImageDataBuffer::Pointer m_Buffer;
  mutable double m_ScalarRange[2] = { 0.0, 1.0 };
  mutable itk::ModifiedTimeType m_ScalarRangeTime = 0;
};
} // namespace vemo

#endif
