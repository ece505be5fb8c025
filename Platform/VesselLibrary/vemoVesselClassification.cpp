/*
 * Gives the three vessel classifications their display names and enforces which territory a vessel
 * of a given kind may carry. Each name lookup indexes a fixed table through nameOf, which turns
 * any value outside the table into "Unknown". The territory rules split the segment values into a
 * portal block (S_I to S_All) and a hepatic block (from HS_LSV). IsSegmentAllowedForType and
 * GetSegmentAfterTypeChange apply these rules, and the two setters on VesselProperties use them to
 * keep the stored type and segment in step.
 */
#include "vemoVesselClassification.h"

#include <array>
#include <utility>

namespace vemo
{
namespace
{
// Indexed directly by the enumeration value, so the order must follow the values: VT_PortalVein
// (2) gives "Portal vein".
constexpr std::array<const char *, VesselClassification::NumberOfBloodVesselTypes>
  bloodVesselTypeNames = { "Undefined", "Hepatic vein", "Portal vein", "Artery", "Bile duct" };

constexpr std::array<const char *, VesselClassification::NumberOfSegmentTypes> segmentNames = {
  "Unknown", "S_Undefined", "S_I",    "S_II",   "S_III",  "S_IVa",  "S_IVb",  "S_V",    "S_VI",   "S_VII",
  "S_VIII",  "S_All",       "HS_LSV", "HS_LS",  "HS_LI",  "HS_SML", "HS_SMM", "HS_MLI", "HS_MRI", "HS_MRS",
  "HS_RSV",  "HS_RRI",      "HS_RLI", "HS_PCS", "HS_PCI", "HS_MLS", "HS_RRS", "HS_RLS"
};

constexpr std::array<const char *, VesselClassification::NumberOfResectionStatuses> resectionStatusNames = {
  "Unknown",
  "Undefined resection status",
  "Not to be resected",
  "To be resected",
  "Area at risk"
};

template<std::size_t N>
std::string
nameOf(const std::array<const char *, N> & names, std::int32_t value)
{
  // Guards both ends: a value of -1 or N gives "Unknown" without touching the table. With
  // segmentNames, 28 falls outside and 0 reaches the table's own "Unknown" entry.
  if (value < 0 || static_cast<std::size_t>(value) >= N)
  {
    return "Unknown";
  }
  return names[static_cast<std::size_t>(value)];
}

bool
isPortalSegment(std::int32_t segment)
{
  return segment >= VesselClassification::S_I && segment <= VesselClassification::S_All;
}

bool
isHepaticSegment(std::int32_t segment)
{
  // Only a lower bound here, so any value from 12 upwards counts as hepatic for a type change.
  return segment >= VesselClassification::HS_LSV;
}
} // namespace

std::string
VesselClassification::GetNameOfBloodVesselType(const BloodVesselType & type)
{
  return nameOf(bloodVesselTypeNames, type);
}

std::string
VesselClassification::GetNameOfSegmentType(const SegmentType & segment)
{
  return nameOf(segmentNames, segment);
}

std::string
VesselClassification::GetStringForSegment(const SegmentType & segment, std::string prefix)
{
  return std::move(prefix) + GetNameOfSegmentType(segment);
}

std::string
VesselClassification::GetNameOfResectionStatus(const ResectionStatus & status)
{
  return nameOf(resectionStatusNames, status);
}

bool
VesselClassification::IsSegmentAllowedForType(const BloodVesselType & type, const SegmentType & segment)
{
  // S_Undefined is the reset value, so every type accepts it, VT_Undefined included.
  if (segment == S_Undefined)
  {
    return true;
  }
  if (isPortalSegment(segment))
  {
    return type == VT_PortalVein;
  }
  if (segment >= HS_LSV && segment <= HS_RLS)
  {
    return type == VT_HepaticVein;
  }
  return false;
}

VesselClassification::SegmentType
VesselClassification::GetSegmentAfterTypeChange(const BloodVesselType & newType, const SegmentType & segment)
{
  // Example: a portal vein holding S_V (7) that becomes an artery gets S_Undefined. A hepatic vein
  // holding HS_LS (13) that becomes a hepatic vein again keeps HS_LS. S_Unknown and S_Undefined
  // lie in neither block and pass through unchanged.
  if ((newType != VT_PortalVein && isPortalSegment(segment)) ||
      (newType != VT_HepaticVein && isHepaticSegment(segment)))
  {
    return S_Undefined;
  }
  return segment;
}

bool
VesselClassification::SetSegmentOfVessel(VesselProperties & properties, const SegmentType & segment)
{
  // The property stores a plain int32, so it is cast back to the enumeration for the check; a
  // refused segment leaves the properties untouched.
  const auto type = static_cast<BloodVesselType>(properties.getBloodVesselType());
  if (!IsSegmentAllowedForType(type, segment))
  {
    return false;
  }
  properties.setSegment(segment);
  return true;
}

void
VesselClassification::SetBloodVesselTypeOfVessel(VesselProperties & properties, const BloodVesselType & type)
{
  properties.setSegment(GetSegmentAfterTypeChange(type, static_cast<SegmentType>(properties.getSegment())));
  properties.setBloodVesselType(type);
}
} // namespace vemo
