#ifndef vemoPlanningSceneParts_h
#define vemoPlanningSceneParts_h

#include <string>
#include <vector>

#include "vemoDataStorage.h"
#include "vemoImage.h"
#include "vemoSurface.h"

namespace vemo
{
/** The nodes of a loaded planning scene that pictures and reports show.
 *
 * Takes a data storage. Finds the liver, the tumour and the safety margin by
 * their names (a word "liver", a name beginning with "tumor" or "tumour", a
 * word "margin"; case ignored), preferring surfaces to masks; when a part is
 * only a mask (a binary or label image), its surface is made with the
 * framework's label-to-surface filter and added to the storage as a node
 * derived from the mask, in the mask's colour. The vessel trees are sorted by
 * the blood vessel type most of their vessels carry. Every node carrying a
 * resection proposal descriptor is a proposal; its derived surface nodes are
 * its parts and get a group tag under the proposal's name (an unnamed proposal
 * is called "proposal N", N counting the proposals from 1), so that the parts
 * of one proposal can be shown together.
 *
 * Refuses a scene without a liver (std::runtime_error naming what is
 * missing). */
struct PlanningSceneParts
{
  struct Proposal
  {
    std::string name;
    DataNode::Pointer node;
    std::vector<DataNode::Pointer> parts;
    /** The points a plane proposal was cut with (a point set derived from
     * it), null for other proposals. */
    DataNode::Pointer landmarks;
  };

  DataNode::Pointer liverSurface;
  DataNode::Pointer tumorSurface;
  DataNode::Pointer marginSurface;
  /** The masks the surfaces were made from, or null. */
  DataNode::Pointer liverMask;
  DataNode::Pointer tumorMask;
  DataNode::Pointer marginMask;
  DataNode::Pointer arterialTree;
  DataNode::Pointer venousTree;
  DataNode::Pointer portalVeinTree;
  DataNode::Pointer bileDuctTree;
  /** Every vessel tree node, in storage order. */
  std::vector<DataNode::Pointer> trees;
  std::vector<Proposal> proposals;

  static PlanningSceneParts
  Find(DataStorage * storage);

  /** One closed surface of every non-zero label of the mask, joined (the
   * framework's label-to-surface filter, smoothed, decimated to a fifth of
   * the triangles keeping the topology). Refuses an empty mask
   * (std::runtime_error naming the part). */
  static Surface::Pointer
  SurfaceOfMask(const Image * mask, const std::string & name);

  /** The proposal of that name, or null. */
  const Proposal *
  FindProposal(const std::string & name) const;
};
} // namespace vemo

#endif
