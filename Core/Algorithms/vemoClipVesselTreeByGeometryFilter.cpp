/*
 * Cuts the vessels of a vessel tree at a plane, one output tree for each time step. The setters
 * store a single plane or a time geometry of planes and feed them through the shared GeometryData
 * as input 1. GenerateOutputInformation initialises the output from the input's tree of step 0.
 * GenerateData maps each output step to an input tree and a plane, then sets m_CurrentPlane and
 * m_NextVesselId, which IsAbove and NextVesselId read while ClipTree walks that tree. ClipTree and
 * IsAbove therefore work only during GenerateData.
 */
#include "vemoClipVesselTreeByGeometryFilter.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using NodeType = Node<VesselHandle>;
using LinkedNodeType = LinkedNode<VesselHandle>;

bool
HasChildren(const NodeType * n)
{
  // countChildren counts slots, and a slot may be empty, so each one is checked.
  for (int i = 0, slots = n->countChildren(); i < slots; ++i)
  {
    if (n->getChild(i) != nullptr)
    {
      return true;
    }
  }
  return false;
}

/** The largest vessel id of the tree; 0 when it holds no vessel. */
int
MaxVesselId(const VesselTreeHandle & tree)
{
  bool any = false;
  int max = 0;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel *)
                                 {
                                   // The flag lets the first vessel seed the maximum, so ids -3
                                   // and -5 give -3 and not 0.
                                   max = any ? std::max(max, vessel.getId()) : vessel.getId();
                                   any = true;
                                 });
  return max;
}
} // namespace

ClipVesselTreeByGeometryFilter::ClipVesselTreeByGeometryFilter()
  : m_GeometryInput(GeometryData::New())
{
  this->SetNumberOfIndexedInputs(2);
  // Input 0 is the vessel tree and input 1 is m_GeometryInput, which is made once and reused by
  // both setters.
  this->SetNumberOfRequiredInputs(2);
}

void
ClipVesselTreeByGeometryFilter::SetClippingGeometry(const Geometry3D * geometry)
{
  // Setting the same plane while a time geometry is in use does not return here: it switches back
  // to single-plane mode.
  if (geometry == m_ClippingGeometry.GetPointer() && m_ClippingTimeGeometry.IsNull())
  {
    return;
  }
  m_ClippingGeometry = geometry;
  m_ClippingTimeGeometry = nullptr;
  // The geometry data shares the geometry, so that moving the plane updates the filter.
  m_GeometryInput->SetGeometry(const_cast<Geometry3D *>(geometry));
  this->SetNthInput(1, m_GeometryInput);
  this->Modified();
}

void
ClipVesselTreeByGeometryFilter::SetClippingTimeGeometry(const TimeGeometry * timeGeometry)
{
  if (timeGeometry == m_ClippingTimeGeometry.GetPointer())
  {
    return;
  }
  m_ClippingTimeGeometry = timeGeometry;
  // Keeping the plane of step 0 lets GenerateData's guard pass, and gives the plane it falls back
  // to.
  m_ClippingGeometry = timeGeometry != nullptr ? timeGeometry->GetGeometry3D(0) : nullptr;
  m_GeometryInput->SetTimeGeometry(const_cast<TimeGeometry *>(timeGeometry));
  this->SetNthInput(1, m_GeometryInput);
  this->Modified();
}

const Geometry3D *
ClipVesselTreeByGeometryFilter::GetClippingGeometry() const
{
  return m_ClippingGeometry;
}

const TimeGeometry *
ClipVesselTreeByGeometryFilter::GetClippingTimeGeometry() const
{
  return m_ClippingTimeGeometry;
}

bool
ClipVesselTreeByGeometryFilter::IsAbove(const VesselElement & element) const
{
  Point3D position;
  position[0] = element.x;
  position[1] = element.y;
  position[2] = element.z;
  // With ClipPartAboveGeometry off, an element below the plane gets false == false, that is true,
  // so it counts as on the labelled side.
  return m_CurrentPlane->IsAbove(position) == m_ClipPartAboveGeometry;
}

void
ClipVesselTreeByGeometryFilter::GenerateInputRequestedRegion()
{
  Superclass::GenerateInputRequestedRegion();
  VesselTreeData * output = this->GetOutput();
  VesselTreeData * input = this->GetInput();
  // Asks for the whole input tree only once the output is initialised and a plane is set.
  if (input != nullptr && output != nullptr && output->IsInitialized() && m_ClippingGeometry)
  {
    input->SetRequestedRegionToLargestPossibleRegion();
  }
}

void
ClipVesselTreeByGeometryFilter::GenerateOutputInformation()
{
  Superclass::GenerateOutputInformation();
  VesselTreeData * output = this->GetOutput();
  VesselTreeData * input = this->GetInput();
  if (output == nullptr || input == nullptr)
  {
    return;
  }
  // Skips a new initialisation when the filter has not been modified since the last information or
  // data pass; GenerateData also refreshes this stamp.
  if (output->IsInitialized() && this->GetMTime() <= m_OutputInformationTime.GetMTime())
  {
    return;
  }
  output->initialize(input->GetVesselTreeData(0));
  m_OutputInformationTime.Modified();
}

void
ClipVesselTreeByGeometryFilter::GenerateData()
{
  VesselTreeData * input = this->GetInput();
  VesselTreeData * output = this->GetOutput();
  if (input == nullptr || !input->IsInitialized() || output == nullptr || !output->IsInitialized() ||
      !m_ClippingGeometry)
  {
    vemoWarningMacro(<< "input object is null!");
    return;
  }
  const Geometry2D * planeOfTimeZero = dynamic_cast<const Geometry2D *>(
    m_ClippingTimeGeometry ? m_ClippingTimeGeometry->GetGeometry3D(0) : m_ClippingGeometry.GetPointer());
  // A geometry that is not 2D leaves the output untouched and gives no warning.
  if (planeOfTimeZero == nullptr)
  {
    return;
  }

  const TimeGeometry * outputTime = output->GetTimeGeometry();
  const unsigned int steps = outputTime->GetTimeSteps();
  for (unsigned int t = 0; t < steps; ++t)
  {
    const ScalarType timePoint = outputTime->TimeStepToTimePoint(static_cast<int>(t));
    // Output step t is matched to the input step at the same time point, so the two time
    // geometries may differ in steps.
    const int inputStep = static_cast<int>(input->GetTimeGeometry()->TimePointToTimeStep(timePoint));
    const VesselTreeHandle tree = input->GetVesselTreeData(inputStep);
    m_CurrentPlane = planeOfTimeZero;
    if (m_ClippingTimeGeometry)
    {
      const int planeStep = static_cast<int>(m_ClippingTimeGeometry->TimePointToTimeStep(timePoint));
      if (!m_ClippingTimeGeometry->IsValidTimeStep(planeStep))
      {
        // An output step without a valid plane keeps the tree it held before.
        continue;
      }
      m_CurrentPlane = dynamic_cast<const Geometry2D *>(m_ClippingTimeGeometry->GetGeometry3D(planeStep));
      if (m_CurrentPlane == nullptr)
      {
        continue;
      }
    }
    // New ids start after this step's largest id, so they never collide with an existing vessel of
    // the tree.
    m_NextVesselId = MaxVesselId(tree);
    output->SetVesselTreeData(this->ClipTree(tree), static_cast<int>(t));
  }
  m_CurrentPlane = nullptr;
  m_OutputInformationTime.Modified();
}

int
ClipVesselTreeByGeometryFilter::NextVesselId()
{
  // ErrorId means "no vessel" and cannot be given to a piece.
  if (m_NextVesselId >= VesselTreeData::ErrorId - 1)
  {
    vemoExceptionMacro(<< "no vessel id is left for a new piece above " << m_NextVesselId);
  }
  return ++m_NextVesselId;
}

VesselTreeHandle
ClipVesselTreeByGeometryFilter::ClipTree(const VesselTreeHandle & tree)
{
  if (!tree)
  {
    return VesselTreeHandle();
  }
  VesselTreeIteratorHandle rootIt(tree->preorderIterator());
  if (!rootIt->hasNext())
  {
    return VesselTreeHandle();
  }
  // The first preorder node is the root.
  rootIt->next();

  VesselTreeHandle result;
  // Depth-first with an explicit stack (the depth of a tree comes from data):
  // each input node with the node its pieces hang below (null for the root).
  std::vector<std::pair<const NodeType *, LinkedNodeType *>> stack{ { rootIt->node(), nullptr } };
  std::vector<std::pair<VesselHandle, bool>> pieces;
  while (!stack.empty())
  {
    // Copied by value, because pop_back destroys the element this pair came from.
    const auto [n, parent] = stack.back();
    stack.pop_back();
    const VesselHandle vessel = n->get();

    // The pieces of the vessel, each with its side.
    pieces.clear();
    if (vessel && vessel->getSize() > 0)
    {
      // An element-less copy of the vessel, so each piece keeps the vessel's id and properties.
      Vessel emptied(*vessel);
      emptied.getElementsList().clear();
      const std::int32_t otherStatus =
        m_LabelBothSides ? m_BelowGeometryLabel : vessel->getProperties().getResectionStatus();
      auto emit = [&](VesselHandle piece, bool above)
      {
        piece->getProperties().setResectionStatus(above ? m_AboveGeometryLabel : otherStatus);
        if (!pieces.empty())
        {
          // The first piece keeps the original id; only the later pieces draw new ones.
          piece->setId(this->NextVesselId());
        }
        pieces.emplace_back(std::move(piece), above);
      };
      bool side = this->IsAbove(*vessel->elementsBegin());
      VesselHandle current(new Vessel(emptied));
      for (auto element = vessel->elementsBegin(); element != vessel->elementsEnd(); ++element)
      {
        const bool elementSide = this->IsAbove(*element);
        // For elements a, b above and c, d below, c closes the piece {a b c}, which counts as
        // above, and then also opens the piece {c d}, which counts as below.
        if (elementSide != side)
        {
          current->getElementsList().add(*element);
          emit(current, side);
          current = VesselHandle(new Vessel(emptied));
        }
        current->getElementsList().add(*element);
        side = elementSide;
      }
      // The loop always adds the last element to current, so this holds for every vessel with
      // elements.
      if (current->getSize() > 0)
      {
        emit(current, side);
      }
    }
    else if (HasChildren(n))
    {
      // Keeps the place of a vessel without elements (or of a node without a
      // vessel) for the pieces of its children.
      VesselHandle standIn;
      if (vessel)
      {
        standIn = VesselHandle(new Vessel(*vessel));
      }
      // A null standIn, for a node without a vessel, makes a node without a vessel.
      pieces.emplace_back(standIn, false);
    }
    if (pieces.empty())
    {
      // A leaf without elements disappears. If that leaf is the root, result stays null.
      continue;
    }

    // The first piece takes the vessel's place, the others form a chain below it.
    auto * first = new LinkedNodeType(pieces.front().first, parent);
    if (parent != nullptr)
    {
      parent->addChild(first);
    }
    else
    {
      // The root's first piece becomes the root of the new tree.
      result = VesselTreeHandle(new LinkedVesselTree(first, false));
    }
    LinkedNodeType * last = first;
    for (std::size_t i = 1; i < pieces.size(); ++i)
    {
      auto * next = new LinkedNodeType(pieces[i].first, last);
      last->addChild(next);
      last = next;
    }

    // Children in order after the chain: pushed last to first.
    for (int i = n->countChildren() - 1; i >= 0; --i)
    {
      if (const NodeType * child = n->getChild(i))
      {
        stack.emplace_back(child, first);
      }
    }
  }
  return result;
}

void
ClipVesselTreeByGeometryFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "ClippingGeometry: " << m_ClippingGeometry.GetPointer() << "\n";
  os << indent << "ClippingTimeGeometry: " << m_ClippingTimeGeometry.GetPointer() << "\n";
  os << indent << "ClipPartAboveGeometry: " << m_ClipPartAboveGeometry << "\n";
  os << indent << "LabelBothSides: " << m_LabelBothSides << "\n";
  os << indent << "AboveGeometryLabel: " << m_AboveGeometryLabel << "\n";
  os << indent << "BelowGeometryLabel: " << m_BelowGeometryLabel << "\n";
}
} // namespace vemo
