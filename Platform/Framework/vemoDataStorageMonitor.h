#ifndef vemoDataStorageMonitor_h
#define vemoDataStorageMonitor_h

#include <map>
#include <vector>

#include "vemoDataStorage.h"
#include "vemoObserverList.h"

namespace vemo
{
/** Watches a data storage for changes that alter what its nodes look like and
 * tells the RenderingManager which windows to draw again.
 *
 * A node counts as changed when it was added or removed, or when its
 * modified time (its own, its property lists', its properties' and its
 * data's, see DataNode::GetMTime) or, for a Surface, the modified time of
 * one of its VTK poly data differs from the one seen last. Additions and
 * removals are seen at once (the storage's events); other changes when
 * Poll() runs, which a host calls from a timer of its event loop. So every
 * change of data or of a property (visibility, colour, opacity, grey-value
 * window, lookup table), whoever made it (an algorithm, an interaction,
 * undo and redo), reaches the views without each of them asking.
 *
 * For each change it calls the node-changed observers with the node and,
 * unless SetRequestsRendering(false), marks the windows showing the node
 * (RenderingManager::RequestUpdateOfWindowsShowing); a removed node marks
 * every window that showed it before it goes.
 *
 * Takes: a storage (kept; null watches nothing). Gives: the marks and the
 * callbacks. Used from the GUI thread only, like the storage. */
class DataStorageMonitor : public itk::Object
{
public:
  vemoClassMacro(DataStorageMonitor, itk::Object);
  vemoNewMacro(Self);

  void
  SetDataStorage(DataStorage * storage);
  DataStorage *
  GetDataStorage() const
  {
    return m_Storage;
  }

  /** Marks windows for drawing on a change (default on). */
  itkSetMacro(RequestsRendering, bool);
  itkGetConstMacro(RequestsRendering, bool);

  /** Compares every node with what was seen last; returns how many changed. */
  unsigned int
  Poll();

  /** Called with each changed node (added, modified or about to be removed). */
  int
  AddNodeChangedObserver(ObserverList<DataNode *>::Observer observer)
  {
    return m_ChangedObservers.Add(std::move(observer));
  }
  void
  RemoveNodeChangedObserver(int handle)
  {
    m_ChangedObservers.Remove(handle);
  }

protected:
  DataStorageMonitor() = default;
  ~DataStorageMonitor() override;

private:
  using Signature = std::vector<unsigned long long>;
  static Signature
  SignatureOf(const DataNode * node);
  void
  Changed(DataNode * node);
  void
  Disconnect();

  DataStorage::Pointer m_Storage;
  int m_AddedObserver = 0;
  int m_RemovedObserver = 0;
  bool m_RequestsRendering = true;
  std::map<const DataNode *, Signature> m_Seen;
  ObserverList<DataNode *> m_ChangedObservers;
};
} // namespace vemo

#endif
