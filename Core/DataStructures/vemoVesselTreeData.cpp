/*
 * Keeps one vessel tree per time step, with parallel per-step vectors for the picked id, the
 * activation mode and an id-to-vessel map built on first use. Picking and changes of activation
 * mode go through UpdateActivation, which sets the vessels' active flags according to the mode.
 * The *ForActive setters apply a classification to the active vessels and then clear their flags.
 * Attribute and topology changes bump separate time stamps, and each also calls Modified().
 * ExecuteOperation maps vessel tree operations onto picking, toggling and restoring selection or
 * classification, always on time step 0.
 */
#include "vemoVesselTreeData.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <itkProcessObject.h>

#include "vemoVesselTreeGeometry3D.h"
#include "vemoVesselTreeOperation.h"
#include "vemoVesselTreeSelectionOperation.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
// The out-of-class definition is needed because ErrorId is bound to const references, as in
// resize(n, ErrorId) and SetPickedVesselId(ErrorId, 0).
const int VesselTreeData::ErrorId;

VesselTreeData::VesselTreeData()
{
  // Time step 0 exists from the start, with a null tree, a picked id of ErrorId and single
  // activation.
  this->ResizeTimesteps(1);
  this->UpdateVesselMapSeries();
  m_AttributesTime.Modified();
  m_TopologyTime.Modified();
}

bool
VesselTreeData::CheckTimeStep(int t) const
{
  if (t < 0 || static_cast<std::size_t>(t) >= m_Trees.size())
  {
    vemoWarningMacro(<< "timestep t is out of range!");
    return false;
  }
  return true;
}

// Callers that walk the tree need both a valid index and a non-null tree at that step.
bool
VesselTreeData::CheckTimeStepAndTree(int t) const
{
  if (!this->CheckTimeStep(t))
  {
    return false;
  }
  if (!m_Trees[t])
  {
    vemoWarningMacro(<< "internal vessel tree at time step " << t << " is NULL!");
    return false;
  }
  return true;
}

// t is not checked here; every caller checks it first, through CheckTimeStepAndTree.
template<class Visit>
void
VesselTreeData::ForEachVessel(int t, Visit visit) const
{
  // Through the nodes: an iterator copies every vessel's handle, and each
  // copy is a search of the handle registry.
  VesselTreeTools::ChangeEachVessel(m_Trees[t], visit);
}

template<class Visit>
void
VesselTreeData::ForEachActiveVessel(int t, Visit visit)
{
  // Each active vessel is visited and then deactivated, so a classification call uses up the
  // selection. AttributesModified runs even when no vessel was active.
  if (!this->CheckTimeStepAndTree(t))
  {
    return;
  }
  this->ForEachVessel(t,
                      [&visit](Vessel & vessel)
                      {
                        VesselProperties & properties = vessel.getProperties();
                        if (properties.isActive())
                        {
                          visit(properties);
                          properties.setActive(false);
                        }
                      });
  this->AttributesModified();
}

void
VesselTreeData::SetVesselTreeData(VesselTreeHandle tree, int t)
{
  // A negative step is ignored. A larger step grows every per-step vector, so the steps in between
  // hold null trees.
  if (t < 0)
  {
    return;
  }
  if (static_cast<std::size_t>(t) >= m_Trees.size())
  {
    this->ResizeTimesteps(static_cast<unsigned int>(t) + 1);
  }
  m_Trees[t] = tree;
  // The map series is reset after the tree is stored, and it is reset for every time step, so the
  // next lookup rebuilds the maps from the new trees. Active flags the incoming tree carries are
  // then cleared.
  this->initialize(tree);
  this->UpdateVesselMapSeries();
  this->DeactivateAll(t);
  this->AttributesModified();
  this->TopologyModified();
}

VesselTreeHandle
VesselTreeData::GetVesselTreeData(int t) const
{
  if (t < 0 || static_cast<std::size_t>(t) >= m_Trees.size())
  {
    return VesselTreeHandle();
  }
  return m_Trees[t];
}

void
VesselTreeData::initialize(VesselTreeHandle tree)
{
  // A null tree leaves the geometry and the initialized flag as they were.
  if (!tree)
  {
    return;
  }
  auto geometry = VesselTreeGeometry3D::New();
  geometry->Initialize(tree);
  this->SetGeometry(geometry);
  m_Initialized = true;
  this->AttributesModified();
  this->TopologyModified();
}

void
VesselTreeData::ResizeTimesteps(const unsigned int & n)
{
  m_Trees.resize(n);
  // New time steps start with no picked vessel (ErrorId) and single activation; shrinking drops
  // the trailing entries.
  m_PickedVesselIds.resize(n, ErrorId);
  m_ActivationModes.resize(n, AM_Single);
  m_VesselMaps.resize(n);
  m_VesselMapBuilt.resize(n, false);
  // The base keeps one geometry per time step; it only grows.
  this->Expand(n);
}

void
VesselTreeData::UpdateVesselMapSeries()
{
  // Built when first asked for: a tree that is only read and written (a file
  // conversion) never needs its map.
  m_VesselMaps.clear();
  m_VesselMaps.resize(m_Trees.size());
  m_VesselMapBuilt.assign(m_Trees.size(), false);
}

const VesselTreeData::VesselMapType &
VesselTreeData::GetVesselMap(std::size_t t) const
{
  // This const method writes the cached map and its built flag, so it fills the cache on the first
  // query for each step.
  VesselMapType & map = m_VesselMaps[t];
  if (m_VesselMapBuilt[t])
  {
    return map;
  }
  m_VesselMapBuilt[t] = true;
  // Collected in preorder and sorted by id (stable, so that among equal ids
  // the later vessel comes last and replaces the earlier one), the entries go
  // into the map at its end without a search each.
  std::vector<std::pair<int, VesselHandle>> entries;
  // A handle made from the vessel's address shares the tree's count of it.
  VesselTreeTools::ChangeEachVessel(
    m_Trees[t], [&entries](Vessel & vessel) { entries.emplace_back(vessel.getId(), VesselHandle(&vessel)); });
  // E.g. preorder ids 5, 2, 5 sort to 2, 5, 5 with the two 5s kept in preorder; the later
  // insert_or_assign overwrites the first, so id 5 maps to the later vessel.
  std::stable_sort(
    entries.begin(), entries.end(), [](const auto & left, const auto & right) { return left.first < right.first; });
  for (auto & entry : entries)
  {
    // With keys arriving in ascending order, the end hint makes each insertion amortized constant
    // time.
    map.insert_or_assign(map.end(), entry.first, std::move(entry.second));
  }
  return map;
}

void
VesselTreeData::DeactivateAll(int t)
{
  if (!this->CheckTimeStepAndTree(t))
  {
    return;
  }
  // No modification time is bumped here; the callers do it after their own changes.
  this->ForEachVessel(t, [](Vessel & vessel) { vessel.getProperties().setActive(false); });
}

void
VesselTreeData::AttributesModified()
{
  m_AttributesTime.Modified();
  this->Modified();
}

void
VesselTreeData::TopologyModified()
{
  m_TopologyTime.Modified();
  this->Modified();
}

itk::ModifiedTimeType
VesselTreeData::GetAttributesMTime() const
{
  return m_AttributesTime.GetMTime();
}

itk::ModifiedTimeType
VesselTreeData::GetTopologyMTime() const
{
  return m_TopologyTime.GetMTime();
}

int
VesselTreeData::GetMaxVesselId(int t) const
{
  if (!this->CheckTimeStep(t))
  {
    return ErrorId;
  }
  const VesselMapType & map = this->GetVesselMap(static_cast<std::size_t>(t));
  if (map.empty())
  {
    vemoWarningMacro(<< "vessel map at timestep " << t << " is empty!");
    return ErrorId;
  }
  // The map is ordered by id, so its last key is the largest and its first key the smallest.
  return map.rbegin()->first;
}

int
VesselTreeData::GetMinVesselId(int t) const
{
  if (!this->CheckTimeStep(t))
  {
    return ErrorId;
  }
  const VesselMapType & map = this->GetVesselMap(static_cast<std::size_t>(t));
  if (map.empty())
  {
    vemoWarningMacro(<< "vessel map at timestep " << t << " is empty!");
    return ErrorId;
  }
  return map.begin()->first;
}

bool
VesselTreeData::GetVisibility(int id, int t) const
{
  if (!this->CheckTimeStep(t))
  {
    return false;
  }
  const VesselMapType & map = this->GetVesselMap(static_cast<std::size_t>(t));
  if (map.empty())
  {
    vemoWarningMacro(<< "vessel map at timestep " << t << " is empty!");
    return false;
  }
  const auto found = map.find(id);
  // A null handle stored in the map is treated like an unknown id.
  if (found == map.end() || !found->second)
  {
    vemoWarningMacro(<< "unknown vessel id (" << id << ") given.");
    return false;
  }
  return found->second->getProperties().isVisible();
}

void
VesselTreeData::SetBloodVesselTypeForActive(const BloodVesselType & type, int t)
{
  this->ForEachActiveVessel(
    t, [type](VesselProperties & properties) { VesselClassification::SetBloodVesselTypeOfVessel(properties, type); });
}

void
VesselTreeData::SetSegmentTypeForActive(const SegmentType & segment, int t)
{
  this->ForEachActiveVessel(
    t, [segment](VesselProperties & properties) { VesselClassification::SetSegmentOfVessel(properties, segment); });
}

void
VesselTreeData::SetResectionStatusForActive(const ResectionStatus & status, int t)
{
  this->ForEachActiveVessel(t, [status](VesselProperties & properties) { properties.setResectionStatus(status); });
}

void
VesselTreeData::SetVisibilityForActive(const bool & visible, int t)
{
  this->ForEachActiveVessel(t, [visible](VesselProperties & properties) { properties.setVisible(visible); });
}

void
VesselTreeData::SetVisibilityForType(const BloodVesselType & type, const bool & visible, int t)
{
  if (!this->CheckTimeStepAndTree(t))
  {
    return;
  }
  this->ForEachVessel(t,
                      [type, visible](Vessel & vessel)
                      {
                        VesselProperties & properties = vessel.getProperties();
                        if (properties.getBloodVesselType() == type)
                        {
                          properties.setVisible(visible);
                        }
                      });
  this->AttributesModified();
}

void
VesselTreeData::SetActivationMode(const ActivationMode & mode, int t)
{
  if (!this->CheckTimeStep(t))
  {
    return;
  }
  if (m_ActivationModes[t] != mode)
  {
    m_ActivationModes[t] = mode;
    this->UpdateActivation(t);
  }
}

VesselTreeData::ActivationMode
VesselTreeData::GetActivationMode(int t) const
{
  if (t < 0 || static_cast<std::size_t>(t) >= m_ActivationModes.size())
  {
    vemoWarningMacro(<< "timestep t (" << t << ") is out of range!");
    return AM_None;
  }
  return m_ActivationModes[t];
}

int
VesselTreeData::GetPickedVesselId(int t) const
{
  if (!this->CheckTimeStep(t))
  {
    return ErrorId;
  }
  return m_PickedVesselIds[t];
}

VesselHandle
VesselTreeData::GetVesselById(int id, unsigned int t) const
{
  // Only the map count is checked here, with no warning. t is unsigned, so a negative int turns
  // into a large value and fails this test.
  if (t >= m_VesselMaps.size())
  {
    return VesselHandle();
  }
  const VesselMapType & map = this->GetVesselMap(t);
  const auto found = map.find(id);
  return found == map.end() ? VesselHandle() : found->second;
}

void
VesselTreeData::GetEstimatedVisibility(bool & undefined,
                                       bool & hepaticVein,
                                       bool & portalVein,
                                       bool & artery,
                                       bool & bileDuct,
                                       int t) const
{
  if (!this->CheckTimeStep(t))
  {
    return;
  }
  // Both tallies start at zero; vessels with a type code outside the range are skipped.
  int count[NumberOfBloodVesselTypes] = {};
  int visible[NumberOfBloodVesselTypes] = {};
  for (const auto & entry : this->GetVesselMap(static_cast<std::size_t>(t)))
  {
    if (!entry.second)
    {
      continue;
    }
    const VesselProperties & properties = entry.second->getProperties();
    const std::int32_t type = properties.getBloodVesselType();
    if (type < 0 || type >= NumberOfBloodVesselTypes)
    {
      continue;
    }
    ++count[type];
    if (properties.isVisible())
    {
      ++visible[type];
    }
  }
  // The pointers are indexed by type code: code 0 writes undefined, 1 hepaticVein, and so on.
  bool * answers[NumberOfBloodVesselTypes] = { &undefined, &hepaticVein, &portalVein, &artery, &bileDuct };
  // E.g. 3 of 6 visible gives 6 >= 6, true; 2 of 5 visible gives 4 >= 5, false.
  for (int type = 0; type < NumberOfBloodVesselTypes; ++type)
  {
    // At least half visible (so true when there is no vessel of the type).
    *answers[type] = 2 * visible[type] >= count[type];
  }
}

void
VesselTreeData::SetPickedVesselId(const int & id, int t)
{
  if (t < 0 || static_cast<std::size_t>(t) >= m_PickedVesselIds.size())
  {
    vemoWarningMacro(<< "timestep t (" << t << ") is out of range!");
    return;
  }
  // The id is stored even when no vessel has it; UpdateActivation then applies the current mode.
  m_PickedVesselIds[t] = id;
  this->UpdateActivation(t);
  this->AttributesModified();
}

bool
VesselTreeData::SetRelativesActive(int id, int t, ActivationMode mode, bool active)
{
  // The tree is searched linearly in preorder. On a match the loop breaks and leaves the iterator
  // on that vessel; the check below confirms this, because the loop can also end without a match.
  VesselTreeIteratorHandle it;
  if (m_Trees[t])
  {
    for (it = m_Trees[t]->preorderIterator(); it->hasNext();)
    {
      const VesselHandle vessel = it->next();
      if (vessel && vessel->getId() == id)
      {
        break;
      }
    }
  }
  if (!it || !it->isValid() || !it->get() || it->get()->getId() != id)
  {
    vemoWarningMacro(<< "vessel with id " << id << " not found ");
    return false;
  }
  VesselTreeIteratorHandle relatives;
  ar<VesselTree> subTree;
  // Path to root walks the node's parents. A subtree is walked only when the node has a first
  // child, so a leaf gets no relatives. In the other modes the relatives handle stays null, the
  // loop is skipped and the result is still true.
  if (mode == AM_PathToRoot)
  {
    relatives = it->parents();
  }
  else if (mode == AM_SubTree && it->hasChild(0))
  {
    // A view of the node's subtree (the node included): its preorder walk
    // ends with the subtree's last node.
    subTree = it->getSubTree();
    // subTree is a local, so the view the iterator walks lives until the loop ends.
    relatives = subTree->preorderIterator();
  }
  while (relatives && relatives->hasNext())
  {
    const VesselHandle vessel = relatives->next();
    if (vessel)
    {
      vessel->getProperties().setActive(active);
    }
  }
  return true;
}

void
VesselTreeData::UpdateActivation(int t)
{
  if (!this->CheckTimeStep(t))
  {
    return;
  }
  const int picked = m_PickedVesselIds[t];
  const ActivationMode mode = m_ActivationModes[t];
  switch (mode)
  {
    case AM_None:
      this->DeactivateAll(t);
      break;
    // Single clears the selection before it activates the picked vessel; Multiple adds the picked
    // vessel to the vessels already active.
    case AM_Single:
    case AM_Multiple:
      if (mode == AM_Single)
      {
        this->DeactivateAll(t);
      }
      if (picked != ErrorId)
      {
        if (VesselHandle vessel = this->GetVesselById(picked, t))
        {
          vessel->getProperties().setActive(true);
        }
      }
      break;
    case AM_PathToRoot:
    case AM_SubTree:
    {
      // The whole selection is rebuilt from scratch: the picked vessel, then its parents or its
      // subtree.
      this->DeactivateAll(t);
      if (picked == ErrorId)
      {
        break;
      }
      if (VesselHandle vessel = this->GetVesselById(picked, t))
      {
        vessel->getProperties().setActive(true);
      }
      if (!this->SetRelativesActive(picked, t, mode, true))
      {
        return;
      }
      break;
    }
    default:
      vemoWarningMacro(<< "the impossible happened!");
      break;
  }
  this->AttributesModified();
}

void
VesselTreeData::SetMultiplePickedVesselId(const int & id, int t)
{
  if (t < 0 || static_cast<std::size_t>(t) >= m_PickedVesselIds.size())
  {
    vemoWarningMacro(<< "timestep t (" << t << ") is out of range!");
    return;
  }
  m_PickedVesselIds[t] = id;
  VesselHandle vessel = id == ErrorId ? VesselHandle() : this->GetVesselById(id, t);
  if (!vessel)
  {
    // Nothing picked, or an id the map does not hold: nothing to toggle.
    this->AttributesModified();
    return;
  }
  VesselProperties & properties = vessel->getProperties();
  // The picked vessel's flag flips, and in path or subtree mode its relatives take the same new
  // state; e.g. picking an active node again in subtree mode deactivates its whole subtree.
  const bool active = !properties.isActive();
  properties.setActive(active);
  const ActivationMode mode = m_ActivationModes[t];
  switch (mode)
  {
    case AM_PathToRoot:
    case AM_SubTree:
      if (!this->SetRelativesActive(id, t, mode, active))
      {
        return;
      }
      break;
    case AM_None:
    case AM_Single:
    case AM_Multiple:
      break;
    default:
      vemoWarningMacro(<< "the impossible happened!");
      break;
  }
  this->AttributesModified();
}

void
VesselTreeData::UpdateOutputInformation()
{
  // Only a data object with a source forwards the request; a standalone object does nothing.
  if (itk::ProcessObject * source = this->itk::DataObject::GetSource())
  {
    source->UpdateOutputInformation();
  }
}

bool
VesselTreeData::IsInitialized() const
{
  return m_Initialized;
}

void
VesselTreeData::ExecuteOperation(Operation * operation)
{
  // Operations that are not vessel tree operations are logged and ignored.
  auto * treeOperation = dynamic_cast<VesselTreeOperation *>(operation);
  if (treeOperation == nullptr)
  {
    vemoWarningMacro(<< "Operation is not of type vemo::VesselTreeOperation!");
    return;
  }
  switch (treeOperation->GetOperationType())
  {
    case VesselTreeOperation::OpPickVessel:
      this->SetPickedVesselId(treeOperation->GetVesselId(), 0);
      break;
    case VesselTreeOperation::OpClearPick:
      this->SetPickedVesselId(ErrorId, 0);
      break;
    case VesselTreeOperation::OpTogglePick:
      this->SetMultiplePickedVesselId(treeOperation->GetVesselId(), 0);
      break;
    case VesselTreeSelectionOperation::OpRestoreSelection:
      // The cast confirms the concrete class behind the type code; if it fails, the operation is
      // skipped without a warning.
      if (const auto * selection = dynamic_cast<VesselTreeSelectionOperation *>(treeOperation))
      {
        this->RestoreSelection(selection->GetVesselId(), selection->GetActiveVesselIds(), 0);
      }
      break;
    case VesselTreeClassificationOperation::OpRestoreClassification:
      if (const auto * classification = dynamic_cast<VesselTreeClassificationOperation *>(treeOperation))
      {
        // The codes are restored first. RestoreSelection then sets the flags and the picked id
        // directly, without running UpdateActivation, so the activation mode is not applied again.
        this->RestoreClassifications(classification->GetEntries(), 0);
        this->RestoreSelection(classification->GetVesselId(), classification->GetActiveVesselIds(), 0);
      }
      break;
    default:
      break;
  }
}

std::vector<int>
VesselTreeData::GetActiveVesselIds(int t) const
{
  std::vector<int> ids;
  if (this->CheckTimeStepAndTree(t))
  {
    this->ForEachVessel(t,
                        [&ids](const Vessel & vessel)
                        {
                          if (vessel.getProperties().isActive())
                          {
                            ids.push_back(vessel.getId());
                          }
                        });
  }
  return ids;
}

void
VesselTreeData::RestoreSelection(int pickedId, const std::vector<int> & activeIds, int t)
{
  if (!this->CheckTimeStepAndTree(t))
  {
    return;
  }
  // Listed ids that the tree does not hold have no effect. Each vessel whose id is listed becomes
  // active, and every other vessel is deactivated.
  const std::set<int> active(activeIds.begin(), activeIds.end());
  this->ForEachVessel(
    t, [&active](Vessel & vessel) { vessel.getProperties().setActive(active.count(vessel.getId()) != 0); });
  m_PickedVesselIds[t] = pickedId;
  this->AttributesModified();
}

std::vector<VesselTreeClassificationOperation::Entry>
VesselTreeData::GetClassifications(int t) const
{
  std::vector<VesselTreeClassificationOperation::Entry> entries;
  if (this->CheckTimeStepAndTree(t))
  {
    this->ForEachVessel(
      t,
      [&entries](const Vessel & vessel)
      {
        const VesselProperties & p = vessel.getProperties();
        entries.push_back({ vessel.getId(), p.getBloodVesselType(), p.getSegment(), p.getResectionStatus() });
      });
  }
  return entries;
}

void
VesselTreeData::RestoreClassifications(const std::vector<VesselTreeClassificationOperation::Entry> & entries, int t)
{
  if (!this->CheckTimeStepAndTree(t))
  {
    return;
  }
  std::map<int, const VesselTreeClassificationOperation::Entry *> byId;
  for (const auto & entry : entries)
  {
    // If the same id is listed twice, the later entry wins. The pointers point into entries, which
    // outlive this call.
    byId[entry.id] = &entry;
  }
  this->ForEachVessel(t,
                      [&byId](Vessel & vessel)
                      {
                        const auto found = byId.find(vessel.getId());
                        if (found != byId.end())
                        {
                          VesselProperties & p = vessel.getProperties();
                          p.setBloodVesselType(found->second->type);
                          p.setSegment(found->second->segment);
                          p.setResectionStatus(found->second->status);
                        }
                      });
  this->AttributesModified();
}

void
VesselTreeData::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Initialized: " << m_Initialized << "\n";
  for (std::size_t t = 0; t < m_Trees.size(); ++t)
  {
    // Printing may build the vessel maps of steps that were never queried before.
    os << indent << "Time step " << t << ": " << (m_Trees[t] ? "tree" : "no tree") << ", "
       << this->GetVesselMap(t).size() << " vessels, picked id " << m_PickedVesselIds[t] << ", activation mode "
       << m_ActivationModes[t] << "\n";
  }
  os << indent << "AttributesMTime: " << m_AttributesTime.GetMTime() << "\n";
  os << indent << "TopologyMTime: " << m_TopologyTime.GetMTime() << "\n";
}
} // namespace vemo
