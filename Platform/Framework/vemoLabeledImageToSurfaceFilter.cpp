/*
 * Turns a label image into triangle surfaces, one per selected label. GenerateData makes one pass
 * over the first volume to count the voxels and find the bounding box of each label. It records
 * these statistics, background first and then the labels in ascending order, and builds the
 * surfaces of the selected labels on several threads through MakeSurface. MakeSurface extracts a
 * label from a padded, optionally blurred mask (ExtractLabel), moves it into world coordinates,
 * optionally decimates it and orients its normals. GetLabelForNthOutput and GetVolumeForLabel read
 * the statistics of the last run.
 */
#include "vemoLabeledImageToSurfaceFilter.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <cmath>
#include <map>
#include <numeric>
#include <type_traits>

#include <vtkCellArray.h>
#include <vtkIdTypeArray.h>
#include <vtkDiscreteFlyingEdges3D.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkImageGaussianSmooth.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyDataNormals.h>
#include <vtkQuadricDecimation.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "vemoEdgeCollapseDecimation.h"

namespace vemo
{
namespace
{
using LabelType = LabeledImageToSurfaceFilter::LabelType;

/** Integer voxels are labels as they are; floating-point voxels are rounded
 * (values that are no numbers count as the background). */
template<typename T>
bool
ToLabel(T value, LabelType background, LabelType & label)
{
  // Non-finite floats become the background and return false, so callers count them as background.
  // Finite ones round to the nearest integer: 2.6 gives label 3 and 2.4 gives label 2.
  if constexpr (std::is_floating_point_v<T>)
  {
    if (!std::isfinite(value))
    {
      label = background;
      return false;
    }
    label = static_cast<LabelType>(std::llround(value));
  }
  else
  {
    label = static_cast<LabelType>(value);
  }
  return true;
}

/** 1 where the voxel holds `label`, inside the mask's extent (which may reach
 * beyond the image; voxels outside the image stay 0). */
template<typename T, typename TMask>
void
FillMask(const T * data,
         const unsigned int * dims,
         LabelType label,
         LabelType background,
         const int box[6],
         vtkImageData * mask)
{
  int extent[6];
  mask->GetExtent(extent);
  // Mask sizes along x and y, used as row strides. The mask covers only the padded box, not the
  // whole image.
  const std::size_t maskX = static_cast<std::size_t>(extent[1] - extent[0] + 1);
  const std::size_t maskY = static_cast<std::size_t>(extent[3] - extent[2] + 1);
  auto * out = static_cast<TMask *>(mask->GetScalarPointer());
  const std::size_t nx = dims[0];
  const std::size_t ny = dims[1];
  for (int z = box[4]; z <= box[5]; ++z)
  {
    for (int y = box[2]; y <= box[3]; ++y)
    {
      // Start of the image row, with the image stored x fastest, then y, then z. The box lies
      // inside the image because it is a label's bounding box.
      const T * row = data + (static_cast<std::size_t>(z) * ny + static_cast<std::size_t>(y)) * nx;
      // The mask row is shifted back by extent[0] so it can be indexed with image x directly. For
      // example, with a box minimum of 5 and a margin of 1, extent[0] is 4, and image x 5 lands in
      // mask column 1.
      TMask * maskRow =
        out + (static_cast<std::size_t>(z - extent[4]) * maskY + static_cast<std::size_t>(y - extent[2])) * maskX -
        extent[0];
      for (int x = box[0]; x <= box[1]; ++x)
      {
        LabelType value;
        // Only matching voxels are written; every other mask value keeps the zero the caller
        // filled in.
        if (ToLabel(row[x], background, value) && value == label)
        {
          maskRow[x] = 1;
        }
      }
    }
  }
}

/** The triangle surface `surface` (index coordinates) moved into world
 * coordinates by `indexToWorld` and reduced to about (1 - reduction) of its
 * triangles by topology-keeping edge collapses. Unused points are dropped,
 * the rest keep their order and positions. */
vtkSmartPointer<vtkPolyData>
CollapseInWorld(vtkPolyData * surface, vtkMatrix4x4 * indexToWorld, float reduction)
{
  const vtkIdType pointCount = surface->GetNumberOfPoints();
  std::vector<float> positions(static_cast<std::size_t>(pointCount) * 3);
  double matrix[16];
  vtkMatrix4x4::DeepCopy(matrix, indexToWorld);
  for (vtkIdType i = 0; i < pointCount; ++i)
  {
    double p[3];
    surface->GetPoint(i, p);
    for (int row = 0; row < 3; ++row)
    {
      // Each point is multiplied by the top three rows of the row-major 4x4 matrix, with the
      // translation in the fourth column, and stored as float x, y, z triplets.
      positions[static_cast<std::size_t>(i) * 3 + row] = static_cast<float>(
        matrix[row * 4] * p[0] + matrix[row * 4 + 1] * p[1] + matrix[row * 4 + 2] * p[2] + matrix[row * 4 + 3]);
    }
  }

  vtkCellArray * polys = surface->GetPolys();
  std::vector<unsigned int> indices;
  indices.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()) * 3);
  vtkIdType count = 0;
  const vtkIdType * ids = nullptr;
  for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c)
  {
    polys->GetCellAtId(c, count, ids);
    // Only three-point cells are passed on; cells of any other size are dropped.
    if (count == 3)
    {
      indices.insert(
        indices.end(),
        { static_cast<unsigned int>(ids[0]), static_cast<unsigned int>(ids[1]), static_cast<unsigned int>(ids[2]) });
    }
  }

  const std::size_t triangles = indices.size() / 3;
  // Target triangle count: 1000 triangles with a reduction of 0.8 give 200.
  const auto target = static_cast<std::size_t>(std::llround(static_cast<double>(triangles) * (1.0 - reduction)));
  const std::vector<unsigned int> kept = EdgeCollapseDecimation::Decimate(positions, indices, target);

  // Renumber the kept points in their original order.
  std::vector<vtkIdType> newId(static_cast<std::size_t>(pointCount), -1);
  // Marks each point used by a kept triangle with 0; unused points stay at -1 and are dropped
  // below.
  for (unsigned int index : kept)
  {
    newId[index] = 0;
  }
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  vtkIdType used = 0;
  // Numbers the marked points in their original order: kept points 2, 5 and 7 become 0, 1 and 2.
  for (vtkIdType i = 0; i < pointCount; ++i)
  {
    if (newId[static_cast<std::size_t>(i)] == 0)
    {
      newId[static_cast<std::size_t>(i)] = used++;
    }
  }
  points->SetNumberOfPoints(used);
  auto * out = static_cast<float *>(points->GetVoidPointer(0));
  for (vtkIdType i = 0; i < pointCount; ++i)
  {
    const vtkIdType id = newId[static_cast<std::size_t>(i)];
    if (id >= 0)
    {
      std::copy_n(positions.data() + static_cast<std::size_t>(i) * 3, 3, out + id * 3);
    }
  }
  auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
  // Offsets 0, 3, 6, ... up to 3 times the triangle count. There is one more offset than
  // triangles, which marks the end of the last cell.
  offsets->SetNumberOfValues(static_cast<vtkIdType>(kept.size() / 3 + 1));
  for (vtkIdType c = 0; c < offsets->GetNumberOfValues(); ++c)
  {
    offsets->SetValue(c, 3 * c);
  }
  auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
  connectivity->SetNumberOfValues(static_cast<vtkIdType>(kept.size()));
  for (std::size_t k = 0; k < kept.size(); ++k)
  {
    // The connectivity holds the kept triplets in the order the decimation returned them,
    // renumbered.
    connectivity->SetValue(static_cast<vtkIdType>(k), newId[kept[k]]);
  }
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  cells->SetData(offsets, connectivity);

  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->SetPoints(points);
  result->SetPolys(cells);
  return result;
}
} // namespace

LabeledImageToSurfaceFilter::LabeledImageToSurfaceFilter()
{
  this->SetNumberOfRequiredInputs(1);
}

void
LabeledImageToSurfaceFilter::SetInput(const Image * image)
{
  // The image goes into input slot 0, which takes a non-const pointer; the methods here only read
  // from it.
  this->SetNthInput(0, const_cast<Image *>(image));
}

const Image *
LabeledImageToSurfaceFilter::GetInput() const
{
  // Null when input 0 is unset or is no Image.
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(0));
}

void
LabeledImageToSurfaceFilter::SetDecimate(int type)
{
  // Refuses any value outside NoDecimation to QuadricDecimation.
  if (type < NoDecimation || type > QuadricDecimation)
  {
    vemoExceptionMacro(<< "decimation type " << type << " is not 0 (none), 1 (topology-preserving) or 2 (quadric)");
  }
  // Modified is called only on a change, so setting the same value again does not mark the filter
  // out of date.
  if (type != m_Decimate)
  {
    m_Decimate = type;
    this->Modified();
  }
}

LabeledImageToSurfaceFilter::LabelType
LabeledImageToSurfaceFilter::GetLabelForNthOutput(unsigned int i) const
{
  // Valid only for indices below the number of labels the last run selected; before any run there
  // are none.
  if (i >= m_Labels.size())
  {
    vemoExceptionMacro(<< "no surface " << i << ": the last run made " << m_Labels.size());
  }
  return m_Labels[i];
}

double
LabeledImageToSurfaceFilter::GetVolumeForLabel(LabelType label) const
{
  const auto found = std::find_if(
    m_Statistics.begin(), m_Statistics.end(), [label](const LabelStatistics & s) { return s.label == label; });
  // A label absent from the last run gives 0; the background label is present too. Example: 2000
  // voxels of 0.5 x 0.5 x 2 mm, that is 0.5 mm³ or 0.0005 ml each, give 1 ml.
  return found == m_Statistics.end() ? 0.0 : static_cast<double>(found->count) * m_VoxelVolume;
}

void
LabeledImageToSurfaceFilter::GenerateData()
{
  const Image * image = this->GetInput();
  // A 4D image is accepted, but only its first volume is used.
  if (image == nullptr || !image->IsInitialized() || image->GetDimension() < 3)
  {
    vemoExceptionMacro(<< "needs a 3D (or 3D+t) label image as input");
  }
  const unsigned int * dims = image->GetDimensions();
  const Geometry3D * geometry = image->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  // Millimetres cubed to millilitres.
  m_VoxelVolume = spacing[0] * spacing[1] * spacing[2] / 1000.0;

  // One pass over the image: count and bounding box of every label.
  std::map<LabelType, LabelStatistics> statistics;
  // Background voxels and non-finite voxels, kept as the count of the background entry.
  std::size_t backgroundCount = 0;
  DispatchPixelType(image->GetPixelType(),
                    [&](auto pixel)
                    {
                      using T = decltype(pixel);
                      const T * data = static_cast<const T *>(image->GetVolumeData(0));
                      // Cache of the entry for the previous voxel's label, so a run of equal
                      // labels along a row skips the map lookup.
                      LabelStatistics * last = nullptr;
                      std::size_t i = 0;
                      for (int z = 0; z < static_cast<int>(dims[2]); ++z)
                      {
                        for (int y = 0; y < static_cast<int>(dims[1]); ++y)
                        {
                          for (int x = 0; x < static_cast<int>(dims[0]); ++x, ++i)
                          {
                            LabelType label;
                            if (!ToLabel(data[i], m_BackgroundLabel, label) || label == m_BackgroundLabel)
                            {
                              ++backgroundCount;
                              continue;
                            }
                            if (last == nullptr || last->label != label)
                            {
                              auto inserted = statistics.try_emplace(label);
                              last = &inserted.first->second;
                              // A new entry starts its box at this voxel; an existing one is only
                              // grown below.
                              if (inserted.second)
                              {
                                last->label = label;
                                last->min[0] = last->max[0] = x;
                                last->min[1] = last->max[1] = y;
                                last->min[2] = last->max[2] = z;
                              }
                            }
                            ++last->count;
                            last->min[0] = std::min(last->min[0], x);
                            last->max[0] = std::max(last->max[0], x);
                            last->min[1] = std::min(last->min[1], y);
                            last->max[1] = std::max(last->max[1], y);
                            // z never decreases during the walk, so min[2] stays the z of the
                            // label's first voxel and max[2] follows the current z.
                            last->max[2] = z;
                          }
                        }
                      }
                    });

  m_Statistics.clear();
  m_Labels.clear();
  LabelStatistics background;
  background.label = m_BackgroundLabel;
  background.count = backgroundCount;
  // The background comes first in m_Statistics, then every label in ascending order from the map.
  // Only the selected labels go into m_Labels, in the same order as the outputs.
  m_Statistics.push_back(background);
  std::vector<const LabelStatistics *> selected;
  for (const auto & entry : statistics)
  {
    m_Statistics.push_back(entry.second);
    // With m_GenerateAllLabels every label found is selected; otherwise only m_Label, and only if
    // it occurs.
    if (m_GenerateAllLabels || entry.first == m_Label)
    {
      // Pointers into the map, which stays unchanged until the surfaces are made.
      selected.push_back(&entry.second);
      m_Labels.push_back(entry.first);
    }
  }

  auto indexToWorld = vtkSmartPointer<vtkMatrix4x4>::New();
  geometry->GetVtkMatrix(indexToWorld);

  // At least one output is kept, so with no selected label output 0 gets an empty surface.
  const unsigned int outputs = std::max<unsigned int>(1, static_cast<unsigned int>(selected.size()));
  this->SetNumberOfIndexedOutputs(outputs);
  for (unsigned int i = 0; i < outputs; ++i)
  {
    // Outputs left by an earlier run are reused; only missing ones are made.
    if (this->GetOutput(i) == nullptr)
    {
      this->SetNthOutput(i, this->MakeOutput(i));
    }
  }
  if (selected.empty())
  {
    this->GetOutput(0)->SetVtkPolyData(vtkSmartPointer<vtkPolyData>::New());
    return;
  }

  // Labels are independent: make their surfaces side by side, the largest
  // regions first, so that no large one is left for the end while the other
  // threads idle.
  std::vector<vtkSmartPointer<vtkPolyData>> surfaces(selected.size());
  std::vector<std::size_t> order(selected.size());
  std::iota(order.begin(), order.end(), std::size_t{ 0 });
  // Sorts by descending voxel count; equal counts keep ascending label order. Surfaces are still
  // stored by their position in selected, not in this order.
  std::stable_sort(
    order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return selected[a]->count > selected[b]->count; });
  std::atomic<std::size_t> next{ 0 };
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto work = [&]()
  {
    // Each call claims the next position atomically until all are taken. Each surface slot is
    // written only by its claimer, so surfaces needs no lock.
    for (std::size_t n = next++; n < order.size(); n = next++)
    {
      const std::size_t i = order[n];
      try
      {
        surfaces[i] = this->MakeSurface(image, *selected[i], indexToWorld);
      }
      catch (...)
      {
        std::lock_guard<std::mutex> lock(failureMutex);
        // A later failure replaces an earlier one, so only one exception is rethrown.
        failure = std::current_exception();
      }
    }
  };
  // One thread fewer than the smaller of the label count and the core count, since the calling
  // thread also runs work. A reported core count of 0 counts as 1. Example: 3 labels on 8 cores
  // give 2 extra threads; 1 label gives none.
  const std::size_t workers =
    std::min<std::size_t>(selected.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < workers; ++t)
  {
    threads.emplace_back(work);
  }
  work();
  for (std::thread & thread : threads)
  {
    thread.join();
  }
  if (failure)
  {
    // Rethrown only after every thread has joined, and before any output is set, so a failure
    // leaves no partial results in the outputs.
    std::rethrow_exception(failure);
  }
  for (unsigned int i = 0; i < surfaces.size(); ++i)
  {
    // Output i gets the surface of selected[i], the label GetLabelForNthOutput(i) returns.
    this->GetOutput(i)->SetVtkPolyData(surfaces[i]);
  }
}

vtkSmartPointer<vtkPolyData>
LabeledImageToSurfaceFilter::MakeSurface(const Image * image,
                                         const LabelStatistics & statistics,
                                         vtkMatrix4x4 * indexToWorld) const
{
  vtkSmartPointer<vtkPolyData> surface = this->ExtractLabel(image, statistics, m_Smooth);
  if (m_Smooth && surface->GetNumberOfPoints() == 0)
  {
    // The blur removed a region thinner than the smoothing: keep its voxel boundary.
    surface = this->ExtractLabel(image, statistics, false);
  }

  // The edge-collapse path writes world positions itself, so it skips the transform below. An
  // empty surface takes the transform path instead.
  if (m_Decimate == TopologyPreservingDecimation && surface->GetNumberOfPolys() > 0)
  {
    surface = CollapseInWorld(surface, indexToWorld, m_TargetReduction);
  }
  else
  {
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(indexToWorld);
    auto toWorld = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    toWorld->SetInputData(surface);
    toWorld->SetTransform(transform);
    toWorld->Update();
    surface = toWorld->GetOutput();
  }

  // Quadric decimation runs after the transform, on world coordinates.
  if (m_Decimate == QuadricDecimation && surface->GetNumberOfPolys() > 0)
  {
    auto decimate = vtkSmartPointer<vtkQuadricDecimation>::New();
    decimate->SetInputData(surface);
    decimate->SetTargetReduction(m_TargetReduction);
    decimate->Update();
    surface = decimate->GetOutput();
  }

  // The surfaces are closed, so normals can be oriented outwards whatever
  // the handedness of the image's direction.
  auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  normals->SetInputData(surface);
  normals->SplittingOff();
  normals->ConsistencyOn();
  normals->AutoOrientNormalsOn();
  normals->Update();

  auto result = vtkSmartPointer<vtkPolyData>::New();
  // A new poly data object that shares the arrays of the normals filter's output.
  result->ShallowCopy(normals->GetOutput());
  return result;
}

vtkSmartPointer<vtkPolyData>
LabeledImageToSurfaceFilter::ExtractLabel(const Image * image, const LabelStatistics & statistics, bool smooth) const
{
  // A margin of background around the region closes the surface, also where
  // the region touches the image border; the blur needs its kernel radius.
  const double radiusFactor = 1.5;
  // Margin in voxels. With smoothing and a standard deviation of 1.5, it is ceil(2.25) + 2 = 5;
  // without smoothing it is 1.
  const int margin = smooth ? static_cast<int>(std::ceil(m_GaussianStandardDeviation * radiusFactor)) + 2 : 1;
  const int box[6] = { statistics.min[0], statistics.max[0], statistics.min[1],
                       statistics.max[1], statistics.min[2], statistics.max[2] };
  auto mask = vtkSmartPointer<vtkImageData>::New();
  // The extent may reach below 0 or past the image. FillMask writes only inside the box, so the
  // margin stays background.
  mask->SetExtent(box[0] - margin, box[1] + margin, box[2] - margin, box[3] + margin, box[4] - margin, box[5] + margin);
  // A float mask feeds the blur; an unsigned char mask feeds the discrete contour.
  mask->AllocateScalars(smooth ? VTK_FLOAT : VTK_UNSIGNED_CHAR, 1);
  const std::size_t bytes = static_cast<std::size_t>(mask->GetNumberOfPoints()) * (smooth ? sizeof(float) : 1);
  // Clears the whole mask byte by byte; zero bytes read as 0 in both the float and the unsigned
  // char case.
  std::fill_n(static_cast<unsigned char *>(mask->GetScalarPointer()), bytes, 0);

  DispatchPixelType(
    image->GetPixelType(),
    [&](auto pixel)
    {
      using T = decltype(pixel);
      const T * data = static_cast<const T *>(image->GetVolumeData(0));
      if (smooth)
      {
        FillMask<T, float>(data, image->GetDimensions(), statistics.label, m_BackgroundLabel, box, mask);
      }
      else
      {
        FillMask<T, unsigned char>(data, image->GetDimensions(), statistics.label, m_BackgroundLabel, box, mask);
      }
    });

  vtkSmartPointer<vtkPolyData> surface;
  if (smooth)
  {
    auto blur = vtkSmartPointer<vtkImageGaussianSmooth>::New();
    blur->SetInputData(mask);
    blur->SetDimensionality(3);
    blur->SetStandardDeviations(m_GaussianStandardDeviation, m_GaussianStandardDeviation, m_GaussianStandardDeviation);
    blur->SetRadiusFactors(radiusFactor, radiusFactor, radiusFactor);
    auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
    contour->SetInputConnection(blur->GetOutputPort());
    // 0.5 lies halfway between background 0 and label 1 in the blurred mask.
    contour->SetValue(0, 0.5);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();
    contour->Update();
    surface = contour->GetOutput();
  }
  else
  {
    auto contour = vtkSmartPointer<vtkDiscreteFlyingEdges3D>::New();
    contour->SetInputData(mask);
    // Extracts the boundary of the region valued 1 against the zero background.
    contour->SetValue(0, 1.0);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();
    contour->Update();
    surface = contour->GetOutput();
  }
  return surface;
}
} // namespace vemo
