#ifndef vemoPlanningRoles_h
#define vemoPlanningRoles_h

#include <string>

#include "vemoDataNode.h"

namespace vemo
{
/** What a node is in a plan: the organ, a tumour, a vessel mask, a safety
 * margin, supply areas, a vessel tree, a proposal (or a part of one), the
 * landmarks of a cutting surface. Hosts use it to choose safe defaults for
 * the inputs of each step.
 *
 * Takes nodes. The steps mark what they make with the string property
 * "planning role" (Mark); it is saved with the scene. For a node without the
 * mark, its data and name tell: a node carrying a resection proposal
 * descriptor is a proposal, a vessel tree is a vessel tree, a point set is
 * landmarks; an image counts as what its name says (case ignored, the first
 * rule that matches): "supply" supply areas, "margin" margin, "tumor" or
 * "tumour" tumour, "portal", "hepatic" or "vessel" vessel mask, "liver" or
 * "organ" organ. Gives None for anything else (a grey-value image, a
 * surface of unknown kind). */
class PlanningRoles
{
public:
  enum class Role
  {
    None,
    Organ,
    Tumour,
    VesselMask,
    Margin,
    SupplyAreas,
    VesselTree,
    Proposal,
    Landmarks
  };

  /** The name of the node property that carries the mark. */
  static const char *
  PropertyName();

  /** The mark's text of a role ("organ", "tumour", "vessel mask", "margin",
   * "supply areas", "vessel tree", "proposal", "landmarks"; "" for None). */
  static std::string
  TextOf(Role role);
  /** The role of a mark's text; None for an unknown text. */
  static Role
  FromText(const std::string & text);

  /** Marks the node (None removes the mark). */
  static void
  Mark(DataNode * node, Role role);

  /** The node's mark, else what its data and name say. */
  static Role
  Of(const DataNode * node);

  /** What a name says, by the rules above (for images). */
  static Role
  FromName(const std::string & name);
};
} // namespace vemo

#endif
