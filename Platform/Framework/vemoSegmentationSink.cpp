/*
 * Extends NonBlockingAlgorithm with a "Group node" pointer parameter. Results are added to the
 * data storage as derivations of that node, and pointer targets are looked up below it. The
 * parameter is read under the parameter-list mutex.
 */
#include "vemoSegmentationSink.h"

#include <algorithm>

#include "vemoLogger.h"

namespace vemo
{
void
SegmentationSink::Initialize(const NonBlockingAlgorithm * other)
{
  // The lock holds through the base initialisation and the parameter check, so no other thread
  // sees the parameters without "Group node". An existing value is left as it is.
  std::lock_guard<std::recursive_mutex> lock(this->GetParameterListMutex());
  Superclass::Initialize(other);
  if (!this->HasParameter("Group node"))
  {
    this->SetPointerParameter("Group node", nullptr);
  }
}

DataNode::Pointer
SegmentationSink::GetGroupNode() const
{
  std::lock_guard<std::recursive_mutex> lock(this->GetParameterListMutex());
  // Checking first makes the getter return null, rather than ask for a parameter that Initialize
  // has not yet created.
  if (!this->HasParameter("Group node"))
  {
    return nullptr;
  }
  return this->GetPointerParameter<DataNode>("Group node");
}

void
SegmentationSink::InsertBelowGroupNode(DataNode * node)
{
  DataStorage * storage = this->GetDataStorage();
  if (node == nullptr)
  {
    return;
  }
  if (storage == nullptr)
  {
    ornlog_error << this->GetNameOfClass() << " has no data storage to insert \"" << node->GetName() << "\" into";
    return;
  }
  if (storage->Exists(node))
  {
    return;
  }
  // The group node is used as source only when it is itself in the storage. Otherwise the node is
  // added at top level.
  const DataNode::Pointer groupNode = this->GetGroupNode();
  if (groupNode.IsNotNull() && storage->Exists(groupNode))
  {
    storage->Add(node, groupNode);
  }
  else
  {
    storage->Add(node);
  }
}

DataNode::Pointer
SegmentationSink::LookForPointerTargetBelowGroupNode(const std::string & name) const
{
  const DataNode::Pointer groupNode = this->GetGroupNode();
  DataStorage * storage = this->GetDataStorage();
  if (groupNode.IsNull() || storage == nullptr)
  {
    return nullptr;
  }
  const auto * property = dynamic_cast<const SmartPointerProperty *>(groupNode->GetProperty(name));
  const DataNode * target = property != nullptr ? dynamic_cast<const DataNode *>(property->GetSmartPointer()) : nullptr;
  if (target == nullptr)
  {
    return nullptr;
  }
  const auto derivations = storage->GetDerivations(groupNode, nullptr, false);
  const bool below = std::any_of(
    derivations->begin(), derivations->end(), [target](const DataNode::Pointer & node) { return node == target; });
  // The property holds a const node, and the caller receives it as a modifiable pointer.
  return below ? const_cast<DataNode *>(target) : nullptr;
}
} // namespace vemo
