#ifndef vemoOperationActor_h
#define vemoOperationActor_h

#include "vemoOperation.h"

namespace vemo
{
/** Something that executes operations: data objects changed by interaction. */
class OperationActor
{
public:
  virtual ~OperationActor() = default;
  virtual void
  ExecuteOperation(Operation * operation) = 0;
};
} // namespace vemo

#endif
