/*
 * Keeps one process-wide factory whose answers combine its own file patterns with those of the
 * extra factories that modules register. Each registration is paired with a MapperCreators
 * creator, and its id is kept so that unregistering can remove it. Mapper lookups ask the extra
 * factories newest first, while default properties go to all of them oldest first.
 */
#include "vemoCoreObjectFactory.h"

#include <algorithm>

namespace vemo
{
CoreObjectFactory *
CoreObjectFactory::GetInstance()
{
  // Built once, on the first call; the static Pointer owns the instance until exit.
  static const Pointer instance = []
  {
    Pointer factory = new CoreObjectFactory;
    // new leaves the reference count at 1 and the Pointer raises it to 2. UnRegister drops it
    // back, so the Pointer is the only owner.
    factory->UnRegister();
    return factory;
  }();
  return instance;
}

CoreObjectFactory::CoreObjectFactory()
{
  // The formats the framework's own readers and writers handle.
  m_FileExtensionsMap = {
    { "*.pic", "Pic images" },      { "*.pic.gz", "Pic images" }, { "*.nii", "NIfTI images" },
    { "*.nii.gz", "NIfTI images" }, { "*.nrrd", "NRRD images" },  { "*.nhdr", "NRRD images" },
    { "*.mhd", "MetaImage" },       { "*.mha", "MetaImage" },     { "*.png", "PNG images" },
    { "*.vtp", "Surface files" },   { "*.vtk", "Surface files" }, { "*.stl", "Surface files" },
    { "*.obj", "Surface files" },   { "*.mps", "Point sets" },
  };
  // Saving lists fewer patterns than loading: "*.nhdr", "*.mha", "*.png" and "*.obj" are read
  // only.
  m_SaveFileExtensionsMap = {
    { "*.pic", "Pic images" },      { "*.pic.gz", "Pic images" }, { "*.nii", "NIfTI images" },
    { "*.nii.gz", "NIfTI images" }, { "*.nrrd", "NRRD images" },  { "*.mhd", "MetaImage" },
    { "*.vtp", "Surface files" },   { "*.vtk", "Surface files" }, { "*.stl", "Surface files" },
    { "*.mps", "Point sets" },
  };
}

void
CoreObjectFactory::RegisterExtraFactory(CoreObjectFactoryBase * factory)
{
  // Accepting the instance itself would put it in its own list, so its CreateMapper would call
  // itself without end.
  if (factory == nullptr || factory == this)
  {
    return;
  }
  // Duplicates are found by pointer, so registering the same factory twice leaves one entry and
  // one creator.
  const auto known = std::find_if(m_ExtraFactories.begin(),
                                  m_ExtraFactories.end(),
                                  [factory](const ExtraFactory & e) { return e.factory.GetPointer() == factory; });
  if (known != m_ExtraFactories.end())
  {
    return;
  }
  // The creator holds the factory alive until it is unregistered below.
  CoreObjectFactoryBase::Pointer held = factory;
  const MapperCreators::CreatorId creator = MapperCreators::Register(
    [held](DataNode * node, DataNode::MapperSlotId slot) { return held->CreateMapper(node, slot); });
  m_ExtraFactories.push_back({ held, creator });
  this->Modified();
}

void
CoreObjectFactory::UnRegisterExtraFactory(CoreObjectFactoryBase * factory)
{
  const auto known = std::find_if(m_ExtraFactories.begin(),
                                  m_ExtraFactories.end(),
                                  [factory](const ExtraFactory & e) { return e.factory.GetPointer() == factory; });
  if (known == m_ExtraFactories.end())
  {
    return;
  }
  // The stored id removes exactly the creator that this registration added.
  MapperCreators::Unregister(known->creator);
  m_ExtraFactories.erase(known);
  this->Modified();
}

std::vector<CoreObjectFactoryBase *>
CoreObjectFactory::GetExtraFactories() const
{
  std::vector<CoreObjectFactoryBase *> factories;
  for (const ExtraFactory & extra : m_ExtraFactories)
  {
    factories.push_back(extra.factory);
  }
  return factories;
}

VtkMapper::Pointer
CoreObjectFactory::CreateMapper(DataNode * node, DataNode::MapperSlotId slot)
{
  // Newest first: a later module can take over data that an earlier one also handles.
  for (auto extra = m_ExtraFactories.rbegin(); extra != m_ExtraFactories.rend(); ++extra)
  {
    if (VtkMapper::Pointer mapper = extra->factory->CreateMapper(node, slot))
    {
      return mapper;
    }
  }
  return nullptr;
}

void
CoreObjectFactory::SetDefaultProperties(DataNode * node)
{
  if (node == nullptr)
  {
    return;
  }
  // Copy first: a factory may register or remove factories while it runs.
  const std::vector<ExtraFactory> extras = m_ExtraFactories;
  for (const ExtraFactory & extra : extras)
  {
    extra.factory->SetDefaultProperties(node);
  }
}

CoreObjectFactory::MultimapType
CoreObjectFactory::GetFileExtensionsMap()
{
  MultimapType all = m_FileExtensionsMap;
  // The multimap keeps duplicates, so a pattern listed by both the framework and a module appears
  // twice here. CreateFileExtensions lists it once.
  for (const ExtraFactory & extra : m_ExtraFactories)
  {
    const MultimapType map = extra.factory->GetFileExtensionsMap();
    all.insert(map.begin(), map.end());
  }
  return all;
}

CoreObjectFactory::MultimapType
CoreObjectFactory::GetSaveFileExtensionsMap()
{
  MultimapType all = m_SaveFileExtensionsMap;
  for (const ExtraFactory & extra : m_ExtraFactories)
  {
    const MultimapType map = extra.factory->GetSaveFileExtensionsMap();
    all.insert(map.begin(), map.end());
  }
  return all;
}

const char *
CoreObjectFactory::GetFileExtensions()
{
  // The string is rebuilt on each call, so the returned pointer is valid only until the next call
  // of this method.
  CreateFileExtensions(this->GetFileExtensionsMap(), m_FileExtensions);
  return m_FileExtensions.c_str();
}

const char *
CoreObjectFactory::GetSaveFileExtensions()
{
  CreateFileExtensions(this->GetSaveFileExtensionsMap(), m_SaveFileExtensions);
  return m_SaveFileExtensions.c_str();
}
} // namespace vemo
