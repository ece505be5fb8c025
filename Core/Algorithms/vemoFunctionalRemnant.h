#ifndef vemoFunctionalRemnant_h
#define vemoFunctionalRemnant_h

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vemoCuttingSurface.h"
#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** Which parts of the remnant of a resection proposal keep their inflow (portal
 * tree) and their outflow (hepatic tree).
 *
 * Samples. A centre-line sample of a tree is connected when it and every sample
 * on its path from the tree's root (the root vessel's first sample) lie on the
 * kept side; every other sample is cut off. The path runs through the samples
 * of the vessel before it and, for each ancestor vessel, through that vessel's
 * samples up to the one nearest to where the child starts (its first sample).
 * The side of a sample is the cut's side test when a cut is set (carried
 * beyond the organ); otherwise a sample in a resected organ voxel (a label that
 * is not a remaining part, nearest voxel) is resected and every sample outside
 * the organ or the image is kept. A cut-off sample's severed vessel is the
 * first vessel on its path that holds a cut-off sample.
 *
 * Voxels. Every remnant voxel (a label whose resection type is "remaining
 * part", as volumetry counts the remnant) belongs to the nearest sample of all
 * samples of each tree (every vessel, whatever its segment or status), by
 * Euclidean distance in mm between the voxel centre and the sample
 * (NearestSeedLabeler; ties go to the smaller vessel id). It loses its inflow
 * when its nearest portal sample is cut off, its outflow when its nearest
 * hepatic sample is. Without a tree, nothing is lost through it.
 *
 * Takes the proposal's label image (3D, any integer voxel type) with its
 * descriptor, an optional cut with the side it resects, and either tree or
 * both. Gives a label image of unsigned 8-bit voxels on the proposal's grid
 * (see Label), the volumes and the severed vessels. Compute() refuses
 * (std::runtime_error, a message for the user) a missing or not 3D label
 * image, a missing descriptor and a call without any tree. */
class FunctionalRemnant : public itk::Object
{
public:
  vemoClassMacro(FunctionalRemnant, itk::Object);
  vemoNewMacro(Self);

  /** Values of the output labels. */
  enum Label : std::uint8_t
  {
    Outside = 0,
    Functional = 1,
    NoInflow = 2,
    NoOutflow = 3,
    NoInflowNoOutflow = 4
  };
  /** The name of a label ("functional", "no inflow", ...). */
  static const char *
  LabelName(int label);
  /** Its colour, RGB from 0 to 1. */
  static std::array<float, 3>
  LabelColor(int label);

  enum class Tree
  {
    Portal,
    Hepatic
  };
  /** "portal" or "hepatic". */
  static const char *
  TreeName(Tree tree);

  /** The proposal: its label image and descriptor. */
  void
  SetProposal(const Image * labels, const ResectionProposalDescriptorProperty * descriptor);
  /** The cut whose side test decides the side of every sample (null: the
   * labels decide); `resectAbove` as CuttingSurface::SideChoice. */
  void
  SetCut(const CuttingSurface * cut, bool resectAbove);
  /** Either tree may be null. */
  void
  SetTree(Tree tree, const VesselTreeHandle & vessels);
  /** Threads for the labelling; 0 uses all cores. */
  itkSetMacro(NumberOfThreads, unsigned int);

  void
  Compute();

  /** Lets go of the proposal's label image and the output labels (GetLabels()
   * is null afterwards); the figures stay. For holders that keep only the
   * figures once the labels are written, so that the volumes do not stay in
   * memory. */
  void
  ReleaseVoxels();

  /** A vessel through which remnant voxels lose their inflow or outflow. */
  struct SeveredVessel
  {
    Tree tree = Tree::Portal;
    int vesselId = 0;
    std::size_t voxels = 0;
    double millilitres = 0.0;
  };
  struct Figures
  {
    double organMl = 0.0;
    double remnantMl = 0.0;
    double functionalMl = 0.0;
    /** Both include the voxels that lose both. */
    double noInflowMl = 0.0;
    double noOutflowMl = 0.0;
    std::size_t remnantVoxels = 0;
    std::size_t functionalVoxels = 0;
    std::size_t noInflowVoxels = 0;
    std::size_t noOutflowVoxels = 0;
    bool hasPortal = false;
    bool hasHepatic = false;
    std::size_t portalSamples = 0;
    std::size_t portalCutOffSamples = 0;
    std::size_t hepaticSamples = 0;
    std::size_t hepaticCutOffSamples = 0;
    /** Severed vessels with remnant voxels, largest volume first (ties: portal
     * first, then by vessel id). */
    std::vector<SeveredVessel> byVessel;

    double
    Percent(double millilitres) const
    {
      return organMl > 0.0 ? millilitres / organMl * 100.0 : 0.0;
    }
  };

  /** The labels of the last Compute() (null before). */
  Image *
  GetLabels() const
  {
    return m_Labels.GetPointer();
  }
  const Figures &
  GetFigures() const
  {
    return m_Figures;
  }

  /** One sample of a tree and what the cut does to it. */
  struct Sample
  {
    Point3D position;
    int vesselId = 0;
    bool resected = false;
    /** Index into the vessel list of ClassifySamples (vessels with samples, in
     * depth-first order) of the severed vessel, -1 when connected. */
    int severed = -1;
  };
  struct SampleClassification
  {
    std::vector<Sample> samples;
    /** Ids of the vessels with samples, depth-first from the root. */
    std::vector<int> vesselIds;
  };
  /** The samples of a tree with their side (`resected` tells it from a world
   * point) and their severed vessel; exposed for tests and views. */
  static SampleClassification
  ClassifySamples(const VesselTreeHandle & vessels, const std::function<bool(const Point3D &)> & resected);

protected:
  FunctionalRemnant() = default;
  ~FunctionalRemnant() override = default;

private:
  Image::ConstPointer m_Proposal;
  ResectionProposalDescriptorProperty::ConstPointer m_Descriptor;
  itk::SmartPointer<const CuttingSurface> m_Cut;
  bool m_ResectAbove = true;
  VesselTreeHandle m_Portal;
  VesselTreeHandle m_Hepatic;
  unsigned int m_NumberOfThreads = 0;
  Image::Pointer m_Labels;
  Figures m_Figures;
};
} // namespace vemo

#endif
