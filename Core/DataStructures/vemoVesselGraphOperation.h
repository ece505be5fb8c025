#ifndef vemoVesselGraphOperation_h
#define vemoVesselGraphOperation_h

#include "vemoOperation.h"

namespace vemo
{
/** An operation on one element (vessel or junction) of a vessel graph,
 * carrying its id. No data object executes it. */
class VesselGraphOperation : public Operation
{
public:
  VesselGraphOperation(OperationType operationType, unsigned int id)
    : Operation(operationType)
    , m_Id(id)
  {
  }

  unsigned int
  GetId() const
  {
    return m_Id;
  }

private:
  unsigned int m_Id;
};
} // namespace vemo

#endif
