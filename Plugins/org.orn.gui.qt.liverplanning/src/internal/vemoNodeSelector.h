#ifndef vemoNodeSelector_h
#define vemoNodeSelector_h

#include <functional>
#include <vector>

#include <QComboBox>

#include "vemoDataStorage.h"

namespace vemo
{
/** A combo box of the data storage's nodes that a filter accepts, by name, in
 * storage order, with an entry "(none)" first.
 *
 * Takes a filter on nodes; Refresh() reads the storage again (the view calls
 * it whenever the storage changes) and keeps the chosen node chosen while it
 * is still there; a node that was removed is dropped and the choice falls
 * back to the first node whose name contains the preferred word (case
 * ignored), else to the first node, else to "(none)". Holds references to
 * the listed nodes until the next Refresh(). GUI thread only. */
class NodeSelector : public QComboBox
{
  Q_OBJECT

public:
  using Filter = std::function<bool(const DataNode *)>;

  NodeSelector(Filter filter, const QString & preferredWord, QWidget * parent = nullptr);

  void
  Refresh(const DataStorage * storage);

  /** The chosen node, or null for "(none)". */
  DataNode *
  GetSelectedNode() const;

  /** Chooses the node when it is listed; returns false otherwise. */
  bool
  SetSelectedNode(const DataNode * node);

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

private:
  Filter m_Filter;
  QString m_PreferredWord;
  std::vector<DataNode::Pointer> m_Nodes;
};
} // namespace vemo

#endif
