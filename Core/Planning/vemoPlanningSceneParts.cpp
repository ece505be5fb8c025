/*
 * Sorts the nodes of a data storage into the parts of a planning scene in two passes. The first
 * pass takes every node carrying a resection proposal descriptor together with the nodes derived
 * from it, tags the derived surfaces and sets all of these aside. The second pass takes the
 * remaining nodes: vessel trees are sorted by the vessel type they carry most, and other nodes
 * become liver, tumour or margin by the words of their names. Parts found only as masks are given
 * a surface by SurfaceOfMask, which is added to the storage as a node derived from the mask.
 */
#include "vemoPlanningSceneParts.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include <vtkAppendPolyData.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include "vemoGroupTagProperty.h"
#include "vemoHostScene.h"
#include "vemoImage.h"
#include "vemoLabeledImageToSurfaceFilter.h"
#include "vemoPointSet.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSurface.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeSummary.h"

namespace vemo
{
namespace
{
/** The words of a node name, lower case; letters and digits only. */
std::vector<std::string>
WordsOf(const std::string & name)
{
  // Starting with one empty word keeps back() valid. A run of separators closes a word only once,
  // so "Liver--Surface 2" gives "liver", "surface", "2".
  std::vector<std::string> words(1);
  for (const char c : name)
  {
    if (std::isalnum(static_cast<unsigned char>(c)))
    {
      words.back() += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    else if (!words.back().empty())
    {
      words.emplace_back();
    }
  }
  // Drops the empty word left by trailing separators, so a name with no letters or digits gives no
  // words.
  if (words.back().empty())
  {
    words.pop_back();
  }
  return words;
}

enum class Role
{
  None,
  Liver,
  Tumor,
  Margin
};

Role
RoleOf(const std::string & name)
{
  const auto words = WordsOf(name);
  if (words.empty())
  {
    return Role::None;
  }
  // The order decides overlaps: the tumour test looks only at the first word, and margin is tested
  // before liver. So "tumor margin" is a tumour, while "liver margin" is a margin, not the liver.
  if (words.front() == "tumor" || words.front() == "tumour")
  {
    return Role::Tumor;
  }
  if (std::find(words.begin(), words.end(), "margin") != words.end())
  {
    return Role::Margin;
  }
  if (std::find(words.begin(), words.end(), "liver") != words.end())
  {
    return Role::Liver;
  }
  return Role::None;
}
} // namespace

Surface::Pointer
PlanningSceneParts::SurfaceOfMask(const Image * mask, const std::string & name)
{
  auto filter = LabeledImageToSurfaceFilter::New();
  filter->SetInput(mask);
  filter->SmoothOn();
  filter->SetGaussianStandardDeviation(1.0);
  // The topology-preserving decimation of the proposals' surfaces: a fifth
  // of the triangles, within a small fraction of a voxel of the full surface
  // (a few hundredths of a millimetre on a liver), which a view of the whole
  // organ cannot show but draws several times faster (a dragged cutting
  // landmark redraws it with every move).
  filter->SetDecimate(LabeledImageToSurfaceFilter::TopologyPreservingDecimation);
  filter->SetTargetReduction(0.8f);
  filter->Update();
  // There is one output per label. None means nothing to mesh, so an empty surface is never
  // returned.
  if (filter->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error("the " + name + " mask is empty: no surface to show");
  }
  vtkNew<vtkAppendPolyData> append;
  for (unsigned int i = 0; i < filter->GetNumberOfLabels(); ++i)
  {
    append->AddInputData(filter->GetOutput(i)->GetVtkPolyData());
  }
  append->Update();
  auto surface = Surface::New();
  vtkNew<vtkPolyData> polyData;
  // The shallow copy gives the surface its own poly data object, which shares the appended arrays.
  polyData->ShallowCopy(append->GetOutput());
  surface->SetVtkPolyData(polyData);
  return surface;
}

PlanningSceneParts
PlanningSceneParts::Find(DataStorage * storage)
{
  PlanningSceneParts parts;
  const auto all = storage->GetAll();

  // Proposals first: their label images and surfaces are not the organ's.
  std::vector<const DataNode *> ofProposals;
  for (const auto & node : *all)
  {
    // A node counts only when the property under this key has the descriptor type.
    if (!dynamic_cast<ResectionProposalDescriptorProperty *>(node->GetProperty("ResectionProposalDescriptor")))
    {
      continue;
    }
    Proposal proposal;
    proposal.node = node;
    node->GetStringProperty("name", proposal.name);
    if (proposal.name.empty())
    {
      // The group tag needs a key; an unnamed proposal is named by its place.
      proposal.name = "proposal " + std::to_string(parts.proposals.size() + 1);
    }
    ofProposals.push_back(node);
    // Derived nodes are set aside even when they are not surfaces, so a derived mask named "liver"
    // is never taken as the organ. Only the first derived point set becomes the landmarks.
    const auto derived = storage->GetDerivations(node);
    for (const auto & part : *derived)
    {
      ofProposals.push_back(part);
      if (dynamic_cast<Surface *>(part->GetData()))
      {
        part->AddProperty(proposal.name, GroupTagProperty::New());
        proposal.parts.push_back(part);
      }
      else if (dynamic_cast<PointSet *>(part->GetData()) && !proposal.landmarks)
      {
        proposal.landmarks = part;
      }
    }
    parts.proposals.push_back(proposal);
  }

  struct Found
  {
    DataNode::Pointer surface;
    DataNode::Pointer mask;
  };
  Found liver, tumor, margin;
  std::map<int, DataNode::Pointer> treeByType;
  for (const auto & node : *all)
  {
    if (std::find(ofProposals.begin(), ofProposals.end(), node.GetPointer()) != ofProposals.end())
    {
      continue;
    }
    if (auto * tree = dynamic_cast<VesselTreeData *>(node->GetData()))
    {
      parts.trees.push_back(node);
      // Only the node's first tree (index 0) is summarised. On a tie, max_element keeps the type
      // that comes first in the summary.
      const auto summary = VesselTreeSummary::Of(tree->GetVesselTreeData(0));
      const auto most = std::max_element(summary.vesselsPerType.begin(),
                                         summary.vesselsPerType.end(),
                                         [](const auto & a, const auto & b) { return a.second < b.second; });
      // Every tree goes into trees, but each type keeps only the first tree in storage order.
      if (most != summary.vesselsPerType.end() && !treeByType.count(most->first))
      {
        treeByType[most->first] = node;
      }
      continue;
    }
    std::string name;
    node->GetStringProperty("name", name);
    Found * found = nullptr;
    switch (RoleOf(name))
    {
      case Role::Liver:
        found = &liver;
        break;
      case Role::Tumor:
        found = &tumor;
        break;
      case Role::Margin:
        found = &margin;
        break;
      // This continue skips to the next node, so found is never null below.
      case Role::None:
        continue;
    }
    // Each role keeps its first surface and its first mask in storage order; nodes holding other
    // data are ignored.
    if (dynamic_cast<Surface *>(node->GetData()) && !found->surface)
    {
      found->surface = node;
    }
    else if (dynamic_cast<Image *>(node->GetData()) && !found->mask)
    {
      found->mask = node;
    }
  }
  // Tumour and margin may be absent; only the liver is required, as a surface or a mask.
  if (!liver.surface && !liver.mask)
  {
    throw std::runtime_error("the scene holds no liver (a surface or mask named \"liver\")");
  }

  // Surfaces of the parts that are only masks.
  for (Found * found : { &liver, &tumor, &margin })
  {
    // This skips parts that already have a surface and parts that were not found at all.
    if (found->surface || !found->mask)
    {
      continue;
    }
    std::string name;
    found->mask->GetStringProperty("name", name);
    // The mask node's name appears in the empty-mask error and in the new node's name, e.g.
    // "liver" gives "liver surface".
    const auto surface = SurfaceOfMask(static_cast<Image *>(found->mask->GetData()), name);
    auto parents = DataStorage::SetOfObjects::New();
    parents->push_back(found->mask);
    found->surface = HostScene::Add(storage, surface, name + " surface", parents);
    float rgb[3];
    // The colour is copied only when the mask has one; otherwise the new node keeps its default.
    if (found->mask->GetColor(rgb))
    {
      found->surface->SetColor(rgb[0], rgb[1], rgb[2]);
    }
  }
  parts.liverSurface = liver.surface;
  parts.liverMask = liver.mask;
  parts.tumorSurface = tumor.surface;
  parts.tumorMask = tumor.mask;
  parts.marginSurface = margin.surface;
  parts.marginMask = margin.mask;

  const auto tree = [&treeByType](int type)
  {
    const auto it = treeByType.find(type);
    // A vessel type with no tree gives a null pointer.
    return it == treeByType.end() ? DataNode::Pointer() : it->second;
  };
  parts.arterialTree = tree(VesselClassification::VT_Artery);
  parts.venousTree = tree(VesselClassification::VT_HepaticVein);
  parts.portalVeinTree = tree(VesselClassification::VT_PortalVein);
  parts.bileDuctTree = tree(VesselClassification::VT_BileDuct);
  return parts;
}

const PlanningSceneParts::Proposal *
PlanningSceneParts::FindProposal(const std::string & name) const
{
  // Returns the first match. Find can produce two proposals with the same name when two nodes
  // share it. The pointer refers into proposals.
  for (const auto & proposal : proposals)
  {
    if (proposal.name == name)
    {
      return &proposal;
    }
  }
  return nullptr;
}
} // namespace vemo
