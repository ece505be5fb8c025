/*
 * Value type for a vessel's visibility, activation and three classification codes stored as plain
 * integers. The setters store any value unchecked; range and type-to-segment rules live in
 * VesselClassification. Equality compares all five fields.
 */
#ifndef vemoVesselProperties_h
#define vemoVesselProperties_h

#include <cstdint>

namespace vemo
{
/** Display state and classification of a vessel. The classifications hold the
 * values of VesselClassification (blood vessel type, segment, resection status). */
class VesselProperties
{
public:
  VesselProperties() = default;
  VesselProperties(const VesselProperties &) = default;
  VesselProperties &
  operator=(const VesselProperties &) = default;
  // The virtual destructor lets derived property types be deleted through a base pointer. Because
  // it is user-declared, no implicit move operations exist, so moves fall back to the defaulted
  // copies.
  virtual ~VesselProperties() = default;

  bool
  isVisible() const
  {
    return m_Visible;
  }
  void
  setVisible(bool visible)
  {
    m_Visible = visible;
  }
  bool
  isActive() const
  {
    return m_Active;
  }
  void
  setActive(bool active)
  {
    m_Active = active;
  }
  std::int32_t
  getBloodVesselType() const
  {
    return m_BloodVesselType;
  }
  void
  setBloodVesselType(std::int32_t type)
  {
    m_BloodVesselType = type;
  }
  std::int32_t
  getSegment() const
  {
    return m_Segment;
  }
  void
  setSegment(std::int32_t segment)
  {
    m_Segment = segment;
  }
  std::int32_t
  getResectionStatus() const
  {
    return m_ResectionStatus;
  }
  void
  setResectionStatus(std::int32_t status)
  {
    m_ResectionStatus = status;
  }

  friend bool
  operator==(const VesselProperties & a, const VesselProperties & b)
  {
    return a.m_Visible == b.m_Visible && a.m_Active == b.m_Active && a.m_BloodVesselType == b.m_BloodVesselType &&
           a.m_Segment == b.m_Segment && a.m_ResectionStatus == b.m_ResectionStatus;
  }

private:
  // New vessels start visible and not active.
  bool m_Visible = true;
  bool m_Active = false;
  /** Undefined type, undefined segment, undefined resection status. */
  std::int32_t m_BloodVesselType = 0;
  // 1 is S_Undefined and RS_Undefined, which IsSegmentAllowedForType accepts for every type.
  std::int32_t m_Segment = 1;
  std::int32_t m_ResectionStatus = 1;
};
} // namespace vemo

#endif
