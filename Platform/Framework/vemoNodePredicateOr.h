#ifndef vemoNodePredicateOr_h
#define vemoNodePredicateOr_h

#include "vemoNodePredicateCompositeBase.h"

namespace vemo
{
/** True when at least one child predicate is true. */
class NodePredicateOr : public NodePredicateCompositeBase
{
public:
  vemoClassMacro(NodePredicateOr, NodePredicateCompositeBase);
  vemoNewMacro(Self);
  static Pointer
  New(const NodePredicateBase * first, const NodePredicateBase * second);

  bool
  CheckNode(const DataNode * node) const override;

protected:
  NodePredicateOr() = default;
  ~NodePredicateOr() override = default;
};
} // namespace vemo

#endif
