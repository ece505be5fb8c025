#ifndef vemoVesselTreeLookupTablePropertySerializer_h
#define vemoVesselTreeLookupTablePropertySerializer_h

#include "vemoBasePropertySerializer.h"

namespace vemo
{
/** Writes a vessel tree lookup table property of a framework scene as XML and
 * reads it back.
 *
 * The element "VesselTreeLookupTable" has the children "ColorForActive",
 * "ColorForInvisible", "ColorForUnknown" (attributes "r", "g", "b", "a") and
 * "ColorByType", "ColorBySegment", "ColorByResectionStatus" (attribute
 * "size", one child "rgba" with "r", "g", "b", "a" and "index" per colour).
 * The shared material is not stored.
 *
 * New() makes the serializer directly: the serializer factory registers this
 * class as the override of its own name. */
class VesselTreeLookupTablePropertySerializer : public BasePropertySerializer
{
public:
  vemoClassMacro(VesselTreeLookupTablePropertySerializer, BasePropertySerializer);
  itkFactorylessNewMacro(Self);

  /** Lists longer than this are refused on reading (the table's lists hold
   * at most 28 colours), so a damaged "size" cannot exhaust the memory. */
  static constexpr int MaximumListSize = 65536;

  /** The element, or null when the property is not a vessel tree lookup
   * table property holding a table. */
  TiXmlElement *
  Serialize() override;
  /** A property holding a new table read from the element; null for a null
   * element, a list without readable "size" (or a size below 0 or above
   * MaximumListSize) and an "rgba" without readable "index". A single colour
   * whose element or components are missing keeps its default. Throws
   * std::out_of_range for an index outside its list. */
  BaseProperty::Pointer
  Deserialize(TiXmlElement * element) override;

protected:
  VesselTreeLookupTablePropertySerializer() = default;
  ~VesselTreeLookupTablePropertySerializer() override = default;
};
} // namespace vemo

#endif
