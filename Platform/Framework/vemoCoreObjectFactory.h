#ifndef vemoCoreObjectFactory_h
#define vemoCoreObjectFactory_h

#include <vector>

#include "vemoCoreObjectFactoryBase.h"
#include "vemoMapperCreators.h"

namespace vemo
{
/** The framework's process-wide core object factory: combines the extra
 * factories that modules register.
 *
 * Registering an extra factory also registers a creator with the
 * MapperCreators (asked by the MapperFactory) that asks the factory's CreateMapper, so renderers find the
 * module's mappers (a factory registered later is asked first);
 * unregistering removes that creator again. SetDefaultProperties passes a
 * node to every extra factory in registration order; the data node factory
 * calls it for every node it loads. The pattern maps are the union of the
 * framework's own map and those of the extra factories. */
class CoreObjectFactory : public CoreObjectFactoryBase
{
public:
  vemoClassMacro(CoreObjectFactory, CoreObjectFactoryBase);

  static CoreObjectFactory *
  GetInstance();

  /** Adds the factory (null and an already registered factory are ignored). */
  void
  RegisterExtraFactory(CoreObjectFactoryBase * factory);
  /** Removes the factory; an unknown factory is ignored. */
  void
  UnRegisterExtraFactory(CoreObjectFactoryBase * factory);
  /** The extra factories, in registration order. */
  std::vector<CoreObjectFactoryBase *>
  GetExtraFactories() const;

  /** The first mapper an extra factory returns (latest registered first), or null. */
  VtkMapper::Pointer
  CreateMapper(DataNode * node, DataNode::MapperSlotId slot) override;
  void
  SetDefaultProperties(DataNode * node) override;
  const char *
  GetFileExtensions() override;
  MultimapType
  GetFileExtensionsMap() override;
  const char *
  GetSaveFileExtensions() override;
  MultimapType
  GetSaveFileExtensionsMap() override;

protected:
  CoreObjectFactory();
  // The process-wide instance lives until exit; its mapper creators stay
  // registered until then.
  ~CoreObjectFactory() override = default;

private:
  struct ExtraFactory
  {
    CoreObjectFactoryBase::Pointer factory;
    MapperCreators::CreatorId creator;
  };
  std::vector<ExtraFactory> m_ExtraFactories;
  MultimapType m_FileExtensionsMap;
  MultimapType m_SaveFileExtensionsMap;
  std::string m_FileExtensions;
  std::string m_SaveFileExtensions;
};
} // namespace vemo

#endif
