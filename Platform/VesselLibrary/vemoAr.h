#ifndef vemoAr_h
#define vemoAr_h

#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <type_traits>

namespace vemo
{
/** The process-wide registry behind every ar<T> handle.
 *
 * Maps the exact pointer value a handle holds to the number of handles that
 * hold it. All handle types share it, so trees, iterators and vessels are
 * counted in the same map. Counting takes one lock (`counterLock`): a host
 * runs planning steps on a worker thread while its GUI thread draws and
 * picks other trees, and both count handles in this one map. A handle and
 * the object it holds are still used from one thread at a time; reading
 * `counter` directly is for single-threaded code (tests). */
class arBase
{
public:
  using Registry = std::map<void *, std::int32_t>;
  static Registry counter;
  static std::mutex counterLock;

protected:
  /** Counts one more handle on p (a missing entry starts at 0). */
  static void
  inc(void * p)
  {
    if (!p)
    {
      return;
    }
    const std::lock_guard<std::mutex> lock(counterLock);
    // Fresh objects usually lie above every counted address (the heap grows
    // upwards): then the entry goes in at the end without a search.
    if (counter.empty() || counter.key_comp()(std::prev(counter.end())->first, p))
    {
      counter.emplace_hint(counter.end(), p, 1);
      return;
    }
    ++counter[p];
  }

  /** Counts one handle less on p; true when that was the last one, in which
   * case the entry is gone and the caller deletes the object. */
  static bool
  dec(void * p)
  {
    if (!p)
    {
      return false;
    }
    const std::lock_guard<std::mutex> lock(counterLock);
    auto it = counter.find(p);
    if (it == counter.end())
    {
      // A pointer that was never counted (or already released by someone who
      // bypassed the handle): nothing to give back, nothing to delete.
      return false;
    }
    if (--it->second > 0)
    {
      return false;
    }
    counter.erase(it);
    return true;
  }

  /** Printed when deleting an object at its last handle throws. */
  static void
  reportFailedDeletion();
};

/** Counted handle: shares one object between many owners and deletes it when
 * the last handle lets go. Handles compare by pointer identity only.
 *
 * A handle made from a raw pointer takes part in the ownership of that object,
 * so raw pointers returned by factories are put into a handle at once. */
template<class T>
class ar : public arBase
{
public:
  ar() = default;

  ar(T * p)
    : m_Pointer(p)
  {
    inc(m_Pointer);
  }

  ar(const ar & other)
    : m_Pointer(other.m_Pointer)
  {
    inc(m_Pointer);
  }

  /** Moving hands the counted reference over: the registry does not change. */
  ar(ar && other) noexcept
    : m_Pointer(other.m_Pointer)
  {
    other.m_Pointer = nullptr;
  }

  ~ar() { release(); }

  ar &
  operator=(T * p)
  {
    if (p != m_Pointer)
    {
      // Count the new object before releasing the old one: releasing may
      // delete an object that owns the last other handle to p.
      inc(p);
      T * old = m_Pointer;
      m_Pointer = p;
      releasePointer(old);
    }
    return *this;
  }

  ar &
  operator=(const ar & other)
  {
    return *this = other.m_Pointer;
  }

  ar &
  operator=(ar && other) noexcept
  {
    if (this != &other)
    {
      T * old = m_Pointer;
      m_Pointer = other.m_Pointer;
      other.m_Pointer = nullptr;
      if (old != m_Pointer)
      {
        releasePointer(old);
      }
      else if (old)
      {
        // Both handles held the same object: one reference less.
        dec(old);
      }
    }
    return *this;
  }

  T *
  operator->() const
  {
    return m_Pointer;
  }
  T &
  operator*() const
  {
    return *m_Pointer;
  }
  T *
  getPointer() const
  {
    return m_Pointer;
  }
  bool
  isNull() const
  {
    return m_Pointer == nullptr;
  }
  explicit operator bool() const { return m_Pointer != nullptr; }

  /** Number of handles on the held object (0 for a null handle). */
  std::int32_t
  useCount() const
  {
    if (!m_Pointer)
    {
      return 0;
    }
    const std::lock_guard<std::mutex> lock(counterLock);
    auto it = counter.find(const_cast<void *>(static_cast<const void *>(m_Pointer)));
    return it == counter.end() ? 0 : it->second;
  }

  friend bool
  operator==(const ar & a, const ar & b)
  {
    return a.m_Pointer == b.m_Pointer;
  }
  friend bool
  operator!=(const ar & a, const ar & b)
  {
    return a.m_Pointer != b.m_Pointer;
  }

private:
  void
  release()
  {
    T * old = m_Pointer;
    m_Pointer = nullptr;
    releasePointer(old);
  }

  static void
  releasePointer(T * p)
  {
    if (!dec(const_cast<void *>(static_cast<const void *>(p))))
    {
      return;
    }
    if constexpr (std::is_polymorphic_v<T>)
    {
      try
      {
        delete p;
      }
      catch (...)
      {
        reportFailedDeletion();
      }
    }
    else
    {
      delete p;
    }
  }

  T * m_Pointer = nullptr;
};
} // namespace vemo

#endif
