#ifndef vemoVesselTreeData_h
#define vemoVesselTreeData_h

#include <climits>
#include <cstddef>
#include <map>
#include <vector>

#include <itkTimeStamp.h>

#include "vemoBaseData.h"
#include "vemoOperationActor.h"
#include "vemoVesselClassification.h"
#include "vemoVesselTreeClassificationOperation.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** The vessel tree data object: one vessel tree per time step, a map from
 * vessel id to vessel per time step, and the state of picking (the vessel
 * picked last and how a pick activates vessels).
 *
 * Classification changes made by the user (type, segment, resection status,
 * visibility) are applied to the active vessels, which are deactivated by it.
 * Changes of activation, visibility and classification advance the attribute
 * time, changes of the trees the topology time; mappers rebuild colours and
 * geometry from these two stamps.
 *
 * The vessel maps are rebuilt by UpdateVesselMapSeries() only (each from its
 * tree when it is first asked for afterwards): code that adds, removes or
 * renumbers vessels of a stored tree calls it afterwards.
 *
 * As an operation actor it executes VesselTreeOperations (pick, clear the
 * pick, toggle in a multiple pick, restore a selection) on time step 0.
 *
 * Misuse is reported by warnings and neutral results (ErrorId, a null handle,
 * false, 0); nothing throws. */
class VesselTreeData
  : public BaseData
  , public VesselClassification
  , public OperationActor
{
public:
  vemoClassMacro(VesselTreeData, BaseData);
  vemoNewMacro(Self);

  /** "No vessel": the picked id when nothing is picked and the error result
   * of the id queries. */
  static const int ErrorId = INT_MAX;

  /** What a pick of a vessel V does at its time step. */
  enum ActivationMode : std::int32_t
  {
    /** Deactivates every vessel. */
    AM_None = 0,
    /** Deactivates every vessel, then activates V. */
    AM_Single = 1,
    /** Activates V, keeping the others active. */
    AM_Multiple = 2,
    /** Deactivates every vessel, then activates V and its ancestors. */
    AM_PathToRoot = 3,
    /** Deactivates every vessel, then activates V and its descendants. */
    AM_SubTree = 4
  };

  using VesselMapType = std::map<int, VesselHandle>;

  /** Stores the tree at time step t (t < 0 is ignored), growing the time steps
   * as needed; rebuilds geometry and vessel maps, deactivates every vessel of
   * the tree and advances both stamps. */
  virtual void
  SetVesselTreeData(VesselTreeHandle tree, int t = 0);
  /** The tree of step t; a null handle outside the time steps. */
  virtual VesselTreeHandle
  GetVesselTreeData(int t = 0) const;
  /** Makes a new geometry from the tree (a null tree is ignored) and marks the
   * object initialized. */
  virtual void
  initialize(VesselTreeHandle tree);
  /** Clears the active flag of every vessel of step t (no stamp). */
  virtual void
  DeactivateAll(int t = 0);

  virtual void
  AttributesModified();
  virtual void
  TopologyModified();
  virtual itk::ModifiedTimeType
  GetAttributesMTime() const;
  virtual itk::ModifiedTimeType
  GetTopologyMTime() const;

  /** Largest / smallest vessel id of step t; ErrorId (and a warning) when the
   * map of that step is empty. */
  virtual int
  GetMaxVesselId(int t = 0) const;
  virtual int
  GetMinVesselId(int t = 0) const;
  /** The visible flag of a vessel; false with a warning for an unknown id. */
  virtual bool
  GetVisibility(int id, int t = 0) const;

  /** Classification of the active vessels of step t; each of these also
   * deactivates them and advances the attribute time. */
  virtual void
  SetBloodVesselTypeForActive(const BloodVesselType & type, int t = 0);
  /** Sets the segment where the vessel's type allows it. */
  virtual void
  SetSegmentTypeForActive(const SegmentType & segment, int t = 0);
  virtual void
  SetResectionStatusForActive(const ResectionStatus & status, int t = 0);
  virtual void
  SetVisibilityForActive(const bool & visible, int t = 0);
  /** Visibility of every vessel of a type (activation untouched). */
  virtual void
  SetVisibilityForType(const BloodVesselType & type, const bool & visible, int t = 0);

  /** Stores a different mode and applies it to the picked vessel. */
  virtual void
  SetActivationMode(const ActivationMode & mode, int t = 0);
  virtual ActivationMode
  GetActivationMode(int t = 0) const;
  virtual int
  GetPickedVesselId(int t = 0) const;
  /** The vessel of that id at step t, a null handle when there is none. */
  virtual VesselHandle
  GetVesselById(int id, unsigned int t = 0) const;
  /** Per blood vessel type (in the order of the type values): true when at
   * least half of the vessels of that type at step t are visible. */
  virtual void
  GetEstimatedVisibility(bool & undefined,
                         bool & hepaticVein,
                         bool & portalVein,
                         bool & artery,
                         bool & bileDuct,
                         int t = 0) const;
  /** Picks a vessel (ErrorId: none) and activates according to the mode. */
  virtual void
  SetPickedVesselId(const int & id, int t = 0);
  /** Toggles the vessel (in path-to-root and subtree mode with its ancestors
   * or descendants) and makes it the picked vessel. */
  virtual void
  SetMultiplePickedVesselId(const int & id, int t = 0);
  /** Sets the number of time steps: new steps are empty, surplus steps are dropped. */
  virtual void
  ResizeTimesteps(const unsigned int & n);
  /** Rebuilds the id-to-vessel maps of all time steps from the trees. */
  virtual void
  UpdateVesselMapSeries();
  /** Applies the activation mode of step t to its picked vessel. */
  virtual void
  UpdateActivation(int t = 0);

  /** Ids of the active vessels of step t, in preorder; empty (with the
   * warnings of DeactivateAll) for a missing step or tree. */
  std::vector<int>
  GetActiveVesselIds(int t = 0) const;
  /** Makes the id the picked vessel of step t and exactly the vessels with
   * the given ids active, without applying the activation mode; stamps
   * attributes. Nothing changes (warnings as DeactivateAll) for a missing
   * step or tree. */
  void
  RestoreSelection(int pickedId, const std::vector<int> & activeIds, int t = 0);

  /** Type, segment and resection status of every vessel of step t, in
   * preorder; empty (with the warnings of DeactivateAll) for a missing step
   * or tree. */
  std::vector<VesselTreeClassificationOperation::Entry>
  GetClassifications(int t = 0) const;

  /** Gives the listed vessels of step t exactly these codes (ids the tree
   * does not hold are skipped) and stamps attributes. */
  void
  RestoreClassifications(const std::vector<VesselTreeClassificationOperation::Entry> & entries, int t = 0);

  void
  UpdateOutputInformation() override;
  bool
  IsInitialized() const override;
  /** Executes VesselTreeOperations on time step 0. */
  void
  ExecuteOperation(Operation * operation) override;

protected:
  VesselTreeData();
  ~VesselTreeData() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  /** True when t is a time step; otherwise gives the warning "timestep t is
   * out of range!". */
  bool
  CheckTimeStep(int t) const;
  /** Time step and tree checks of the operations on all vessels of a step. */
  bool
  CheckTimeStepAndTree(int t) const;
  /** Calls visit(vessel) for every vessel of the tree of step t, in preorder. */
  template<class Visit>
  void
  ForEachVessel(int t, Visit visit) const;
  /** Calls visit(vessel) for every active vessel of step t and deactivates it. */
  template<class Visit>
  void
  ForEachActiveVessel(int t, Visit visit);
  /** Sets the active flag of the relatives of the vessel with the given id
   * (ancestors in path-to-root mode, the subtree in subtree mode). False with
   * the warning "vessel with id ... not found " when the tree does not hold it. */
  bool
  SetRelativesActive(int id, int t, ActivationMode mode, bool active);

  /** The id map of time step t (a time step), built from the tree when it is
   * first asked for after UpdateVesselMapSeries(). */
  const VesselMapType &
  GetVesselMap(std::size_t t) const;

  mutable std::vector<VesselMapType> m_VesselMaps;
  mutable std::vector<bool> m_VesselMapBuilt;
  std::vector<VesselTreeHandle> m_Trees;
  std::vector<int> m_PickedVesselIds;
  std::vector<ActivationMode> m_ActivationModes;
  bool m_Initialized = false;
  itk::TimeStamp m_AttributesTime;
  itk::TimeStamp m_TopologyTime;
};
} // namespace vemo

#endif
