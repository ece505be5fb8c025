#ifndef vemoSorvanDataNodeFactory_h
#define vemoSorvanDataNodeFactory_h

#include "vemoDataNodeFactory.h"

namespace vemo
{
/** Loads the data file of one scene object (the framework's data node
 * factory under the name the scene reader asks the object factory for). */
class SorvanDataNodeFactory : public DataNodeFactory
{
public:
  vemoClassMacro(SorvanDataNodeFactory, DataNodeFactory);
  vemoNewMacro(Self);

protected:
  SorvanDataNodeFactory() = default;
  ~SorvanDataNodeFactory() override = default;
};
} // namespace vemo

#endif
