#ifndef vemoSegmentationSink_h
#define vemoSegmentationSink_h

#include "vemoNonBlockingAlgorithm.h"

namespace vemo
{
/** A non-blocking algorithm that puts its results into the data storage below
 * a group node: the node of the segmentation it works on, given as the
 * pointer parameter "Group node". */
class SegmentationSink : public NonBlockingAlgorithm
{
public:
  vemoClassMacro(SegmentationSink, NonBlockingAlgorithm);

  /** The base initialisation, then "Group node" as an empty pointer parameter. */
  void
  Initialize(const NonBlockingAlgorithm * other = nullptr) override;

  void
  SetGroupNode(DataNode * node)
  {
    this->SetPointerParameter("Group node", node);
  }
  /** The group node; null when none is set. */
  DataNode::Pointer
  GetGroupNode() const;

protected:
  SegmentationSink() = default;
  ~SegmentationSink() override = default;

  /** Adds the node to the data storage, derived from the group node when the
   * group node is in the storage, else without source. A node already in
   * the storage stays as it is. Without a data storage an error is logged
   * and nothing is added. */
  void
  InsertBelowGroupNode(DataNode * node);
  /** The node that the group node's pointer property `name` designates, when
   * that node is derived (directly or not) from the group node in the data
   * storage; null otherwise. */
  DataNode::Pointer
  LookForPointerTargetBelowGroupNode(const std::string & name) const;
};
} // namespace vemo

#endif
