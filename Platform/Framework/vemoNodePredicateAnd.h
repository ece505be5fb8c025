#ifndef vemoNodePredicateAnd_h
#define vemoNodePredicateAnd_h

#include "vemoNodePredicateCompositeBase.h"

namespace vemo
{
/** True when every child predicate is true; false without children. */
class NodePredicateAnd : public NodePredicateCompositeBase
{
public:
  vemoClassMacro(NodePredicateAnd, NodePredicateCompositeBase);
  vemoNewMacro(Self);
  static Pointer
  New(const NodePredicateBase * first, const NodePredicateBase * second);

  bool
  CheckNode(const DataNode * node) const override;

protected:
  NodePredicateAnd() = default;
  ~NodePredicateAnd() override = default;
};
} // namespace vemo

#endif
