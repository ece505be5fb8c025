#ifndef vemoHostScene_h
#define vemoHostScene_h

#include <string>
#include <vector>

#include "vemoBaseData.h"
#include "vemoDataStorage.h"
#include "vemoPlanningSteps.h"
#include "vemoRemnantStep.h"
#include "vemoResectionProposalSource.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** What every host does with a data storage: starts the module, adds data as
 * nodes with names and the display properties the module gives its data, adds
 * a resection proposal with its surfaces, and loads and saves scenes with
 * errors a user can act on (std::runtime_error naming the file). */
class HostScene
{
public:
  /** Makes the module's data types, readers, mappers and default properties
   * known to the framework, as a host application does at start; once per
   * process (the other operations call it themselves). */
  static void
  StartModule();

  /** Adds a node holding the tree as time step 0 of a vessel tree data object,
   * named after the file (without folder and extension), visible, with the
   * vessel colours computed from the tree. Returns the node. */
  static DataNode::Pointer
  AddVesselTree(DataStorage * storage, const VesselTreeHandle & tree, const std::string & fileName);

  /** Adds a node holding the data, with the module's default properties. */
  static DataNode::Pointer
  Add(DataStorage * storage,
      BaseData * data,
      const std::string & name,
      const DataStorage::SetOfObjects * parents = nullptr);

  /** Adds the proposal's label image as a hidden node named `name` carrying
   * the descriptor ("ResectionProposalDescriptor"), derived from `source` when
   * given, and one node per described surface, named after the proposal and
   * the label, in the label's colour at half opacity, derived from the
   * proposal node; all of them marked with the planning role "proposal".
   * Returns the proposal node. */
  static DataNode::Pointer
  AddProposal(DataStorage * storage, ResectionProposalSource * proposal, const std::string & name, DataNode * source);

  /** Adds a supply-area label image as a node named `name` below the tree's
   * node (when given), marked with the planning role "supply areas" and drawn
   * as a label overlay ("label" on, "layer" 10, above the masks it covers)
   * in the colours of the tree's classification for `mode`
   * (PlanningSteps::SupplyAreaColours, kept as the node's "LookupTable").
   * Returns the node. */
  static DataNode::Pointer
  AddSupplyAreas(DataStorage * storage,
                 Image * areas,
                 const std::string & name,
                 const VesselTreeData * tree,
                 DataNode * treeNode,
                 VascularSupplyAreasCalculator::CalculationMode mode);

  /** Adds a safety margin mask as a node named `name` below the tumour's
   * node (when given): a binary segmentation in orange marked with the
   * planning role "margin". With `surface` (the margin's surface, made
   * beforehand) also a node "<name> surface" below it, orange, half
   * transparent, with the same role. Returns the margin's node. */
  static DataNode::Pointer
  AddMargin(DataStorage * storage,
            Image * margin,
            const std::string & name,
            DataNode * tumourNode,
            Surface * surface = nullptr);

  /** Adds a proposal by a cutting surface as AddProposal does, and below the
   * proposal node the cutting surface clipped to the organ's voxels
   * (PlanningSteps::CuttingSurfaceMesh) as a yellow surface node
   * "<name> cutting surface" and the landmarks it passes through as a point
   * set node "<name> landmarks", so that a scene keeps the cut and the points
   * to place it again. Returns the proposal node. */
  static DataNode::Pointer
  AddPlaneProposal(DataStorage * storage,
                   const PlanningSteps::PlaneProposal & proposal,
                   const Image * organ,
                   const std::vector<Point3D> & landmarks,
                   const std::string & name,
                   DataNode * source);

  /** The loaded nodes of a scene, in the order of the scene file, with the
   * data file each was read from ("" for a node without data). */
  struct LoadedScene
  {
    std::vector<DataNode::Pointer> nodes;
    std::vector<std::string> dataFiles;
  };

  /** Adds a functional remnant (RemnantStep) as a label overlay named
   * `name` below the proposal's node (when given): "label" on, "layer" 11,
   * the remnant that works faint green and the parts that lose inflow,
   * outflow or both in strong colours (FunctionalRemnant::LabelColor); and,
   * for the 3D view, one surface node per lost part that has voxels ("<name>
   * no inflow", ...) in its colour. Every node carries the planning role
   * "proposal". Refuses a result without labels (std::runtime_error). */
  static DataNode::Pointer
  AddFunctionalRemnant(DataStorage * storage,
                       const RemnantStep::Result & remnant,
                       const std::string & name,
                       DataNode * proposalNode);

  /** The functional remnant of a proposal node of the storage, shown as
   * AddFunctionalRemnant does under the name "<proposal> functional remnant"
   * (an earlier one of that name and its surfaces are replaced): its label
   * image and descriptor, the points of its cut when a point set derives from
   * it, and the storage's first portal and first hepatic vessel tree (by the
   * type most of their vessels carry). Gives the result. Refuses a node
   * without a proposal and a storage without either tree
   * (std::runtime_error). */
  static RemnantStep::Result
  ShowFunctionalRemnant(DataStorage * storage,
                        DataNode * proposalNode,
                        const VolumetryReport::RemnantThresholds & thresholds = {});

  /** Loads a scene file into the storage. Throws std::runtime_error when the
   * file cannot be read, or when some of its objects could not be loaded or
   * added to the storage (their reasons are in the framework log). */
  static LoadedScene
  Load(DataStorage * storage, const std::string & sceneFile);

  /** The data file of every object of a scene file, in file order ("" for
   * an object without data), as Load() gives them, without loading any.
   * Throws std::runtime_error as Load() does for a file that is missing or
   * not a scene file. */
  static std::vector<std::string>
  DataFiles(const std::string & sceneFile);

  /** A copy of the storage to save while the user goes on working: new
   * nodes in the same order and relations, with copies of their properties,
   * of vessel trees and of point sets (the data the user edits in place), and
   * the other data (images, surfaces) shared, as no step changes them in
   * place. Made on the thread that owns the storage; the copy may then be
   * saved on another thread. */
  static DataStorage::Pointer
  Snapshot(const DataStorage * storage);

  /** Saves every node of the storage as a scene file with its data files in
   * the scene file's folder. Throws std::runtime_error when something could
   * not be written. */
  static void
  Save(DataStorage * storage, const std::string & sceneFile);
};
} // namespace vemo

#endif
