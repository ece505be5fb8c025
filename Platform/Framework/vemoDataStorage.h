#ifndef vemoDataStorage_h
#define vemoDataStorage_h

#include <map>
#include <string>
#include <vector>

#include <itkVectorContainer.h>

#include "vemoDataNode.h"
#include "vemoNodePredicateBase.h"
#include "vemoObserverList.h"

namespace vemo
{
/** Owns the data nodes of a session and the source-derivation relations
 * between them (a directed acyclic graph: a derived node lists the nodes it
 * was made from as its sources).
 *
 * Nodes are kept in the order they were added. The storage is used from one
 * thread (the host's GUI thread); algorithms running elsewhere hand their
 * results over to that thread before touching it. */
class DataStorage : public itk::Object
{
public:
  vemoClassMacro(DataStorage, itk::Object);
  vemoNewMacro(Self);

  using SetOfObjects = itk::VectorContainer<unsigned int, DataNode::Pointer>;

  /** Adds the node as derived from the given parents (null entries and
   * repeated parents are ignored). Throws itk::ExceptionObject, leaving the
   * storage unchanged, for a null node, a node already in the storage, a
   * parent that is not in the storage, and a node listed as its own parent
   * (a cycle). An added node carries the bool property "IsDataStoreManaged"
   * true (scene saving selects the nodes by it). */
  void
  Add(DataNode * node, const SetOfObjects * parents = nullptr);
  void
  Add(DataNode * node, DataNode * parent);

  /** Removes the node and every relation to it; its derivations stay in the
   * storage without it as source. Nodes not in the storage are ignored. */
  void
  Remove(const DataNode * node);
  void
  Remove(const SetOfObjects * nodes);

  bool
  Exists(const DataNode * node) const;

  /** All nodes, in the order they were added. */
  SetOfObjects::Pointer
  GetAll() const;
  /** The nodes the predicate accepts (all nodes for a null predicate). */
  SetOfObjects::Pointer
  GetSubset(const NodePredicateBase * predicate) const;
  /** The first accepted node, or null. */
  DataNode *
  GetNode(const NodePredicateBase * predicate) const;
  /** The first node whose string property "name" is `name`, or null. */
  DataNode *
  GetNamedNode(const std::string & name) const;

  /** The node's sources (direct ones only, or all ancestors), nearest first,
   * each once, filtered by the predicate (when given). Empty for a node not in
   * the storage. */
  SetOfObjects::Pointer
  GetSources(const DataNode * node, const NodePredicateBase * predicate = nullptr, bool onlyDirectSources = true) const;
  /** The nodes derived from the node (direct ones only, or all descendants),
   * nearest first, each once, filtered by the predicate (when given). */
  SetOfObjects::Pointer
  GetDerivations(const DataNode * node,
                 const NodePredicateBase * predicate = nullptr,
                 bool onlyDirectDerivations = true) const;
  /** Called with a node once Add has put it into the storage. */
  using NodeObserver = ObserverList<DataNode *>::Observer;
  int
  AddNodeAddedObserver(NodeObserver observer)
  {
    return m_NodeAddedObservers.Add(std::move(observer));
  }
  void
  RemoveNodeAddedObserver(int handle)
  {
    m_NodeAddedObservers.Remove(handle);
  }
  /** Called with a node when Remove is about to take it out (it is still in
   * the storage, with its relations). */
  int
  AddNodeRemovedObserver(NodeObserver observer)
  {
    return m_NodeRemovedObservers.Add(std::move(observer));
  }
  void
  RemoveNodeRemovedObserver(int handle)
  {
    m_NodeRemovedObservers.Remove(handle);
  }

  /** The first derivation of `source` with that name, or null. */
  DataNode *
  GetNamedDerivedNode(const std::string & name, const DataNode * source, bool onlyDirectDerivations = true) const;

protected:
  DataStorage() = default;
  ~DataStorage() override = default;

private:
  using Relations = std::map<const DataNode *, std::vector<DataNode::Pointer>>;
  SetOfObjects::Pointer
  Walk(const DataNode * node, const Relations & relations, const NodePredicateBase * predicate, bool onlyDirect) const;

  std::vector<DataNode::Pointer> m_Nodes;
  Relations m_Sources;
  Relations m_Derivations;
  ObserverList<DataNode *> m_NodeAddedObservers;
  ObserverList<DataNode *> m_NodeRemovedObservers;
};
} // namespace vemo

#endif
