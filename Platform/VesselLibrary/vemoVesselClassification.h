#ifndef vemoVesselClassification_h
#define vemoVesselClassification_h

#include <cstdint>
#include <string>

#include "vemoVesselProperties.h"

namespace vemo
{
/** The three classifications of a vessel (kind of blood vessel, liver
 * territory, resection status) with their display names and the rules for
 * which territory a vessel of a given kind may carry.
 *
 * The numeric values are stored in vessel properties, lookup tables, label
 * images and files, so they never change. VesselTreeData derives from this
 * class, so the enumerations and functions are also reachable as
 * VesselTreeData::BloodVesselType, VesselTreeData::VT_PortalVein,
 * VesselTreeData::GetNameOfSegmentType and so on. */
class VesselClassification
{
public:
  enum BloodVesselType : std::int32_t
  {
    VT_Undefined = 0,
    VT_HepaticVein = 1,
    VT_PortalVein = 2,
    VT_Artery = 3,
    VT_BileDuct = 4
  };

  /** Values 2 to 11 are the Couinaud segments (of portal-vein vessels), 12 to
   * 27 the territories of hepatic-vein vessels. */
  enum SegmentType : std::int32_t
  {
    S_Unknown = 0,
    S_Undefined = 1,
    S_I = 2,
    S_II = 3,
    S_III = 4,
    S_IVa = 5,
    S_IVb = 6,
    S_V = 7,
    S_VI = 8,
    S_VII = 9,
    S_VIII = 10,
    S_All = 11,
    HS_LSV = 12,
    HS_LS = 13,
    HS_LI = 14,
    HS_SML = 15,
    HS_SMM = 16,
    HS_MLI = 17,
    HS_MRI = 18,
    HS_MRS = 19,
    HS_RSV = 20,
    HS_RRI = 21,
    HS_RLI = 22,
    HS_PCS = 23,
    HS_PCI = 24,
    HS_MLS = 25,
    HS_RRS = 26,
    HS_RLS = 27
  };

  enum ResectionStatus : std::int32_t
  {
    RS_Unknown = 0,
    RS_Undefined = 1,
    RS_NotToBeResected = 2,
    RS_ToBeResected = 3,
    RS_AreaAtRisk = 4
  };

  /** Number of values of each enumeration (the lengths of the colour tables). */
  static constexpr int NumberOfBloodVesselTypes = 5;
  static constexpr int NumberOfSegmentTypes = 28;
  static constexpr int NumberOfResectionStatuses = 5;

  /** "Undefined", "Hepatic vein", ...; "Unknown" outside 0 to 4. */
  static std::string
  GetNameOfBloodVesselType(const BloodVesselType & type);
  /** The enumerator name ("S_I", "HS_LSV", ...); "Unknown" for 0 and outside 0 to 27. */
  static std::string
  GetNameOfSegmentType(const SegmentType & segment);
  /** prefix directly followed by GetNameOfSegmentType(segment). */
  static std::string
  GetStringForSegment(const SegmentType & segment, std::string prefix);
  /** "Undefined resection status", ...; "Unknown" for 0 and outside 1 to 4. */
  static std::string
  GetNameOfResectionStatus(const ResectionStatus & status);

  /** Whether a vessel of the given type may take the segment: S_I to S_All
   * only portal veins, HS_LSV to HS_RLS only hepatic veins, S_Undefined every
   * vessel, anything else (S_Unknown included) none. */
  static bool
  IsSegmentAllowedForType(const BloodVesselType & type, const SegmentType & segment);
  /** The segment a vessel keeps when its type changes: S_Undefined when the
   * new type cannot carry the old segment, the old segment otherwise. */
  static SegmentType
  GetSegmentAfterTypeChange(const BloodVesselType & newType, const SegmentType & segment);

  /** Sets the segment of a vessel where IsSegmentAllowedForType allows it;
   * true when it was set. */
  static bool
  SetSegmentOfVessel(VesselProperties & properties, const SegmentType & segment);
  /** Sets the type of a vessel, resetting a segment it cannot carry. */
  static void
  SetBloodVesselTypeOfVessel(VesselProperties & properties, const BloodVesselType & type);
};
} // namespace vemo

#endif
