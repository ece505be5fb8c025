/*
 * Gives each node a planning role, taken either from a text mark in a node property or from the
 * node's data and name. Texts is the one table that ties each role to its mark text; TextOf and
 * FromText read it in opposite directions. Mark writes or removes the property. Of reads the mark
 * first, then falls back to the data type, and for images to FromName.
 */
#include "vemoPlanningRoles.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "vemoImage.h"
#include "vemoPointSet.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
const std::vector<std::pair<PlanningRoles::Role, const char *>> &
Texts()
{
  using Role = PlanningRoles::Role;
  // This function-local static is built on the first call. Each role and each text appears once in
  // it, so a lookup in either direction has at most one match.
  static const std::vector<std::pair<Role, const char *>> texts = {
    { Role::Organ, "organ" },
    { Role::Tumour, "tumour" },
    { Role::VesselMask, "vessel mask" },
    { Role::Margin, "margin" },
    { Role::SupplyAreas, "supply areas" },
    { Role::VesselTree, "vessel tree" },
    { Role::Proposal, "proposal" },
    { Role::Landmarks, "landmarks" },
  };
  return texts;
}
} // namespace

const char *
PlanningRoles::PropertyName()
{
  return "planning role";
}

std::string
PlanningRoles::TextOf(Role role)
{
  for (const auto & [r, text] : Texts())
  {
    if (r == role)
    {
      return text;
    }
  }
  // None is not in the table, so it gives the empty text.
  return std::string();
}

PlanningRoles::Role
PlanningRoles::FromText(const std::string & text)
{
  for (const auto & [role, t] : Texts())
  {
    if (text == t)
    {
      return role;
    }
  }
  return Role::None;
}

void
PlanningRoles::Mark(DataNode * node, Role role)
{
  if (node == nullptr)
  {
    return;
  }
  if (role == Role::None)
  {
    // None has no text, so the property is deleted rather than written, and the node then carries
    // no mark.
    node->GetPropertyList()->DeleteProperty(PropertyName());
    return;
  }
  node->SetStringProperty(PropertyName(), TextOf(role));
}

PlanningRoles::Role
PlanningRoles::FromName(const std::string & name)
{
  std::string lower = name;
  // The cast to unsigned char keeps std::tolower defined for chars that hold negative values.
  std::transform(
    lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto says = [&lower](std::initializer_list<const char *> words)
  {
    return std::any_of(
      words.begin(), words.end(), [&lower](const char * w) { return lower.find(w) != std::string::npos; });
  };
  // The first rule that matches wins. So "portal supply" gives SupplyAreas rather than VesselMask,
  // "tumour margin" gives Margin, and "liver vessels" gives VesselMask.
  if (says({ "supply" }))
  {
    return Role::SupplyAreas;
  }
  if (says({ "margin" }))
  {
    return Role::Margin;
  }
  if (says({ "tumor", "tumour" }))
  {
    return Role::Tumour;
  }
  if (says({ "portal", "hepatic", "vessel" }))
  {
    return Role::VesselMask;
  }
  if (says({ "liver", "organ" }))
  {
    return Role::Organ;
  }
  return Role::None;
}

PlanningRoles::Role
PlanningRoles::Of(const DataNode * node)
{
  if (node == nullptr)
  {
    return Role::None;
  }
  std::string mark;
  if (node->GetStringProperty(PropertyName(), mark))
  {
    // An unknown mark text does not end the search; the node then falls through to the data-based
    // rules.
    if (const Role role = FromText(mark); role != Role::None)
    {
      return role;
    }
  }
  // This is checked before the data type, so any node with a descriptor property is a proposal
  // whatever data it holds.
  if (node->GetProperty("ResectionProposalDescriptor") != nullptr)
  {
    return Role::Proposal;
  }
  const BaseData * data = node->GetData();
  if (dynamic_cast<const VesselTreeData *>(data) != nullptr)
  {
    return Role::VesselTree;
  }
  if (dynamic_cast<const PointSet *>(data) != nullptr)
  {
    return Role::Landmarks;
  }
  // Only images consult their name; other data kinds end as None.
  if (dynamic_cast<const Image *>(data) != nullptr)
  {
    return FromName(node->GetName());
  }
  return Role::None;
}
} // namespace vemo
