#ifndef vemoNodeSelector_h
#define vemoNodeSelector_h

#include <functional>
#include <vector>

#include <QComboBox>

#include "vemoDataStorage.h"
#include "vemoPlanningRoles.h"

namespace vemo
{
/** A combo box of the data storage's nodes that a filter accepts, by name, in
 * storage order, with an entry "(none)" first.
 *
 * Takes a filter on nodes and the default rule: tiers of the nodes that may
 * be chosen by default (for example the nodes whose planning role is a
 * margin). Refresh() reads the storage again (the view calls it whenever the
 * storage changes). A choice made by the user (or by SetSelectedNode), "(none)"
 * included, stays while its node is there. Otherwise the box shows the default:
 * the newest (last in the storage) listed node of the first tier that holds
 * one, helper objects left out, else "(none)": never a node of another kind
 * just because it is there. Holds references to the listed nodes until the
 * next Refresh(). GUI thread only. */
class NodeSelector : public QComboBox
{
  Q_OBJECT

public:
  using Filter = std::function<bool(const DataNode *)>;

  NodeSelector(Filter filter, std::vector<Filter> defaultTiers, QWidget * parent = nullptr);

  void
  Refresh(const DataStorage * storage);

  /** The chosen node, or null for "(none)". */
  DataNode *
  GetSelectedNode() const;

  /** Chooses the node when it is listed, as the user's choice; returns false otherwise. */
  bool
  SetSelectedNode(const DataNode * node);

  /** True while the user's choice (not the default) is shown. */
  bool
  IsUserChoice() const
  {
    return m_UserChoice;
  }

  /** The default the rule gives among the nodes (in storage order), or null. */
  DataNode *
  DefaultAmong(const std::vector<DataNode::Pointer> & nodes) const;

  /** The listed nodes, in storage order. */
  const std::vector<DataNode::Pointer> &
  GetNodes() const
  {
    return m_Nodes;
  }

  /** The filters the planning view uses. */
  static bool
  IsImage(const DataNode * node);
  static bool
  IsVesselTree(const DataNode * node);
  static bool
  IsProposal(const DataNode * node);
  static bool
  IsPointSet(const DataNode * node);

  /** Default tiers: the nodes of a planning role, trees named after the
   * portal vein, and any node. */
  static Filter
  HasRole(PlanningRoles::Role role);
  static bool
  IsNamedAfterPortalVein(const DataNode * node);
  static bool
  AnyNode(const DataNode * node);

private:
  void
  ChoiceChanged(int index);

  Filter m_Filter;
  std::vector<Filter> m_DefaultTiers;
  std::vector<DataNode::Pointer> m_Nodes;
  bool m_UserChoice = false;
  bool m_Refreshing = false;
};
} // namespace vemo

#endif
