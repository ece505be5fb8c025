#include "vemoHostScene.h"

#include <mutex>

#include "vemoDataNodeFactory.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeToLookupTableFilter.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

namespace vemo
{
DataNode::Pointer
HostScene::AddVesselTree(DataStorage * storage, const VesselTreeHandle & tree, const std::string & fileName)
{
  static std::once_flag mapperRegistered;
  std::call_once(mapperRegistered, [] { YetAnotherVesselTreeMapper3D::RegisterWithMapperFactory(); });

  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  auto node = DataNode::New();
  node->SetData(data);
  node->SetName(DataNodeFactory::GetNameFromFileName(fileName));
  node->SetBoolProperty("visible", true);
  auto colours = VesselTreeToLookupTableFilter::New();
  colours->SetInput(data);
  colours->SetDataNode(node);
  colours->Update();
  storage->Add(node);
  return node;
}
} // namespace vemo
