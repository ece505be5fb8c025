#ifndef vemoVessel_h
#define vemoVessel_h

#include <iosfwd>
#include <string>

#include "vemoAr.h"
#include "vemoVesselElementList.h"
#include "vemoVesselProperties.h"

namespace vemo
{
/** One branch of a vessel tree: an id unique within its tree, the ordered
 * centre-line samples, a second, reduced sample list and the properties.
 * Copying copies everything. */
class Vessel
{
public:
  using ElementIterator = VesselElementList::iterator;
  using ConstElementIterator = VesselElementList::const_iterator;

  Vessel() = default;
  explicit Vessel(int id)
    : m_Id(id)
  {
  }

  int
  getId() const
  {
    return m_Id;
  }
  void
  setId(int id)
  {
    m_Id = id;
  }

  VesselProperties &
  getProperties()
  {
    return m_Properties;
  }
  const VesselProperties &
  getProperties() const
  {
    return m_Properties;
  }

  ElementIterator
  elementsBegin()
  {
    return m_Elements.begin();
  }
  ElementIterator
  elementsEnd()
  {
    return m_Elements.end();
  }
  ConstElementIterator
  elementsBegin() const
  {
    return m_Elements.begin();
  }
  ConstElementIterator
  elementsEnd() const
  {
    return m_Elements.end();
  }
  VesselElementList &
  getElementsList()
  {
    return m_Elements;
  }
  const VesselElementList &
  getElementsList() const
  {
    return m_Elements;
  }
  /** Element i by value; throws std::out_of_range for an index outside the list. */
  VesselElement
  getElement(int i) const;
  int
  getSize() const
  {
    return static_cast<int>(m_Elements.size());
  }

  ElementIterator
  reducedEelementsBegin()
  {
    return m_ReducedElements.begin();
  }
  ElementIterator
  reducedEelementsEnd()
  {
    return m_ReducedElements.end();
  }
  ConstElementIterator
  reducedEelementsBegin() const
  {
    return m_ReducedElements.begin();
  }
  ConstElementIterator
  reducedEelementsEnd() const
  {
    return m_ReducedElements.end();
  }
  int
  getReducedEelementsSize() const
  {
    return static_cast<int>(m_ReducedElements.size());
  }
  VesselElementList &
  getReducedEelementsList()
  {
    return m_ReducedElements;
  }
  const VesselElementList &
  getReducedEelementsList() const
  {
    return m_ReducedElements;
  }

  /** Same id, properties and element lists (not identity; handles compare by identity). */
  bool
  hasSameContent(const Vessel & other) const;

private:
  int m_Id = 0;
  VesselProperties m_Properties;
  VesselElementList m_Elements;
  VesselElementList m_ReducedElements;
};

/** Writes one vessel record (see docs/vessel-tree-format.md) on a single line
 * without a line break. A null handle writes nothing and fails the stream. */
std::ostream &
operator<<(std::ostream & os, const ar<Vessel> & vessel);

/** Reads one vessel record into a new vessel and stops right after its last
 * token. On malformed or truncated input the stream fails and the handle is
 * left as it was. */
std::istream &
operator>>(std::istream & is, ar<Vessel> & vessel);

/** The tree stream's reader of node values: reads one vessel record and on
 * failure says what was wrong. */
bool
readTreeValue(std::istream & is, ar<Vessel> & vessel, std::string & error);
} // namespace vemo

#endif
