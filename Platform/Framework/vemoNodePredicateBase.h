#ifndef vemoNodePredicateBase_h
#define vemoNodePredicateBase_h

#include "vemoDataNode.h"

namespace vemo
{
/** A yes/no test on data nodes, for selecting nodes of a data storage. */
class NodePredicateBase : public itk::Object
{
public:
  vemoClassMacro(NodePredicateBase, itk::Object);

  /** False for a null node. */
  virtual bool
  CheckNode(const DataNode * node) const = 0;

protected:
  NodePredicateBase() = default;
  ~NodePredicateBase() override = default;
};
} // namespace vemo

#endif
