#ifndef vemoVesselTreeComparison_h
#define vemoVesselTreeComparison_h

#include <array>
#include <string>
#include <vector>

#include <itkImage.h>

#include "vemoImage.h"
#include "vemoMacros.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** How close a vessel tree (for instance one rebuilt from a vessel mask) is to
 * a reference tree and to the mask it should describe.
 *
 * Takes the tree (element positions in world mm), the reference (a tree or
 * plain centre-line polylines, world mm) and the vessel mask (a 3D image of
 * any voxel type; a voxel above 0 is vessel; voxels outside the image count as
 * background). Gives, in Figures:
 * - counts of the tree: vessels, elements, total length of its centre lines;
 *   and of the reference: polylines and their total length;
 * - samplesInMask: the fraction of the tree's elements whose nearest voxel or
 *   one of its 26 neighbours is vessel;
 * - samplesNearReference: the fraction of the tree's elements within the
 *   tolerance of the reference's centre lines (distance to the segments
 *   between consecutive points; a polyline of one point is that point);
 * - referenceNearTree: the fraction of the reference's centre lines within the
 *   tolerance of the tree's, sampled from each polyline's start every
 *   ReferenceStep mm along its length, plus its end;
 * - medianDiameterError: the median over the tree's elements of
 *   |diameter - 2 x distance from the nearest voxel's centre to the nearest
 *   background voxel centre| (0 when that voxel is background or outside the
 *   image), in voxels of the mask's mean edge (cube root of the voxel volume);
 *   distances come from an exact Euclidean distance transform of the mask;
 * - largestChildOffset: the largest distance between a child vessel's first
 *   element and its parent's centre line, in voxels: measured in the mask's
 *   index space, where a step of one voxel along any axis counts 1.
 * The tolerance is Tolerance mm, or max(2 mm, 2 x the mask's largest spacing)
 * while Tolerance is 0. A figure with nothing to measure (no elements, no
 * reference, no child vessel) is NaN.
 *
 * Refuses (itk::ExceptionObject at Compute()) a missing tree, reference or
 * mask, a mask that is not 3D, a negative or non-finite tolerance and a
 * reference step that is not finite and positive. Distances between centre
 * lines go through VTK cell locators, the distance transform works on the
 * mask's bounding box only, so real sizes take well under a second. */
class VesselTreeComparison : public itk::Object
{
public:
  vemoClassMacro(VesselTreeComparison, itk::Object);
  vemoNewMacro(Self);

  using Polyline = std::vector<std::array<double, 3>>;
  using DistanceImageType = itk::Image<float, 3>;

  struct Figures
  {
    long vessels = 0;
    long samples = 0;
    double length = 0.0; // mm
    long referencePolylines = 0;
    double referenceLength = 0.0; // mm
    double tolerance = 0.0;       // mm
    double samplesInMask = 0.0;
    double samplesNearReference = 0.0;
    double referenceNearTree = 0.0;
    double medianDiameterError = 0.0; // voxels
    double largestChildOffset = 0.0;  // voxels

    /** The figures as lines "name: value" with units and percentages. */
    std::string
    ToText() const;
  };

  void
  SetTree(const VesselTreeHandle & tree);
  /** The reference's vessels as its centre lines; replaces polylines given before. */
  void
  SetReference(const VesselTreeHandle & reference);
  /** Replaces a reference tree given before. */
  void
  SetReferencePolylines(const std::vector<Polyline> & polylines);
  void
  SetMask(const Image * mask);

  /** Tolerance of the centre-line figures in mm; 0 (default) chooses max(2 mm, 2 voxels). */
  itkSetMacro(Tolerance, double);
  itkGetConstMacro(Tolerance, double);
  /** Spacing of the reference's samples in mm (default 0.25). */
  itkSetMacro(ReferenceStep, double);
  itkGetConstMacro(ReferenceStep, double);

  void
  Compute();

  /** The figures of the last Compute(). */
  const Figures &
  GetFigures() const
  {
    return m_Figures;
  }

  /** The distance (mm) from every vessel voxel's centre to the nearest
   * background voxel centre, exact (Maurer's transform), 0 on background.
   * The image covers the vessel voxels' bounding box plus one voxel on every
   * side (beyond the mask where it touches its border) and uses the mask's
   * index space: voxel (i, j, k) of the result is voxel (i, j, k) of the mask.
   * Refuses a mask without vessel voxels and one that is not 3D. */
  static DistanceImageType::Pointer
  ComputeDistanceToBackground(const Image * mask);

protected:
  VesselTreeComparison() = default;
  ~VesselTreeComparison() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  VesselTreeHandle m_Tree;
  VesselTreeHandle m_ReferenceTree;
  std::vector<Polyline> m_ReferencePolylines;
  bool m_HasReference = false;
  Image::ConstPointer m_Mask;
  double m_Tolerance = 0.0;
  double m_ReferenceStep = 0.25;
  Figures m_Figures;
};
} // namespace vemo

#endif
