/*
 * Keeps one signature of modified times per node of a data storage and reports each node whose
 * signature differs, or that is added or removed. SetDataStorage registers the storage's add and
 * remove observers and records a signature for every node already present. Poll recomputes the
 * signatures and compares them with m_Seen. All three paths end in Changed, which marks windows
 * and then calls the node-changed observers. Disconnect unregisters the observers and forgets the
 * signatures; it runs on destruction and before each switch of storage.
 */
#include "vemoDataStorageMonitor.h"

#include <vtkPolyData.h>

#include "vemoRenderingManager.h"
#include "vemoSurface.h"

namespace vemo
{
DataStorageMonitor::~DataStorageMonitor()
{
  this->Disconnect();
}

void
DataStorageMonitor::Disconnect()
{
  if (m_Storage.IsNotNull())
  {
    m_Storage->RemoveNodeAddedObserver(m_AddedObserver);
    m_Storage->RemoveNodeRemovedObserver(m_RemovedObserver);
  }
  m_Seen.clear();
}

void
DataStorageMonitor::SetDataStorage(DataStorage * storage)
{
  // Setting the same storage again keeps the registered observers and the recorded signatures as
  // they are.
  if (storage == m_Storage.GetPointer())
  {
    return;
  }
  this->Disconnect();
  m_Storage = storage;
  if (m_Storage.IsNull())
  {
    return;
  }
  m_AddedObserver = m_Storage->AddNodeAddedObserver(
    [this](DataNode * node)
    {
      m_Seen[node] = SignatureOf(node);
      this->Changed(node);
    });
  m_RemovedObserver = m_Storage->AddNodeRemovedObserver(
    [this](DataNode * node)
    {
      m_Seen.erase(node);
      this->Changed(node);
    });
  const auto nodes = m_Storage->GetAll();
  for (const auto & node : *nodes)
  {
    m_Seen[node] = SignatureOf(node);
  }
}

DataStorageMonitor::Signature
DataStorageMonitor::SignatureOf(const DataNode * node)
{
  // ITK and VTK count modified times separately: kept apart, not combined.
  Signature signature{ static_cast<unsigned long long>(node->GetMTime()) };
  if (const auto * surface = dynamic_cast<const Surface *>(node->GetData()))
  {
    for (unsigned int t = 0; t < surface->GetTimeSteps(); ++t)
    {
      vtkPolyData * polyData = surface->GetVtkPolyData(t);
      signature.push_back(polyData != nullptr ? static_cast<unsigned long long>(polyData->GetMTime()) : 0ULL);
    }
  }
  return signature;
}

unsigned int
DataStorageMonitor::Poll()
{
  if (m_Storage.IsNull())
  {
    return 0;
  }
  unsigned int changed = 0;
  const auto nodes = m_Storage->GetAll();
  for (const auto & node : *nodes)
  {
    Signature signature = SignatureOf(node);
    // operator[] inserts an empty signature for a node not seen yet, and every computed signature
    // holds at least the node's own time, so such a node counts as changed.
    auto & seen = m_Seen[node.GetPointer()];
    if (seen != signature)
    {
      seen = std::move(signature);
      ++changed;
      this->Changed(node);
    }
  }
  return changed;
}

void
DataStorageMonitor::Changed(DataNode * node)
{
  if (m_RequestsRendering)
  {
    RenderingManager::GetInstance()->RequestUpdateOfWindowsShowing(node);
  }
  m_ChangedObservers.Notify(node);
}
} // namespace vemo
