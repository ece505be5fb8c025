/*
 * Reads version 1 scene files into data nodes. Each top-level SceneObject element becomes one
 * node: SorvanDataNodeFactory builds it from its data file when the element names a type, and
 * otherwise it is an empty node. Its PropertyList children become node properties through
 * PropertyFromXml, either per renderer or global. LoadSceneObject records each node under a UID
 * (its DependenyUID or a generated one), together with the UIDs of its Source children, in the
 * reader's maps. CreateScene then passes the loaded nodes to AddToStorage, which adds nodes
 * without sources first and the rest in passes once all their sources are present. LoadMaterials
 * uses the same property-list reading for material description files.
 */
#include "vemoSorvanSceneReaderV1.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <system_error>

#include <tinyxml.h>
#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include "vemoRendererDirectory.h"
#include "vemoColorProperty.h"
#include "vemoGroupTagProperty.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLookupTableProperty.h"
#include "vemoMaterial.h"
#include "vemoProgressBar.h"
#include "vemoProperties.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSafeFileName.h"
#include "vemoLogger.h"
#include "vemoSorvanDataNodeFactory.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoXmlAttributes.h"

namespace vemo
{
namespace
{
/** Lookup tables with more entries are refused, so a damaged "NumberOfColors"
 * cannot exhaust the memory. */
constexpr int MaximumNumberOfColors = 1 << 20;

// True only when the first child named by tag exists and both attributes parse as reals; later
// children with the same tag are ignored. On false the caller discards the outputs.
bool
GetRealPair(const TiXmlElement & parent,
            const char * tag,
            const char * first,
            const char * second,
            double & firstValue,
            double & secondValue)
{
  const TiXmlElement * element = parent.FirstChildElement(tag);
  return element != nullptr && GetRealAttribute(*element, first, firstValue) &&
         GetRealAttribute(*element, second, secondValue);
}

// Reads R, G and B in that order and stops at the first missing or malformed one. The array needs
// at least three entries, so ReadLookupTable can pass its four-entry rgba and fill A separately.
bool
GetRgb(const TiXmlElement & element, double rgb[3])
{
  return GetRealAttribute(element, "R", rgb[0]) && GetRealAttribute(element, "G", rgb[1]) &&
         GetRealAttribute(element, "B", rgb[2]);
}

// Null when any channel is missing; the doubles are narrowed to float because ColorProperty is
// built from floats.
BaseProperty::Pointer
ReadColor(const TiXmlElement & element)
{
  double rgb[3];
  if (!GetRgb(element, rgb))
  {
    return nullptr;
  }
  return ColorProperty::New(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]))
    .GetPointer();
}

/** A material from its element; null when a value is missing or malformed. */
Material::Pointer
ReadMaterial(const TiXmlElement & element)
{
  // The index found in these tables is cast to the Material enums below, so the cast relies on
  // this order; e.g. "gouraud" gives 1.
  static const char * const interpolations[] = { "flat", "gouraud", "phong" };
  static const char * const representations[] = { "points", "wireframe", "surface" };
  // Returns -1 for a missing attribute (null text) or an unknown name; the comparison is exact and
  // case-sensitive.
  const auto indexOf = [](const char * const(&names)[3], const char * text)
  {
    for (int i = 0; i < 3; ++i)
    {
      if (text != nullptr && std::string(text) == names[i])
      {
        return i;
      }
    }
    return -1;
  };
  double colorCoefficient, specularCoefficient, specularPower, opacity;
  double color[3], specularColor[3];
  const TiXmlElement * colorElement = element.FirstChildElement("Color");
  const TiXmlElement * specularElement = element.FirstChildElement("SpecularColor");
  const int interpolation = indexOf(interpolations, element.Attribute("Interpolation"));
  const int representation = indexOf(representations, element.Attribute("Representation"));
  // Every attribute and both colour children are required, so one missing or malformed value
  // rejects the whole material instead of giving a partial one.
  if (!GetRealAttribute(element, "ColorCoefficient", colorCoefficient) ||
      !GetRealAttribute(element, "SpecularCoefficient", specularCoefficient) ||
      !GetRealAttribute(element, "SpecularPower", specularPower) || !GetRealAttribute(element, "Opacity", opacity) ||
      interpolation < 0 || representation < 0 || colorElement == nullptr || !GetRgb(*colorElement, color) ||
      specularElement == nullptr || !GetRgb(*specularElement, specularColor))
  {
    return nullptr;
  }
  auto material = Material::New();
  material->SetColor(color[0], color[1], color[2]);
  material->SetColorCoefficient(colorCoefficient);
  material->SetSpecularColor(specularColor[0], specularColor[1], specularColor[2]);
  material->SetSpecularCoefficient(specularCoefficient);
  material->SetSpecularPower(specularPower);
  material->SetOpacity(opacity);
  material->SetInterpolation(static_cast<Material::InterpolationType>(interpolation));
  material->SetRepresentation(static_cast<Material::RepresentationType>(representation));
  return material;
}

BaseProperty::Pointer
ReadLevelWindow(const TiXmlElement & element)
{
  double level, window, defaultLevel, defaultWindow, rangeMin, rangeMax;
  // All three settings children are required; a missing one gives null, and the caller then skips
  // the property.
  if (!GetRealPair(element, "CurrentSettings", "level", "window", level, window) ||
      !GetRealPair(element, "DefaultSettings", "level", "window", defaultLevel, defaultWindow) ||
      !GetRealPair(element, "CurrentRange", "min", "max", rangeMin, rangeMax))
  {
    return nullptr;
  }
  // "DefaultRange" (written since the level window is read back) carries no
  // value of its own; files of older writers lack it. When present it must
  // be complete like the others.
  double unusedMin, unusedMax;
  if (element.FirstChildElement("DefaultRange") != nullptr &&
      !GetRealPair(element, "DefaultRange", "min", "max", unusedMin, unusedMax))
  {
    return nullptr;
  }
  // Each value is rounded to float precision before it becomes ScalarType; e.g. 0.1 becomes
  // 0.10000000149011612 when ScalarType is double.
  const auto narrow = [](double value) { return static_cast<ScalarType>(static_cast<float>(value)); };
  // The constructor values only start the object: the range, then the defaults, then the current
  // settings are all set from the file, in that order.
  LevelWindow levelWindow(127.5, 255.0);
  levelWindow.SetRangeMinMax(narrow(rangeMin), narrow(rangeMax));
  levelWindow.SetDefaultLevelWindow(narrow(defaultLevel), narrow(defaultWindow));
  levelWindow.SetLevelWindow(narrow(level), narrow(window), true);
  const char * fixed = element.Attribute("fixed");
  // Only the exact text "true" fixes the level window; any other or absent value leaves it
  // unfixed.
  levelWindow.SetFixed(fixed != nullptr && std::string(fixed) == "true");
  return LevelWindowProperty::New(levelWindow).GetPointer();
}

// Each setting is optional and keeps the vtkLookupTable default when absent, but a present range
// or table that is incomplete, or a colour count that is out of range, rejects the whole table.
BaseProperty::Pointer
ReadLookupTable(const TiXmlElement & element)
{
  auto vtkTable = vtkSmartPointer<vtkLookupTable>::New();
  int value = 0;
  if (GetIntAttribute(element, "NumberOfColors", value))
  {
    // A count outside 1..2^20 gives null, e.g. 0 or 2000000, and this happens before any table
    // memory is sized.
    if (value < 1 || value > MaximumNumberOfColors)
    {
      return nullptr;
    }
    vtkTable->SetNumberOfTableValues(value);
  }
  // An absent or unparsable Scale or Ramp leaves the default in place.
  if (GetIntAttribute(element, "Scale", value))
  {
    vtkTable->SetScale(value);
  }
  if (GetIntAttribute(element, "Ramp", value))
  {
    vtkTable->SetRamp(value);
  }
  using RangeSetter = void (vtkLookupTable::*)(double, double);
  // Pairs each range child with the setter it feeds, so one loop reads all five ranges.
  const std::pair<const char *, RangeSetter> ranges[] = {
    { "HueRange", &vtkLookupTable::SetHueRange },
    { "ValueRange", &vtkLookupTable::SetValueRange },
    { "SaturationRange", &vtkLookupTable::SetSaturationRange },
    { "AlphaRange", &vtkLookupTable::SetAlphaRange },
    { "TableRange", &vtkLookupTable::SetTableRange },
  };
  for (const auto & [tag, setter] : ranges)
  {
    // An absent range keeps the default; a present but incomplete one rejects the table.
    if (element.FirstChildElement(tag) == nullptr)
    {
      continue;
    }
    double min, max;
    if (!GetRealPair(element, tag, "min", "max", min, max))
    {
      return nullptr;
    }
    (vtkTable->*setter)(min, max);
  }
  if (const TiXmlElement * table = element.FirstChildElement("Table"))
  {
    vtkIdType index = 0;
    // Colours are stored by position, so the n-th RgbaColor goes to index n, counting from 0. A
    // 257th colour with NumberOfColors 256 rejects the table, while fewer colours leave the
    // remaining entries untouched by the file.
    for (const TiXmlElement * color = table->FirstChildElement("RgbaColor"); color != nullptr;
         color = color->NextSiblingElement("RgbaColor"), ++index)
    {
      double rgba[4];
      // GetRgb fills rgba[0..2], and A goes into rgba[3].
      if (!GetRgb(*color, rgba) || !GetRealAttribute(*color, "A", rgba[3]) ||
          index >= vtkTable->GetNumberOfTableValues())
      {
        return nullptr;
      }
      vtkTable->SetTableValue(index, rgba);
    }
  }
  // The VTK table is wrapped in the framework's LookupTable before it becomes the property.
  auto table = LookupTable::New();
  table->SetVtkLookupTable(vtkTable);
  return LookupTableProperty::New(table).GetPointer();
}

/** The colour scheme from the "Material" children, one per editable colour
 * at its "index"; colours without a (readable) element keep their defaults. */
BaseProperty::Pointer
ReadVesselTreeLookupTable(const TiXmlElement & element)
{
  auto table = VesselTreeLookupTable::New();
  // Starts from the table's default colours as materials, so any index the file leaves out keeps
  // its default.
  const MaterialVector::Pointer materials = table->GetColorsAsMaterialProperties();
  for (const TiXmlElement * child = element.FirstChildElement("Material"); child != nullptr;
       child = child->NextSiblingElement("Material"))
  {
    int index = 0;
    Material::Pointer material = ReadMaterial(*child);
    // A child is skipped when its material is incomplete, its index is missing, or the index is
    // outside the material count; e.g. index 5 of a five-entry vector is skipped.
    if (material.IsNull() || !GetIntAttribute(*child, "index", index) || index < 0 ||
        static_cast<unsigned int>(index) >= materials->Size())
    {
      continue;
    }
    // Only colour and opacity are taken from the file's material; the other values of the default
    // entry stay.
    materials->ElementAt(static_cast<unsigned int>(index))->SetColor(material->GetColor());
    materials->ElementAt(static_cast<unsigned int>(index))->SetOpacity(material->GetOpacity());
  }
  table->SetColorsFromMaterialProperties(materials);
  return VesselTreeLookupTableProperty::New(table).GetPointer();
}

bool
ReadResectionType(const char * text, int & type)
{
  // Several spellings map to one type: "Resected" and "ToBeResected" give ResectedPart, and
  // "Unclear" and "AreaAtRisk" give AreaAtRisk.
  static const std::pair<const char *, int> types[] = {
    { "Resected", ResectionProposalDescriptorProperty::ResectedPart },
    { "ToBeResected", ResectionProposalDescriptorProperty::ResectedPart },
    { "NotResected", ResectionProposalDescriptorProperty::RemainingPart },
    { "NotToBeResected", ResectionProposalDescriptorProperty::RemainingPart },
    { "Unclear", ResectionProposalDescriptorProperty::AreaAtRisk },
    { "AreaAtRisk", ResectionProposalDescriptorProperty::AreaAtRisk },
    { "UndefinedResectionStatus", ResectionProposalDescriptorProperty::Undefined },
  };
  for (const auto & [name, value] : types)
  {
    // Exact match only; a null attribute matches nothing and leaves type unchanged.
    if (text != nullptr && std::string(text) == name)
    {
      type = value;
      return true;
    }
  }
  return false;
}

BaseProperty::Pointer
ReadResectionProposalDescriptor(const TiXmlElement & element)
{
  // Never returns null. Missing optional values keep the property's defaults, and invalid cut
  // vessels or label descriptors are dropped one at a time.
  auto property = ResectionProposalDescriptorProperty::New();
  const char * proposalName = element.Attribute("ResectionProposalName");
  property->SetResectionProposalName(proposalName != nullptr ? proposalName : "");
  double tumourInRemnant = -1.0;
  // TumourInRemnantMl is set only when it is present, parsable and non-negative; e.g. -2.5 is
  // ignored and the property's default stays.
  if (element.Attribute("TumourInRemnantMl") != nullptr &&
      GetRealAttribute(element, "TumourInRemnantMl", tumourInRemnant) && tumourInRemnant >= 0.0)
  {
    property->SetTumourInRemnantMl(tumourInRemnant);
  }
  double tumourDistance = 0.0;
  // TumourDistanceMm accepts any parsable value, including a negative one.
  if (element.Attribute("TumourDistanceMm") != nullptr && GetRealAttribute(element, "TumourDistanceMm", tumourDistance))
  {
    property->SetTumourDistanceMm(tumourDistance);
  }
  // When CutVessels is present, the property's cut vessels are set to the valid children, possibly
  // none.
  if (const TiXmlElement * vessels = element.FirstChildElement("CutVessels"))
  {
    std::vector<ResectionProposalDescriptorProperty::CutVessel> list;
    for (const TiXmlElement * child = vessels->FirstChildElement("CutVessel"); child != nullptr;
         child = child->NextSiblingElement("CutVessel"))
    {
      ResectionProposalDescriptorProperty::CutVessel v;
      // A cut vessel needs all six attributes; Type and Vessel use tinyxml's integer query
      // directly.
      if (child->QueryIntAttribute("Type", &v.type) != TIXML_SUCCESS ||
          child->QueryIntAttribute("Vessel", &v.vessel) != TIXML_SUCCESS ||
          !GetRealAttribute(*child, "DiameterMm", v.diameterMm) || !GetRealAttribute(*child, "X", v.point[0]) ||
          !GetRealAttribute(*child, "Y", v.point[1]) || !GetRealAttribute(*child, "Z", v.point[2]))
      {
        continue;
      }
      list.push_back(v);
    }
    property->SetCutVessels(list);
  }
  // Checks run in a fixed order and the first failure drops the descriptor: Label, then
  // ResectionType (logged), then Volume and SurfaceOutputIndex, then a negative surface index
  // (logged).
  for (const TiXmlElement * child = element.FirstChildElement("LabelDescriptor"); child != nullptr;
       child = child->NextSiblingElement("LabelDescriptor"))
  {
    ResectionProposalDescriptorProperty::LabelDescriptor descriptor;
    const char * name = child->Attribute("Name");
    descriptor.name = name != nullptr ? name : "";
    if (!GetIntAttribute(*child, "Label", descriptor.label))
    {
      continue;
    }
    if (!ReadResectionType(child->Attribute("ResectionType"), descriptor.resectionType))
    {
      ornlog_error << " Error in reading ResectionProposalDescriptorProperty, LabelDescriptor " << descriptor.name;
      continue;
    }
    if (!GetRealAttribute(*child, "Volume", descriptor.volume) ||
        !GetIntAttribute(*child, "SurfaceOutputIndex", descriptor.surfaceIndex))
    {
      continue;
    }
    if (descriptor.surfaceIndex < 0)
    {
      ornlog_error << " Error in reading ResectionProposalDescriptorProperty, LabelDescriptor " << descriptor.name;
      continue;
    }
    // A descriptor without a complete colour keeps its other values and the
    // default colour (black).
    double rgb[3];
    // The colour is read from the first child element whatever its tag, not from a child found by
    // name.
    if (const TiXmlElement * color = child->FirstChildElement(); color != nullptr && GetRgb(*color, rgb))
    {
      descriptor.r = static_cast<float>(rgb[0]);
      descriptor.g = static_cast<float>(rgb[1]);
      descriptor.b = static_cast<float>(rgb[2]);
    }
    property->AddLabelDescriptor(descriptor);
  }
  return property.GetPointer();
}

/** Why the data file of a scene object must not be opened, or "" when it is
 * a regular file whose real path (links resolved) lies inside the scene
 * directory. Checked before the file is opened: a FIFO would block the load,
 * a device or a link could make the reader take data from anywhere. */
std::string
DataFileProblem(const std::string & directory, const std::string & path)
{
  namespace fs = std::filesystem;
  std::error_code error;
  // Both the file and the directory are resolved with links followed before they are compared; a
  // directory that cannot be resolved leaves relative empty, which counts as outside.
  const fs::path realPath = fs::canonical(path, error);
  if (error)
  {
    return "The file of a scene object does not exist or cannot be resolved (" + error.message() + ").";
  }
  const fs::path realDirectory = fs::canonical(directory, error);
  const fs::path relative = error ? fs::path() : realPath.lexically_relative(realDirectory);
  // E.g. with scene directory /s, a link /s/a.pic pointing to /t/a.pic gives the relative path
  // ../t/a.pic, whose first part is "..", so it is refused; the directory itself gives "." and is
  // refused too.
  if (relative.empty() || *relative.begin() == ".." || relative == ".")
  {
    return "The file of a scene object leads to " + realPath.string() + ", outside the scene directory.";
  }
  // Checked on the resolved path, so a link to a regular file inside the directory passes, while a
  // directory, FIFO or device is refused.
  if (!fs::is_regular_file(realPath, error))
  {
    return "The file of a scene object must be a regular file.";
  }
  return {};
}

/** The renderer named by the list's "RenderWindow", or null (the global list). */
const BaseRenderer *
RendererOf(const TiXmlElement & list)
{
  const char * name = list.Attribute("RenderWindow");
  // A list without RenderWindow is global; with one, its properties go to the renderer found under
  // that name.
  return name != nullptr ? RendererDirectory::GetByName(name) : nullptr;
}
} // namespace

// Generated UIDs are built by m_UIDGenerator from the prefix "UID_" and the length 8.
SorvanSceneReaderV1::SorvanSceneReaderV1()
  : m_UIDGenerator("UID_", 8)
{
}

// Chooses the reader by the element's tag name, matched exactly and case-sensitively. An unknown
// tag or a malformed value gives null, which ReadPropertyList treats as a property to skip.
BaseProperty::Pointer
SorvanSceneReaderV1::PropertyFromXml(const TiXmlElement & element)
{
  const std::string tag = element.ValueStr();
  double value = 0.0;
  if (tag == "BoolProperty")
  {
    // A boolean is true only for the exact text "true", and a string defaults to empty when value
    // is absent, so these two kinds never fail.
    const char * text = element.Attribute("value");
    return BoolProperty::New(text != nullptr && std::string(text) == "true").GetPointer();
  }
  if (tag == "StringProperty")
  {
    const char * text = element.Attribute("value");
    return StringProperty::New(text != nullptr ? text : "").GetPointer();
  }
  if (tag == "IntProperty")
  {
    int integer = 0;
    return GetIntAttribute(element, "value", integer) ? IntProperty::New(integer).GetPointer() : nullptr;
  }
  if (tag == "FloatProperty")
  {
    // The value is parsed as a double, then narrowed to float.
    return GetRealAttribute(element, "value", value) ? FloatProperty::New(static_cast<float>(value)).GetPointer()
                                                     : nullptr;
  }
  if (tag == "DoubleProperty")
  {
    return GetRealAttribute(element, "value", value) ? DoubleProperty::New(value).GetPointer() : nullptr;
  }
  if (tag == "Vector3DProperty")
  {
    Vector3D vector;
    if (!GetRealAttribute(element, "x", vector[0]) || !GetRealAttribute(element, "y", vector[1]) ||
        !GetRealAttribute(element, "z", vector[2]))
    {
      return nullptr;
    }
    return Vector3DProperty::New(vector).GetPointer();
  }
  if (tag == "Material")
  {
    return ReadMaterial(element).GetPointer();
  }
  if (tag == "ColorProperty")
  {
    return ReadColor(element);
  }
  if (tag == "LevelWindowProperty")
  {
    return ReadLevelWindow(element);
  }
  if (tag == "LookupTableProperty")
  {
    return ReadLookupTable(element);
  }
  if (tag == "VesselTreeLookupTableProperty")
  {
    return ReadVesselTreeLookupTable(element);
  }
  if (tag == "GroupTagProperty")
  {
    // A group tag carries no value, so only the tag name matters.
    return GroupTagProperty::New().GetPointer();
  }
  if (tag == "ResectionProposalDescriptorProperty")
  {
    return ReadResectionProposalDescriptor(element);
  }
  return nullptr;
}

// Skips children without a non-empty name attribute and those PropertyFromXml rejects. The rest
// are set with ReplaceProperty for the list's renderer, so a later child with the same name
// overwrites an earlier one.
void
SorvanSceneReaderV1::ReadPropertyList(const TiXmlElement & list, DataNode * node)
{
  const BaseRenderer * renderer = RendererOf(list);
  for (const TiXmlElement * child = list.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
  {
    const char * name = child->Attribute("name");
    if (name == nullptr || *name == '\0')
    {
      continue;
    }
    if (BaseProperty::Pointer property = PropertyFromXml(*child))
    {
      node->ReplaceProperty(name, property, renderer);
    }
  }
}

// Null when the data file cannot be read, so CreateScene drops the object along with its
// properties. An element without file or type becomes an empty node.
DataNode::Pointer
SorvanSceneReaderV1::LoadSceneObject(const TiXmlElement & element, const std::string & directory)
{
  std::string type;
  std::string path;
  if (const char * file = element.Attribute("file"))
  {
    // The path is built before the checks so that it can appear in the error messages.
    path = directory + "/" + file;
    const char * typeText = element.Attribute("type");
    type = typeText != nullptr ? typeText : "";
    // The file name comes from the scene file: only a file inside the scene
    // directory may be read.
    if (!type.empty() && !IsPlainFileName(file))
    {
      ornlog_error << "Error during attempt to read '" << path
                   << "'. The file of a scene object must be a file name inside the scene directory.";
      return nullptr;
    }
    if (const std::string problem = type.empty() ? std::string() : DataFileProblem(directory, path); !problem.empty())
    {
      ornlog_error << "Error during attempt to read '" << path << "'. " << problem;
      return nullptr;
    }
  }

  DataNode::Pointer node;
  if (type.empty())
  {
    node = DataNode::New();
  }
  else
  {
    try
    {
      // Reading exceptions are logged and turned into a null result.
      auto factory = SorvanDataNodeFactory::New();
      factory->SetFileName(path);
      factory->Update();
      node = factory->GetOutput();
    }
    catch (const std::exception & exception)
    {
      ornlog_error << "Error during attempt to read '" << path << "'. Exception says:\n" << exception.what();
      return nullptr;
    }
    if (node.IsNull())
    {
      ornlog_error << "Error during attempt to read '" << path << "'. Factory returned NULL object.";
      return nullptr;
    }
  }

  // A saved DependenyUID is reused so that other objects' Source elements can find this node;
  // without one, a fresh UID is generated.
  const char * dependencyUid = element.Attribute("DependenyUID");
  std::string uid = dependencyUid != nullptr ? dependencyUid : m_UIDGenerator.GetUID();
  // A UID that is already taken, e.g. a DependenyUID appearing twice, is replaced by generated
  // ones until one is unused, so Sources naming it resolve to the first node only.
  while (m_UidToNode.count(uid) != 0)
  {
    uid = m_UIDGenerator.GetUID();
  }
  m_UidToNode[uid] = node;
  m_NodeToUid[node] = uid;

  // Sources are recorded by UID only and resolved later in AddToStorage, since a source may appear
  // after its dependant in the file. Source elements without a UID are ignored.
  for (const TiXmlElement * source = element.FirstChildElement("Source"); source != nullptr;
       source = source->NextSiblingElement("Source"))
  {
    if (const char * sourceUid = source->Attribute("UID"))
    {
      m_UidToSources[uid].push_back(sourceUid);
    }
  }
  for (const TiXmlElement * list = element.FirstChildElement("PropertyList"); list != nullptr;
       list = list->NextSiblingElement("PropertyList"))
  {
    ReadPropertyList(*list, node);
  }
  return node;
}

bool
SorvanSceneReaderV1::CreateScene(TiXmlDocument * document,
                                 DataStorage * storage,
                                 const std::string & directory,
                                 NodeList & nodes)
{
  // nodes is cleared first, so a null document gives an empty list and false; otherwise the result
  // is true even when every object failed.
  nodes.clear();
  if (document == nullptr)
  {
    return false;
  }
  ProgressBar * progress = ProgressBar::GetInstance();
  // Four steps cover the load as a whole and are completed together at the end; each scene object
  // adds and completes one more step.
  progress->AddStepsToDo(4);
  for (const TiXmlElement * element = document->FirstChildElement("SceneObject"); element != nullptr;
       element = element->NextSiblingElement("SceneObject"))
  {
    progress->AddStepsToDo(1);
    if (DataNode::Pointer node = this->LoadSceneObject(*element, directory))
    {
      nodes.push_back(node);
    }
    progress->Progress(1);
  }
  progress->Progress(4);
  if (storage != nullptr)
  {
    this->AddToStorage(nodes, storage);
  }
  return true;
}

void
SorvanSceneReaderV1::AddToStorage(const NodeList & nodes, DataStorage * storage)
{
  // Adds nodes in dependency order: nodes without recorded sources at once, the others in repeated
  // passes once every source UID is in added. A pass that adds nothing ends the loop, e.g. for a
  // cycle A←B←A or a source whose object failed to load.
  std::set<std::string> added;
  std::list<std::string> pending;
  for (const DataNode::Pointer & node : nodes)
  {
    // Every node in nodes was given a UID by LoadSceneObject, so this lookup finds it.
    const std::string & uid = m_NodeToUid[node];
    if (m_UidToSources.count(uid) != 0)
    {
      pending.push_back(uid);
    }
    else
    {
      storage->Add(node);
      added.insert(uid);
    }
  }

  bool addedInPass = true;
  while (addedInPass && !pending.empty())
  {
    addedInPass = false;
    for (auto entry = pending.begin(); entry != pending.end();)
    {
      const std::list<std::string> & sourceUids = m_UidToSources[*entry];
      // E.g. C with sources A and B waits until both are in added; if A was pending itself, C is
      // added in a later pass.
      const bool ready = std::all_of(
        sourceUids.begin(), sourceUids.end(), [&added](const std::string & uid) { return added.count(uid) != 0; });
      if (!ready)
      {
        ++entry;
        continue;
      }
      DataNode * node = m_UidToNode[*entry];
      auto parents = DataStorage::SetOfObjects::New();
      for (const std::string & sourceUid : sourceUids)
      {
        // The parents keep the order of the Source elements.
        parents->push_back(m_UidToNode[sourceUid]);
      }
      try
      {
        storage->Add(node, parents);
      }
      catch (const std::exception &)
      {
        // A failing Add is logged, but the node still counts as added, so its dependants are not
        // held back.
        ornlog_error << "Node " << node << " (" << node->GetName() << ") could not be added to the DataStorage";
      }
      added.insert(*entry);
      entry = pending.erase(entry);
      addedInPass = true;
    }
  }
  // Objects left pending were never added to the storage, although they remain in nodes.
  if (!pending.empty())
  {
    ornlog_error << "ERROR: TODO list of SorvanSceneReaderV1 not empty after loading. Unable to load " << pending.size()
                 << " objects.";
  }
}

// Reads the document's top-level PropertyList elements, global or per renderer, onto the given
// node; SceneObject elements are not read here.
bool
SorvanSceneReaderV1::LoadMaterials(TiXmlDocument * document, DataNode * node)
{
  if (document == nullptr || node == nullptr)
  {
    return false;
  }
  for (const TiXmlElement * list = document->FirstChildElement("PropertyList"); list != nullptr;
       list = list->NextSiblingElement("PropertyList"))
  {
    ReadPropertyList(*list, node);
  }
  return true;
}
} // namespace vemo
