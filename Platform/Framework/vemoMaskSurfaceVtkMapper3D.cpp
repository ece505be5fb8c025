/*
 * Builds a smoothed triangle surface from a binary image mask on a worker thread and draws it with
 * a level-of-detail actor. GenerateData grafts the image and starts MakeSurface through
 * std::async, with a cancel flag held in a shared Job. When the worker finishes it asks the
 * renderers to update, and GenerateDataForRenderer then collects the result through TakeSurface
 * before setting up mappers, opacity and face culling. MakeSurface finds the box of nonzero
 * voxels, averages it into blocks of occupancy fractions, extracts the half-full isosurface,
 * smooths it, decimates it past a triangle limit and orients its normals; a cancel at any step
 * returns null.
 */
#include "vemoMaskSurfaceVtkMapper3D.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>
#include <string>
#include <chrono>
#include <cmath>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkMaskPoints.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkQuadricDecimation.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include "vemoBaseRenderer.h"
#include "vemoPixelType.h"
#include "vemoRenderingManager.h"

namespace vemo
{
// Shared by the mapper and its worker: the worker only reads cancel, and the mapper collects the
// surface through the future.
struct MaskSurfaceVtkMapper3D::Job
{
  std::atomic<bool> cancel{ false };
  std::future<vtkSmartPointer<vtkPolyData>> result;
};

namespace
{
bool
Cancelled(const std::atomic<bool> * cancel)
{
  return cancel != nullptr && cancel->load();
}

/** Stops the algorithm at its next progress report once `cancel` is set. */
void
AbortOn(vtkAlgorithm * algorithm, const std::atomic<bool> * cancel, vtkCallbackCommand * command)
{
  if (cancel == nullptr)
  {
    return;
  }
  // The flag travels as the callback's client data; a capture-free lambda converts to the plain
  // function pointer that SetCallback needs.
  command->SetClientData(const_cast<std::atomic<bool> *>(cancel));
  command->SetCallback(
    [](vtkObject * caller, unsigned long, void * client, void *)
    {
      if (static_cast<std::atomic<bool> *>(client)->load())
      {
        // The abort is only seen when the algorithm reports progress, so it stops at its next
        // report rather than at once.
        static_cast<vtkAlgorithm *>(caller)->SetAbortExecute(1);
      }
    });
  algorithm->AddObserver(vtkCommand::ProgressEvent, command);
}
} // namespace

bool
MaskSurfaceVtkMapper3D::IsShownAsSurface(const DataNode * node)
{
  bool surface = false;
  // A node without the SurfaceProperty, or with it false, is not shown as a surface.
  return node != nullptr && dynamic_cast<const Image *>(node->GetData()) != nullptr &&
         node->GetBoolProperty(SurfaceProperty, surface) && surface;
}

unsigned int
MaskSurfaceVtkMapper3D::ShowOpenedMasksAsSurfaces(DataStorage * storage)
{
  if (storage == nullptr)
  {
    return 0;
  }
  // This is a case-insensitive substring test: "Right Hepatic Vein" contains both "hepatic" and
  // "vein".
  const auto says = [](std::string name, std::initializer_list<const char *> words)
  {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(
      words.begin(), words.end(), [&name](const char * word) { return name.find(word) != std::string::npos; });
  };
  unsigned int marked = 0;
  const auto nodes = storage->GetAll();
  for (const auto & node : *nodes)
  {
    bool binary = false;
    bool surface = false;
    // Only original binary image masks pass. Skipped are non-images, nodes not marked binary,
    // nodes whose SurfaceProperty already has a value of either kind (so an earlier choice stays)
    // and derived nodes that have sources.
    if (dynamic_cast<const Image *>(node->GetData()) == nullptr || !node->GetBoolProperty("binary", binary) ||
        !binary || node->GetBoolProperty(SurfaceProperty, surface) || storage->GetSources(node)->Size() != 0)
    {
      continue;
    }
    const std::string name = node->GetName();
    // A vessel mask is shown in 3D by the tree built from it; a tumour's
    // name may name the phases it was seen in.
    const bool vessels = !says(name, { "tumor", "tumour", "lesion", "metasta" }) &&
                         says(name, { "portal", "hepatic", "vessel", "vein", "arter" });
    // Vessel masks get an explicit false, so a later call skips them too. Every other mask gets
    // true; for example, "portal vein tumour" names a tumour and so is shown as a surface.
    node->SetBoolProperty(SurfaceProperty, !vessels);
    if (says(name, { "liver", "organ", "parenchyma" }))
    {
      node->SetFloatProperty(OpacityProperty, OrganOpacity);
    }
    // Counts only the masks newly shown as surfaces.
    marked += vessels ? 0 : 1;
  }
  return marked;
}

vtkSmartPointer<vtkPolyData>
MaskSurfaceVtkMapper3D::MakeSurface(const Image * mask, const std::atomic<bool> * cancel)
{
  auto empty = vtkSmartPointer<vtkPolyData>::New();
  // An empty polydata means there is nothing to draw, while null (below) means the work was
  // cancelled; TakeSurface keeps the previous surface only on null.
  if (mask == nullptr || !mask->IsInitialized() || mask->GetVolumeData(0) == nullptr)
  {
    return empty;
  }
  const std::array<std::size_t, 3> n{ mask->GetDimension(0), mask->GetDimension(1), mask->GetDimension(2) };

  // The box of the inside voxels.
  std::array<std::size_t, 3> low{ n[0], n[1], n[2] };
  std::array<std::size_t, 3> high{ 0, 0, 0 };
  bool any = false;
  // In the first pass, each row's first and last nonzero voxel widen the box. A cancel is checked
  // once per slice and makes the dispatch return false.
  const bool complete = DispatchPixelType(mask->GetPixelType(),
                                          [&](auto zero)
                                          {
                                            using T = decltype(zero);
                                            const T * voxels = static_cast<const T *>(mask->GetVolumeData(0));
                                            for (std::size_t k = 0; k < n[2]; ++k)
                                            {
                                              if (Cancelled(cancel))
                                              {
                                                return false;
                                              }
                                              for (std::size_t j = 0; j < n[1]; ++j)
                                              {
                                                // Voxels are stored with x fastest, then y, then z.
                                                const T * row = voxels + n[0] * (j + n[1] * k);
                                                std::size_t first = n[0];
                                                std::size_t last = 0;
                                                for (std::size_t i = 0; i < n[0]; ++i)
                                                {
                                                  if (row[i] != T(0))
                                                  {
                                                    first = std::min(first, i);
                                                    last = i;
                                                  }
                                                }
                                                if (first < n[0])
                                                {
                                                  any = true;
                                                  low[0] = std::min(low[0], first);
                                                  high[0] = std::max(high[0], last);
                                                  low[1] = std::min(low[1], j);
                                                  high[1] = std::max(high[1], j);
                                                  low[2] = std::min(low[2], k);
                                                  high[2] = std::max(high[2], k);
                                                }
                                              }
                                            }
                                            return true;
                                          });
  if (!complete)
  {
    return nullptr;
  }
  if (!any)
  {
    return empty;
  }

  // Blocks of b^3 voxels keep the sampled box within MaximumSampledVoxels.
  const std::array<std::size_t, 3> box{ high[0] - low[0] + 1, high[1] - low[1] + 1, high[2] - low[2] + 1 };
  // b grows from 1 until the blocks plus a one-sample border fit in MaximumSampledVoxels. The cap
  // of 40 keeps a full block's count (40^3 = 64000) within the unsigned short counters. Example: a
  // box 10 voxels wide with b = 3 gives 4 blocks, so 6 samples along that axis.
  std::size_t b = 1;
  std::array<std::size_t, 3> blocks{};
  while (true)
  {
    for (int a = 0; a < 3; ++a)
    {
      blocks[a] = (box[a] + b - 1) / b;
    }
    if ((blocks[0] + 2) * (blocks[1] + 2) * (blocks[2] + 2) <= MaximumSampledVoxels || b >= 40)
    {
      break;
    }
    ++b;
  }
  // One block of zeros around the box closes surfaces that touch it.
  const std::array<std::size_t, 3> m{ blocks[0] + 2, blocks[1] + 2, blocks[2] + 2 };
  // Holds the count of inside voxels per block; the border samples stay zero.
  std::vector<unsigned short> counts(m[0] * m[1] * m[2], 0);
  DispatchPixelType(mask->GetPixelType(),
                    [&](auto zero)
                    {
                      using T = decltype(zero);
                      const T * voxels = static_cast<const T *>(mask->GetVolumeData(0));
                      for (std::size_t k = low[2]; k <= high[2]; ++k)
                      {
                        for (std::size_t j = low[1]; j <= high[1]; ++j)
                        {
                          const T * row = voxels + n[0] * (j + n[1] * k);
                          // This is the row's sample offset, with the block index plus one for the
                          // border in y and z; the x block is added per voxel below.
                          const std::size_t base = m[0] * ((j - low[1]) / b + 1 + m[1] * ((k - low[2]) / b + 1));
                          for (std::size_t i = low[0]; i <= high[0]; ++i)
                          {
                            counts[base + (i - low[0]) / b + 1] += row[i] != T(0) ? 1 : 0;
                          }
                        }
                      }
                    });
  // The second pass has no cancel check of its own, so a cancel during it is seen here.
  if (Cancelled(cancel))
  {
    return nullptr;
  }
  auto volume = vtkSmartPointer<vtkImageData>::New();
  volume->SetDimensions(static_cast<int>(m[0]), static_cast<int>(m[1]), static_cast<int>(m[2]));
  // Worked origin: with low = 5 and b = 3, sample 1 lies at 5 - 3 + 1 + 3 = 6, the centre of
  // voxels 5 to 7. The units are voxel indices, not world units.
  volume->SetSpacing(double(b), double(b), double(b));
  // Block q (sample q + 1) covers voxels low + q b .. low + q b + b - 1: its centre.
  volume->SetOrigin(double(low[0]) - double(b) + (double(b) - 1.0) / 2.0,
                    double(low[1]) - double(b) + (double(b) - 1.0) / 2.0,
                    double(low[2]) - double(b) + (double(b) - 1.0) / 2.0);
  auto fractions = vtkSmartPointer<vtkUnsignedCharArray>::New();
  fractions->SetNumberOfTuples(static_cast<vtkIdType>(counts.size()));
  const double full = double(b) * double(b) * double(b);
  for (std::size_t i = 0; i < counts.size(); ++i)
  {
    // Each sample is its block's inside fraction scaled to 0..255; for example, 14 of 27 voxels
    // gives lround(132.2) = 132.
    fractions->SetValue(static_cast<vtkIdType>(i), static_cast<unsigned char>(std::lround(255.0 * counts[i] / full)));
  }
  counts = {};
  volume->GetPointData()->SetScalars(fractions);

  vtkNew<vtkCallbackCommand> abortExtraction;
  vtkNew<vtkFlyingEdges3D> extraction;
  extraction->SetInputData(volume);
  // The surface passes where blocks are half full, halfway up the 0..255 scale, so the 132 above
  // counts as inside.
  extraction->SetValue(0, 127.5);
  // Normals are computed once at the end, after smoothing and decimation have changed the
  // geometry.
  extraction->ComputeNormalsOff();
  extraction->ComputeGradientsOff();
  extraction->ComputeScalarsOff();
  AbortOn(extraction, cancel, abortExtraction);
  extraction->Update();
  if (Cancelled(cancel))
  {
    return nullptr;
  }
  vtkSmartPointer<vtkPolyData> surface = extraction->GetOutput();
  volume = nullptr;
  if (surface->GetNumberOfPolys() == 0)
  {
    return empty;
  }

  // Smoothing takes the voxel steps away; the volume hardly changes.
  vtkNew<vtkCallbackCommand> abortSmoothing;
  vtkNew<vtkWindowedSincPolyDataFilter> smoothing;
  smoothing->SetInputData(surface);
  smoothing->SetNumberOfIterations(15);
  smoothing->SetPassBand(0.1);
  smoothing->BoundarySmoothingOff();
  smoothing->FeatureEdgeSmoothingOff();
  smoothing->NonManifoldSmoothingOn();
  smoothing->NormalizeCoordinatesOn();
  AbortOn(smoothing, cancel, abortSmoothing);
  smoothing->Update();
  if (Cancelled(cancel))
  {
    return nullptr;
  }
  surface = smoothing->GetOutput();

  // Decimation runs only past MaximumTriangles, with a reduction aimed at that count; for example,
  // twice as many triangles gives a target reduction of 0.5.
  const vtkIdType triangles = surface->GetNumberOfPolys();
  if (triangles > MaximumTriangles)
  {
    vtkNew<vtkCallbackCommand> abortDecimation;
    vtkNew<vtkQuadricDecimation> decimation;
    decimation->SetInputData(surface);
    decimation->SetTargetReduction(1.0 - double(MaximumTriangles) / double(triangles));
    decimation->VolumePreservationOn();
    AbortOn(decimation, cancel, abortDecimation);
    decimation->Update();
    if (Cancelled(cancel))
    {
      return nullptr;
    }
    surface = decimation->GetOutput();
  }

  vtkNew<vtkPolyDataNormals> normals;
  normals->SetInputData(surface);
  // With splitting off, vertices stay shared and shading stays smooth. Consistency and
  // auto-orientation make the triangles face outwards, which the culling in
  // GenerateDataForRenderer relies on.
  normals->SplittingOff();
  normals->ConsistencyOn();
  normals->AutoOrientNormalsOn();
  normals->ComputeCellNormalsOff();
  normals->Update();
  vtkSmartPointer<vtkPolyData> result = normals->GetOutput();
  return Cancelled(cancel) ? nullptr : result;
}

MaskSurfaceVtkMapper3D::MaskSurfaceVtkMapper3D()
  : m_PolyDataMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_Cloud(vtkSmartPointer<vtkMaskPoints>::New())
  , m_MovingPolyDataMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_Actor(vtkSmartPointer<LevelOfDetailActor>::New())
{
  // The actor stays hidden until a surface is taken. Scalar colouring is off in both mappers, so
  // the node's colour shows.
  m_Actor->SetMapper(m_PolyDataMapper);
  m_Actor->VisibilityOff();
  m_PolyDataMapper->ScalarVisibilityOff();
  m_MovingPolyDataMapper->ScalarVisibilityOff();
  // The cloud keeps every OnRatio-th point in order, one vertex per cell and at most
  // MovingPointCount points, and it feeds the moving mapper.
  m_Cloud->RandomModeOff();
  m_Cloud->GenerateVerticesOn();
  m_Cloud->SingleVertexPerCellOn();
  m_Cloud->SetMaximumNumberOfPoints(MovingPointCount);
  m_MovingPolyDataMapper->SetInputConnection(m_Cloud->GetOutputPort());
}

MaskSurfaceVtkMapper3D::~MaskSurfaceVtkMapper3D()
{
  if (m_Job)
  {
    // The worker stops at its next check; its future waits for that.
    m_Job->cancel = true;
  }
}

vtkProp *
MaskSurfaceVtkMapper3D::GetVtkProp(BaseRenderer *)
{
  return m_Actor;
}

vtkPolyData *
MaskSurfaceVtkMapper3D::GetSurface() const
{
  return m_Surface;
}

bool
MaskSurfaceVtkMapper3D::IsMakingSurface() const
{
  // This is true from GenerateData until TakeSurface collects the result.
  return m_Job != nullptr;
}

void
MaskSurfaceVtkMapper3D::GenerateData()
{
  const auto * image = dynamic_cast<const Image *>(this->GetData());
  // A job for older data is cancelled and dropped, and its result is never taken.
  if (m_Job)
  {
    m_Job->cancel = true;
    m_Job.reset();
  }
  if (image == nullptr || !image->IsInitialized())
  {
    m_Surface = nullptr;
    return;
  }
  // The worker reads a graft: the voxels stay alive and in place even when
  // the node gets other ones meanwhile (a later change starts a new job).
  Image::Pointer mask = Image::New();
  mask->Graft(image);
  auto job = std::make_shared<Job>();
  job->result = std::async(std::launch::async,
                           [mask, job]()
                           {
                             vtkSmartPointer<vtkPolyData> surface = MakeSurface(mask, &job->cancel);
                             // A cancelled job asks for no redraw. A finished one asks every
                             // renderer to update, so that GenerateDataForRenderer collects the
                             // surface.
                             if (!job->cancel)
                             {
                               RenderingManager::GetInstance()->RequestUpdateAllFromAnyThread();
                             }
                             return surface;
                           });
  m_Job = job;
}

void
MaskSurfaceVtkMapper3D::TakeSurface(bool wait)
{
  if (!m_Job)
  {
    return;
  }
  // Without wait, a job that is still running is left alone and the previous surface stays drawn.
  if (!wait && m_Job->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
  {
    return;
  }
  vtkSmartPointer<vtkPolyData> surface = m_Job->result.get();
  m_Job.reset();
  // Null means the job was cancelled, so the previous surface is kept. An empty surface does
  // replace it, and the actor is then hidden.
  if (surface != nullptr)
  {
    m_Surface = surface;
  }
}

void
MaskSurfaceVtkMapper3D::WaitForSurface()
{
  this->TakeSurface(true);
}

void
MaskSurfaceVtkMapper3D::GenerateDataForRenderer(BaseRenderer * renderer)
{
  // Renderers that prepare in the background only collect a finished surface; others, and a null
  // renderer, block until it is ready.
  this->TakeSurface(renderer == nullptr || !renderer->GetPreparesInBackground());
  if (m_Surface == nullptr || m_Surface->GetNumberOfPolys() == 0 || !this->IsVisible(renderer) ||
      !IsShownAsSurface(this->GetDataNode()))
  {
    m_Actor->VisibilityOff();
    return;
  }
  // The input is set only for a new surface, which keeps the mappers' pipelines unmodified across
  // renders.
  if (m_PolyDataMapper->GetInput() != m_Surface)
  {
    m_PolyDataMapper->SetInputData(m_Surface);
    m_Cloud->SetInputData(m_Surface);
  }
  const vtkIdType points = m_Surface->GetNumberOfPoints();
  // Example: 2500 points with a MovingPointCount of 1000 give an on-ratio of (2500 + 999) / 1000 =
  // 3. A small surface needs no moving mapper.
  if (points > MovingPointCount)
  {
    m_Cloud->SetOnRatio((points + MovingPointCount - 1) / MovingPointCount);
    m_Actor->SetMovingMapper(m_MovingPolyDataMapper);
  }
  else
  {
    m_Actor->SetMovingMapper(nullptr);
  }
  this->ApplyColorAndOpacityProperties(renderer, m_Actor);
  float opacity = 1.0f;
  // The node's opacity for this renderer, clamped to 0..1, overrides whatever opacity was applied
  // above.
  if (this->GetDataNode()->GetFloatProperty(OpacityProperty, opacity, renderer))
  {
    m_Actor->GetProperty()->SetOpacity(std::clamp(static_cast<double>(opacity), 0.0, 1.0));
  }
  // A translucent surface shows its far side only: what lies inside (vessels,
  // a tumour) is drawn in front of it in its own colours. Its triangles face
  // outwards in index space; a mirroring index-to-world transform turns them.
  const bool translucent = m_Actor->GetProperty()->GetOpacity() < 1.0;
  const Geometry3D * geometry = this->GetData() != nullptr ? this->GetData()->GetGeometry(0) : nullptr;
  bool mirrored = false;
  if (geometry != nullptr)
  {
    vtkNew<vtkMatrix4x4> matrix;
    geometry->GetVtkMatrix(matrix);
    // A negative determinant means the index-to-world transform mirrors, which turns the outward
    // triangles inward.
    mirrored = matrix->Determinant() < 0.0;
  }
  // A translucent, unmirrored surface culls its front faces to keep the far side. Mirroring swaps
  // which faces point back, so back faces are culled instead. An opaque surface culls neither.
  m_Actor->GetProperty()->SetFrontfaceCulling(translucent && !mirrored ? 1 : 0);
  m_Actor->GetProperty()->SetBackfaceCulling(translucent && mirrored ? 1 : 0);
  m_Actor->VisibilityOn();
}
} // namespace vemo
