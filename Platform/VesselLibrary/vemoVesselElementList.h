/*
 * Keeps a vessel's samples in insertion order in a vector. Indexing, iteration and equality go
 * straight to that vector. References and iterators become invalid when add has to grow the
 * storage; reserve before a refill of known size avoids repeated growth.
 */
#ifndef vemoVesselElementList_h
#define vemoVesselElementList_h

#include <cstddef>
#include <vector>

#include "vemoVesselElement.h"

namespace vemo
{
/** The ordered samples of a vessel. Callers clear it and refill it with add(),
 * which appends. */
class VesselElementList
{
public:
  using iterator = std::vector<VesselElement>::iterator;
  using const_iterator = std::vector<VesselElement>::const_iterator;

  void
  add(const VesselElement & element)
  {
    m_Elements.push_back(element);
  }
  void
  clear()
  {
    m_Elements.clear();
  }
  void
  reserve(std::size_t n)
  {
    m_Elements.reserve(n);
  }
  std::size_t
  size() const
  {
    return m_Elements.size();
  }
  bool
  empty() const
  {
    return m_Elements.empty();
  }
  VesselElement &
  operator[](std::size_t i)
  {
    // No bounds check: i must be below size().
    return m_Elements[i];
  }
  const VesselElement &
  operator[](std::size_t i) const
  {
    return m_Elements[i];
  }
  iterator
  begin()
  {
    return m_Elements.begin();
  }
  iterator
  end()
  {
    return m_Elements.end();
  }
  const_iterator
  begin() const
  {
    return m_Elements.begin();
  }
  const_iterator
  end() const
  {
    return m_Elements.end();
  }

  friend bool
  operator==(const VesselElementList & a, const VesselElementList & b)
  {
    // Equal only with the same length and each pair equal in order. The float fields compare
    // exactly, so samples that differ only by rounding are unequal.
    return a.m_Elements == b.m_Elements;
  }

private:
  std::vector<VesselElement> m_Elements;
};
} // namespace vemo

#endif
