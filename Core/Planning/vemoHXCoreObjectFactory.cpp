/*
 * Supplies the module's object factory to the framework. Each constructed factory adds a vessel
 * tree file writer, and the first one in the process also registers the IO factories and fills the
 * load and save pattern maps from two static tables. CreateMapper can only hand out a 3D mapper
 * through a creator function kept in a function-local static, which the drawing library installs
 * with SetVesselTreeMapperCreator; until then it returns null. The free functions
 * RegisterHXCoreObjectFactory and UnRegisterHXCoreObjectFactory keep one instance in a file-scope
 * pointer and pass that same instance to and from the core object factory, registering at most
 * once per process.
 */
#include "vemoHXCoreObjectFactory.h"

#include <utility>

#include "vemoCoreObjectFactory.h"
#include "vemoLogger.h"
#include "vemoProperties.h"
#include "vemoSorvanSceneIOReaderFactory.h"
#include "vemoVesselTreeData.h"
#include "vemoHXFileIOFactory.h"
#include "vemoVesselTreeFileWriter.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeToLookupTableFilter.h"

namespace
{
/** Set by the first factory constructor: it alone registers the IO factories and fills the maps. */
bool alreadyDone = false;
/** Set by the first RegisterHXCoreObjectFactory(); never reset. */
bool oneHXCoreObjectFactoryRegistered = false;
// Keeps the registered instance alive and lets UnRegisterHXCoreObjectFactory hand the very same
// pointer back to the core object factory.
vemo::HXCoreObjectFactory::Pointer registeredFactory;

/** Installed by the module's drawing part when it loads. */
std::function<vemo::VtkMapper::Pointer(vemo::DataNode *)> &
VesselTreeMapperCreator()
{
  // A function-local static is built on first use, so the drawing library's load-time installer
  // can assign it even if it runs before this file's namespace-scope objects are initialised.
  static std::function<vemo::VtkMapper::Pointer(vemo::DataNode *)> creator;
  return creator;
}
} // namespace

namespace vemo
{
HXCoreObjectFactory::HXCoreObjectFactory()
{
  // Runs for every instance, outside the guard below, so each factory carries its own writer.
  m_FileWriters.push_back(VesselTreeFileWriter::New().GetPointer());
  // Later instances skip this block, so their maps stay empty and their GetFileExtensions and
  // GetSaveFileExtensions return empty strings.
  if (!alreadyDone)
  {
    // The start-up record keeps the source path and line it has always
    // carried (log readers match on them), wherever the file lives.
    ornlog_at(Logger::Level::Info, "Core/Algorithms/vemoHXCoreObjectFactory", 52, "HXCoreObjectFactory")
      << "HXCoreObjectFactory c'tor";
    this->RegisterIOFactories();
    this->CreateFileExtensionsMap();
    alreadyDone = true;
  }
}

void
HXCoreObjectFactory::RegisterIOFactories()
{
  itk::ObjectFactoryBase::RegisterFactory(SorvanSceneIOReaderFactory::New());
  // The vessel tree file reader's factory (once per process) and the module's further formats.
  RegisterHXFileIOFactories();
}

void
HXCoreObjectFactory::CreateFileExtensionsMap()
{
  // Some patterns appear twice with different descriptions, for example "*.stl" as "Surface files"
  // and as "STL files"; emplace adds a separate multimap entry for each rather than replacing the
  // earlier one.
  static const std::pair<const char *, const char *> load[] = {
    { "*.rs", "Scene descriptions" },  { "*.seq", "KORB Pic" },           { "*.pic", "KORB Pic" },
    { "*.pic.gz", "KORB Pic" },        { "*.mhd", "MetaImage" },          { "*.seq.gz", "KORB Pic" },
    { "*.mps", "Point sets" },         { "*.stl", "Surface files" },      { "*.vtk", "Surface files" },
    { "*.vtp", "Surface files" },      { "*.obj", "Surface files" },      { "*.stl", "STL files" },
    { "*.vtk", "VTK surface files" },  { "*.pvtk", "VTK image files" },   { "*.ves", "Vessel files" },
    { "*.uvg", "Vessel files" },       { "*.dvg", "Vessel files" },       { "*.par", "PAR/REC files" },
    { "hpsonos.db", "DSR files" },     { "HPSONOS.DB", "DSR files" },     { "*.VOL", "GE US files" },
    { "*.V00", "GE US files" },        { "*.dcm", "DICOM files" },        { "*.gdcm", "DICOM files" },
    { "*.dc3", "DICOM files" },        { "*.ima", "DICOM files" },        { "*.nii", "NIfTI format" },
    { "*.png", "Sets of 2D slices" },  { "*.bmp", "Sets of 2D slices" },  { "*.jpg", "Sets of 2D slices" },
    { "*.jpeg", "Sets of 2D slices" }, { "*.tiff", "Sets of 2D slices" }, { "*.tif", "Sets of 2D slices" },
  };
  static const std::pair<const char *, const char *> save[] = {
    { "*.nrrd", "Nearly Raw Raster Data" }, { "*.mhd", "MetaImage" },          { "*.vtk", "Surface Files" },
    { "*.vti", "VTK Image Data Files" },    { "*.hdr", "Image Header Files" }, { "*.png", "Sets of 2D slices" },
    { "*.tiff", "Sets of 2D slices" },      { "*.tif", "Sets of 2D slices" },  { "*.jpg", "Sets of 2D slices" },
    { "*.jpeg", "Sets of 2D slices" },      { "*.bmp", "Sets of 2D slices" },  { "*.dcm", "Sets of 2D slices" },
    { "*.gipl", "UMDS GIPL Format Files" }, { "*.nii", "NIfTI format" },       { "*.spr", "Stimulate Files" },
    { "*.lsm", "Microscope Images" },
  };
  for (const auto & [pattern, description] : load)
  {
    m_FileExtensionsMap.emplace(pattern, description);
  }
  for (const auto & [pattern, description] : save)
  {
    m_SaveFileExtensionsMap.emplace(pattern, description);
  }
}

VtkMapper::Pointer
HXCoreObjectFactory::CreateMapper(DataNode * node, DataNode::MapperSlotId slot)
{
  // A null node, any slot other than Standard3D, or data that is not a VesselTreeData all give
  // null, so other factories can supply the mapper.
  if (slot != DataNode::Standard3D || node == nullptr || dynamic_cast<VesselTreeData *>(node->GetData()) == nullptr)
  {
    return nullptr;
  }
  const auto & creator = VesselTreeMapperCreator();
  // The std::function stays empty until the drawing library installs a creator, and calling an
  // empty one would throw std::bad_function_call.
  if (!creator)
  {
    return nullptr;
  }
  return creator(node);
}

void
HXCoreObjectFactory::SetVesselTreeMapperCreator(std::function<VtkMapper::Pointer(DataNode *)> creator)
{
  // Assignment replaces any earlier creator, so the last installer wins.
  VesselTreeMapperCreator() = std::move(creator);
}

void
HXCoreObjectFactory::SetDefaultProperties(DataNode * node)
{
  // A null node is accepted and, like a node holding non-vessel data, is left untouched.
  auto * tree = node != nullptr ? dynamic_cast<VesselTreeData *>(node->GetData()) : nullptr;
  if (tree == nullptr)
  {
    return;
  }
  node->SetProperty("visible", BoolProperty::New(true));

  auto filter = VesselTreeToLookupTableFilter::New();
  filter->SetInput(tree);
  // The filter runs synchronously here, so the table is complete before it is stored in the
  // property.
  filter->Update();
  LookupTable::Pointer output = filter->GetOutput();
  // Detaching the output means later updates of the filter cannot regenerate the table, and the
  // table outlives the filter once the filter goes out of scope.
  output->DisconnectPipeline();
  auto property = VesselTreeLookupTableProperty::New();
  // If the filter output is not a VesselTreeLookupTable, the property is still set on the node,
  // only with its default value.
  if (auto * table = dynamic_cast<VesselTreeLookupTable *>(output.GetPointer()))
  {
    property->SetValue(table);
  }
  node->SetProperty("VesselTreeLookupTable", property);
  node->SetProperty("Render skeleton", BoolProperty::New(false));
}

CoreObjectFactoryBase::MultimapType
HXCoreObjectFactory::GetFileExtensionsMap()
{
  return m_FileExtensionsMap;
}

CoreObjectFactoryBase::MultimapType
HXCoreObjectFactory::GetSaveFileExtensionsMap()
{
  return m_SaveFileExtensionsMap;
}

const char *
HXCoreObjectFactory::GetFileExtensions()
{
  // Rebuilds the member string from the map on every call; the returned pointer stays valid until
  // the next call or until the factory is destroyed.
  CreateFileExtensions(m_FileExtensionsMap, m_FileExtensions);
  return m_FileExtensions.c_str();
}

const char *
HXCoreObjectFactory::GetSaveFileExtensions()
{
  CreateFileExtensions(m_SaveFileExtensionsMap, m_SaveFileExtensions);
  return m_SaveFileExtensions.c_str();
}

const char *
HXCoreObjectFactory::GetITKSourceVersion() const
{
  return "itk version 4.5.1";
}

const char *
HXCoreObjectFactory::GetDescription() const
{
  return "Core Object Factory";
}
} // namespace vemo

void
RegisterHXCoreObjectFactory()
{
  // The flag is never cleared, so after UnRegisterHXCoreObjectFactory this function no longer
  // registers anything.
  if (oneHXCoreObjectFactoryRegistered)
  {
    return;
  }
  registeredFactory = vemo::HXCoreObjectFactory::New();
  vemo::CoreObjectFactory::GetInstance()->RegisterExtraFactory(registeredFactory);
  oneHXCoreObjectFactoryRegistered = true;
}

void
UnRegisterHXCoreObjectFactory()
{
  // The null check makes a second unregister, or one without a prior register, a no-op.
  if (registeredFactory.IsNotNull())
  {
    vemo::CoreObjectFactory::GetInstance()->UnRegisterExtraFactory(registeredFactory);
    registeredFactory = nullptr;
  }
}
