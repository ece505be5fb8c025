/*
 * Tests scene saving and loading through SorvanSceneIO on a fixture that provides a scratch
 * directory, a captured log and helpers to write and load scene files. Writing tests parse the
 * saved XML with TinyXML to check the Version header, the file names of SceneObject elements,
 * source identifiers and renderer-bound property lists. Property tests round-trip each property
 * kind through a one-node scene, or read handwritten property elements into a loaded node. Reading
 * tests write scene files by hand to check dependency order, missing and cyclic sources, versions,
 * malformed or deeply nested XML, and that data files must be regular files inside the scene
 * directory. The last tests cover the generic file reader and material descriptions.
 */
#include <fstream>

#include <sys/stat.h>

#include <tinyxml.h>
#include <vtkLookupTable.h>

#include "vemoColorProperty.h"
#include "vemoDataNodeFactory.h"
#include "vemoGroupTagProperty.h"
#include "vemoImage.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLookupTableProperty.h"
#include "vemoMaterial.h"
#include "vemoNodePredicateProperty.h"
#include "vemoPointSet.h"
#include "vemoProperties.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSorvanSceneFileReader.h"
#include "vemoSorvanSceneReaderV1.h"
#include "vemoSorvanSceneTestSupport.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVtkPropRenderer.h"
#include "vemoVtkScalarModeProperty.h"

namespace vemo
{
namespace
{
using scenetest::NamesOf;
using scenetest::SceneTest;

// The vector holds 4 * 3 * 2 = 24 bytes, one per voxel, all set to value.
Image::Pointer
MakeImage(unsigned char value = 7)
{
  auto image = Image::New();
  const unsigned int dimensions[3] = { 4, 3, 2 };
  image->Initialize(PixelType(PixelType::UChar), 3, dimensions);
  std::vector<unsigned char> voxels(24, value);
  image->SetVolume(voxels.data());
  return image;
}

// Data stays unset when null is given, so nodes without data can be saved too.
DataNode::Pointer
MakeNode(const std::string & name, BaseData * data = nullptr)
{
  auto node = DataNode::New();
  node->SetName(name);
  if (data != nullptr)
  {
    node->SetData(data);
  }
  return node;
}

/** The top-level "SceneObject" elements of a saved scene. */
std::vector<const TiXmlElement *>
SceneObjects(const TiXmlDocument & document)
{
  // Only direct children of the document named SceneObject are collected, in document order;
  // nested elements are not visited.
  std::vector<const TiXmlElement *> objects;
  for (const TiXmlElement * e = document.FirstChildElement("SceneObject"); e; e = e->NextSiblingElement("SceneObject"))
  {
    objects.push_back(e);
  }
  return objects;
}

// An absent attribute reads as "<missing>", so tests compare plain strings whether or not it
// exists.
std::string
AttributeOf(const TiXmlElement * element, const char * name)
{
  const char * value = element->Attribute(name);
  return value != nullptr ? value : "<missing>";
}

// ---------------------------------------------------------------- writing

TEST_F(SceneTest, HeaderAndDataFileNames)
{
  auto storage = DataStorage::New();
  // Two nodes named "liver" test a name clash, "tumor.pic.gz" and "x.gz" test how the data file
  // name is formed, and "empty" has no data.
  const std::pair<const char *, BaseData::Pointer> nodes[] = {
    { "liver", MakeImage().GetPointer() },          { "liver", MakeImage(9).GetPointer() },
    { "tumor.pic.gz", MakeImage().GetPointer() },   { "x.gz", MakeImage().GetPointer() },
    { "points.mps", PointSet::New().GetPointer() }, { "empty", nullptr },
  };
  for (const auto & [name, data] : nodes)
  {
    storage->Add(MakeNode(name, data));
  }
  auto sceneIO = SorvanSceneIO::New();
  EXPECT_TRUE(sceneIO->SaveScene(storage, "case.rs", Directory()));

  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(Path("case.rs")));
  const TiXmlElement * version = document.FirstChildElement("Version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(AttributeOf(version, "Writer"), "Core/IO/vemoSorvanSceneIO");
  EXPECT_EQ(AttributeOf(version, "CVSRevision"), "$Revision$");
  EXPECT_EQ(AttributeOf(version, "FileVersion"), "1");
  const auto objects = SceneObjects(document);
  ASSERT_EQ(objects.size(), 6u);
  // The first "liver" gets "liver.pic"; the second, clashing with it, gets a generated name
  // starting with "SorvanSceneObject_".
  EXPECT_EQ(AttributeOf(objects[0], "file"), "liver.pic");
  EXPECT_EQ(AttributeOf(objects[1], "file").rfind("SorvanSceneObject_", 0), 0u) << AttributeOf(objects[1], "file");
  // A ".pic.gz" name is shortened to ".pic", while "x.gz" keeps its ".gz" and has ".pic" appended.
  EXPECT_EQ(AttributeOf(objects[2], "file"), "tumor.pic");
  EXPECT_EQ(AttributeOf(objects[3], "file"), "x.gz.pic");
  EXPECT_EQ(AttributeOf(objects[4], "type"), "pointset");
  EXPECT_EQ(AttributeOf(objects[4], "file"), "points.mps");
  // A node without data is written with neither a type nor a file attribute.
  EXPECT_EQ(AttributeOf(objects[5], "type"), "<missing>");
  EXPECT_EQ(AttributeOf(objects[5], "file"), "<missing>");
  for (const char * file : { "liver.pic", "tumor.pic", "x.gz.pic", "points.mps" })
  {
    EXPECT_TRUE(std::filesystem::exists(Path(file))) << file;
  }
}

TEST_F(SceneTest, NothingToSave)
{
  auto storage = DataStorage::New();
  auto helper = MakeNode("helper", MakeImage());
  helper->SetBoolProperty("helper object", true);
  storage->Add(helper);
  // Clearing first leaves only the messages of the three calls below in the log.
  m_Log.Clear();
  EXPECT_FALSE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Directory()));
  EXPECT_FALSE(SorvanSceneIO::New()->SaveScene(nullptr, "case.rs", Directory()));
  EXPECT_FALSE(SorvanSceneIO::New()->SaveScene(storage, "", Directory()));
  const std::string errors = LogText();
  // Errors of the scene writer are log records with its source path.
  ASSERT_FALSE(m_Log.LogRecords().empty());
  // The last record comes from the empty file name call, which ran last.
  EXPECT_EQ(m_Log.LogRecords().back().sourcePath, "Core/IO/vemoSorvanSceneIO");
  EXPECT_EQ(m_Log.LogRecords().back().level, Logger::Level::Error);
  EXPECT_NE(errors.find("There's nothing in this scene! Won't save an empty file."), std::string::npos);
  EXPECT_NE(errors.find("No filename given. Not possible to save scene."), std::string::npos);
  // None of the failing calls may leave a file behind.
  EXPECT_TRUE(FilesInDirectory().empty());
}

TEST_F(SceneTest, SourcesAndIdentifiersOnlyAmongSavedNodes)
{
  auto storage = DataStorage::New();
  auto liver = MakeNode("liver");
  auto helper = MakeNode("helper");
  helper->SetBoolProperty("helper object", true);
  auto tumor = MakeNode("tumor");
  storage->Add(liver);
  storage->Add(helper);
  auto parents = DataStorage::SetOfObjects::New();
  parents->push_back(liver);
  parents->push_back(helper);
  storage->Add(tumor, parents);

  auto sceneIO = SorvanSceneIO::New();
  ASSERT_TRUE(sceneIO->SaveScene(storage, "case.rs", Directory()));
  // A second save by the same object writes each node once.
  ASSERT_TRUE(sceneIO->SaveScene(storage, "case.rs", Directory()));
  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(Path("case.rs")));
  const auto objects = SceneObjects(document);
  // The helper is left out, so only liver and tumor are written.
  ASSERT_EQ(objects.size(), 2u);
  const std::string uid = AttributeOf(objects[0], "DependenyUID");
  // liver gets an identifier because a saved node lists it as a source: "OBJECT_" plus 8
  // characters, 15 in all.
  EXPECT_EQ(uid.rfind("OBJECT_", 0), 0u) << uid;
  EXPECT_EQ(uid.size(), 15u);
  EXPECT_EQ(objects[0]->FirstChildElement("Source"), nullptr);
  // tumor is nobody's source, so it gets no identifier.
  EXPECT_EQ(AttributeOf(objects[1], "DependenyUID"), "<missing>");
  const TiXmlElement * source = objects[1]->FirstChildElement("Source");
  ASSERT_NE(source, nullptr);
  // The helper parent is dropped, leaving exactly one Source element, pointing at liver's
  // identifier.
  EXPECT_EQ(AttributeOf(source, "UID"), uid);
  EXPECT_EQ(source->NextSiblingElement("Source"), nullptr);

  const auto loaded = Load("case.rs");
  DataNode * loadedTumor = loaded->GetNamedNode("tumor");
  ASSERT_NE(loadedTumor, nullptr);
  // After loading, tumor's only source is liver.
  EXPECT_EQ(NamesOf(loaded->GetSources(loadedTumor)), (std::vector<std::string>{ "liver" }));
}

TEST_F(SceneTest, RendererSpecificListsByRendererName)
{
  auto renderer2D = VtkPropRenderer::New("scene-test.axial", DataNode::Standard2D);
  auto renderer3D = VtkPropRenderer::New("scene-test.3d", DataNode::Standard3D);
  auto storage = DataStorage::New();
  auto node = MakeNode("tree");
  node->SetBoolProperty("visible", false, renderer2D);
  // Creating the 3D list without content checks that empty renderer lists are not written.
  node->GetPropertyList(renderer3D); // made, but empty
  storage->Add(node);
  ASSERT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Directory()));

  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(Path("case.rs")));
  const TiXmlElement * object = SceneObjects(document).at(0);
  std::vector<std::string> windows;
  for (const TiXmlElement * list = object->FirstChildElement("PropertyList"); list;
       list = list->NextSiblingElement("PropertyList"))
  {
    windows.push_back(AttributeOf(list, "RenderWindow"));
  }
  // The axial list comes first, tagged with its renderer name; the second list has no RenderWindow
  // attribute and is the global list; no list is written for the 3D renderer.
  EXPECT_EQ(windows, (std::vector<std::string>{ "scene-test.axial", "<missing>" }));

  const auto storageLoaded = Load("case.rs");
  DataNode * loaded = storageLoaded->GetNamedNode("tree");
  ASSERT_NE(loaded, nullptr);
  bool visible = true;
  // The list is matched to the renderer by name; "visible" was set only there, so the global list
  // must not have it.
  EXPECT_TRUE(loaded->GetRendererPropertyList(renderer2D)->GetBoolProperty("visible", visible));
  EXPECT_FALSE(visible);
  EXPECT_EQ(loaded->GetRendererPropertyList(renderer3D), nullptr);
  EXPECT_EQ(loaded->GetPropertyList()->GetProperty("visible"), nullptr);
}

TEST_F(SceneTest, NodeNamesCannotLeaveTheSceneDirectory)
{
  const std::filesystem::path inner = m_Directory / "scene";
  std::filesystem::create_directories(inner);
  auto storage = DataStorage::New();
  for (const char * name : { "../escaped", "/tmp/absolute", "a\\b", ".." })
  {
    storage->Add(MakeNode(name, MakeImage()));
  }
  ASSERT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", inner.string()));
  std::vector<std::string> outside = FilesInDirectory();
  // Only the "scene" subfolder exists in the fixture directory afterwards, so no data file landed
  // beside it.
  EXPECT_EQ(outside, (std::vector<std::string>{ "scene" }));
  const auto loaded = Load("case.rs", true, nullptr, "scene");
  // Loaded from the subfolder, the nodes keep their original names.
  EXPECT_EQ(NamesOf(loaded->GetAll()), (std::vector<std::string>{ "../escaped", "/tmp/absolute", "a\\b", ".." }));
  // A /tmp/absolute.pic from earlier is tolerated; one newer than the scene file would mean the
  // name was used as a path.
  EXPECT_FALSE(std::filesystem::exists("/tmp/absolute.pic") && std::filesystem::last_write_time("/tmp/absolute.pic") >
                                                                 std::filesystem::last_write_time(inner / "case.rs"));
}

TEST_F(SceneTest, EmptyDirectoryMeansCurrentDirectory)
{
  const auto previous = std::filesystem::current_path();
  // The process working directory is changed for the two calls and restored before any check runs.
  std::filesystem::current_path(m_Directory);
  auto storage = DataStorage::New();
  storage->Add(MakeNode("liver", MakeImage()));
  EXPECT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", ""));
  auto loaded = DataStorage::New();
  EXPECT_TRUE(SorvanSceneIO::New()->LoadScene(loaded, "case.rs", ""));
  std::filesystem::current_path(previous);
  // Both the scene file and the data file are written into the working directory.
  EXPECT_EQ(FilesInDirectory(), (std::vector<std::string>{ "case.rs", "liver.pic" }));
  EXPECT_EQ(loaded->GetAll()->Size(), 1u);
}

TEST_F(SceneTest, UnwritableDataOrSceneFileIsReportedAsFailure)
{
  auto storage = DataStorage::New();
  storage->Add(MakeNode("empty image", Image::New())); // no voxels: the writer fails
  storage->Add(MakeNode("plain"));
  m_Log.Clear();
  EXPECT_FALSE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Directory()));
  // The folder does not exist, so writing the scene file itself fails.
  EXPECT_FALSE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Path("missing-folder")));
  const std::string errors = LogText();
  // The message quotes the path without extension and adds ".pic" after the closing quote.
  EXPECT_NE(errors.find("Error during attempt to write '" + Path("empty image") + "'.pic Exception says:\n"),
            std::string::npos)
    << errors;
  EXPECT_NE(errors.find("Some problems to write this node:"), std::string::npos);
  EXPECT_NE(
    errors.find("Could not write the scene file " + Path("missing-folder") + "/case.rs (No such file or directory)"),
    std::string::npos)
    << errors;
  // The scene file is still written, with the nodes that could be saved.
  EXPECT_EQ(NamesOf(Load("case.rs")->GetAll()), (std::vector<std::string>{ "plain" }));
}

// ---------------------------------------------------------------- properties

/** Saves one node with the property and loads it back. */
class ScenePropertyTest : public SceneTest
{
protected:
  // Saves a node holding the property under key "p", loads the scene and returns "p" of the loaded
  // node, or null if the node or the property is missing. case.rs stays on disk, so tests can
  // inspect it afterwards.
  BaseProperty::Pointer
  RoundTrip(BaseProperty * property)
  {
    auto storage = DataStorage::New();
    auto node = MakeNode("node");
    node->SetProperty("p", property);
    storage->Add(node);
    EXPECT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Directory()));
    const auto loadedStorage = Load("case.rs");
    DataNode * loaded = loadedStorage->GetNamedNode("node");
    return loaded != nullptr ? loaded->GetProperty("p") : nullptr;
  }
};

TEST_F(ScenePropertyTest, EverySupportedKindReadsBackEqual)
{
  // Values such as -2.5e-7, 1/3 and 1/7 compare equal only if no digits are lost in the text file.
  Vector3D vector;
  vector[0] = 0.1;
  vector[1] = -2.5e-7;
  vector[2] = 1.0 / 3.0;
  LevelWindow levelWindow(40.0, 400.0);
  levelWindow.SetRangeMinMax(-1024.0, 3071.0);
  levelWindow.SetDefaultLevelWindow(50.0, 350.0);
  levelWindow.SetLevelWindow(40.0, 400.0);
  levelWindow.SetFixed(true);
  auto material = Material::New(0.25, 0.5, 0.75, 0.8);
  material->SetSpecularColor(0.1, 0.2, 0.3);
  material->SetSpecularPower(23.0);
  material->SetInterpolation(Material::Phong);
  material->SetRepresentation(Material::Wireframe);
  auto vesselColors = VesselTreeLookupTable::New();
  vesselColors->SetColorForActive(VesselTreeLookupTable::ColorType(std::array<double, 4>{ 0.3, 0.6, 0.9, 0.7 }.data()));
  auto types = vesselColors->GetColorByType();
  // Only entry 2 of the copied type map is changed before it is set back.
  types[2] = VesselTreeLookupTable::ColorType(std::array<double, 4>{ 0.123456789, 0.2, 0.3, 0.5 }.data());
  vesselColors->SetColorByType(types);
  auto lookupTable = LookupTable::New();
  // Three table values over the range -1.5 to 7.25; entry i has red i/3 and blue 1 - i/7, so entry
  // 2 has red 0.667 and blue 0.714.
  lookupTable->GetVtkLookupTable()->SetNumberOfTableValues(3);
  lookupTable->GetVtkLookupTable()->SetTableRange(-1.5, 7.25);
  for (int i = 0; i < 3; ++i)
  {
    const double rgba[4] = { i / 3.0, 0.5, 1.0 - i / 7.0, 0.9 };
    lookupTable->SetTableValue(i, rgba);
  }
  auto descriptor = ResectionProposalDescriptorProperty::New();
  descriptor->SetResectionProposalName("Right hemihepatectomy");
  for (const ResectionProposalDescriptorProperty::LabelDescriptor & d :
       { ResectionProposalDescriptorProperty::LabelDescriptor{ 1, "Remnant", 2, 812.34567891234, 0.1f, 0.8f, 0.2f, 0 },
         ResectionProposalDescriptorProperty::LabelDescriptor{ 3, "Resected", 3, 1024.5, 0.9f, 0.1f, 0.1f, 1 },
         ResectionProposalDescriptorProperty::LabelDescriptor{ 4, "At risk", 4, 0.0, 1.0f, 1.0f, 0.0f, 2 },
         ResectionProposalDescriptorProperty::LabelDescriptor{ 5, "Other", 1, 3.0, 0.0f, 0.0f, 1.0f, 3 } })
  {
    descriptor->AddLabelDescriptor(d);
  }

  const std::pair<const char *, BaseProperty::Pointer> cases[] = {
    { "bool", BoolProperty::New(true).GetPointer() },
    { "string", StringProperty::New("Liver <segment> & \"VIII\"").GetPointer() },
    { "int", IntProperty::New(-42).GetPointer() },
    { "float", FloatProperty::New(0.1f).GetPointer() },
    { "double", DoubleProperty::New(1.0 / 7.0).GetPointer() },
    { "vector", Vector3DProperty::New(vector).GetPointer() },
    { "color", ColorProperty::New(0.2f, 0.4f, 1.0f / 3.0f).GetPointer() },
    { "level window", LevelWindowProperty::New(levelWindow).GetPointer() },
    { "material", material.GetPointer() },
    { "vessel colours", VesselTreeLookupTableProperty::New(vesselColors).GetPointer() },
    { "lookup table", LookupTableProperty::New(lookupTable).GetPointer() },
    { "group tag", GroupTagProperty::New().GetPointer() },
    { "descriptor", descriptor.GetPointer() },
  };
  for (const auto & [what, property] : cases)
  {
    // Each round trip writes case.rs again with a single node.
    const BaseProperty::Pointer read = RoundTrip(property);
    ASSERT_TRUE(read.IsNotNull()) << what;
    EXPECT_STREQ(read->GetNameOfClass(), property->GetNameOfClass()) << what;
    // Equality uses the properties' own operator==, and the message shows both values as text.
    EXPECT_TRUE(*read == *property) << what << ": " << read->GetValueAsString() << " vs "
                                    << property->GetValueAsString();
  }
}

TEST_F(ScenePropertyTest, TextThatIsNoUtf8IsSavedAsLatin1AndTheNodesAfterItLoad)
{
  // A Latin-1 patient name, as DICOM files of character set ISO_IR 100 hold
  // it, on the first of two nodes: saved raw, the parser would stop inside
  // the first node and lose the second.
  auto storage = DataStorage::New();
  auto first = MakeNode("first");
  // These bytes are not valid UTF-8; on loading each byte above 0x7F comes back as its two-byte
  // UTF-8 form, as the expected value below shows.
  first->SetStringProperty("patient name", "M\xFCller^Ren\xE9");
  // A second string with XML markup characters on the same node must also survive.
  first->SetStringProperty("patient id", "<7&8>");
  storage->Add(first);
  storage->Add(MakeNode("second"));
  ASSERT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Directory()));
  const auto loaded = Load("case.rs");
  // Both nodes load, so the parser did not stop inside the first one.
  EXPECT_EQ(NamesOf(loaded->GetAll()), (std::vector<std::string>{ "first", "second" }));
  DataNode * node = loaded->GetNamedNode("first");
  ASSERT_NE(node, nullptr);
  std::string name, id;
  EXPECT_TRUE(node->GetStringProperty("patient name", name));
  EXPECT_EQ(name, "M\xC3\xBCller^Ren\xC3\xA9");
  EXPECT_TRUE(node->GetStringProperty("patient id", id));
  EXPECT_EQ(id, "<7&8>");
}

TEST_F(ScenePropertyTest, UnsupportedKindsAreLeftOut)
{
  // The scalar mode property is not written, so the loaded node has no "p".
  EXPECT_TRUE(RoundTrip(VtkScalarModeProperty::New()).IsNull());
  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(Path("case.rs")));
  const TiXmlElement * list = SceneObjects(document).at(0)->FirstChildElement("PropertyList");
  ASSERT_NE(list, nullptr);
  // No element of the global list carries the name "p".
  for (const TiXmlElement * e = list->FirstChildElement(); e; e = e->NextSiblingElement())
  {
    EXPECT_NE(AttributeOf(e, "name"), "p");
  }
}

TEST_F(ScenePropertyTest, LevelWindowWrittenWithDefaultRange)
{
  // Only level and window are given, so the range written is the default one.
  RoundTrip(LevelWindowProperty::New(LevelWindow(10.0, 20.0)));
  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(Path("case.rs")));
  const TiXmlElement * element =
    SceneObjects(document).at(0)->FirstChildElement("PropertyList")->FirstChildElement("LevelWindowProperty");
  ASSERT_NE(element, nullptr);
  std::vector<std::string> children;
  for (const TiXmlElement * e = element->FirstChildElement(); e; e = e->NextSiblingElement())
  {
    children.push_back(e->ValueStr());
  }
  // The level window element has these four children in exactly this order.
  EXPECT_EQ(children,
            (std::vector<std::string>{ "CurrentSettings", "DefaultSettings", "CurrentRange", "DefaultRange" }));
  EXPECT_EQ(AttributeOf(element, "fixed"), "false");
  EXPECT_EQ(AttributeOf(element, "name"), "p");
}

/** One property element inside a scene object's global list, read into a
 * node that already holds "p" = IntProperty 5. */
class ScenePropertyReadingTest : public SceneTest
{
protected:
  /** The property "p" after loading, or null. */
  BaseProperty::Pointer
  Read(const std::string & propertyElement, std::string * output = nullptr)
  {
    // Writes one scene object whose global list holds only the given element, loads it into a node
    // list and returns "p" of the single node; the log of the load can be returned through output.
    WriteScene("case.rs", "<SceneObject><PropertyList>" + propertyElement + "</PropertyList></SceneObject>");
    m_Log.Clear();
    SorvanSceneIO::NodeList nodes;
    Load("case.rs", true, &nodes);
    const std::string printed = LogText();
    if (output != nullptr)
    {
      *output = printed;
    }
    // A dropped property never drops its node, so each call must give exactly one node.
    EXPECT_EQ(nodes.size(), 1u);
    return nodes.empty() ? nullptr : nodes[0]->GetProperty("p");
  }
};

TEST_F(ScenePropertyReadingTest, MalformedValuesDropTheProperty)
{
  // Each element has one defect: trailing text, a missing or empty value, a comma as decimal
  // separator, a missing component, a non-number, incomplete level window ranges, a lookup table
  // without a table, a colour without alpha, more colours than declared, a huge colour count, an
  // incomplete material, an unsupported kind, an unknown element or an empty name.
  const char * const dropped[] = {
    R"(<IntProperty value="12abc" name="p"/>)",
    R"(<IntProperty name="p"/>)",
    R"(<FloatProperty value="" name="p"/>)",
    R"(<DoubleProperty value="1,5" name="p"/>)",
    R"(<Vector3DProperty x="1" y="2" name="p"/>)",
    R"(<ColorProperty R="1" G="x" B="0" name="p"/>)",
    R"(<LevelWindowProperty fixed="true" name="p"><CurrentSettings level="1" window="2"/></LevelWindowProperty>)",
    R"(<LevelWindowProperty name="p"><CurrentSettings level="1" window="2"/><DefaultSettings level="1" window="2"/><CurrentRange min="0" max="9"/><DefaultRange min="0"/></LevelWindowProperty>)",
    R"(<LookupTableProperty NumberOfColors="2" name="p"><HueRange min="0"/></LookupTableProperty>)",
    R"(<LookupTableProperty NumberOfColors="1" name="p"><Table><RgbaColor R="1" G="1" B="1"/></Table></LookupTableProperty>)",
    R"(<LookupTableProperty NumberOfColors="1" name="p"><Table><RgbaColor R="1" G="1" B="1" A="1"/><RgbaColor R="1" G="1" B="1" A="1"/></Table></LookupTableProperty>)",
    R"(<LookupTableProperty NumberOfColors="2000000000" name="p"/>)",
    R"(<Material ColorCoefficient="1" name="p"/>)",
    R"(<VtkScalarModeProperty name="p"/>)",
    R"(<UnknownProperty value="1" name="p"/>)",
    R"(<IntProperty value="3" name=""/>)",
  };
  for (const char * element : dropped)
  {
    const BaseProperty::Pointer read = Read(element);
    // gtest builds the message only on failure, when read is not null, so the dereference is
    // reached only then.
    EXPECT_TRUE(read.IsNull()) << element << " gave " << read->GetValueAsString();
  }
}

TEST_F(ScenePropertyReadingTest, LenientValues)
{
  BaseProperty::Pointer read = Read(R"(<BoolProperty value="TRUE" name="p"/>)");
  ASSERT_TRUE(read.IsNotNull());
  // Only the exact lower-case text counts as true: "TRUE" reads as false and does not drop the
  // property.
  EXPECT_FALSE(static_cast<BoolProperty &>(*read).GetValue());
  read = Read(R"(<StringProperty name="p"/>)");
  ASSERT_TRUE(read.IsNotNull());
  // A string without a value attribute reads as an empty string.
  EXPECT_EQ(static_cast<StringProperty &>(*read).GetValue(), "");
  // Files of older writers lack "DefaultRange".
  read =
    Read(R"(<LevelWindowProperty fixed="true" name="p"><CurrentSettings level="40" window="400"/>)"
         R"(<DefaultSettings level="50" window="350"/><CurrentRange min="-1024" max="3071"/></LevelWindowProperty>)");
  ASSERT_TRUE(read.IsNotNull());
  const LevelWindow levelWindow = static_cast<LevelWindowProperty &>(*read).GetValue();
  EXPECT_EQ(levelWindow.GetLevel(), 40.0);
  EXPECT_EQ(levelWindow.GetWindow(), 400.0);
  EXPECT_EQ(levelWindow.GetDefaultLevel(), 50.0);
  // The range comes from CurrentRange; a missing DefaultRange does not drop the property.
  EXPECT_EQ(levelWindow.GetRangeMin(), -1024.0);
  EXPECT_TRUE(levelWindow.IsFixed());
}

TEST_F(ScenePropertyReadingTest, DescriptorLabelRules)
{
  std::string printed;
  const BaseProperty::Pointer read = Read(
    R"(<ResectionProposalDescriptorProperty ResectionProposalName="P" name="p">)"
    R"(<LabelDescriptor Label="1" Name="old words" ResectionType="Resected" Volume="1.5" SurfaceOutputIndex="0"><ColorProperty R="1" G="0" B="0"/></LabelDescriptor>)"
    R"(<LabelDescriptor Label="2" Name="unclear" ResectionType="Unclear" Volume="2" SurfaceOutputIndex="1"><ColorProperty R="0" G="1" B="0"/></LabelDescriptor>)"
    R"(<LabelDescriptor Label="3" Name="no colour" ResectionType="NotResected" Volume="3" SurfaceOutputIndex="2"/>)"
    R"(<LabelDescriptor Label="x" Name="bad label" ResectionType="AreaAtRisk" Volume="1" SurfaceOutputIndex="3"/>)"
    R"(<LabelDescriptor Label="5" Name="bad type" ResectionType="Maybe" Volume="1" SurfaceOutputIndex="4"/>)"
    R"(<LabelDescriptor Label="6" Name="negative index" ResectionType="AreaAtRisk" Volume="1" SurfaceOutputIndex="-1"/>)"
    R"(<LabelDescriptor Label="7" Name="bad volume" ResectionType="AreaAtRisk" Volume="much" SurfaceOutputIndex="5"/>)"
    R"(</ResectionProposalDescriptorProperty>)",
    &printed);
  ASSERT_TRUE(read.IsNotNull());
  const auto & descriptor = static_cast<ResectionProposalDescriptorProperty &>(*read);
  EXPECT_EQ(descriptor.GetResectionProposalName(), "P");
  // Labels 1 to 3 are kept; the bad label, type, index and volume each drop only their own label.
  EXPECT_EQ(descriptor.GetLabelSet(), (ResectionProposalDescriptorProperty::LabelSet{ 1, 2, 3 }));
  // The type words give numbers: "Resected" 3, "Unclear" 4 and "NotResected" 2.
  EXPECT_EQ(descriptor.GetResectionType(1), 3);
  EXPECT_EQ(descriptor.GetResectionType(2), 4);
  EXPECT_EQ(descriptor.GetResectionType(3), 2);
  EXPECT_EQ(descriptor.GetColor(2), Color(std::array<float, 3>{ 0.0f, 1.0f, 0.0f }.data()));
  // A label without a ColorProperty child gets the all-zero colour.
  EXPECT_EQ(descriptor.GetColor(3), Color(0.0f));
  // The bad type and the negative index are reported with the label's name; the non-numeric label
  // is dropped without a message.
  EXPECT_NE(printed.find(" Error in reading ResectionProposalDescriptorProperty, LabelDescriptor bad type\n"),
            std::string::npos)
    << printed;
  EXPECT_NE(printed.find("LabelDescriptor negative index\n"), std::string::npos);
  EXPECT_EQ(printed.find("bad label"), std::string::npos);
}

TEST_F(ScenePropertyReadingTest, FailedPropertyKeepsTheValueTheDataFileGave)
{
  // A vessel tree node gets its defaults when its file is loaded; a broken
  // stored value must not remove them.
  auto storage = DataStorage::New();
  // The image gives the node a data file, and "layer" is saved with value 3.
  auto node = MakeNode("n", MakeImage());
  node->SetIntProperty("layer", 3);
  storage->Add(node);
  ASSERT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Directory()));
  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(Path("case.rs")));
  TiXmlElement * list = document.FirstChildElement("SceneObject")->FirstChildElement("PropertyList");
  for (TiXmlElement * e = list->FirstChildElement(); e; e = e->NextSiblingElement())
  {
    // The stored "name" property sets the node name on loading, so the node is looked up as
    // "renamed".
    if (AttributeOf(e, "name") == "name")
    {
      e->SetAttribute("value", "renamed");
    }
    if (AttributeOf(e, "name") == "layer")
    {
      // A non-numeric layer makes its element fail to read.
      e->SetAttribute("value", "three");
    }
  }
  document.SaveFile(Path("case.rs"));
  const auto loadedStorage = Load("case.rs");
  DataNode * loaded = loadedStorage->GetNamedNode("renamed");
  ASSERT_NE(loaded, nullptr);
  // After loading, the node has no layer, while its name property is present.
  EXPECT_EQ(loaded->GetProperty("layer"), nullptr);
  EXPECT_TRUE(loaded->GetProperty("name") != nullptr);
}

// ---------------------------------------------------------------- reading

TEST_F(SceneTest, PendingSourcesAreAddedAfterTheirSources)
{
  // B, C and E list A as source and C also lists D; A comes last in the file, so every other node
  // must wait for it.
  WriteScene(
    "case.rs",
    R"(<SceneObject><Source UID="A"/><PropertyList><StringProperty value="B" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject><Source UID="A"/><Source UID="D"/><PropertyList><StringProperty value="C" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject DependenyUID="D"><Source UID="A"/><PropertyList><StringProperty value="D" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject><Source UID="A"/><PropertyList><StringProperty value="E" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject DependenyUID="A"><PropertyList><StringProperty value="A" name="name"/></PropertyList></SceneObject>)");
  const auto storage = Load("case.rs");
  // A first; then B, D, E in document order in the first pass (C waits for D); C in the second.
  EXPECT_EQ(NamesOf(storage->GetAll()), (std::vector<std::string>{ "A", "B", "D", "E", "C" }));
  // C's sources keep their document order.
  EXPECT_EQ(NamesOf(storage->GetSources(storage->GetNamedNode("C"))), (std::vector<std::string>{ "A", "D" }));
}

TEST_F(SceneTest, MissingSourceLeavesNodePendingAndReported)
{
  // The orphan names a source identifier that no object defines.
  WriteScene(
    "case.rs",
    R"(<SceneObject><Source UID="nowhere"/><PropertyList><StringProperty value="orphan" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject><PropertyList><StringProperty value="fine" name="name"/></PropertyList></SceneObject>)");
  m_Log.Clear();
  SorvanSceneIO::NodeList nodes;
  const auto storage = Load("case.rs", true, &nodes);
  const std::string printed = LogText();
  // The message counts the one node whose source never appeared.
  EXPECT_NE(printed.find("ERROR: TODO list of SorvanSceneReaderV1 not empty after loading. Unable to load 1 objects."),
            std::string::npos)
    << printed;
  // The node list holds both nodes read, while the storage gets only the one whose sources
  // resolved.
  EXPECT_EQ(nodes.size(), 2u);
  EXPECT_EQ(NamesOf(storage->GetAll()), (std::vector<std::string>{ "fine" }));
}

TEST_F(SceneTest, DuplicateIdentifierGetsFreshOneAndSourcesResolveToFirst)
{
  // Two objects claim the identifier X, and a third lists X as its source.
  WriteScene(
    "case.rs",
    R"(<SceneObject DependenyUID="X"><PropertyList><StringProperty value="first" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject DependenyUID="X"><PropertyList><StringProperty value="second" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject><Source UID="X"/><PropertyList><StringProperty value="child" name="name"/></PropertyList></SceneObject>)");
  const auto storage = Load("case.rs");
  EXPECT_EQ(NamesOf(storage->GetAll()), (std::vector<std::string>{ "first", "second", "child" }));
  // The second X is given a fresh identifier, so the child resolves to the first node.
  EXPECT_EQ(NamesOf(storage->GetSources(storage->GetNamedNode("child"))), (std::vector<std::string>{ "first" }));
}

TEST_F(SceneTest, UnknownRenderWindowSetsPropertiesGlobally)
{
  WriteScene(
    "case.rs",
    R"(<SceneObject><PropertyList RenderWindow="no such window"><IntProperty value="4" name="layer"/></PropertyList>)"
    R"(<PropertyList><StringProperty value="n" name="name"/></PropertyList></SceneObject>)");
  const auto loadedStorage = Load("case.rs");
  DataNode * node = loadedStorage->GetNamedNode("n");
  ASSERT_NE(node, nullptr);
  int layer = 0;
  // A list whose RenderWindow matches no renderer is applied to the global list instead.
  EXPECT_TRUE(node->GetPropertyList()->GetIntProperty("layer", layer));
  EXPECT_EQ(layer, 4);
}

TEST_F(SceneTest, VersionHandling)
{
  const std::string object =
    R"(<SceneObject><PropertyList><StringProperty value="n" name="name"/></PropertyList></SceneObject>)";
  WriteFile("none.rs", "<?xml version=\"1.0\" ?>" + object);
  WriteFile("two.rs", "<?xml version=\"1.0\" ?><Version FileVersion=\"2\"/>" + object);
  WriteFile("text.rs", "<?xml version=\"1.0\" ?><Version FileVersion=\"one\"/>" + object);
  m_Log.Clear();
  // A file without a Version element loads as version 1 and logs nothing.
  EXPECT_EQ(Load("none.rs")->GetAll()->Size(), 1u);
  const std::string noMessage = LogText();
  EXPECT_EQ(noMessage, "");

  m_Log.Clear();
  // Version 2 is refused, so nothing loads.
  EXPECT_EQ(Load("two.rs", false)->GetAll()->Size(), 0u);
  // A non-numeric FileVersion counts as missing: an error is logged and version 1 is tried, which
  // loads the node.
  EXPECT_EQ(Load("text.rs")->GetAll()->Size(), 1u);
  const std::string errors = LogText();
  EXPECT_NE(errors.find("Version of scene file (2) not supported."), std::string::npos) << errors;
  EXPECT_NE(
    errors.find("Scene file " + Path("text.rs") + " does not contain version information! Trying version 1 format."),
    std::string::npos)
    << errors;
}

TEST_F(SceneTest, MalformedSceneFilesGiveClearErrors)
{
  // Binary bytes, a cut-off attribute, unclosed elements and an empty file each fail to parse.
  const std::pair<const char *, std::string> files[] = {
    { "not XML", "this is not a scene\n\x01\x02" },
    { "truncated", "<?xml version=\"1.0\" ?><Version FileVersion=\"1\"/><SceneObject type=\"image\" fi" },
    { "unclosed element", "<?xml version=\"1.0\" ?><SceneObject><PropertyList>" },
    { "empty", "" },
  };
  for (const auto & [what, text] : files)
  {
    WriteFile("bad.rs", text);
    m_Log.Clear();
    EXPECT_EQ(Load("bad.rs", false)->GetAll()->Size(), 0u) << what;
    const std::string errors = LogText();
    EXPECT_NE(errors.find("Could not open/read/parse " + Path("bad.rs")), std::string::npos) << what << errors;
  }
  m_Log.Clear();
  // A file that does not exist and an empty name both fail; only the empty name message is
  // checked.
  EXPECT_FALSE(SorvanSceneIO::New()->LoadScene(DataStorage::New(), "absent.rs", Directory()));
  EXPECT_FALSE(SorvanSceneIO::New()->LoadScene(DataStorage::New(), "", Directory()));
  const std::string errors = LogText();
  EXPECT_NE(errors.find("No filename given. Not possible to load scene."), std::string::npos);
}

TEST_F(SceneTest, HostileOrBrokenDataFilesSkipTheirNodeOnly)
{
  const std::filesystem::path inner = m_Directory / "scene";
  std::filesystem::create_directories(inner);
  // A readable image just outside the scene directory.
  auto storage = DataStorage::New();
  storage->Add(MakeNode("outside", MakeImage()));
  // Writes outside.pic into the fixture directory, the parent of "scene".
  ASSERT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "outside.rs", Directory()));
  std::ofstream(inner / "garbage.pic", std::ios::binary) << "not an image";
  // One object each: an upward relative path, an absolute path, "..", unreadable content, a
  // missing file, a missing non-image file, and an object without type that only carries a name.
  std::ofstream(inner / "case.rs", std::ios::binary)
    << "<?xml version=\"1.0\" ?><Version FileVersion=\"1\"/>"
    << R"(<SceneObject type="image" file="../outside.pic"/>)"
    << R"(<SceneObject type="image" file=")" << Path("outside.pic") << R"("/>)"
    << R"(<SceneObject type="image" file=".."/>)"
    << R"(<SceneObject type="image" file="garbage.pic"/>)"
    << R"(<SceneObject type="image" file="missing.pic"/>)"
    << R"(<SceneObject type="surface" file="note.txt"/>)"
    << R"(<SceneObject file="no type.pic"><PropertyList><StringProperty value="bare" name="name"/></PropertyList></SceneObject>)";
  m_Log.Clear();
  SorvanSceneIO::NodeList nodes;
  const auto loaded = Load("case.rs", true, &nodes, "scene");
  const std::string errors = LogText();
  // Only the object without type gives a node; each file problem skips just its own node.
  EXPECT_EQ(NamesOf(loaded->GetAll()), (std::vector<std::string>{ "bare" }));
  // Names that are paths are refused before any file is opened.
  for (const std::string & file : std::vector<std::string>{ "../outside.pic", "..", Path("outside.pic") })
  {
    EXPECT_NE(errors.find("Error during attempt to read '" + inner.string() + "/" + file +
                          "'. The file of a scene object must be a file name inside the scene directory."),
              std::string::npos)
      << file << "\n"
      << errors;
  }
  EXPECT_NE(errors.find("Error during attempt to read '" + inner.string() + "/garbage.pic'. Exception says:\n"),
            std::string::npos)
    << errors;
  // Missing files are reported as missing whatever their type.
  for (const char * file : { "/missing.pic'. ", "/note.txt'. " })
  {
    EXPECT_NE(errors.find(file + std::string("The file of a scene object does not exist")), std::string::npos)
      << errors;
  }
}

TEST_F(SceneTest, DataFilesAreOpenedOnlyWhenRegularAndInsideTheSceneDirectory)
{
  namespace fs = std::filesystem;
  const fs::path inner = m_Directory / "scene";
  fs::create_directories(inner / "sub");
  auto storage = DataStorage::New();
  storage->Add(MakeNode("image", MakeImage()));
  ASSERT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "outside.rs", Directory()));
  // deeper.pic in a subfolder gives a link target that stays inside the scene directory.
  fs::copy_file(Path("image.pic"), inner / "sub" / "deeper.pic");
  // A FIFO would block the reader for ever; links lead out of the directory.
  ASSERT_EQ(mkfifo((inner / "pipe.pic").c_str(), 0600), 0);
  // These links lead upward, to an absolute path, to a device and to a folder.
  fs::create_symlink("../image.pic", inner / "up.pic");
  fs::create_symlink(Path("image.pic"), inner / "absolute.pic");
  fs::create_symlink("/dev/zero", inner / "zero.pic");
  fs::create_symlink("sub", inner / "folder.pic");
  // Links that stay inside the directory are followed.
  fs::create_symlink("sub/deeper.pic", inner / "inside.pic");
  std::ofstream(inner / "case.rs", std::ios::binary)
    << "<?xml version=\"1.0\" ?><Version FileVersion=\"1\"/>"
    << R"(<SceneObject type="image" file="pipe.pic"/>)"
    << R"(<SceneObject type="image" file="up.pic"/>)"
    << R"(<SceneObject type="image" file="absolute.pic"/>)"
    << R"(<SceneObject type="image" file="zero.pic"/>)"
    << R"(<SceneObject type="image" file="folder.pic"/>)"
    << R"(<SceneObject type="image" file="inside.pic"><PropertyList><StringProperty value="kept" name="name"/></PropertyList></SceneObject>)";
  m_Log.Clear();
  const auto loaded = Load("case.rs", true, nullptr, "scene");
  const std::string errors = LogText();
  // Of all the entries, only the link staying inside the directory loads.
  EXPECT_EQ(NamesOf(loaded->GetAll()), (std::vector<std::string>{ "kept" }));
  const std::pair<const char *, std::string> refused[] = {
    { "pipe.pic", "must be a regular file" },
    { "folder.pic", "must be a regular file" },
    { "up.pic", "leads to " + fs::canonical(Path("image.pic")).string() + ", outside the scene directory" },
    { "absolute.pic", "outside the scene directory" },
    { "zero.pic", "leads to /dev/zero, outside the scene directory" },
  };
  for (const auto & [file, reason] : refused)
  {
    // Each refusal is matched on its own log line, cut at the next newline, so each reason belongs
    // to its own file.
    const std::string start = "Error during attempt to read '" + (inner / file).string() + "'. ";
    const std::size_t at = errors.find(start);
    ASSERT_NE(at, std::string::npos) << file << "\n" << errors;
    const std::string line = errors.substr(at, errors.find('\n', at) - at);
    EXPECT_NE(line.find(reason), std::string::npos) << line;
  }
}

TEST_F(SceneTest, AHeaderBesideTheSceneCannotLeadOutOfItsFolder)
{
  namespace fs = std::filesystem;
  const fs::path inner = m_Directory / "scene";
  fs::create_directories(inner);
  // 2 x 2 x 1 bytes of voxels, in a file that reads as text.
  std::ofstream(m_Directory / "outside.raw", std::ios::binary) << "SECRET LINE\n";
  for (const char * dataFile : { "../outside.raw", "/etc/passwd", "/dev/zero" })
  {
    // The image header names a data file above the folder, an absolute path or a device.
    std::ofstream(inner / "image.mhd", std::ios::binary | std::ios::trunc)
      << "ObjectType = Image\nNDims = 3\nDimSize = 2 2 1\nElementType = MET_UCHAR\nElementDataFile = " << dataFile
      << "\n";
    std::ofstream(inner / "case.rs", std::ios::binary | std::ios::trunc)
      << "<?xml version=\"1.0\" ?><Version FileVersion=\"1\"/>"
      << R"(<SceneObject type="image" file="image.mhd"/>)";
    m_Log.Clear();
    // None of the cases may load a node.
    EXPECT_EQ(Load("case.rs", true, nullptr, "scene")->GetAll()->Size(), 0u) << dataFile;
    const std::string errors = LogText();
    EXPECT_NE(errors.find("Error during attempt to read '" + (inner / "image.mhd").string() + "'"), std::string::npos)
      << errors;
    // The error text must not echo the contents of the outside data file.
    EXPECT_EQ(errors.find("SECRET"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("root:"), std::string::npos) << errors;
  }
}

TEST_F(SceneTest, DeeplyNestedOrUnreadableSceneFilesAreRefusedUnparsed)
{
  std::string deep = "<?xml version=\"1.0\" ?><Version FileVersion=\"1\"/><SceneObject>";
  // 60000 elements opened without being closed.
  for (int i = 0; i < 60000; ++i)
  {
    deep += "<a>";
  }
  // Closing tags hidden in comments do not hide the depth.
  std::string hidden = "<?xml version=\"1.0\" ?>";
  for (int i = 0; i < 60000; ++i)
  {
    // The '>' in an attribute value must not end the tag early either.
    hidden += "<a x='>'><!-- </a> -->";
  }
  const std::pair<const char *, std::string> files[] = { { "deep.rs", deep }, { "hidden.rs", hidden } };
  for (const auto & [name, text] : files)
  {
    WriteFile(name, text);
    m_Log.Clear();
    EXPECT_EQ(Load(name, false)->GetAll()->Size(), 0u) << name;
    const std::string errors = LogText();
    // Both files are refused with "nested too deeply" and load nothing.
    EXPECT_NE(errors.find("nested too deeply"), std::string::npos) << name << errors.substr(0, 300);
  }
  // A FIFO as scene file must be refused as not regular; opening a FIFO without a writer would
  // block.
  ASSERT_EQ(mkfifo(Path("pipe.rs").c_str(), 0600), 0);
  m_Log.Clear();
  Load("pipe.rs", false);
  const std::string errors = LogText();
  EXPECT_NE(errors.find("not a regular file"), std::string::npos) << errors;
}

TEST_F(SceneTest, CyclicSourcesLeaveTheirNodesOutAndAreReported)
{
  WriteScene(
    "case.rs",
    R"(<SceneObject DependenyUID="A"><Source UID="B"/><PropertyList><StringProperty value="A" name="name"/></PropertyList></SceneObject>)"
    R"(<SceneObject DependenyUID="B"><Source UID="A"/><PropertyList><StringProperty value="B" name="name"/></PropertyList></SceneObject>)");
  // Stdout is captured to check the cycle is reported through the log only.
  testing::internal::CaptureStdout();
  m_Log.Clear();
  SorvanSceneIO::NodeList nodes;
  const auto storage = Load("case.rs", true, &nodes);
  const std::string errors = LogText();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Each node waits for the other, so both stay unloaded and are counted.
  EXPECT_NE(errors.find("Unable to load 2 objects."), std::string::npos) << errors;
  EXPECT_EQ(nodes.size(), 2u);
  EXPECT_EQ(storage->GetAll()->Size(), 0u);
}

// ---------------------------------------------------------------- framework file loading

TEST(SorvanSceneFileReader, AcceptsRsInExactCases)
{
  // The ".rs" ending is accepted only in all lower or all upper case; "rs" alone has no dot and
  // fails.
  const std::pair<const char *, bool> cases[] = {
    { "scene.rs", true }, { "/a/b/SCENE.RS", true }, { "scene.Rs", false }, { "scene.rs.bak", false },
    { "", false },        { "rs", false },
  };
  for (const auto & [name, expected] : cases)
  {
    EXPECT_EQ(SorvanSceneFileReader::CanReadFile(name, "", ""), expected) << name;
  }
}

TEST_F(SceneTest, GenericFileLoadingNeedsADataStorage)
{
  auto storage = DataStorage::New();
  storage->Add(MakeNode("liver", MakeImage()));
  ASSERT_TRUE(SorvanSceneIO::New()->SaveScene(storage, "case.rs", Directory()));

  // The generic node factory gives the reader no storage, so Update throws logic_error.
  auto factory = DataNodeFactory::New();
  factory->SetFileName(Path("case.rs"));
  try
  {
    factory->Update();
    ADD_FAILURE() << "no exception";
  }
  catch (const std::logic_error & error)
  {
    EXPECT_STREQ(error.what(), "Always initialize SorvanSceneFileReader with a DataStorage");
  }

  auto target = DataStorage::New();
  auto reader = SorvanSceneFileReader::New();
  reader->SetFileName(Path("case.rs"));
  reader->SetDataStorage(target);
  reader->Update();
  // The reader adds the nodes to the storage directly and produces no outputs.
  EXPECT_EQ(reader->GetNumberOfOutputs(), 0u);
  EXPECT_EQ(NamesOf(target->GetAll()), (std::vector<std::string>{ "liver" }));

  // The reader holds the storage weakly.
  target = nullptr;
  // Once the last strong reference is gone the reader returns null, and Update throws again.
  EXPECT_EQ(reader->GetDataStorage(), nullptr);
  EXPECT_THROW(reader->Update(), std::logic_error);
}

// ---------------------------------------------------------------- material descriptions

TEST_F(SceneTest, MaterialDescriptionKeepsVisualisationProperties)
{
  // A renderer-bound layer checks that renderer lists are kept in material descriptions too.
  auto renderer = VtkPropRenderer::New("scene-test.material", DataNode::Standard3D);
  auto node = MakeNode("liver");
  node->SetColor(0.8f, 0.2f, 0.1f);
  node->SetOpacity(0.5f);
  node->SetIntProperty("layer", 2, renderer);
  node->SetBoolProperty("visible", false);
  auto sceneIO = SorvanSceneIO::New();
  ASSERT_TRUE(sceneIO->SaveMaterialDescription(node, "liver.material", Directory()));

  auto target = MakeNode("other");
  ASSERT_TRUE(sceneIO->LoadMaterialDescription(target, "liver.material", Directory()));
  // Loading keeps the target's own name and does not bring in "visible".
  EXPECT_EQ(target->GetName(), "other");
  EXPECT_EQ(target->GetProperty("visible"), nullptr);
  float rgb[3];
  ASSERT_TRUE(target->GetColor(rgb));
  EXPECT_EQ(rgb[0], 0.8f);
  int layer = 0;
  // The renderer-bound layer arrives in the target's list for the same renderer.
  EXPECT_TRUE(target->GetRendererPropertyList(renderer)->GetIntProperty("layer", layer));
  EXPECT_EQ(layer, 2);

  m_Log.Clear();
  // An empty file name and a null node fail, each with its own log message.
  EXPECT_FALSE(sceneIO->SaveMaterialDescription(node, "", Directory()));
  EXPECT_FALSE(sceneIO->SaveMaterialDescription(nullptr, "x", Directory()));
  EXPECT_FALSE(sceneIO->LoadMaterialDescription(node, "", Directory()));
  const std::string errors = LogText();
  EXPECT_NE(errors.find("No filename given. Not possible to save material description."), std::string::npos);
  EXPECT_NE(errors.find("Unlikely event that we get a NULL pointer as an object for saving."), std::string::npos);
  EXPECT_NE(errors.find("No filename given. Not possible to load material description."), std::string::npos);
}
} // namespace
} // namespace vemo
