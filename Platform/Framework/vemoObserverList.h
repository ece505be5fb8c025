#ifndef vemoObserverList_h
#define vemoObserverList_h

#include <functional>
#include <map>
#include <mutex>

namespace vemo
{
/** Thread-safe list of callbacks. Callbacks run outside the lock, so they may
 * add or remove observers themselves. */
template<typename... TArgs>
class ObserverList
{
public:
  using Observer = std::function<void(TArgs...)>;

  /** Returns a handle for Remove. */
  int
  Add(Observer observer)
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int handle = m_NextHandle++;
    m_Observers.emplace(handle, std::move(observer));
    return handle;
  }
  void
  Remove(int handle)
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Observers.erase(handle);
  }
  void
  Notify(TArgs... args) const
  {
    std::map<int, Observer> observers;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      observers = m_Observers;
    }
    for (const auto & entry : observers)
    {
      entry.second(args...);
    }
  }

private:
  mutable std::mutex m_Mutex;
  std::map<int, Observer> m_Observers;
  int m_NextHandle = 1;
};
} // namespace vemo

#endif
