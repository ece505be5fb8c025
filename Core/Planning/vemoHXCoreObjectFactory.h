#ifndef vemoHXCoreObjectFactory_h
#define vemoHXCoreObjectFactory_h

#include <functional>

#include "vemoCoreObjectFactoryBase.h"

namespace vemo
{
/** Makes the module's data types known to the framework: the 3D mapper and
 * the default properties of vessel tree nodes, the file patterns the module
 * advertises for loading and saving, the vessel tree file writer, and the IO
 * factories that load vessel tree files and scene files and that load and
 * save the module's further formats (RegisterHXFileIOFactories).
 *
 * Every instance appends a VesselTreeFileWriter to its writers. Only the
 * first instance in the process registers the IO factories and fills the
 * pattern maps; later instances keep empty maps. */
class HXCoreObjectFactory : public CoreObjectFactoryBase
{
public:
  vemoClassMacro(HXCoreObjectFactory, CoreObjectFactoryBase);
  vemoNewMacro(Self);

  /** A new vessel tree 3D mapper bound to the node for a VesselTreeData in
   * the 3D slot; null otherwise, and null while the module's drawing part is
   * not loaded (nothing can draw then). */
  VtkMapper::Pointer
  CreateMapper(DataNode * node, DataNode::MapperSlotId slot) override;
  /** How CreateMapper makes a vessel tree 3D mapper bound to a node: the
   * module's drawing part installs it when it loads (HXRenderingRegistration). */
  static void
  SetVesselTreeMapperCreator(std::function<VtkMapper::Pointer(DataNode *)> creator);
  /** For a node holding a VesselTreeData: "visible" true, "VesselTreeLookupTable"
   * computed from the tree, "Render skeleton" false. Other nodes are left alone. */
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
  /** "itk version 4.5.1" */
  virtual const char *
  GetITKSourceVersion() const;
  /** "Core Object Factory" */
  virtual const char *
  GetDescription() const;

protected:
  HXCoreObjectFactory();
  ~HXCoreObjectFactory() override = default;

private:
  void
  RegisterIOFactories();
  void
  CreateFileExtensionsMap();

  MultimapType m_FileExtensionsMap;
  MultimapType m_SaveFileExtensionsMap;
  std::string m_FileExtensions;
  std::string m_SaveFileExtensions;
};
} // namespace vemo

/** Hands one HXCoreObjectFactory to the framework's core object factory. Only
 * the first call in the process registers; later calls (also after
 * UnRegisterHXCoreObjectFactory()) do nothing. */
void
RegisterHXCoreObjectFactory();
/** Removes the factory that RegisterHXCoreObjectFactory() registered, if any. */
void
UnRegisterHXCoreObjectFactory();

#endif
