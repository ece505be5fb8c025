#ifndef vemoOperation_h
#define vemoOperation_h

namespace vemo
{
/** Numeric operation codes; each data type defines the ones it executes. */
using OperationType = int;

/** A change to be executed by an operation actor (and undone by another
 * operation). Subclasses carry the arguments. */
class Operation
{
public:
  explicit Operation(OperationType type)
    : m_OperationType(type)
  {
  }
  virtual ~Operation() = default;
  Operation(const Operation &) = default;
  Operation &
  operator=(const Operation &) = default;

  OperationType
  GetOperationType() const
  {
    return m_OperationType;
  }
  void
  SetOperationType(OperationType type)
  {
    m_OperationType = type;
  }

private:
  OperationType m_OperationType;
};
} // namespace vemo

#endif
