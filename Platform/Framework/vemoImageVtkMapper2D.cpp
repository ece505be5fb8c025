/*
 * Draws a 2D slice through a 3D image in each renderer. GetVolume wraps one time step's voxels in
 * a vtkImageData without copying them. GenerateDataForRenderer then resamples that volume along
 * the renderer's current plane with vtkImageReslice and colours the result through a lookup table
 * chosen by the display mode. An actor places the picture in the plane, lifted towards the camera
 * by a depth offset derived from layer and storage order. Pipeline objects are kept per renderer
 * in LocalStorage, while the wrapped volume and the scalar range are shared by all renderers and
 * dropped by GenerateData.
 */
#include "vemoImageVtkMapper2D.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

#include <vtkCamera.h>
#include <vtkDataArray.h>
#include <vtkImageActor.h>
#include <vtkImageData.h>
#include <vtkImageMapToColors.h>
#include <vtkImageMapper3D.h>
#include <vtkImageProperty.h>
#include <vtkImageReslice.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkRenderer.h>
#include <vtkTypeTraits.h>

#include "vemoBaseRenderer.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLookupTableProperty.h"
#include "vemoPlaneGeometry.h"
#include "vemoVoxelRange.h"

namespace vemo
{
// One reslice, colour and actor pipeline per renderer, so different renderers can show different
// planes at the same time. The table serves the grey and binary modes; labels mode uses the node's
// own table.
struct ImageVtkMapper2D::LocalStorage
{
  vtkSmartPointer<vtkImageReslice> reslice = vtkSmartPointer<vtkImageReslice>::New();
  vtkSmartPointer<vtkImageMapToColors> colors = vtkSmartPointer<vtkImageMapToColors>::New();
  vtkSmartPointer<vtkLookupTable> table = vtkSmartPointer<vtkLookupTable>::New();
  vtkSmartPointer<vtkMatrix4x4> resliceAxes = vtkSmartPointer<vtkMatrix4x4>::New();
  vtkSmartPointer<vtkMatrix4x4> placement = vtkSmartPointer<vtkMatrix4x4>::New();
  vtkSmartPointer<vtkImageActor> actor = vtkSmartPointer<vtkImageActor>::New();
  bool hasPicture = false;

  LocalStorage()
  {
    // The reslice reads its axes from this matrix, so filling resliceAxes later moves the slice
    // without reconnecting anything.
    reslice->SetResliceAxes(resliceAxes);
    reslice->SetOutputDimensionality(2);
    colors->SetInputConnection(reslice->GetOutputPort());
    colors->SetOutputFormatToRGBA();
    colors->SetLookupTable(table);
    actor->GetMapper()->SetInputConnection(colors->GetOutputPort());
    actor->SetUserMatrix(placement);
    // Each resampled pixel is drawn as a flat block; smoothing in grey mode comes from the reslice
    // interpolation, not from the actor.
    actor->InterpolateOff();
    // The actor stays hidden until a picture has been produced for this renderer.
    actor->SetVisibility(0);
  }
};

namespace
{
/** Copies the values into the matrix only when they differ, so that an
 * unchanged plane does not make the pipeline run again. */
void
SetMatrix(vtkMatrix4x4 * matrix, const double values[16])
{
  for (int i = 0; i < 16; ++i)
  {
    if (matrix->GetElement(i / 4, i % 4) != values[i])
    {
      matrix->DeepCopy(values);
      return;
    }
  }
}

/** The smallest and largest of `count` values (count > 0); integers by
 * VoxelRange, which a large CT's range takes a fraction of the time. */
template<typename T>
std::pair<T, T>
ValueRange(const T * voxels, std::size_t count)
{
  if constexpr (!std::is_integral_v<T>)
  {
    // Floating-point voxels are scanned with a plain minmax pass; NaNs are not filtered out.
    const auto [lowest, highest] = std::minmax_element(voxels, voxels + count);
    return { *lowest, *highest };
  }
  else
  {
    T low;
    T high;
    VoxelRange::OfIntegers(voxels, count, low, high);
    return { low, high };
  }
}

Vector3D
Column(const Matrix3D & matrix, unsigned int column)
{
  Vector3D vector;
  for (unsigned int r = 0; r < 3; ++r)
  {
    vector[r] = matrix[r][column];
  }
  // Unit length is needed so that dot products with these axes give plane millimetres.
  vector.Normalize();
  return vector;
}
} // namespace

ImageVtkMapper2D::ImageVtkMapper2D() = default;
ImageVtkMapper2D::~ImageVtkMapper2D() = default;

Image *
ImageVtkMapper2D::GetInput() const
{
  return dynamic_cast<Image *>(this->GetData());
}

ImageVtkMapper2D::LocalStorage &
ImageVtkMapper2D::GetLocalStorage(const BaseRenderer * renderer)
{
  // operator[] inserts an empty slot for a renderer seen for the first time; the storage is built
  // then and reused on every later call.
  auto & local = m_LocalStorage[renderer];
  if (!local)
  {
    local = std::make_unique<LocalStorage>();
  }
  return *local;
}

vtkProp *
ImageVtkMapper2D::GetVtkProp(BaseRenderer * renderer)
{
  return this->GetLocalStorage(renderer).actor;
}

vtkImageData *
ImageVtkMapper2D::GetSliceImage(const BaseRenderer * renderer) const
{
  const auto found = m_LocalStorage.find(renderer);
  // The colour output is only meaningful after the last GenerateDataForRenderer for this renderer
  // reached the end and produced a picture.
  if (found == m_LocalStorage.end() || !found->second->hasPicture)
  {
    return nullptr;
  }
  return found->second->colors->GetOutput();
}

ImageVtkMapper2D::DisplayMode
ImageVtkMapper2D::GetDisplayMode(const BaseRenderer * renderer) const
{
  const DataNode * node = this->GetDataNode();
  if (node == nullptr)
  {
    return Grey;
  }
  bool binary = false;
  // The binary flag takes precedence over a lookup table, so a binary node with a table is still
  // drawn in its single colour.
  if (node->GetBoolProperty("binary", binary, renderer) && binary)
  {
    return Binary;
  }
  const auto * table = dynamic_cast<const LookupTableProperty *>(node->GetProperty("LookupTable", renderer));
  if (table != nullptr && table->GetLookupTable() != nullptr)
  {
    return Labels;
  }
  return Grey;
}

LevelWindow
ImageVtkMapper2D::GetLevelWindow(const BaseRenderer * renderer) const
{
  const DataNode * node = this->GetDataNode();
  const auto * property =
    node != nullptr ? dynamic_cast<const LevelWindowProperty *>(node->GetProperty("levelwindow", renderer)) : nullptr;
  if (property != nullptr)
  {
    return property->GetValue();
  }
  // Without a levelwindow property, the window spans the whole voxel range, so the lowest voxel is
  // black and the highest white.
  this->UpdateScalarRange();
  LevelWindow levelWindow;
  levelWindow.SetRangeMinMax(m_ScalarRange[0], m_ScalarRange[1]);
  levelWindow.SetWindowBounds(m_ScalarRange[0], m_ScalarRange[1]);
  return levelWindow;
}

void
ImageVtkMapper2D::GenerateData()
{
  // The voxels are wrapped again and their range found again when asked for.
  m_Volume = nullptr;
  // Zero is older than any modification time the image reports, so the next UpdateScalarRange()
  // scans the voxels again.
  m_ScalarRangeTime = 0;
}

void
ImageVtkMapper2D::UpdateScalarRange() const
{
  const Image * image = this->GetInput();
  if (image == nullptr || !image->IsInitialized() || m_ScalarRangeTime >= image->GetMTime())
  {
    return;
  }
  // The range covers every time step, so the default window stays the same while stepping through
  // time.
  const std::size_t count = image->GetNumberOfVoxelsPerVolume() * image->GetTimeSteps();
  DispatchPixelType(image->GetPixelType(),
                    [&](auto zero)
                    {
                      using T = decltype(zero);
                      const T * voxels = static_cast<const T *>(image->GetData());
                      if (count == 0 || voxels == nullptr)
                      {
                        return;
                      }
                      const auto [lowest, highest] = ValueRange(voxels, count);
                      m_ScalarRange[0] = static_cast<double>(lowest);
                      m_ScalarRange[1] = static_cast<double>(highest);
                    });
  // Stored even when nothing was scanned, so an unchanged image is not rescanned on every call.
  m_ScalarRangeTime = image->GetMTime();
}

vtkImageData *
ImageVtkMapper2D::GetVolume(unsigned int t)
{
  Image * image = this->GetInput();
  // Images with fewer than three dimensions, or without data for step t, give no volume and are
  // therefore not drawn.
  if (image == nullptr || !image->IsInitialized() || image->GetDimension() < 3 || image->GetVolumeData(t) == nullptr)
  {
    return nullptr;
  }
  // The wrapper is reused only for the same time step, an image not modified since it was built,
  // and the same data buffer. Otherwise it could point at memory the image no longer uses.
  if (m_Volume != nullptr && m_VolumeTimeStep == t && m_VolumeTime >= image->GetMTime() &&
      m_Buffer.GetPointer() == image->GetDataBuffer())
  {
    return m_Volume;
  }
  auto volume = vtkSmartPointer<vtkImageData>::New();
  // Spacing 1 and origin 0 are left at VTK's defaults, so the volume's point coordinates equal
  // voxel indices, which the reslice axes below rely on.
  volume->SetDimensions(static_cast<int>(image->GetDimension(0)),
                        static_cast<int>(image->GetDimension(1)),
                        static_cast<int>(image->GetDimension(2)));
  const std::size_t count = image->GetNumberOfVoxelsPerVolume();
  vtkSmartPointer<vtkDataArray> voxels;
  DispatchPixelType(image->GetPixelType(),
                    [&](auto zero)
                    {
                      using T = decltype(zero);
                      // CreateDataArray returns a new reference, which TakeReference adopts
                      // without adding another.
                      voxels.TakeReference(vtkDataArray::CreateDataArray(vtkTypeTraits<T>::VTKTypeID()));
                    });
  voxels->SetNumberOfComponents(1);
  // Shares the image's memory (kept alive through m_Buffer); VTK never frees it.
  voxels->SetVoidArray(image->GetVolumeData(t), static_cast<vtkIdType>(count), 1);
  volume->GetPointData()->SetScalars(voxels);
  m_Buffer = image->GetDataBuffer();
  m_Volume = volume;
  m_VolumeTimeStep = t;
  m_VolumeTime = image->GetMTime();
  return m_Volume;
}

double
ImageVtkMapper2D::GetDepthOffset(const BaseRenderer * renderer, DisplayMode mode) const
{
  int layer = 0;
  // A missing layer property leaves 0. Clamping to ±20 keeps (layer + 21) between 1 and 41, so the
  // lift is always positive.
  this->GetDataNode()->GetIntProperty("layer", layer, renderer);
  layer = std::clamp(layer, -20, 20);
  std::size_t order = 0;
  if (const DataStorage * storage = renderer->GetDataStorage())
  {
    const auto nodes = storage->GetAll();
    const auto found = std::find(nodes->begin(), nodes->end(), this->GetDataNode());
    // A node not found in the storage gets the storage's size as its order; the cap of 500 bounds
    // the lift.
    order = std::min<std::size_t>(static_cast<std::size_t>(found - nodes->begin()), 500);
  }
  // For example, a grey image on layer 0 at order 3 lifts by 0.21 + 0.0015 = 0.2115 mm, while a
  // binary one on layer 20 at order 0 lifts by 0.5 + 0.41 = 0.91 mm, so masks and labels lie above
  // grey images.
  return (mode == Grey ? 0.0 : 0.5) + 0.01 * (layer + 21) + 0.0005 * static_cast<double>(order);
}

void
ImageVtkMapper2D::GenerateDataForRenderer(BaseRenderer * renderer)
{
  LocalStorage & local = this->GetLocalStorage(renderer);
  // Reset first, so every early return below leaves this renderer without a picture.
  local.hasPicture = false;
  local.actor->SetVisibility(0);
  const PlaneGeometry * plane = renderer->GetCurrentWorldPlaneGeometry();
  if (!this->IsVisible(renderer) || plane == nullptr)
  {
    return;
  }
  const unsigned int t = this->GetTimeStep(renderer);
  vtkImageData * volume = this->GetVolume(t);
  // The geometry is looked up only when a volume exists; either missing means nothing is drawn.
  const Geometry3D * geometry = volume != nullptr ? this->GetInput()->GetGeometry(static_cast<int>(t)) : nullptr;
  if (geometry == nullptr)
  {
    return;
  }

  // The plane's frame: origin and unit axes (right, down, normal).
  const Matrix3D planeMatrix = plane->GetIndexToWorldTransform()->GetMatrix();
  const Vector3D right = Column(planeMatrix, 0);
  const Vector3D down = Column(planeMatrix, 1);
  const Vector3D normal = Column(planeMatrix, 2);
  const Point3D origin = plane->GetOrigin();

  // The image's box seen in the plane; nothing to show when the plane misses it.
  double uRange[2] = { std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest() };
  double vRange[2] = { uRange[0], uRange[1] };
  double heights[2] = { uRange[0], uRange[1] };
  // The image's eight corners give its extent along the plane's axes and the heights of its box
  // above and below the plane.
  for (unsigned int id = 0; id < 8; ++id)
  {
    const Vector3D offset = geometry->GetCornerPoint(id) - origin;
    const double u = offset * right;
    const double v = offset * down;
    const double h = offset * normal;
    uRange[0] = std::min(uRange[0], u);
    uRange[1] = std::max(uRange[1], u);
    vRange[0] = std::min(vRange[0], v);
    vRange[1] = std::max(vRange[1], v);
    heights[0] = std::min(heights[0], h);
    heights[1] = std::max(heights[1], h);
  }
  // When all corners lie on one side of the plane, the plane misses the image.
  if (heights[0] > 0.0 || heights[1] < 0.0)
  {
    return;
  }

  // Samples as fine as the finest voxel edge.
  const Vector3D spacing = geometry->GetSpacing();
  const double step = std::min({ spacing[0], spacing[1], spacing[2] });
  // For example, a box 10 mm wide with a finest spacing of 0.5 mm gives 20 columns; a zero width
  // still gives one column.
  const int columns = std::max(1, static_cast<int>(std::ceil((uRange[1] - uRange[0]) / step)));
  const int rows = std::max(1, static_cast<int>(std::ceil((vRange[1] - vRange[0]) / step)));

  // Output coordinates (u, v, 0) in plane millimetres to the image's index coordinates.
  Vector3D indexRight;
  Vector3D indexDown;
  Vector3D indexNormal;
  ContinuousIndex3D indexOrigin;
  // Vectors are mapped as directions, giving the index step per millimetre along each plane axis;
  // the origin is mapped as a point.
  geometry->WorldToIndex(right, indexRight);
  geometry->WorldToIndex(down, indexDown);
  geometry->WorldToIndex(normal, indexNormal);
  geometry->WorldToIndex(origin, indexOrigin);
  // Columns hold the plane's axes in index space and the last column the plane origin's index, so
  // an output point (u, v, 0) reaches index origin + u·right + v·down.
  double axes[16] = { 0.0 };
  for (int r = 0; r < 3; ++r)
  {
    axes[4 * r + 0] = indexRight[r];
    axes[4 * r + 1] = indexDown[r];
    axes[4 * r + 2] = indexNormal[r];
    axes[4 * r + 3] = indexOrigin[r];
  }
  axes[15] = 1.0;
  SetMatrix(local.resliceAxes, axes);

  const DisplayMode mode = this->GetDisplayMode(renderer);
  local.reslice->SetInputData(volume);
  // Half a step in, so that samples sit at pixel centres: a u range from 0 to 10 with a step of 1
  // samples 0.5 through 9.5.
  local.reslice->SetOutputOrigin(uRange[0] + 0.5 * step, vRange[0] + 0.5 * step, 0.0);
  local.reslice->SetOutputSpacing(step, step, 1.0);
  local.reslice->SetOutputExtent(0, columns - 1, 0, rows - 1, 0, 0);
  if (mode == Grey)
  {
    // Grey values may be blended between voxels. Binary and label values must stay actual voxel
    // values, so those modes take the nearest voxel.
    local.reslice->SetInterpolationModeToLinear();
  }
  else
  {
    local.reslice->SetInterpolationModeToNearestNeighbor();
  }

  const DataNode * node = this->GetDataNode();
  if (mode == Labels)
  {
    // GetDisplayMode chose Labels only when this property is a LookupTableProperty holding a
    // table.
    const auto * property = static_cast<const LookupTableProperty *>(node->GetProperty("LookupTable", renderer));
    local.colors->SetLookupTable(property->GetLookupTable()->GetVtkLookupTable());
    // Points outside the image take value 0.
    local.reslice->SetBackgroundLevel(0.0);
  }
  else if (mode == Binary)
  {
    float rgb[3] = { 1.0f, 1.0f, 1.0f };
    node->GetColor(rgb, renderer);
    // Size and range are reset only when they differ, so an unchanged table is not marked
    // modified.
    if (local.table->GetNumberOfTableValues() != 2 || local.table->GetTableRange()[0] != 0.0 ||
        local.table->GetTableRange()[1] != 1.0)
    {
      local.table->SetNumberOfTableValues(2);
      local.table->SetTableRange(0.0, 1.0);
    }
    const double hidden[4] = { 0.0, 0.0, 0.0, 0.0 };
    const double shown[4] = { rgb[0], rgb[1], rgb[2], 1.0 };
    double current[4];
    local.table->GetTableValue(1, current);
    // Entry 0 stays fully transparent and entry 1 takes the node's colour; both are rewritten only
    // when that colour changed.
    if (!std::equal(current, current + 4, shown))
    {
      local.table->SetTableValue(0, hidden);
      local.table->SetTableValue(1, shown);
      local.table->Modified();
    }
    local.colors->SetLookupTable(local.table);
    local.reslice->SetBackgroundLevel(0.0);
  }
  else
  {
    const LevelWindow levelWindow = this->GetLevelWindow(renderer);
    const double lower = levelWindow.GetLowerWindowBound();
    // A zero-width window still gives a valid table range: lower = upper = 100 becomes 100 to
    // 100.000001.
    const double upper = std::max(levelWindow.GetUpperWindowBound(), lower + 1e-6);
    // The 256-step grey ramp is rebuilt only when the window moves, so an unchanged window does
    // not rerun the colour stage.
    if (local.table->GetNumberOfTableValues() != 256 || local.table->GetTableRange()[0] != lower ||
        local.table->GetTableRange()[1] != upper)
    {
      local.table->SetNumberOfTableValues(256);
      local.table->SetTableRange(lower, upper);
      for (int i = 0; i < 256; ++i)
      {
        const double grey = i / 255.0;
        local.table->SetTableValue(i, grey, grey, grey, 1.0);
      }
      local.table->Modified();
    }
    local.colors->SetLookupTable(local.table);
    // Outside the image: the voxel type's lowest value, which maps to black
    // whatever the window (at or below its lower bound) as long as the
    // window lies within the type's values. A fixed value, so that a new
    // window only recolours the picture and does not resample the volume.
    local.reslice->SetBackgroundLevel(std::min(lower, volume->GetScalarTypeMin()));
  }

  float opacity = 1.0f;
  node->GetOpacity(opacity, renderer);
  local.actor->SetOpacity(std::clamp(static_cast<double>(opacity), 0.0, 1.0));
  // Fully opaque pictures are drawn with the opaque props; their transparent
  // pixels (zero in masks) leave neither colour nor depth, so overlapping
  // pictures show the one nearest to the camera whatever their order.
  local.actor->SetForceOpaque(opacity >= 1.0f);

  // Lies in the plane, lifted towards the camera.
  double towardsScene[3] = { -normal[0], -normal[1], -normal[2] };
  if (vtkRenderer * vtk = renderer->GetVtkRenderer())
  {
    vtk->GetActiveCamera()->GetDirectionOfProjection(towardsScene);
  }
  const double lift = this->GetDepthOffset(renderer, mode);
  double placement[16] = { 0.0 };
  for (int r = 0; r < 3; ++r)
  {
    placement[4 * r + 0] = right[r];
    placement[4 * r + 1] = down[r];
    placement[4 * r + 2] = normal[r];
    // The picture's points are plane millimetres (u, v). The columns carry them into world space,
    // and the origin moves against the direction of projection, towards the camera, by the lift.
    placement[4 * r + 3] = origin[r] - lift * towardsScene[r];
  }
  placement[15] = 1.0;
  SetMatrix(local.placement, placement);

  // Updated before the actor is shown, so the picture returned by GetSliceImage matches this
  // plane.
  local.colors->Update();
  // The display extent matches the reslice output extent, so exactly the computed rows and columns
  // are drawn.
  local.actor->SetDisplayExtent(0, columns - 1, 0, rows - 1, 0, 0);
  local.actor->SetVisibility(1);
  local.hasPicture = true;
}
} // namespace vemo
