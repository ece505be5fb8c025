/*
 * Saves and loads scene files and material description files as XML. Saving a scene gives each
 * selected node a "SceneObject" element, writes its data through the writer registry under a
 * unique, safe file name, links nodes to their sources through generated UIDs, and appends the
 * node's per-renderer and global property lists. Property elements come from a dispatch on the
 * class name; unsupported kinds yield null and are skipped. Documents are made well-formed UTF-8
 * and saved atomically. Loading parses with a nesting limit, requires FileVersion 1 and hands the
 * document to SorvanSceneReaderV1. For its lifetime the object switches the global and
 * standard-stream locales to classic, and m_NodeList persists between saves on the same object.
 */
#include "vemoSorvanSceneIO.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <stdexcept>
#include <vector>

#include <tinyxml.h>
#include <vtkLookupTable.h>

#include "vemoAtomicOutput.h"
#include "vemoColorProperty.h"
#include "vemoFileWriterRegistry.h"
#include "vemoGroupTagProperty.h"
#include "vemoHXFileIOFactory.h"
#include "vemoImage.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLogger.h"
#include "vemoLookupTableProperty.h"
#include "vemoMaterial.h"
#include "vemoNodePredicateAnd.h"
#include "vemoNodePredicateNot.h"
#include "vemoNodePredicateProperty.h"
#include "vemoPointSet.h"
#include "vemoProgressBar.h"
#include "vemoProperties.h"
#include "vemoRendererDirectory.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSafeFileName.h"
#include "vemoSorvanSceneReaderV1.h"
#include "vemoSurface.h"
#include "vemoUIDGenerator.h"
#include "vemoUtf8Text.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoXmlAttributes.h"

namespace vemo
{
namespace
{
using SourceUids = std::map<const DataNode *, std::vector<std::string>>;

const char *
BoolText(bool value)
{
  // Attribute text for booleans, used by every writer of a bool value here.
  return value ? "true" : "false";
}

void
SetRgbAttributes(TiXmlElement & element, double red, double green, double blue)
{
  SetRealAttribute(element, "R", red);
  SetRealAttribute(element, "G", green);
  SetRealAttribute(element, "B", blue);
}

/** A child element with two real attributes. */
TiXmlElement *
MakePair(const char * tag, const char * first, double firstValue, const char * second, double secondValue)
{
  // The caller owns the element until it is linked into a parent.
  auto * element = new TiXmlElement(tag);
  SetRealAttribute(*element, first, firstValue);
  SetRealAttribute(*element, second, secondValue);
  return element;
}

/** The "Material" element without "name", or null for an interpolation or
 * representation that has no stored form. The colours are written in full
 * precision, so a material (and a vessel colour scheme) reads back unchanged. */
TiXmlElement *
MaterialToXml(const Material & material)
{
  // Indexed by the material's integer value, so 0 writes "flat" or "points". Values outside 0..2
  // are rejected before indexing.
  static const char * const interpolations[] = { "flat", "gouraud", "phong" };
  static const char * const representations[] = { "points", "wireframe", "surface" };
  const int interpolation = material.GetInterpolation();
  const int representation = material.GetRepresentation();
  // Without this check an unknown value would index past the arrays; the property is dropped
  // instead.
  if (interpolation < 0 || interpolation > 2 || representation < 0 || representation > 2)
  {
    return nullptr;
  }
  auto * element = new TiXmlElement("Material");
  SetRealAttribute(*element, "ColorCoefficient", material.GetColorCoefficient());
  SetRealAttribute(*element, "SpecularCoefficient", material.GetSpecularCoefficient());
  SetRealAttribute(*element, "SpecularPower", material.GetSpecularPower());
  SetRealAttribute(*element, "Opacity", material.GetOpacity());
  element->SetAttribute("Interpolation", interpolations[interpolation]);
  element->SetAttribute("Representation", representations[representation]);
  auto * color = new TiXmlElement("Color");
  SetRgbAttributes(*color, material.GetColor()[0], material.GetColor()[1], material.GetColor()[2]);
  element->LinkEndChild(color);
  auto * specular = new TiXmlElement("SpecularColor");
  SetRgbAttributes(
    *specular, material.GetSpecularColor()[0], material.GetSpecularColor()[1], material.GetSpecularColor()[2]);
  element->LinkEndChild(specular);
  return element;
}

TiXmlElement *
LevelWindowToXml(const LevelWindow & levelWindow)
{
  auto * element = new TiXmlElement("LevelWindowProperty");
  element->SetAttribute("fixed", BoolText(levelWindow.IsFixed()));
  element->LinkEndChild(
    MakePair("CurrentSettings", "level", levelWindow.GetLevel(), "window", levelWindow.GetWindow()));
  element->LinkEndChild(
    MakePair("DefaultSettings", "level", levelWindow.GetDefaultLevel(), "window", levelWindow.GetDefaultWindow()));
  element->LinkEndChild(MakePair("CurrentRange", "min", levelWindow.GetRangeMin(), "max", levelWindow.GetRangeMax()));
  // Readers of older versions require "DefaultRange"; the level window keeps
  // one range only, which stands for both.
  element->LinkEndChild(MakePair("DefaultRange", "min", levelWindow.GetRangeMin(), "max", levelWindow.GetRangeMax()));
  return element;
}

TiXmlElement *
LookupTableToXml(const LookupTableProperty & property)
{
  const LookupTable * table = property.GetLookupTable();
  // A property without a table yields null and is left out of the list.
  vtkLookupTable * vtkTable = table != nullptr ? table->GetVtkLookupTable() : nullptr;
  if (vtkTable == nullptr)
  {
    return nullptr;
  }
  auto * element = new TiXmlElement("LookupTableProperty");
  // Equals the number of "RgbaColor" children written below.
  const int numberOfColors = static_cast<int>(vtkTable->GetNumberOfTableValues());
  element->SetAttribute("NumberOfColors", numberOfColors);
  element->SetAttribute("Scale", vtkTable->GetScale());
  element->SetAttribute("Ramp", vtkTable->GetRamp());
  element->LinkEndChild(MakePair("HueRange", "min", vtkTable->GetHueRange()[0], "max", vtkTable->GetHueRange()[1]));
  element->LinkEndChild(
    MakePair("ValueRange", "min", vtkTable->GetValueRange()[0], "max", vtkTable->GetValueRange()[1]));
  element->LinkEndChild(
    MakePair("SaturationRange", "min", vtkTable->GetSaturationRange()[0], "max", vtkTable->GetSaturationRange()[1]));
  element->LinkEndChild(
    MakePair("AlphaRange", "min", vtkTable->GetAlphaRange()[0], "max", vtkTable->GetAlphaRange()[1]));
  element->LinkEndChild(
    MakePair("TableRange", "min", vtkTable->GetTableRange()[0], "max", vtkTable->GetTableRange()[1]));
  auto * colors = new TiXmlElement("Table");
  // One "RgbaColor" per table entry, in index order, with alpha in "A".
  for (int index = 0; index < numberOfColors; ++index)
  {
    double rgba[4];
    vtkTable->GetTableValue(index, rgba);
    auto * color = new TiXmlElement("RgbaColor");
    SetRgbAttributes(*color, rgba[0], rgba[1], rgba[2]);
    SetRealAttribute(*color, "A", rgba[3]);
    colors->LinkEndChild(color);
  }
  element->LinkEndChild(colors);
  return element;
}

TiXmlElement *
VesselTreeLookupTableToXml(const VesselTreeLookupTableProperty & property)
{
  // Returned even without a table, so the property's name is still written.
  auto * element = new TiXmlElement("VesselTreeLookupTableProperty");
  const VesselTreeLookupTable * table = property.GetValue();
  if (table == nullptr)
  {
    return element;
  }
  const MaterialVector::Pointer materials = table->GetColorsAsMaterialProperties();
  // Null materials are skipped, and the "index" attribute keeps each material's position. With
  // entries 0 and 2 set and 1 null, the children carry "0" and "2".
  for (unsigned int index = 0; index < materials->Size(); ++index)
  {
    const Material * material = materials->ElementAt(index);
    if (material == nullptr)
    {
      continue;
    }
    // A material whose interpolation or representation has no stored form is skipped as well.
    if (TiXmlElement * child = MaterialToXml(*material))
    {
      child->SetAttribute("index", static_cast<int>(index));
      element->LinkEndChild(child);
    }
  }
  return element;
}

const char *
ResectionTypeText(int type)
{
  // An unknown type returns null, and the "ResectionType" attribute is then omitted.
  switch (type)
  {
    case ResectionProposalDescriptorProperty::Undefined:
      return "UndefinedResectionStatus";
    case ResectionProposalDescriptorProperty::RemainingPart:
      return "NotToBeResected";
    case ResectionProposalDescriptorProperty::ResectedPart:
      return "ToBeResected";
    case ResectionProposalDescriptorProperty::AreaAtRisk:
      return "AreaAtRisk";
    default:
      return nullptr;
  }
}

TiXmlElement *
DescriptorToXml(const ResectionProposalDescriptorProperty & property)
{
  auto * element = new TiXmlElement("ResectionProposalDescriptorProperty");
  element->SetAttribute("ResectionProposalName", property.GetResectionProposalName());
  // The optional values are written only when the property has them.
  if (property.HasTumourInRemnant())
  {
    SetRealAttribute(*element, "TumourInRemnantMl", property.GetTumourInRemnantMl());
  }
  if (property.HasTumourDistance())
  {
    SetRealAttribute(*element, "TumourDistanceMm", property.GetTumourDistanceMm());
  }
  if (property.HasCutVessels())
  {
    auto * vessels = new TiXmlElement("CutVessels");
    for (const auto & v : property.GetCutVessels())
    {
      auto * vessel = new TiXmlElement("CutVessel");
      vessel->SetAttribute("Type", v.type);
      vessel->SetAttribute("Vessel", v.vessel);
      SetRealAttribute(*vessel, "DiameterMm", v.diameterMm);
      SetRealAttribute(*vessel, "X", v.point[0]);
      SetRealAttribute(*vessel, "Y", v.point[1]);
      SetRealAttribute(*vessel, "Z", v.point[2]);
      vessels->LinkEndChild(vessel);
    }
    element->LinkEndChild(vessels);
  }
  // One element per label descriptor, in the set's order, each with its colour as a child.
  for (const auto & descriptor : property.GetLabelDesriptorSet())
  {
    auto * label = new TiXmlElement("LabelDescriptor");
    label->SetAttribute("Label", descriptor.label);
    label->SetAttribute("Name", descriptor.name);
    if (const char * type = ResectionTypeText(descriptor.resectionType))
    {
      label->SetAttribute("ResectionType", type);
    }
    SetRealAttribute(*label, "Volume", descriptor.volume);
    label->SetAttribute("SurfaceOutputIndex", descriptor.surfaceIndex);
    auto * color = new TiXmlElement("ColorProperty");
    SetRgbAttributes(*color, descriptor.r, descriptor.g, descriptor.b);
    label->LinkEndChild(color);
    element->LinkEndChild(label);
  }
  return element;
}

/** The element of a property (without "name"), or null for other kinds. */
TiXmlElement *
PropertyContentToXml(const BaseProperty & property)
{
  // Dispatch is by exact class name, so a class reporting any other name yields null.
  const std::string className = property.GetNameOfClass();
  TiXmlElement * element = nullptr;
  if (className == "BoolProperty")
  {
    element = new TiXmlElement(className);
    element->SetAttribute("value", BoolText(static_cast<const BoolProperty &>(property).GetValue()));
  }
  else if (className == "StringProperty")
  {
    element = new TiXmlElement(className);
    element->SetAttribute("value", static_cast<const StringProperty &>(property).GetValue());
  }
  else if (className == "IntProperty")
  {
    element = new TiXmlElement(className);
    element->SetAttribute("value", static_cast<const IntProperty &>(property).GetValue());
  }
  else if (className == "FloatProperty")
  {
    element = new TiXmlElement(className);
    SetRealAttribute(*element, "value", static_cast<const FloatProperty &>(property).GetValue());
  }
  else if (className == "DoubleProperty")
  {
    element = new TiXmlElement(className);
    SetRealAttribute(*element, "value", static_cast<const DoubleProperty &>(property).GetValue());
  }
  else if (className == "Vector3DProperty")
  {
    const Vector3D value = static_cast<const Vector3DProperty &>(property).GetValue();
    element = new TiXmlElement(className);
    SetRealAttribute(*element, "x", value[0]);
    SetRealAttribute(*element, "y", value[1]);
    SetRealAttribute(*element, "z", value[2]);
  }
  else if (className == "Material")
  {
    element = MaterialToXml(static_cast<const Material &>(property));
  }
  else if (className == "ColorProperty")
  {
    const Color & color = static_cast<const ColorProperty &>(property).GetColor();
    element = new TiXmlElement(className);
    SetRgbAttributes(*element, color[0], color[1], color[2]);
  }
  else if (className == "LevelWindowProperty")
  {
    element = LevelWindowToXml(static_cast<const LevelWindowProperty &>(property).GetValue());
  }
  else if (className == "LookupTableProperty")
  {
    element = LookupTableToXml(static_cast<const LookupTableProperty &>(property));
  }
  else if (className == "VesselTreeLookupTableProperty")
  {
    element = VesselTreeLookupTableToXml(static_cast<const VesselTreeLookupTableProperty &>(property));
  }
  else if (className == "GroupTagProperty")
  {
    // The element has no attributes; its presence alone carries the property.
    element = new TiXmlElement(className);
  }
  else if (className == "ResectionProposalDescriptorProperty")
  {
    element = DescriptorToXml(static_cast<const ResectionProposalDescriptorProperty &>(property));
  }
  // Null for every class not listed above; callers skip it.
  return element;
}

/** A "PropertyList" element of the list's supported properties whose names
 * pass the filter (all for a null filter); null for an empty list. */
TiXmlElement *
PropertyListToXml(const PropertyList * list, const std::set<std::string> * names = nullptr)
{
  // A null or empty list gives null. A list whose properties are all filtered out still gives an
  // element, with no children.
  if (list == nullptr || list->IsEmpty())
  {
    return nullptr;
  }
  auto * element = new TiXmlElement("PropertyList");
  for (const auto & [name, property] : list->GetMap())
  {
    // With a filter, only names in the set are written; the material description uses this.
    if (names != nullptr && names->count(name) == 0)
    {
      continue;
    }
    if (TiXmlElement * child = SorvanSceneIO::PropertyToXml(property, name))
    {
      element->LinkEndChild(child);
    }
  }
  return element;
}

/** Appends one "PropertyList" per registered render window whose renderer
 * has a non-empty list of the node, then the global list when not empty. */
template<typename TAppend>
void
AppendPropertyLists(const DataNode & node, const std::set<std::string> * names, TAppend append)
{
  // One list per registered renderer, in the directory's order; renderers with no or an empty list
  // for the node are skipped.
  for (const RendererDirectory::Entry & entry : RendererDirectory::GetRegisteredRenderers())
  {
    const PropertyList * list = node.GetRendererPropertyList(entry.renderer);
    if (list == nullptr || list->IsEmpty())
    {
      continue;
    }
    // Not null here, because the list was checked to be non-empty just above.
    TiXmlElement * element = PropertyListToXml(list, names);
    // Tells per-renderer lists apart from the global list, which carries no "RenderWindow".
    element->SetAttribute("RenderWindow", entry.name);
    append(element);
  }
  if (TiXmlElement * element = PropertyListToXml(node.GetPropertyList(), names))
  {
    append(element);
  }
}

/** The declaration and "Version" element every scene and material file begins with. */
void
AddHeader(TiXmlDocument & document)
{
  document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
  auto * version = new TiXmlElement("Version");
  version->SetAttribute("Writer", VEMO_SOURCE_PATH);
  version->SetAttribute("CVSRevision", "$Revision$");
  // FileVersion 1 is the only version FileVersionOf's callers accept when reading.
  version->SetAttribute("FileVersion", 1);
  document.LinkEndChild(version);
}

/** The base name without the last extension when it is one of `extensions`. */
std::string
StripExtension(const std::string & baseName, const std::vector<std::pair<std::string, std::size_t>> & extensions)
{
  // A dot counts only after the last slash or backslash, so "dir.v2/ct" is returned unchanged.
  const std::string::size_type slash = baseName.find_last_of("/\\");
  const std::string::size_type dot = baseName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
  {
    return baseName;
  }
  const std::string extension = baseName.substr(dot);
  for (const auto & [candidate, removed] : extensions)
  {
    if (extension == candidate)
    {
      // The count removed may exceed the extension's length: ".gz" with 7 turns "ct.pic.gz" into
      // "ct". A name shorter than the count is returned unchanged.
      return baseName.size() >= removed ? baseName.substr(0, baseName.size() - removed) : baseName;
    }
  }
  return baseName;
}

std::string
JoinPath(const std::string & directory, const std::string & fileName)
{
  // An empty directory means the current one: "a.rs" becomes "./a.rs".
  return (directory.empty() ? std::string(".") : directory) + "/" + fileName;
}

/** Makes every attribute value and text of the element and its children
 * well-formed UTF-8: a byte that is not (a Latin-1 DICOM name) would stop
 * the parser in the middle of the file when it is read again. */
void
MakeUtf8(TiXmlNode * node)
{
  // Walks each sibling and recurses into its children. Only element attributes and text nodes are
  // changed; other node kinds are left as they are.
  for (; node; node = node->NextSibling())
  {
    if (TiXmlElement * element = node->ToElement())
    {
      for (TiXmlAttribute * attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
      {
        if (!Utf8Text::IsWellFormed(attribute->ValueStr()))
        {
          attribute->SetValue(Utf8Text::Of(attribute->ValueStr()));
        }
      }
    }
    else if (TiXmlText * text = node->ToText())
    {
      if (!Utf8Text::IsWellFormed(text->ValueStr()))
      {
        text->SetValue(Utf8Text::Of(text->ValueStr()));
      }
    }
    MakeUtf8(node->FirstChild());
  }
}

/** Writes the document under a temporary name and renames it into place;
 * the reason when that fails ("" on success). */
std::string
SaveDocument(TiXmlDocument & document, const std::string & path)
{
  // Runs on the whole document just before it is written.
  MakeUtf8(document.FirstChild());
  std::string problem;
  try
  {
    // Problems reported through the callback and runtime_errors thrown out of WriteFile both end
    // up in `problem`.
    AtomicOutput::WriteFile(
      path,
      [&document](const std::string & temporaryPath)
      {
        // Thrown, so that the partial file is not put in place.
        if (!document.SaveFile(temporaryPath))
        {
          throw std::runtime_error("write error");
        }
      },
      [&problem](const std::string & outputProblem, AtomicOutput::Stage) { problem = outputProblem; });
  }
  catch (const std::runtime_error & error)
  {
    problem = error.what();
  }
  // An empty string means success; callers test only for that.
  return problem;
}
} // namespace

SorvanSceneIO::SorvanSceneIO()
  : m_SavedLocale(std::locale())
{
  // With the classic locale, numbers are written and parsed with "." as the decimal point whatever
  // the user's locale. m_SavedLocale holds the previous global locale.
  const std::locale classic = std::locale::classic();
  std::locale::global(classic);
  std::cin.imbue(classic);
  std::cout.imbue(classic);
}

SorvanSceneIO::~SorvanSceneIO()
{
  // The streams and the global locale get back the locale saved at construction.
  std::cin.imbue(m_SavedLocale);
  std::cout.imbue(m_SavedLocale);
  std::locale::global(m_SavedLocale);
}

TiXmlElement *
SorvanSceneIO::PropertyToXml(const BaseProperty * property, const std::string & name)
{
  // A null property gives null, like an unsupported one.
  if (property == nullptr)
  {
    return nullptr;
  }
  TiXmlElement * element = PropertyContentToXml(*property);
  if (element != nullptr)
  {
    // The name is set here, so none of the content helpers write it.
    element->SetAttribute("name", name);
  }
  return element;
}

bool
SorvanSceneIO::SaveScene(DataStorage * storage, const std::string & fileName, const std::string & directory)
{
  // The default selection leaves out nodes whose "helper object" property is true.
  auto isHelper = NodePredicateProperty::New("helper object", BoolProperty::New(true));
  auto notHelper = NodePredicateNot::New(isHelper);
  return this->SaveScene(storage, notHelper, fileName, directory);
}

bool
SorvanSceneIO::SaveScene(DataStorage * storage,
                         const NodePredicateBase * predicate,
                         const std::string & fileName,
                         const std::string & directory)
{
  // The data files are written by the registered writers of their extensions.
  RegisterHXFileIOFactories();
  // Names are kept unique within one scene file only.
  m_UsedFileNames.clear();
  // Rejected before any node is selected or written.
  if (fileName.empty())
  {
    ornlog_error << "No filename given. Not possible to save scene.";
    return false;
  }

  std::map<const DataNode *, std::string> uids;
  SourceUids sources;
  if (storage != nullptr)
  {
    // Nodes the "IsDataStoreManaged" property predicate accepts, narrowed by the caller's
    // predicate when one is given.
    NodePredicateBase::ConstPointer selection = NodePredicateProperty::New("IsDataStoreManaged");
    if (predicate != nullptr)
    {
      selection = NodePredicateAnd::New(selection, predicate);
    }
    const DataStorage::SetOfObjects::Pointer selected = storage->GetSubset(selection);
    ornlog_info << selected->Size() << " objects to save.";
    std::set<const DataNode *> selectedNodes;
    // m_NodeList keeps the nodes of earlier saves on this object; new ones are appended, so file
    // order is first-saved order.
    for (const DataNode::Pointer & node : *selected)
    {
      selectedNodes.insert(node);
      // A node saved before by this object is written once.
      if (std::find(m_NodeList.begin(), m_NodeList.end(), node) == m_NodeList.end())
      {
        m_NodeList.push_back(node);
      }
    }
    // UIDs are made only for nodes that are selected sources of a listed node, on first need.
    UIDGenerator generator("OBJECT_", 8);
    for (const DataNode::Pointer & node : m_NodeList)
    {
      if (node.IsNull())
      {
        ornlog_error << "Unlikely event that we get a NULL pointer as an object for saving.";
        continue;
      }
      // Only direct sources are linked. Sources outside this call's selection get no UID and no
      // "Source" element.
      const DataStorage::SetOfObjects::Pointer directSources = storage->GetSources(node);
      for (const DataNode::Pointer & source : *directSources)
      {
        if (selectedNodes.count(source) == 0)
        {
          continue;
        }
        // operator[] creates an empty entry, and an empty UID means not yet assigned. So a node
        // that feeds several others gets one UID: if A is a source of B and C, A's element carries
        // it and B and C each carry a "Source" with it.
        std::string & uid = uids[source];
        if (uid.empty())
        {
          uid = generator.GetUID();
        }
        sources[node].push_back(uid);
      }
    }
  }

  // Also reached with a null storage when no earlier save filled m_NodeList.
  if (m_NodeList.empty())
  {
    ornlog_error << "There's nothing in this scene! Won't save an empty file.";
    return false;
  }

  TiXmlDocument document;
  AddHeader(document);
  // One progress step per listed node, null ones included, matching the Progress(1) at the end of
  // each iteration.
  ProgressBar::GetInstance()->AddStepsToDo(static_cast<unsigned int>(m_NodeList.size()));
  bool allNodesSaved = true;
  for (const DataNode::Pointer & node : m_NodeList)
  {
    // A null node is logged but does not make the result false.
    if (node.IsNull())
    {
      ornlog_error << "Empty node found during scene output. FIX IT!"
                   << " Bug to the planning module's maintainers (vemohx-dev@orn.example)";
    }
    else if (TiXmlElement * element = this->SaveNode(node, directory))
    {
      const auto uid = uids.find(node);
      if (uid != uids.end())
      {
        // The node's own UID goes on its element; the UIDs of its sources go into "Source"
        // children below.
        element->SetAttribute("DependenyUID", uid->second);
      }
      for (const std::string & sourceUid : sources[node])
      {
        auto * source = new TiXmlElement("Source");
        source->SetAttribute("UID", sourceUid);
        element->LinkEndChild(source);
      }
      // A null filter writes every supported property of every list.
      AppendPropertyLists(*node, nullptr, [element](TiXmlElement * list) { element->LinkEndChild(list); });
      document.LinkEndChild(element);
    }
    else
    {
      ornlog_error << "Some problems to write this node:\n" << node.GetPointer();
      // The node is left out, but the document is still written with the other nodes.
      allNodesSaved = false;
    }
    ProgressBar::GetInstance()->Progress(1);
  }

  const std::string path = JoinPath(directory, fileName);
  if (const std::string problem = SaveDocument(document, path); !problem.empty())
  {
    ornlog_error << "Could not write the scene file " << path << " (" << problem << ")";
    return false;
  }
  // True only when the file was written and every non-null node was saved.
  return allNodesSaved;
}

std::string
SorvanSceneIO::TakeFileName(const std::string & baseName, const std::string & extension)
{
  // The plain name is tried first. On a clash, generated names are drawn until one is unused: a
  // second image named "Liver" gets a generated name plus ".pic".
  std::string fileName = baseName + extension;
  UIDGenerator generator("SorvanSceneObject_", 5);
  while (m_UsedFileNames.count(fileName) != 0)
  {
    fileName = generator.GetUID() + extension;
  }
  m_UsedFileNames.insert(fileName);
  return fileName;
}

TiXmlElement *
SorvanSceneIO::SaveNode(DataNode * node, const std::string & directory)
{
  std::string baseName;
  // A node without a "name" property keeps the empty string and gets a generated name.
  node->GetStringProperty("name", baseName);
  if (baseName.empty())
  {
    baseName = UIDGenerator("SorvanSceneObject_", 5).GetUID();
  }
  // The name is the user's text: it must not lead out of the scene directory.
  baseName = MakeSafeFileName(baseName);

  auto * element = new TiXmlElement("SceneObject");
  BaseData * data = node->GetData();
  std::string type;
  std::string fileName;
  std::string printedPath;
  const char * printedSuffix = "";
  try
  {
    // The scene names a type and an extension per kind of data; the writer of
    // that extension comes from the framework's writer registry.
    if (dynamic_cast<Image *>(data) != nullptr)
    {
      type = "image";
      // "ct.pic" and "ct.pic.gz" both become "ct", so the file is "ct.pic".
      const std::string stem = StripExtension(baseName, { { ".gz", 7 }, { ".pic", 4 } });
      fileName = this->TakeFileName(stem, ".pic");
      // The ".pic" is cut here because printedSuffix begins with "'.pic", so the message still
      // shows the full name once.
      printedPath = JoinPath(directory, fileName.substr(0, fileName.size() - 4));
      printedSuffix = "'.pic Exception says:";
    }
    else if (dynamic_cast<Surface *>(data) != nullptr)
    {
      type = "surface";
      const std::string stem = StripExtension(baseName, { { ".vtk", 4 }, { ".stl", 4 }, { ".vtp", 4 } });
      fileName = this->TakeFileName(stem, ".vtp");
      printedPath = JoinPath(directory, fileName);
      printedSuffix = "'.vtp Exception says:";
    }
    else if (dynamic_cast<PointSet *>(data) != nullptr)
    {
      type = "pointset";
      fileName = this->TakeFileName(StripExtension(baseName, { { ".mps", 4 } }), ".mps");
      printedPath = JoinPath(directory, fileName);
      printedSuffix = "'.mps Exception says:";
    }
    else if (dynamic_cast<VesselTreeData *>(data) != nullptr)
    {
      type = "vesseltree";
      fileName = this->TakeFileName(StripExtension(baseName, { { ".ves", 4 } }), ".ves");
      printedPath = JoinPath(directory, fileName);
      printedSuffix = "' Exception says:";
    }
    // Data of another kind is not written; the element then has no "type" or "file".
    if (!type.empty())
    {
      FileWriterRegistry::Write(data, JoinPath(directory, fileName));
    }
  }
  catch (const std::exception & exception)
  {
    // Any std::exception from choosing the name or writing the file discards the element and
    // returns null, which SaveScene counts as a failed node.
    ornlog_error << "Error during attempt to write '" << printedPath << printedSuffix << "\n" << exception.what();
    delete element;
    return nullptr;
  }
  if (!type.empty())
  {
    element->SetAttribute("type", type);
    element->SetAttribute("file", fileName);
  }
  // Such an element is still added by SaveScene, with its source links and property lists.
  return element;
}

std::unique_ptr<TiXmlDocument>
SorvanSceneIO::ParseFile(const std::string & path)
{
  auto document = std::make_unique<TiXmlDocument>();
  std::string problem;
  // MaximumNesting bounds the element depth the parser accepts.
  if (!LoadXmlFile(path, *document, MaximumNesting, problem))
  {
    ornlog_error << "Could not open/read/parse " << path << "\n  (" << problem << ")";
    return nullptr;
  }
  return document;
}

int
SorvanSceneIO::FileVersionOf(const TiXmlDocument & document, const std::string & path)
{
  const TiXmlElement * version = document.FirstChildElement("Version");
  // With no "Version" element, version 1 is assumed silently. An element without a readable
  // "FileVersion" is logged and also taken as 1.
  int fileVersion = 1;
  if (version != nullptr && !GetIntAttribute(*version, "FileVersion", fileVersion))
  {
    ornlog_error << "Scene file " << path << " does not contain version information! Trying version 1 format.";
    fileVersion = 1;
  }
  return fileVersion;
}

bool
SorvanSceneIO::LoadScene(DataStorage * storage, const std::string & fileName, const std::string & directory)
{
  if (fileName.empty())
  {
    ornlog_error << "No filename given. Not possible to load scene.";
    return false;
  }
  const std::string path = JoinPath(directory, fileName);
  const std::unique_ptr<TiXmlDocument> document = ParseFile(path);
  if (!document)
  {
    return false;
  }
  // Cleared only after a successful parse; the reader then fills it with the nodes it creates.
  m_NodeList.clear();
  const int fileVersion = FileVersionOf(*document, path);
  if (fileVersion != 1)
  {
    ornlog_error << "Version of scene file (" << fileVersion << ") not supported.";
    return false;
  }
  auto reader = SorvanSceneReaderV1::New();
  // An empty directory is passed as "." so the data files resolve relative to the current
  // directory.
  reader->CreateScene(document.get(), storage, directory.empty() ? "." : directory, m_NodeList);
  return true;
}

bool
SorvanSceneIO::SaveMaterialDescription(DataNode * node, const std::string & fileName, const std::string & directory)
{
  if (fileName.empty())
  {
    ornlog_error << "No filename given. Not possible to save material description.";
    return false;
  }
  if (node == nullptr)
  {
    ornlog_error << "Unlikely event that we get a NULL pointer as an object for saving.";
    return false;
  }
  // Only these property names, in any of the node's lists, go into a material description.
  static const std::set<std::string> visualisationProperties = {
    "color",
    "color mode",
    "color_coefficient",
    "interpolation",
    "layer",
    "line width",
    "material",
    "opacity",
    "representation",
    "scalar mode",
    "scalar visibility",
    "specular_coefficient",
    "specular_color",
    "specular_power",
    "wireframe line width",
    "LookupTable",
    "TransferFunction",
    "binary",
    "levelwindow",
    "ResectionProposalDescriptor",
    "outline binary",
    "texture interpolation",
    "reslice interpolation",
    "volumerendering",
    "showVolume",
    "use color",
    "show contour",
    "contoursize",
    "pointsize",
    "show points",
    "show distances",
    "show angles",
    "show distant lines",
    "label",
    "close contour",
  };
  TiXmlDocument document;
  AddHeader(document);
  // Per-renderer lists first, then the global list, each limited to the names above.
  AppendPropertyLists(
    *node, &visualisationProperties, [&document](TiXmlElement * list) { document.LinkEndChild(list); });
  const std::string path = JoinPath(directory, fileName);
  if (const std::string problem = SaveDocument(document, path); !problem.empty())
  {
    ornlog_error << "Could not write the material description " << path << " (" << problem << ")";
    return false;
  }
  return true;
}

bool
SorvanSceneIO::LoadMaterialDescription(DataNode * node, const std::string & fileName, const std::string & directory)
{
  if (fileName.empty())
  {
    ornlog_error << "No filename given. Not possible to load material description.";
    return false;
  }
  const std::string path = JoinPath(directory, fileName);
  const std::unique_ptr<TiXmlDocument> document = ParseFile(path);
  if (!document)
  {
    return false;
  }
  // Material files follow the same version rule as scenes, including the fallback to 1.
  const int fileVersion = FileVersionOf(*document, path);
  if (fileVersion != 1)
  {
    ornlog_error << "Version of scene file (" << fileVersion << ") not supported.";
    return false;
  }
  auto reader = SorvanSceneReaderV1::New();
  reader->LoadMaterials(document.get(), node);
  // True means the file parsed and had version 1.
  return true;
}
} // namespace vemo
