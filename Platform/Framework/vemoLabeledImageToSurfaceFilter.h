#ifndef vemoLabeledImageToSurfaceFilter_h
#define vemoLabeledImageToSurfaceFilter_h

#include <vector>

#include "vemoImage.h"
#include "vemoSurfaceSource.h"

class vtkPolyData;
class vtkMatrix4x4;

namespace vemo
{
/** Makes one closed surface per label of a label image.
 *
 * Every label present in time step 0 of the input (voxel values, rounded to
 * integers for floating-point images) other than the background label gets
 * one output, in ascending label order; with GenerateAllLabels off only the
 * chosen label does (when present). Surfaces are in world coordinates of the
 * image geometry (origin, spacing and direction). A label touching the image
 * border gets a surface closed along the border.
 *
 * Each label's region is cut out with a margin, then either extracted
 * directly as the boundary between label and non-label voxels (discrete
 * flying edges) or, with smoothing on, blurred by a Gaussian of the given
 * standard deviation (in voxels) and extracted at the half level. Should the
 * blur remove a thin region entirely, the label gets its unsmoothed surface,
 * so that no label loses its surface. The surfaces may then be decimated
 * by the target reduction, and get normals pointing outwards. Labels are
 * processed in parallel.
 *
 * Topology-preserving decimation collapses edges, the one of least quadric
 * error first, in world coordinates; it refuses collapses that would change
 * the surface's topology or flip a triangle, so a closed surface stays
 * closed with its genus and components, and kept vertices do not move.
 * Quadric decimation (VTK's) places new vertices and may change the
 * topology.
 *
 * Volumes are the label's voxel count times the voxel volume, in millilitres
 * (the spacing being millimetres).
 *
 * After Update() the filter has GetNumberOfLabels() outputs, output i
 * holding the surface of GetLabelForNthOutput(i); output 0 exists always and
 * is an empty surface when no label was found. */
class LabeledImageToSurfaceFilter : public SurfaceSource
{
public:
  vemoClassMacro(LabeledImageToSurfaceFilter, SurfaceSource);
  vemoNewMacro(Self);

  using LabelType = long long;

  enum DecimationType
  {
    NoDecimation = 0,
    TopologyPreservingDecimation = 1,
    QuadricDecimation = 2
  };

  void
  SetInput(const Image * image);
  const Image *
  GetInput() const;

  /** On (the default): a surface for every label; off: only for GetLabel(). */
  itkSetMacro(GenerateAllLabels, bool);
  itkGetConstMacro(GenerateAllLabels, bool);
  itkBooleanMacro(GenerateAllLabels);
  /** The label made when GenerateAllLabels is off (default 1). */
  itkSetMacro(Label, LabelType);
  itkGetConstMacro(Label, LabelType);
  /** The label without surface (default 0). */
  itkSetMacro(BackgroundLabel, LabelType);
  itkGetConstMacro(BackgroundLabel, LabelType);

  /** Gaussian smoothing before extraction (default off). */
  itkSetMacro(Smooth, bool);
  itkGetConstMacro(Smooth, bool);
  itkBooleanMacro(Smooth);
  /** Standard deviation of the smoothing in voxels, along every axis (default 1.5). */
  itkSetClampMacro(GaussianStandardDeviation, double, 0.0, 100.0);
  itkGetConstMacro(GaussianStandardDeviation, double);

  /** 0 none (the default), 1 topology-preserving, 2 quadric decimation. */
  void
  SetDecimate(int type);
  itkGetConstMacro(Decimate, int);
  /** Fraction of triangles decimation tries to remove (0 to 1, default 0.8). */
  itkSetClampMacro(TargetReduction, float, 0.0f, 1.0f);
  itkGetConstMacro(TargetReduction, float);

  /** Number of labels that got a surface in the last run. */
  unsigned int
  GetNumberOfLabels() const
  {
    return static_cast<unsigned int>(m_Labels.size());
  }
  /** The label of output i; throws itk::ExceptionObject when there is no such output. */
  LabelType
  GetLabelForNthOutput(unsigned int i) const;
  /** The volume of a label in millilitres (voxel count times voxel volume);
   * 0 for a label without voxels. Covers every label present in the input,
   * the background included. */
  double
  GetVolumeForLabel(LabelType label) const;

protected:
  LabeledImageToSurfaceFilter();
  ~LabeledImageToSurfaceFilter() override = default;

  /** Surfaces carry their own bounds; nothing to take over from the image. */
  void
  GenerateOutputInformation() override
  {
  }
  void
  GenerateData() override;

private:
  struct LabelStatistics
  {
    LabelType label = 0;
    std::size_t count = 0;
    int min[3] = { 0, 0, 0 };
    int max[3] = { 0, 0, 0 };
  };

  /** The finished surface of one label in world coordinates. */
  vtkSmartPointer<vtkPolyData>
  MakeSurface(const Image * image, const LabelStatistics & statistics, vtkMatrix4x4 * indexToWorld) const;
  /** The surface of one label in index coordinates. */
  vtkSmartPointer<vtkPolyData>
  ExtractLabel(const Image * image, const LabelStatistics & statistics, bool smooth) const;

  bool m_GenerateAllLabels = true;
  LabelType m_Label = 1;
  LabelType m_BackgroundLabel = 0;
  bool m_Smooth = false;
  double m_GaussianStandardDeviation = 1.5;
  int m_Decimate = NoDecimation;
  float m_TargetReduction = 0.8f;

  std::vector<LabelType> m_Labels;
  std::vector<LabelStatistics> m_Statistics;
  double m_VoxelVolume = 0.0;
};
} // namespace vemo

#endif
