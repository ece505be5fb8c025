/*
 * Places the module's planning results in a data storage as nodes with display properties and
 * planning roles, and loads, saves and copies scenes. Every node goes through Add, which first
 * makes sure the module factory is registered, so the core factory's default properties cover
 * vessel trees. Derived nodes get their source as parent. This lets ShowFunctionalRemnant find cut
 * points and remove an earlier display through GetDerivations. Load compares the number of objects
 * in the scene file with the nodes that ended up in the storage and reports the first logged error
 * as the reason. Snapshot deep-copies vessel trees and point sets and shares all other data.
 */
#include "vemoHostScene.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include <tinyxml.h>
#include <vtkLookupTable.h>
#include <vtkSmartPointer.h>

#include "vemoCoreObjectFactory.h"
#include "vemoDataNodeFactory.h"
#include "vemoHXCoreObjectFactory.h"
#include "vemoLabeledImageToSurfaceFilter.h"
#include "vemoLogger.h"
#include "vemoLookupTableProperty.h"
#include "vemoPlanningRoles.h"
#include "vemoPointSet.h"
#include "vemoSorvanSceneIO.h"
#include "vemoSurface.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselClassification.h"
#include "vemoVesselTreeSummary.h"
#include "vemoVesselTreeTools.h"
#include "vemoXmlAttributes.h"

namespace vemo
{
namespace
{
void
SplitPath(const std::string & path, std::string & directory, std::string & file)
{
  const std::filesystem::path p(path);
  // For example "/data/a.rs" gives "/data" and "a.rs", while a bare "a.rs" has no parent path and
  // gives "." and "a.rs".
  directory = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  file = p.filename().string();
}

/** The "file" attribute of every object of a scene file, in file order
 * ("" where there is none); false, with the reason, when the file is not
 * readable XML. */
bool
DataFilesOf(const std::string & sceneFile, std::vector<std::string> & files, std::string & problem)
{
  TiXmlDocument document;
  if (!LoadXmlFile(sceneFile, document, SorvanSceneIO::MaximumNesting, problem))
  {
    return false;
  }
  // Only top-level SceneObject elements are visited; their count is what Load compares against the
  // loaded nodes.
  for (const TiXmlElement * e = document.FirstChildElement("SceneObject"); e; e = e->NextSiblingElement("SceneObject"))
  {
    const char * file = e->Attribute("file");
    // Objects without a file attribute still count, as an empty string, so the list stays aligned
    // with the object order.
    files.push_back(file ? file : "");
  }
  return true;
}
/** Keeps the first error the framework logs while it exists, on one line:
 * the scene readers log why an object could not be loaded and go on. */
class FirstLoggedError
{
public:
  // The sink captures this, which is why copying is deleted and why the destructor removes the
  // sink before the members go away. The mutex guards against the sink being called from another
  // thread while GetMessage reads.
  FirstLoggedError()
    : m_Handle(Logger::AddSink(
        [this](const Logger::Record & record)
        {
          std::lock_guard<std::mutex> lock(m_Mutex);
          if (record.level == Logger::Level::Error && m_Message.empty())
          {
            m_Message = record.message;
          }
        }))
  {
  }
  ~FirstLoggedError() { Logger::RemoveSink(m_Handle); }
  FirstLoggedError(const FirstLoggedError &) = delete;
  FirstLoggedError &
  operator=(const FirstLoggedError &) = delete;

  std::string
  GetMessage()
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::string text = m_Message;
    // Newlines become spaces and leading spaces are dropped: "\n  Cannot read x\n" turns into
    // "Cannot read x " (the trailing space stays).
    std::replace(text.begin(), text.end(), '\n', ' ');
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
  }

private:
  std::mutex m_Mutex;
  std::string m_Message;
  // Declared last, so m_Mutex and m_Message are constructed before the sink is added in the
  // initialiser list and can receive a record.
  int m_Handle;
};
} // namespace

void
HostScene::StartModule()
{
  // call_once makes concurrent first callers wait until registration has finished.
  static std::once_flag started;
  std::call_once(started,
                 []
                 {
                   // The scene reader's IO factory names an older ITK version, which makes
                   // ITK warn about a possibly incompatible factory; that is expected here.
                   const bool warnings = itk::Object::GetGlobalWarningDisplay();
                   itk::Object::GlobalWarningDisplayOff();
                   RegisterHXCoreObjectFactory();
                   // Restores the earlier setting instead of simply switching warnings back on.
                   itk::Object::SetGlobalWarningDisplay(warnings);
                 });
}

DataNode::Pointer
HostScene::Add(DataStorage * storage,
               BaseData * data,
               const std::string & name,
               const DataStorage::SetOfObjects * parents)
{
  StartModule();
  auto node = DataNode::New();
  node->SetData(data);
  node->SetName(name);
  // Default properties come from every registered factory, including the HX one for
  // VesselTreeData, and are in place before the node enters the storage.
  CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
  storage->Add(node, parents);
  return node;
}

DataNode::Pointer
HostScene::AddVesselTree(DataStorage * storage, const VesselTreeHandle & tree, const std::string & fileName)
{
  auto data = VesselTreeData::New();
  // The tree is placed at time step 0 only.
  data->SetVesselTreeData(tree, 0);
  return Add(storage, data, DataNodeFactory::GetNameFromFileName(fileName));
}

DataNode::Pointer
HostScene::AddProposal(DataStorage * storage,
                       ResectionProposalSource * proposal,
                       const std::string & name,
                       DataNode * source)
{
  auto * descriptor = proposal->GetRPDescriptor();
  if (!descriptor)
  {
    // Thrown before anything is added, so the storage is unchanged on this failure.
    throw std::runtime_error(name + ": the generator holds no proposal");
  }
  auto parents = DataStorage::SetOfObjects::New();
  if (source)
  {
    parents->push_back(source);
  }
  auto node = Add(storage, proposal->GetResectionImage(), name, parents);
  node->SetProperty("ResectionProposalDescriptor", descriptor);
  node->SetBoolProperty("visible", false);
  PlanningRoles::Mark(node, PlanningRoles::Role::Proposal);
  auto fromProposal = DataStorage::SetOfObjects::New();
  fromProposal->push_back(node);
  for (unsigned int i = 0; i < proposal->GetNumberOfResectionSurfaces(); ++i)
  {
    // A negative label means this surface index has no label in the current descriptor.
    const int label = descriptor->GetLabelForSurfaceIndex(i);
    Surface * data = proposal->GetResectionSurface(i);
    if (label < 0 || !data)
    {
      continue; // an output left over from an earlier run
    }
    const auto & d = descriptor->GetLabelDescriptor(label);
    // The node gets a surface of its own sharing the points: as the
    // generator's output the surface would take the label image's geometry
    // (its pipeline's output information) whenever it is brought up to date,
    // as a scene save does, and be drawn scaled by it, its points being in
    // world coordinates already.
    auto own = Surface::New();
    // The new surface shares the poly data object rather than copying its points.
    own->SetVtkPolyData(data->GetVtkPolyData());
    auto surface = Add(storage, own, name + " " + d.name, fromProposal);
    surface->SetColor(d.r, d.g, d.b);
    surface->SetFloatProperty("opacity", 0.5f);
    PlanningRoles::Mark(surface, PlanningRoles::Role::Proposal);
  }
  return node;
}

namespace
{
DataStorage::SetOfObjects::Pointer
Below(DataNode * node)
{
  // A null node gives an empty set, so the new node is added without a parent.
  auto parents = DataStorage::SetOfObjects::New();
  if (node != nullptr)
  {
    parents->push_back(node);
  }
  return parents;
}
} // namespace

DataNode::Pointer
HostScene::AddSupplyAreas(DataStorage * storage,
                          Image * areas,
                          const std::string & name,
                          const VesselTreeData * tree,
                          DataNode * treeNode,
                          VascularSupplyAreasCalculator::CalculationMode mode)
{
  // Colours are computed before the node is added, so the lookup table is complete when it is
  // attached.
  const LookupTable::Pointer colours = PlanningSteps::SupplyAreaColours(tree, treeNode, mode);
  auto node = Add(storage, areas, name, Below(treeNode));
  PlanningRoles::Mark(node, PlanningRoles::Role::SupplyAreas);
  node->SetBoolProperty("label", true);
  node->SetIntProperty("layer", 10);
  node->SetProperty("LookupTable", LookupTableProperty::New(colours));
  return node;
}

DataNode::Pointer
HostScene::AddMargin(DataStorage * storage,
                     Image * margin,
                     const std::string & name,
                     DataNode * tumourNode,
                     Surface * surface)
{
  auto node = Add(storage, margin, name, Below(tumourNode));
  PlanningRoles::Mark(node, PlanningRoles::Role::Margin);
  node->SetBoolProperty("binary", true);
  node->SetBoolProperty("segmentation", true);
  node->SetColor(1.0f, 0.5f, 0.0f);
  if (surface != nullptr)
  {
    auto surfaceNode = Add(storage, surface, name + " surface", Below(node));
    PlanningRoles::Mark(surfaceNode, PlanningRoles::Role::Margin);
    surfaceNode->SetColor(1.0f, 0.5f, 0.0f);
    surfaceNode->SetOpacity(0.5f);
  }
  return node;
}

DataNode::Pointer
HostScene::AddPlaneProposal(DataStorage * storage,
                            const PlanningSteps::PlaneProposal & proposal,
                            const Image * organ,
                            const std::vector<Point3D> & landmarks,
                            const std::string & name,
                            DataNode * source)
{
  auto mesh = PlanningSteps::CuttingSurfaceMesh(proposal.surface, organ);
  auto node = AddProposal(storage, proposal.generator, name, source);
  auto fromProposal = DataStorage::SetOfObjects::New();
  fromProposal->push_back(node);
  auto cut = Add(storage, mesh, name + " cutting surface", fromProposal);
  cut->SetColor(1.0f, 1.0f, 0.0f);
  PlanningRoles::Mark(cut, PlanningRoles::Role::Proposal);
  cut->SetFloatProperty("opacity", 0.6f);
  auto points = PointSet::New();
  for (std::size_t i = 0; i < landmarks.size(); ++i)
  {
    // Point identifiers run 0 to n-1 in the order of the landmarks vector.
    points->SetPoint(static_cast<PointSet::PointIdentifier>(i), landmarks[i]);
  }
  auto pointNode = Add(storage, points, name + " landmarks", fromProposal);
  pointNode->SetColor(1.0f, 1.0f, 0.0f);
  // The points the proposal was cut with, kept with it: not landmarks to edit.
  PlanningRoles::Mark(pointNode, PlanningRoles::Role::Proposal);
  return node;
}

DataNode::Pointer
HostScene::AddFunctionalRemnant(DataStorage * storage,
                                const RemnantStep::Result & remnant,
                                const std::string & name,
                                DataNode * proposalNode)
{
  Image * labels = remnant.remnant ? remnant.remnant->GetLabels() : nullptr;
  if (labels == nullptr)
  {
    throw std::runtime_error(name + ": no functional remnant to show");
  }
  auto vtkTable = vtkSmartPointer<vtkLookupTable>::New();
  vtkTable->SetNumberOfTableValues(256);
  // Every one of the 256 entries starts transparent black, so label values without an explicit
  // colour draw nothing.
  for (vtkIdType v = 0; v < 256; ++v)
  {
    vtkTable->SetTableValue(v, 0.0, 0.0, 0.0, 0.0);
  }
  for (int label = FunctionalRemnant::Functional; label <= FunctionalRemnant::NoInflowNoOutflow; ++label)
  {
    const auto colour = FunctionalRemnant::LabelColor(label);
    // The functional label is drawn at alpha 0.2 and every other label from Functional through
    // NoInflowNoOutflow at 0.7.
    vtkTable->SetTableValue(label, colour[0], colour[1], colour[2], label == FunctionalRemnant::Functional ? 0.2 : 0.7);
  }
  vtkTable->SetTableRange(0.0, 255.0);
  auto table = LookupTable::New();
  table->SetVtkLookupTable(vtkTable);

  auto node = Add(storage, labels, name, Below(proposalNode));
  PlanningRoles::Mark(node, PlanningRoles::Role::Proposal);
  node->SetBoolProperty("label", true);
  // Layer 11, one above the supply areas' layer 10.
  node->SetIntProperty("layer", 11);
  node->SetProperty("LookupTable", LookupTableProperty::New(table));

  const auto & figures = remnant.Figures();
  // Surfaces are extracted only when some voxels lack inflow or outflow; otherwise only the label
  // image is shown.
  if (figures.noInflowVoxels + figures.noOutflowVoxels > 0)
  {
    auto filter = LabeledImageToSurfaceFilter::New();
    filter->SetInput(labels);
    filter->SmoothOn();
    filter->SetGaussianStandardDeviation(1.0);
    filter->SetDecimate(LabeledImageToSurfaceFilter::TopologyPreservingDecimation);
    filter->SetTargetReduction(0.8f);
    filter->Update();
    for (unsigned int i = 0; i < filter->GetNumberOfLabels(); ++i)
    {
      const auto label = filter->GetLabelForNthOutput(i);
      // Only labels from NoInflow through NoInflowNoOutflow get a surface node.
      if (label < FunctionalRemnant::NoInflow || label > FunctionalRemnant::NoInflowNoOutflow)
      {
        continue;
      }
      auto own = Surface::New();
      own->SetVtkPolyData(filter->GetOutput(i)->GetVtkPolyData());
      auto surface = Add(storage, own, name + " " + FunctionalRemnant::LabelName(static_cast<int>(label)), Below(node));
      PlanningRoles::Mark(surface, PlanningRoles::Role::Proposal);
      const auto colour = FunctionalRemnant::LabelColor(static_cast<int>(label));
      surface->SetColor(colour[0], colour[1], colour[2]);
      surface->SetFloatProperty("opacity", 0.8f);
    }
  }
  return node;
}

RemnantStep::Result
HostScene::ShowFunctionalRemnant(DataStorage * storage,
                                 DataNode * proposalNode,
                                 const VolumetryReport::RemnantThresholds & thresholds)
{
  // A null proposalNode leaves labels and descriptor null and ends in the exception below.
  const auto * labels = proposalNode ? dynamic_cast<const Image *>(proposalNode->GetData()) : nullptr;
  const auto * descriptor = proposalNode ? dynamic_cast<const ResectionProposalDescriptorProperty *>(
                                             proposalNode->GetProperty("ResectionProposalDescriptor"))
                                         : nullptr;
  if (storage == nullptr || labels == nullptr || descriptor == nullptr)
  {
    throw std::runtime_error("choose a resection proposal for the functional remnant");
  }
  std::string name;
  proposalNode->GetStringProperty("name", name);
  std::vector<Point3D> cutPoints;
  // The first derived point set supplies the cut points, as added by AddPlaneProposal; without one
  // the cut points stay empty.
  const auto derived = storage->GetDerivations(proposalNode);
  for (const auto & part : *derived)
  {
    if (const auto * points = dynamic_cast<const PointSet *>(part->GetData()))
    {
      cutPoints = points->GetPositions();
      break;
    }
  }
  VesselTreeHandle portal;
  VesselTreeHandle hepatic;
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    const auto * data = dynamic_cast<const VesselTreeData *>(node->GetData());
    if (data == nullptr || !data->GetVesselTreeData(0))
    {
      continue;
    }
    const auto summary = VesselTreeSummary::Of(data->GetVesselTreeData(0));
    // The type with the most vessels decides the tree's kind; on a tie max_element keeps the first
    // of the largest, and an empty summary is skipped.
    const auto most = std::max_element(summary.vesselsPerType.begin(),
                                       summary.vesselsPerType.end(),
                                       [](const auto & a, const auto & b) { return a.second < b.second; });
    if (most == summary.vesselsPerType.end())
    {
      continue;
    }
    // Only the first tree of each kind is used; later portal or hepatic trees are ignored.
    if (most->first == VesselClassification::VT_PortalVein && !portal)
    {
      portal = data->GetVesselTreeData(0);
    }
    else if (most->first == VesselClassification::VT_HepaticVein && !hepatic)
    {
      hepatic = data->GetVesselTreeData(0);
    }
  }
  if (!portal && !hepatic)
  {
    throw std::runtime_error("the functional remnant needs a portal or a hepatic vessel tree in the data");
  }
  RemnantStep::Result result = RemnantStep::Compute(labels, descriptor, cutPoints, portal, hepatic, thresholds);
  const std::string shownName = name + " functional remnant";
  // Replaces what an earlier run showed for this proposal.
  if (DataNode * earlier = storage->GetNamedNode(shownName))
  {
    const auto parts = storage->GetDerivations(earlier);
    for (const auto & part : *parts)
    {
      storage->Remove(part);
    }
    storage->Remove(earlier);
  }
  AddFunctionalRemnant(storage, result, shownName, proposalNode);
  return result;
}

DataStorage::Pointer
HostScene::Snapshot(const DataStorage * storage)
{
  auto copy = DataStorage::New();
  if (storage == nullptr)
  {
    return copy;
  }
  // Maps each original node to its copy so parents can be linked. A source that comes later than
  // its derived node in GetAll's order is not found and is not linked.
  std::map<const DataNode *, DataNode::Pointer> copies;
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    auto twin = DataNode::New();
    BaseData * data = node->GetData();
    if (const auto * tree = dynamic_cast<const VesselTreeData *>(data))
    {
      auto trees = VesselTreeData::New();
      for (unsigned int t = 0; t < tree->GetTimeSteps(); ++t)
      {
        // Each time step is cloned, so editing a tree in the copy leaves the original untouched.
        trees->SetVesselTreeData(VesselTreeTools::Clone(tree->GetVesselTreeData(static_cast<int>(t))),
                                 static_cast<int>(t));
      }
      twin->SetData(trees);
    }
    else if (const auto * points = dynamic_cast<const PointSet *>(data))
    {
      itk::LightObject::Pointer cloned = points->Clone();
      twin->SetData(dynamic_cast<PointSet *>(cloned.GetPointer()));
    }
    else
    {
      // All other data objects are shared between the original and the copy.
      twin->SetData(data);
    }
    // The property list is cloned, so changing a property on the copy does not change the
    // original.
    itk::LightObject::Pointer properties = node->GetPropertyList()->Clone();
    twin->GetPropertyList()->ConcatenatePropertyList(dynamic_cast<PropertyList *>(properties.GetPointer()), true);
    auto parents = DataStorage::SetOfObjects::New();
    const auto sources = storage->GetSources(node);
    for (const auto & source : *sources)
    {
      if (const auto found = copies.find(source); found != copies.end())
      {
        parents->push_back(found->second);
      }
    }
    copy->Add(twin, parents);
    copies[node] = twin;
  }
  return copy;
}

std::vector<std::string>
HostScene::DataFiles(const std::string & sceneFile)
{
  std::error_code error;
  // The error_code overload does not throw; an error counts as "no such file".
  if (!std::filesystem::is_regular_file(sceneFile, error))
  {
    throw std::runtime_error(sceneFile + ": no such file");
  }
  std::vector<std::string> files;
  std::string problem;
  if (!DataFilesOf(sceneFile, files, problem))
  {
    throw std::runtime_error(sceneFile + ": not a scene file (" + problem + ")");
  }
  return files;
}

HostScene::LoadedScene
HostScene::Load(DataStorage * storage, const std::string & sceneFile)
{
  StartModule();
  std::error_code error;
  if (!std::filesystem::is_regular_file(sceneFile, error))
  {
    throw std::runtime_error(sceneFile + ": no such file");
  }
  LoadedScene scene;
  std::string problem;
  if (!DataFilesOf(sceneFile, scene.dataFiles, problem))
  {
    throw std::runtime_error(sceneFile + ": not a scene file (" + problem + ")");
  }
  std::string directory, file;
  SplitPath(sceneFile, directory, file);
  auto io = SorvanSceneIO::New();
  // Created before LoadScene so it captures errors logged during loading; it stays alive to the
  // end of the function for both messages below.
  FirstLoggedError firstError;
  if (!io->LoadScene(storage, file, directory))
  {
    const std::string reason = firstError.GetMessage();
    throw std::runtime_error(sceneFile + ": the scene could not be loaded" +
                             (reason.empty() ? "" : " (" + reason + ")"));
  }
  // Objects whose data could not be read have no node; nodes whose sources
  // never arrived (missing or cyclic sources) are not in the storage.
  const auto & nodes = io->GetNodeList();
  const std::size_t objects = scene.dataFiles.size();
  // Counts listed nodes that are actually in the storage. For example, five objects in the file
  // with four in the storage gives "1 of 5 scene objects could not be loaded".
  const auto loaded = static_cast<std::size_t>(std::count_if(
    nodes.begin(), nodes.end(), [storage](const DataNode::Pointer & node) { return storage->Exists(node); }));
  if (loaded != objects)
  {
    const std::string reason = firstError.GetMessage();
    throw std::runtime_error(sceneFile + ": " + std::to_string(objects - loaded) + " of " + std::to_string(objects) +
                             " scene objects could not be loaded" + (reason.empty() ? "" : " (" + reason + ")"));
  }
  scene.nodes.assign(nodes.begin(), nodes.end());
  return scene;
}

void
HostScene::Save(DataStorage * storage, const std::string & sceneFile)
{
  std::string directory, file;
  SplitPath(sceneFile, directory, file);
  auto io = SorvanSceneIO::New();
  // Unlike Add and Load, saving does not call StartModule first.
  if (!io->SaveScene(storage, file, directory))
  {
    throw std::runtime_error(sceneFile + ": the scene could not be saved completely");
  }
}
} // namespace vemo
