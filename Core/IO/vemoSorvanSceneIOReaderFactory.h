#ifndef vemoSorvanSceneIOReaderFactory_h
#define vemoSorvanSceneIOReaderFactory_h

#include <itkObjectFactoryBase.h>

#include "vemoMacros.h"

namespace vemo
{
/** Makes scene loading known to the framework's file loading: registers the
 * IOAdapter of SorvanSceneFileReader as an override of "vemoIOAdapter". */
class SorvanSceneIOReaderFactory : public itk::ObjectFactoryBase
{
public:
  vemoClassMacro(SorvanSceneIOReaderFactory, itk::ObjectFactoryBase);
  itkFactorylessNewMacro(Self);

  /** "itk version 4.5.1" */
  const char *
  GetITKSourceVersion() const override;
  const char *
  GetDescription() const override;

protected:
  SorvanSceneIOReaderFactory();
  ~SorvanSceneIOReaderFactory() override = default;
};
} // namespace vemo

#endif
