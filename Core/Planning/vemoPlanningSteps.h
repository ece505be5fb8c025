#ifndef vemoPlanningSteps_h
#define vemoPlanningSteps_h

#include <optional>
#include <string>

#include "vemoCuttingSurface.h"
#include "vemoDataNode.h"
#include "vemoImage.h"
#include "vemoLookupTable.h"
#include "vemoPlaneBasedRPG.h"
#include "vemoThinPlateSplineCurvedGeometry.h"
#include "vemoSupplyAreaBasedRPG.h"
#include "vemoSurface.h"
#include "vemoVascularSupplyAreasCalculator.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** The planning steps as one call each, for hosts that run them without a
 * data storage of their own (the command line, batch runs, the workbench's
 * background jobs): the vessel tree of a vessel mask, supply areas, safety
 * margin, median smoothing and proposals by generator name (ResectionProposalGeneratorRegistry),
 * and the proposal as a folder of files.
 *
 * Takes framework images and vessel tree data objects; gives new images or
 * the generator that holds the proposal. Refuses missing inputs, an unknown
 * generator and a proposal without any labelled region: every failure throws
 * std::runtime_error with a message for the user (without the class and
 * address prefix of framework errors). */
class PlanningSteps
{
public:
  /** How TreeFromMask builds a tree. */
  struct SkeletonizationOptions
  {
    /** Where the tree starts (world mm); its nearest voxel must be a vessel
     * voxel. Without one the tree starts at the skeleton's entry point, the
     * thickest free end of its largest component. */
    std::optional<Point3D> startPoint;
    /** The blood vessel type every vessel gets. */
    VesselClassification::BloodVesselType type = VesselClassification::VT_PortalVein;
    /** Rounds of removal of short terminal branches after thinning. */
    unsigned int cleaningIterations = 0;
    /** Keeps every end point of the thinning (no suppression of the short
     * spurs that surface noise causes). */
    bool keepEndpoints = false;
  };

  /** The vessel tree (world mm, diameters in mm) of a vessel mask: a 3D image
   * of any voxel type, a voxel above 0 being vessel, skeletonized with its
   * own voxel size by SkeletonizationBasedImageToVesselTreeFilter. Refuses a
   * missing mask, one that is not 3D, one without vessel voxels and a start
   * point whose nearest voxel is not a vessel voxel. */
  static VesselTreeData::Pointer
  TreeFromMask(const Image * mask, const SkeletonizationOptions & options);

  static Image::Pointer
  SupplyAreas(const Image * organ, const VesselTreeData * tree, VascularSupplyAreasCalculator::CalculationMode mode);

  /** The colours of the supply areas of `mode` as a 256-entry table whose
   * entry v (table range 0 to 255) colours label value v, for drawing the
   * label image as an overlay (the "LookupTable" property of its node).
   * Entry 0 is the colour for invisible vessels (transparent by default);
   * labels are half transparent. The segment modes take the table of
   * VesselTreeToImageLookupTableFilter; the type mode the colours by vessel
   * type and the resection-status modes those by resection status. The
   * colours come from the tree node's "VesselTreeLookupTable" property when
   * `treeNode` has one, else from the default vessel colours. */
  static LookupTable::Pointer
  SupplyAreaColours(const VesselTreeData * tree,
                    DataNode * treeNode,
                    VascularSupplyAreasCalculator::CalculationMode mode);

  /** The segmentation grown by `millimetres` (unsigned 8-bit, 0/1). */
  static Image::Pointer
  SafetyMargin(const Image * segmentation, double millimetres);

  /** The segmentation smoothed by the 3x3x3 median of MedianFilterAlgorithm,
   * of the same voxel type, with the node name and colour the input carries
   * (DataNodeFactory::NodeNameKey, NodeColorKey). Refuses a missing image and one that is not 3D. */
  static Image::Pointer
  Median(const Image * segmentation);

  /** Runs the generator registered under `generatorName`; `margin` may be null
   * for generators that need none. The descriptor gets the registry's
   * proposal name when the generator gave none, and the tumour volume left in
   * the remnant (MarkTumourInRemnant) when `tumours` holds any mask. */
  static SupplyAreaBasedRPG::Pointer
  Propose(const std::string & generatorName,
          const Image * organ,
          const VesselTreeData * tree,
          const Image * margin,
          const std::vector<const Image *> & tumours = {});

  /** Volume (ml) of the tumour voxels (above 0, of every mask, by their
   * centres on the label image's grid) that lie in a label that is not a
   * resected part. Voxels outside the organ's labels are not counted. */
  static double
  TumourInRemnantMl(const Image * labels,
                    const ResectionProposalDescriptorProperty & descriptor,
                    const std::vector<const Image *> & tumours);

  /** Puts TumourInRemnantMl into the generator's descriptor; nothing happens
   * without tumour masks. Returns the volume (-1 without masks). */
  static double
  MarkTumourInRemnant(ResectionProposalSource * generator, const std::vector<const Image *> & tumours);

  /** A proposal by a cutting surface, the surface and why its side was resected. */
  struct PlaneProposal
  {
    PlaneBasedRPG::Pointer generator;
    /** The surface with its parameter plane, mesh and side test. */
    CuttingSurface::Pointer cut;
    /** cut->GetSurface(). */
    ThinPlateSplineCurvedGeometry::Pointer surface;
    CuttingSurface::SideChoice side;
    /** CuttingSurface::Describe of the side. */
    std::string sideText;
    /** The points the surface was fitted through (world mm). */
    std::vector<Point3D> landmarks;
  };

  /** Cuts the organ (every voxel above 0) with the CuttingSurface through the
   * landmarks (world mm; three give the flat plane through them). The side
   * holding more tumour voxels is resected (without tumour: more margin
   * voxels; without either: the smaller part, CuttingSurface's side rule);
   * `flip` resects the other side. With tumours the descriptor holds the
   * tumour volume left in the remnant.
   *
   * Refuses what CuttingSurface::Fit refuses and a surface that leaves the
   * whole organ on one side. */
  static PlaneProposal
  ProposeByPlane(const Image * organ,
                 const std::vector<Point3D> & landmarks,
                 bool flip,
                 const std::vector<const Image *> & tumours = {},
                 const Image * margin = nullptr);

  /** The surface as a grid of `resolution` x `resolution` cells over its
   * plane, clipped to the world box of the organ's voxels above 0
   * (CuttingSurface::Mesh). Refuses a missing surface, an organ that is not
   * 3D and one without any voxel. */
  static Surface::Pointer
  CuttingSurfaceMesh(const Geometry2D * surface, const Image * organ, unsigned int resolution = 200);

  /** Writes CuttingSurfaceMesh as ".vtp", under a temporary name and renamed. */
  static void
  WriteCuttingSurface(const Geometry2D * surface,
                      const Image * organ,
                      const std::string & fileName,
                      unsigned int resolution = 200);

  /** Writes the cut of a plane proposal, "cut.json" (CutFile) in the
   * proposal's folder, so that later steps (the functional remnant) use the
   * same surface's side test beyond the organ. */
  static void
  WriteCut(const PlaneProposal & proposal, const std::string & directory);

  /** Writes the generator's proposal as a folder (ResectionProposalFolder). */
  static void
  WriteProposal(ResectionProposalSource * generator, const std::string & directory);
};
} // namespace vemo

#endif
