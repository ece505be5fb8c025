#ifndef vemoIOFactory_h
#define vemoIOFactory_h

#include <string>

#include <itkCreateObjectFunction.h>
#include <itkObjectFactoryBase.h>

#include "vemoFileWriterRegistry.h"
#include "vemoIOAdapter.h"
#include "vemoMacros.h"

namespace vemo
{
/** The common part of the framework's and the modules' object factories
 * that make readers, writers and serializers known to ITK's factory list.
 *
 * A subclass keeps its own class name (ITK's list and RegisterIOFactoryOnce
 * tell factories apart by it) and, in its constructor, passes its
 * description and registers its overrides: RegisterReader<TReader> (the
 * IOAdapter of TReader as an override of "vemoIOAdapter", which file loading
 * asks), RegisterWriter<TWriter> (an override of
 * FileWriterRegistry::OverrideName, which file saving asks) or
 * RegisterObject<T> (an override of any class name, e.g. a property
 * serializer's). Every override is enabled.
 *
 * GetDescription() gives the subclass's description; GetITKSourceVersion()
 * the linked ITK's version unless the subclass names another. */
class IOFactory : public itk::ObjectFactoryBase
{
public:
  vemoClassMacro(IOFactory, itk::ObjectFactoryBase);

  const char *
  GetITKSourceVersion() const override;
  const char *
  GetDescription() const override;

protected:
  /** `sourceVersion` null: the linked ITK's version text. */
  explicit IOFactory(const char * description, const char * sourceVersion = nullptr);
  ~IOFactory() override = default;

  template<typename TReader>
  void
  RegisterReader(const char * overrideName, const char * description)
  {
    this->RegisterObject<IOAdapter<TReader>>("vemoIOAdapter", overrideName, description);
  }

  template<typename TWriter>
  void
  RegisterWriter(const char * overrideName, const char * description)
  {
    this->RegisterObject<TWriter>(FileWriterRegistry::OverrideName, overrideName, description);
  }

  template<typename T>
  void
  RegisterObject(const char * className, const char * overrideName, const char * description)
  {
    this->RegisterOverride(className, overrideName, description, true, itk::CreateObjectFunction<T>::New());
  }

private:
  std::string m_Description;
  std::string m_SourceVersion;
};
} // namespace vemo

#endif
