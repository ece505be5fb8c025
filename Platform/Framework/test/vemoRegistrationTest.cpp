/*
 * Unit tests for registration and lookup services that need no display. Two tests change
 * process-wide registries: the CoreObjectFactory singleton and the ModuleRegistry. Each of those
 * tests unregisters what it registered, so later tests start from the same state. Factory
 * registration is checked through default properties, the mapper factory and merged file patterns.
 * The other tests cover the file filter string, data storage marking, strict XML number
 * attributes, safe file names and module identifiers.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <tinyxml.h>

#include "vemoCoreObjectFactory.h"
#include "vemoDataStorage.h"
#include "vemoMapperFactory.h"
#include "vemoModuleRegistry.h"
#include "vemoProperties.h"
#include "vemoSafeFileName.h"
#include "vemoSurface.h"
#include "vemoSurfaceVtkMapper3D.h"
#include "vemoXmlAttributes.h"

namespace vemo
{
namespace
{
/** An extra factory that records what it is asked and claims surfaces in 2D. */
class RecordingFactory : public CoreObjectFactoryBase
{
public:
  vemoClassMacro(RecordingFactory, CoreObjectFactoryBase);
  itkFactorylessNewMacro(Self);

  // Returns a mapper only for the 2D slot of a node holding a Surface. Every other request gets
  // null, so the core factory has to get that mapper from somewhere else.
  VtkMapper::Pointer
  CreateMapper(DataNode * node, DataNode::MapperSlotId slot) override
  {
    if (slot == DataNode::Standard2D && node != nullptr && dynamic_cast<Surface *>(node->GetData()) != nullptr)
    {
      return SurfaceVtkMapper3D::New().GetPointer();
    }
    return nullptr;
  }
  void
  SetDefaultProperties(DataNode * node) override
  {
    // Each factory overwrites "set by", so after several factories have run, the value shows which
    // one ran last.
    node->SetStringProperty("set by", m_Tag);
  }
  const char *
  GetFileExtensions() override
  {
    return "";
  }
  MultimapType
  GetFileExtensionsMap() override
  {
    // A single pattern. With two factories registered, the merged multimap holds it twice.
    return { { "*.abc", "ABC files" } };
  }
  const char *
  GetSaveFileExtensions() override
  {
    return "";
  }
  MultimapType
  GetSaveFileExtensionsMap() override
  {
    return {};
  }
  std::string m_Tag;
};

TEST(CoreObjectFactory, ExtraFactoriesServeMappersDefaultsAndPatterns)
{
  CoreObjectFactory * core = CoreObjectFactory::GetInstance();
  ASSERT_EQ(core, CoreObjectFactory::GetInstance());
  auto first = RecordingFactory::New();
  first->m_Tag = "first";
  auto second = RecordingFactory::New();
  second->m_Tag = "second";
  core->RegisterExtraFactory(first);
  // Registering the same factory a second time must not add a second entry: three calls leave two
  // factories.
  core->RegisterExtraFactory(first);
  core->RegisterExtraFactory(second);
  EXPECT_EQ(core->GetExtraFactories().size(), 2u);

  auto node = DataNode::New();
  node->SetData(Surface::New());
  core->SetDefaultProperties(node);
  std::string setBy;
  EXPECT_TRUE(node->GetStringProperty("set by", setBy));
  // Both factories run in registration order, so the second one's tag overwrites the first.
  EXPECT_EQ(setBy, "second"); // every factory, in registration order

  // Renderers find an extra factory's mapper through the mapper registry.
  EXPECT_TRUE(MapperFactory::CreateMapper(node, DataNode::Standard2D).IsNotNull());
  // The merged multimap keeps the duplicate pattern from each factory rather than folding the two
  // into one.
  EXPECT_EQ(core->GetFileExtensionsMap().count("*.abc"), 2u);
  EXPECT_NE(std::string(core->GetFileExtensions()).find("ABC files (*.abc)"), std::string::npos);

  core->UnRegisterExtraFactory(first);
  core->UnRegisterExtraFactory(second);
  // Unregistering a factory that is no longer registered must do nothing.
  core->UnRegisterExtraFactory(second);
  EXPECT_TRUE(core->GetExtraFactories().empty());
  // With the extra factories gone, nothing else supplies a 2D mapper for a Surface.
  EXPECT_TRUE(MapperFactory::CreateMapper(node, DataNode::Standard2D).IsNull());
}

TEST(CoreObjectFactory, FileExtensionsFilterListsEveryPatternWithItsDescription)
{
  std::string filter = "stale";
  // An empty map must reset the output to an empty string rather than leave the old text.
  CoreObjectFactoryBase::CreateFileExtensions({}, filter);
  EXPECT_EQ(filter, "");
  CoreObjectFactoryBase::CreateFileExtensions({ { "*.vtk", "Surface files" },
                                                { "*.stl", "Surface files" },
                                                { "*.stl", "STL files" },
                                                { "*.ves", "Vessel files" } },
                                              filter);
  // Traced: "all" lists each distinct pattern once, sorted. Then comes one group per description,
  // in order of first appearance, with that group's patterns sorted. So "Surface files" gets *.stl
  // *.vtk even though *.vtk was given first.
  EXPECT_EQ(filter, "all (*.stl *.ves *.vtk);;Surface files (*.stl *.vtk);;STL files (*.stl);;Vessel files (*.ves)");
}

TEST(DataStorage, AddedNodesAreMarkedAsManaged)
{
  auto storage = DataStorage::New();
  auto node = DataNode::New();
  bool managed = false;
  EXPECT_FALSE(node->GetBoolProperty("IsDataStoreManaged", managed));
  storage->Add(node);
  EXPECT_TRUE(node->GetBoolProperty("IsDataStoreManaged", managed) && managed);
}

TEST(XmlAttributes, RealsReadBackExactlyAndParsingIsStrict)
{
  // The float-cast 0.8 and the long mantissas pass only if enough digits are written for the text
  // to parse back to the identical double.
  const double values[] = { 0.1, 1.0 / 3.0, -2.5e-7, 1.0e300, 127.5, 0.0, static_cast<float>(0.8), 1234.567890123456 };
  for (double value : values)
  {
    TiXmlElement element("e");
    SetRealAttribute(element, "v", value);
    // NaN compares unequal to everything, so a read that leaves the value untouched cannot pass by
    // accident.
    double read = std::nan("");
    EXPECT_TRUE(GetRealAttribute(element, "v", read)) << element.Attribute("v");
    EXPECT_EQ(read, value) << element.Attribute("v");
  }
  // The whole text must be a number: a leading plus is accepted, while a decimal comma, trailing
  // letters, a leading space and an empty string are rejected.
  const std::pair<const char *, bool> realCases[] = {
    { "1.5", true },   { "+2", true }, { "-1e-3", true }, { "0.500000", true }, { "1,5", false },
    { "1.5x", false }, { "", false },  { " 1", false },   { "abc", false },
  };
  for (const auto & [text, valid] : realCases)
  {
    TiXmlElement element("e");
    element.SetAttribute("v", text);
    double read = 0.0;
    EXPECT_EQ(GetRealAttribute(element, "v", read), valid) << text;
  }
  const std::pair<const char *, bool> intCases[] = {
    { "42", true }, { "-7", true }, { "12abc", false }, { "1.0", false }, { "99999999999", false }, { "", false },
  };
  for (const auto & [text, valid] : intCases)
  {
    TiXmlElement element("e");
    element.SetAttribute("v", text);
    int read = 0;
    EXPECT_EQ(GetIntAttribute(element, "v", read), valid) << text;
  }
  TiXmlElement element("e");
  double untouched = 3.0;
  // A missing attribute returns false and leaves the output variable as it was.
  EXPECT_FALSE(GetRealAttribute(element, "missing", untouched));
  EXPECT_EQ(untouched, 3.0);
}

TEST(SafeFileName, NamesStayInsideTheirFolder)
{
  // Each expected result has the input's length. Slashes, backslashes, the newline and the dots of
  // a ".." become '_', while the dots inside "liver.pic.gz" and spaces are kept.
  const std::pair<const char *, const char *> cases[] = {
    { "liver", "liver" }, { "liver.pic.gz", "liver.pic.gz" },
    { "../up", "___up" }, { "/etc/passwd", "_etc_passwd" },
    { "a\\b", "a_b" },    { "..", "__" },
    { "x\ny", "x_y" },    { "Segment VIII", "Segment VIII" },
  };
  for (const auto & [name, expected] : cases)
  {
    EXPECT_EQ(MakeSafeFileName(name), expected) << name;
    EXPECT_TRUE(IsPlainFileName(MakeSafeFileName(name))) << name;
  }
  // Empty names, "." and "..", and anything containing a slash or a backslash are rejected.
  for (const char * unsafe : { "", ".", "..", "../x", "/abs", "sub/x", "a\\b" })
  {
    EXPECT_FALSE(IsPlainFileName(unsafe)) << unsafe;
  }
}

TEST(ModuleRegistry, RegistersWithFreshIdentifiers)
{
  ModuleInfo a;
  a.name = "registry-test-a";
  ModuleInfo b;
  b.name = "registry-test-b";
  // Registering the same module twice and registering null must both be tolerated. Identifiers are
  // expected to be positive and to increase in registration order.
  ModuleRegistry::Register(&a);
  ModuleRegistry::Register(&a);
  ModuleRegistry::Register(&b);
  ModuleRegistry::Register(nullptr);
  EXPECT_GT(a.id, 0);
  EXPECT_GT(b.id, a.id);
  EXPECT_EQ(ModuleRegistry::GetModule("registry-test-a"), &a);
  EXPECT_EQ(ModuleRegistry::GetModule(b.id), &b);
  ModuleRegistry::UnRegister(&a);
  // UnRegister resets the module's id to 0 and removes it from lookup by name.
  EXPECT_EQ(a.id, 0);
  EXPECT_EQ(ModuleRegistry::GetModule("registry-test-a"), nullptr);
  ModuleRegistry::UnRegister(&b);
  EXPECT_EQ(ModuleRegistry::GetModule(b.id), nullptr);
}
} // namespace
} // namespace vemo
