#ifndef vemoSorvanSceneIOReaderFactory_h
#define vemoSorvanSceneIOReaderFactory_h

#include "vemoIOFactory.h"

namespace vemo
{
/** Makes scene loading known to the framework's file loading: registers the
 * IOAdapter of SorvanSceneFileReader as an override of "vemoIOAdapter". */
class SorvanSceneIOReaderFactory : public IOFactory
{
public:
  vemoClassMacro(SorvanSceneIOReaderFactory, IOFactory);
  itkFactorylessNewMacro(Self);

protected:
  SorvanSceneIOReaderFactory();
  ~SorvanSceneIOReaderFactory() override = default;
};
} // namespace vemo

#endif
