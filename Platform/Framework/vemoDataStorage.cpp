/*
 * Keeps the stored nodes in a vector in the order they were added, plus two maps that mirror each
 * other: each node's sources and each node's derivations. Every stored node has an entry in
 * m_Sources, possibly an empty one, and Exists uses that entry to decide membership. Add checks
 * all its input before changing anything. Remove notifies its observers first and then removes the
 * node's links in both directions. GetSources and GetDerivations walk these maps breadth-first.
 */
#include "vemoDataStorage.h"

#include <algorithm>
#include <deque>
#include <set>

namespace vemo
{
namespace
{
void
Erase(std::vector<DataNode::Pointer> & nodes, const DataNode * node)
{
  // Removes every entry that points to `node`, not just the first one.
  nodes.erase(std::remove_if(nodes.begin(), nodes.end(), [node](const DataNode::Pointer & n) { return n == node; }),
              nodes.end());
}
} // namespace

void
DataStorage::Add(DataNode * node, const SetOfObjects * parents)
{
  if (node == nullptr)
  {
    vemoExceptionMacro(<< "cannot add a null node");
  }
  if (this->Exists(node))
  {
    vemoExceptionMacro(<< "the node " << node << " (" << node->GetName() << ") is already in the data storage");
  }
  std::vector<DataNode::Pointer> sources;
  if (parents != nullptr)
  {
    for (const DataNode::Pointer & parent : *parents)
    {
      // Null parents and repeated parents are skipped, so each source is recorded only once.
      if (parent.IsNull() || std::find(sources.begin(), sources.end(), parent) != sources.end())
      {
        continue;
      }
      // The node is not yet in the storage, so no stored node can already have it as a source;
      // listing itself is the only cycle that can arise here.
      if (parent == node)
      {
        vemoExceptionMacro(<< "the node " << node << " (" << node->GetName()
                           << ") cannot be its own source: that would make a cycle");
      }
      if (!this->Exists(parent))
      {
        vemoExceptionMacro(<< "the source node " << parent.GetPointer() << " (" << parent->GetName()
                           << ") is not in the data storage");
      }
      sources.push_back(parent);
    }
  }
  // Changes start only after all checks have passed, so an exception thrown above leaves the
  // storage as it was.
  m_Nodes.emplace_back(node);
  node->SetBoolProperty("IsDataStoreManaged", true);
  for (const DataNode::Pointer & source : sources)
  {
    m_Derivations[source].emplace_back(node);
  }
  // This entry is created even when there are no sources, and it is what makes Exists true.
  // m_Derivations gets an entry for the node only when something is derived from it.
  m_Sources[node] = std::move(sources);
  this->Modified();
  m_NodeAddedObservers.Notify(node);
}

void
DataStorage::Add(DataNode * node, DataNode * parent)
{
  auto parents = SetOfObjects::New();
  if (parent != nullptr)
  {
    parents->push_back(parent);
  }
  this->Add(node, parents);
}

void
DataStorage::Remove(const DataNode * node)
{
  if (!this->Exists(node))
  {
    return;
  }
  // Keep the node alive until all relations are gone.
  const DataNode::Pointer keep = const_cast<DataNode *>(node);
  // Observers may call Remove themselves while being notified, which is why the node's membership
  // is checked again afterwards.
  m_NodeRemovedObservers.Notify(keep);
  if (!this->Exists(node))
  {
    // An observer removed it already.
    return;
  }
  // Each source has a m_Derivations entry listing this node, created in Add. Using operator[] on
  // m_Derivations[node] below can insert an empty entry, but that entry is erased a few lines
  // later.
  for (const DataNode::Pointer & source : m_Sources[node])
  {
    Erase(m_Derivations[source], node);
  }
  for (const DataNode::Pointer & derivation : m_Derivations[node])
  {
    Erase(m_Sources[derivation], node);
  }
  m_Sources.erase(node);
  m_Derivations.erase(node);
  // The node leaves m_Nodes last, while `keep` still holds it until the function returns.
  Erase(m_Nodes, node);
  this->Modified();
}

void
DataStorage::Remove(const SetOfObjects * nodes)
{
  if (nodes == nullptr)
  {
    return;
  }
  // When `nodes` comes from GetAll or GetSubset, it is a separate container, so removing nodes
  // does not disturb this loop.
  for (const DataNode::Pointer & node : *nodes)
  {
    this->Remove(node);
  }
}

bool
DataStorage::Exists(const DataNode * node) const
{
  // Membership is decided by the m_Sources key rather than by scanning m_Nodes.
  return node != nullptr && m_Sources.count(node) != 0;
}

DataStorage::SetOfObjects::Pointer
DataStorage::GetAll() const
{
  return this->GetSubset(nullptr);
}

DataStorage::SetOfObjects::Pointer
DataStorage::GetSubset(const NodePredicateBase * predicate) const
{
  auto result = SetOfObjects::New();
  for (const DataNode::Pointer & node : m_Nodes)
  {
    if (predicate == nullptr || predicate->CheckNode(node))
    {
      result->push_back(node);
    }
  }
  return result;
}

DataNode *
DataStorage::GetNode(const NodePredicateBase * predicate) const
{
  for (const DataNode::Pointer & node : m_Nodes)
  {
    if (predicate == nullptr || predicate->CheckNode(node))
    {
      return node;
    }
  }
  return nullptr;
}

DataNode *
DataStorage::GetNamedNode(const std::string & name) const
{
  for (const DataNode::Pointer & node : m_Nodes)
  {
    std::string nodeName;
    // Only the global "name" is read, and the first match in the order nodes were added wins.
    if (node->GetStringProperty("name", nodeName) && nodeName == name)
    {
      return node;
    }
  }
  return nullptr;
}

DataStorage::SetOfObjects::Pointer
DataStorage::Walk(const DataNode * node,
                  const Relations & relations,
                  const NodePredicateBase * predicate,
                  bool onlyDirect) const
{
  auto result = SetOfObjects::New();
  if (!this->Exists(node))
  {
    return result;
  }
  // The start node is marked as seen, so it is never returned. A node reachable along several
  // paths is reported once, on its nearest visit. The predicate filters only the result, not the
  // walk: with A a source of B and B a source of C, GetSources(C, a predicate rejecting B, false)
  // gives [A].
  std::set<const DataNode *> seen{ node };
  std::deque<const DataNode *> queue{ node };
  while (!queue.empty())
  {
    const DataNode * current = queue.front();
    queue.pop_front();
    const auto it = relations.find(current);
    if (it == relations.end())
    {
      continue;
    }
    for (const DataNode::Pointer & next : it->second)
    {
      if (!seen.insert(next).second)
      {
        continue;
      }
      if (predicate == nullptr || predicate->CheckNode(next))
      {
        result->push_back(next);
      }
      // With onlyDirect set, nothing is queued, so only the start node's own list is returned.
      if (!onlyDirect)
      {
        queue.push_back(next);
      }
    }
  }
  return result;
}

DataStorage::SetOfObjects::Pointer
DataStorage::GetSources(const DataNode * node, const NodePredicateBase * predicate, bool onlyDirectSources) const
{
  return this->Walk(node, m_Sources, predicate, onlyDirectSources);
}

DataStorage::SetOfObjects::Pointer
DataStorage::GetDerivations(const DataNode * node,
                            const NodePredicateBase * predicate,
                            bool onlyDirectDerivations) const
{
  return this->Walk(node, m_Derivations, predicate, onlyDirectDerivations);
}

DataNode *
DataStorage::GetNamedDerivedNode(const std::string & name, const DataNode * source, bool onlyDirectDerivations) const
{
  // A source that is not in the storage gives an empty list, so the function returns null. Nearest
  // derivations come first, so a direct derivation wins over a deeper one with the same name.
  const SetOfObjects::Pointer derivations = this->GetDerivations(source, nullptr, onlyDirectDerivations);
  for (const DataNode::Pointer & node : *derivations)
  {
    std::string nodeName;
    if (node->GetStringProperty("name", nodeName) && nodeName == name)
    {
      return node;
    }
  }
  return nullptr;
}
} // namespace vemo
