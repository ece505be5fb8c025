/*
 * Tests how the HX core object factory registers with the global core object factory, the file
 * patterns and filter texts its first instance builds, the mappers and default properties it gives
 * vessel-tree nodes, and the module's entry in the module registry. RegisteredHXFactories scans
 * the global factory's extra factories, so a test can count HX registrations before and after each
 * call. The start-up tests share process state and depend on the order they run in. The first
 * expects nothing registered yet and sees the constructor log. The last unregisters for good,
 * after which registering again has no effect. MakeTreeNode gives the vessel-tree input that the
 * mapper and property tests need.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vemoCoreObjectFactory.h"
#include "vemoDataNodeFactory.h"
#include "vemoHXCoreObjectFactory.h"
#include "vemoHXModule.h"
#include "vemoImage.h"
#include "vemoLogCapture.h"
#include "vemoMapperFactory.h"
#include "vemoProperties.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeToLookupTableFilter.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

namespace vemo
{
namespace
{
// Keeps only the extra factories whose dynamic type is an HX factory, so the size of the result is
// the number of HX registrations.
std::vector<HXCoreObjectFactory *>
RegisteredHXFactories()
{
  std::vector<HXCoreObjectFactory *> found;
  for (CoreObjectFactoryBase * factory : CoreObjectFactory::GetInstance()->GetExtraFactories())
  {
    if (auto * hx = dynamic_cast<HXCoreObjectFactory *>(factory))
    {
      found.push_back(hx);
    }
  }
  return found;
}

DataNode::Pointer
MakeTreeNode()
{
  // A node holding vessel tree data built from the small test tree, which is the case the factory
  // treats as a vessel tree.
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeSmallTree(), 0);
  auto node = DataNode::New();
  node->SetData(data);
  return node;
}

// Runs first: the first factory of the process logs, registers the IO
// factories and fills the maps; registration happens once per process.
TEST(HXModuleStartUp, RegisterOnceAndTheFirstFactoryFillsItsMaps)
{
  // The constructor log checked below is only captured if the first instance is created inside
  // this test, so nothing may be registered before it.
  ASSERT_TRUE(RegisteredHXFactories().empty());
  LogCapture capture;
  RegisterHXCoreObjectFactory();
  // The repeated call must leave exactly one HX factory in the list and log the constructor only
  // once.
  RegisterHXCoreObjectFactory();
  const auto registered = RegisteredHXFactories();
  ASSERT_EQ(registered.size(), 1u);
  HXCoreObjectFactory * factory = registered[0];

  const auto records = capture.LogRecords();
  const auto logged = std::count_if(
    records.begin(), records.end(), [](const Logger::Record & r) { return r.message == "HXCoreObjectFactory c'tor"; });
  EXPECT_EQ(logged, 1);
  const auto record = std::find_if(
    records.begin(), records.end(), [](const Logger::Record & r) { return r.message == "HXCoreObjectFactory c'tor"; });
  ASSERT_NE(record, records.end());
  EXPECT_EQ(record->level, Logger::Level::Info);
  // The record carries the source location of the logging call, so moving or renaming that
  // statement changes the path, line or function checked here.
  EXPECT_EQ(record->sourcePath, "Core/Algorithms/vemoHXCoreObjectFactory");
  EXPECT_EQ(record->line, 52);
  EXPECT_EQ(record->function, "HXCoreObjectFactory");

  // A pattern can map to several descriptions, so equal_range collects all of them; "*.stl"
  // appears both under "Surface files" and under its own entry, in the order the expected vectors
  // fix.
  const auto load = factory->GetFileExtensionsMap();
  // This counts entries rather than distinct patterns, so a pattern listed under two descriptions
  // counts twice.
  EXPECT_EQ(load.size(), 33u);
  const auto range = [&load](const char * pattern)
  {
    std::vector<std::string> descriptions;
    for (auto [it, end] = load.equal_range(pattern); it != end; ++it)
    {
      descriptions.push_back(it->second);
    }
    return descriptions;
  };
  EXPECT_EQ(range("*.stl"), (std::vector<std::string>{ "Surface files", "STL files" }));
  EXPECT_EQ(range("*.vtk"), (std::vector<std::string>{ "Surface files", "VTK surface files" }));
  EXPECT_EQ(range("*.rs"), (std::vector<std::string>{ "Scene descriptions" }));
  EXPECT_EQ(range("HPSONOS.DB"), (std::vector<std::string>{ "DSR files" }));
  const auto save = factory->GetSaveFileExtensionsMap();
  EXPECT_EQ(save.size(), 16u);
  // The save map is checked with find, which looks at one entry; its descriptions use their own
  // spelling, such as "Surface Files".
  EXPECT_EQ(save.find("*.vtk")->second, "Surface Files");

  // Every pattern appears in the filter texts with its description.
  const std::string filter = factory->GetFileExtensions();
  // Each load entry must show up in the filter text both as a pattern and as its description
  // followed by " (", the form in which a description introduces its patterns.
  for (const auto & [pattern, description] : load)
  {
    EXPECT_NE(filter.find(pattern), std::string::npos) << pattern;
    EXPECT_NE(filter.find(description + " ("), std::string::npos) << description;
  }
  EXPECT_NE(std::string(factory->GetSaveFileExtensions()).find("Microscope Images (*.lsm)"), std::string::npos);

  EXPECT_STREQ(factory->GetNameOfClass(), "HXCoreObjectFactory");
  EXPECT_STREQ(factory->GetDescription(), "Core Object Factory");
  EXPECT_STREQ(factory->GetITKSourceVersion(), "itk version 4.5.1");
  ASSERT_EQ(factory->GetFileWriters().size(), 1u);
  EXPECT_STREQ(factory->GetFileWriters().front()->GetNameOfClass(), "VesselTreeFileWriter");

  // Further instances have a writer but no patterns and log nothing.
  capture.Clear();
  // CreateAnother returns a LightObject, hence the cast; only the first instance of the process
  // fills the maps and logs, so this one has empty maps but still gets its writer.
  const itk::LightObject::Pointer made = factory->CreateAnother();
  auto * another = dynamic_cast<HXCoreObjectFactory *>(made.GetPointer());
  ASSERT_NE(another, nullptr);
  EXPECT_TRUE(another->GetFileExtensionsMap().empty());
  EXPECT_TRUE(another->GetSaveFileExtensionsMap().empty());
  EXPECT_EQ(another->GetFileWriters().size(), 1u);
  EXPECT_FALSE(capture.HasLog("HXCoreObjectFactory c'tor"));
}

TEST(HXModuleStartUp, RegisteredFactoryServesFileLoadingAndRenderers)
{
  // Calling register again lets this test run on its own; the first test shows that a repeated
  // call adds no second factory.
  RegisterHXCoreObjectFactory();
  // The ".ves" extension is what selects the vessel tree reader registered with the factory.
  const std::string path = (std::filesystem::temp_directory_path() / "vemoHXCoreObjectFactoryTest_tree.ves").string();
  {
    // The inner scope closes and flushes the stream before the loader opens the file.
    std::ofstream stream(path);
    stream << testtrees::MakeSmallTree();
  }
  // The registered IO factory reads ".ves"; the loaded node gets the module's defaults.
  auto loader = DataNodeFactory::New();
  loader->SetFileName(path);
  loader->Update();
  // The file can go right after Update, since the checks below only use the node that was already
  // read.
  std::filesystem::remove(path);
  DataNode * node = loader->GetOutput();
  ASSERT_NE(node, nullptr);
  bool value = false;
  // "visible" true and "Render skeleton" false are the values SetDefaultProperties gives, so the
  // loader must apply the module's defaults.
  EXPECT_TRUE(node->GetBoolProperty("visible", value) && value);
  EXPECT_TRUE(node->GetBoolProperty("Render skeleton", value) && !value);
  EXPECT_NE(dynamic_cast<VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable")), nullptr);

  // Renderers obtain the vessel tree mapper through the mapper registry.
  VtkMapper::Pointer mapper = MapperFactory::CreateMapper(node, DataNode::Standard3D);
  ASSERT_TRUE(mapper.IsNotNull());
  EXPECT_STREQ(mapper->GetNameOfClass(), "YetAnotherVesselTreeMapper3D");
}

TEST(HXCoreObjectFactory, CreatesTheVesselTreeMapperOnlyFor3DVesselTrees)
{
  auto factory = HXCoreObjectFactory::New();
  auto tree = MakeTreeNode();
  auto image = DataNode::New();
  image->SetData(Image::New());
  // A mapper comes only from a non-null node holding vessel tree data and asked for the 3D slot;
  // the 2D slot, image data, a node without data and a null node all give null.
  EXPECT_TRUE(factory->CreateMapper(tree, DataNode::Standard2D).IsNull());
  EXPECT_TRUE(factory->CreateMapper(image, DataNode::Standard3D).IsNull());
  EXPECT_TRUE(factory->CreateMapper(DataNode::New(), DataNode::Standard3D).IsNull());
  EXPECT_TRUE(factory->CreateMapper(nullptr, DataNode::Standard3D).IsNull());
  VtkMapper::Pointer mapper = factory->CreateMapper(tree, DataNode::Standard3D);
  ASSERT_NE(dynamic_cast<YetAnotherVesselTreeMapper3D *>(mapper.GetPointer()), nullptr);
  // The mapper is bound to the very node it was created for.
  EXPECT_EQ(mapper->GetDataNode(), tree.GetPointer());
}

TEST(HXCoreObjectFactory, DefaultPropertiesOnlyForVesselTrees)
{
  auto factory = HXCoreObjectFactory::New();
  auto bare = DataNode::New();
  auto image = DataNode::New();
  image->SetData(Image::New());
  image->SetIntProperty("layer", 2);
  // Nodes without vessel tree data and a null node are left as they are: the bare node keeps zero
  // properties and the image keeps only its "layer".
  factory->SetDefaultProperties(bare);
  factory->SetDefaultProperties(image);
  factory->SetDefaultProperties(nullptr);
  EXPECT_EQ(bare->GetPropertyList()->GetNumberOfProperties(), 0u);
  EXPECT_EQ(image->GetPropertyList()->GetNumberOfProperties(), 1u);

  auto tree = MakeTreeNode();
  // "visible" is set to false first to show that the defaults overwrite a value already on the
  // node.
  tree->SetBoolProperty("visible", false);
  factory->SetDefaultProperties(tree);
  bool value = false;
  EXPECT_TRUE(tree->GetBoolProperty("visible", value) && value);
  EXPECT_TRUE(tree->GetBoolProperty("Render skeleton", value) && !value);
  auto * property = dynamic_cast<VesselTreeLookupTableProperty *>(tree->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(property, nullptr);
  ASSERT_NE(property->GetValue(), nullptr);

  // The expected colours come from running the lookup table filter on the same tree data, so the
  // property must hold what that filter produces.
  auto filter = VesselTreeToLookupTableFilter::New();
  filter->SetInput(static_cast<VesselTreeData *>(tree->GetData()));
  filter->Update();
  const LookupTable & expected = *filter->GetOutput();
  EXPECT_TRUE(*property->GetValue() == expected);
  // The comparison above uses whatever operator== the value's type provides; this one calls
  // LookupTable's own operator== explicitly, and both must agree.
  EXPECT_TRUE(static_cast<const LookupTable &>(*property->GetValue()).LookupTable::operator==(expected))
    << "the per-vessel colours differ";
}

TEST(HXModuleStartUp, ModuleRegisteredWhileTheLibraryIsLoaded)
{
  // The module is found by name and must be the same object HXModule reports as its context.
  ModuleInfo * info = ModuleRegistry::GetModule("VemoHX");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, HXModule::GetModuleContext());
  EXPECT_GT(info->id, 0);
  EXPECT_EQ(info->libraryName, "VemoHX");
  EXPECT_NE(info->location.find("libVemoHX"), std::string::npos) << info->location;
  EXPECT_EQ(info->activatorHookName, "_us_module_activator_instance_VemoHX");
  // Only the hook's name is recorded; the hook pointer itself is unset.
  EXPECT_FALSE(info->activatorHook);
}

// Last: unregistering is final for the process.
TEST(HXModuleStartUp, UnRegisterIsFinal)
{
  // Registering first makes sure one factory is present to unregister, whatever ran before.
  RegisterHXCoreObjectFactory();
  ASSERT_EQ(RegisteredHXFactories().size(), 1u);
  UnRegisterHXCoreObjectFactory();
  EXPECT_TRUE(RegisteredHXFactories().empty());
  // A second unregister does no harm, and registering afterwards adds nothing back.
  UnRegisterHXCoreObjectFactory();
  RegisterHXCoreObjectFactory();
  EXPECT_TRUE(RegisteredHXFactories().empty());
  // With no HX factory left, the mapper registry no longer finds a mapper for a vessel tree.
  EXPECT_TRUE(MapperFactory::CreateMapper(MakeTreeNode(), DataNode::Standard3D).IsNull());
}
} // namespace
} // namespace vemo
