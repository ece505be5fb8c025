/*
 * Checks the static VesselClassification helpers. It covers the display names of vessel types,
 * segments and resection statuses, including values outside each enumeration. It also checks the
 * fixed values of chosen enumerators and which segments each vessel type may carry. The segment
 * rule is checked through both IsSegmentAllowedForType and SetSegmentOfVessel, so the two must
 * agree. The last test requires SetBloodVesselTypeOfVessel to clear a segment the new type cannot
 * carry.
 */
#include <gtest/gtest.h>

#include "vemoVesselClassification.h"

namespace vemo
{
namespace
{
using C = VesselClassification;

TEST(VesselClassification, BloodVesselTypeNames)
{
  // Values past the last type (5) and negative values (-1) must both yield "Unknown".
  const std::vector<std::pair<int, std::string>> cases{ { 0, "Undefined" }, { 1, "Hepatic vein" }, { 2, "Portal vein" },
                                                        { 3, "Artery" },    { 4, "Bile duct" },    { 5, "Unknown" },
                                                        { -1, "Unknown" } };
  for (const auto & [value, name] : cases)
  {
    EXPECT_EQ(C::GetNameOfBloodVesselType(static_cast<C::BloodVesselType>(value)), name) << value;
  }
}

TEST(VesselClassification, SegmentNamesAreTheEnumeratorNames)
{
  // Value 0, 28 (one past HS_RLS at 27) and -5 all give "Unknown"; every other value gives its
  // enumerator name.
  const std::vector<std::pair<int, std::string>> cases{ { 0, "Unknown" }, { 1, "S_Undefined" }, { 2, "S_I" },
                                                        { 5, "S_IVa" },   { 6, "S_IVb" },       { 10, "S_VIII" },
                                                        { 11, "S_All" },  { 12, "HS_LSV" },     { 18, "HS_MRI" },
                                                        { 27, "HS_RLS" }, { 28, "Unknown" },    { -5, "Unknown" } };
  for (const auto & [value, name] : cases)
  {
    EXPECT_EQ(C::GetNameOfSegmentType(static_cast<C::SegmentType>(value)), name) << value;
  }
  // The prefix goes in front of the name as given, and an empty prefix leaves the bare name.
  EXPECT_EQ(C::GetStringForSegment(C::S_VIII, "Segment "), "Segment S_VIII");
  EXPECT_EQ(C::GetStringForSegment(C::S_Unknown, ""), "Unknown");
}

TEST(VesselClassification, ResectionStatusNames)
{
  const std::vector<std::pair<int, std::string>> cases{ { 0, "Unknown" },
                                                        { 1, "Undefined resection status" },
                                                        { 2, "Not to be resected" },
                                                        { 3, "To be resected" },
                                                        { 4, "Area at risk" },
                                                        { 5, "Unknown" },
                                                        { -1, "Unknown" } };
  for (const auto & [value, name] : cases)
  {
    EXPECT_EQ(C::GetNameOfResectionStatus(static_cast<C::ResectionStatus>(value)), name) << value;
  }
}

TEST(VesselClassification, ValuesAreFixed)
{
  EXPECT_EQ(C::VT_BileDuct, 4);
  EXPECT_EQ(C::S_All, 11);
  // With HS_RLS at 27, NumberOfSegmentTypes must be 28, so each count sits one past its last
  // enumerator.
  EXPECT_EQ(C::HS_RLS, C::NumberOfSegmentTypes - 1);
  EXPECT_EQ(C::RS_AreaAtRisk, C::NumberOfResectionStatuses - 1);
  EXPECT_EQ(sizeof(C::SegmentType), 4u);
}

struct SegmentRuleCase
{
  C::BloodVesselType type;
  C::SegmentType segment;
  bool allowed;
};

TEST(VesselClassification, WhichTypeTakesWhichSegment)
{
  // Portal veins take the S_ segments up to S_All, and hepatic veins take the HS_ segments. An
  // artery takes neither range. S_Undefined is allowed for an artery and an undefined type.
  // S_Unknown and values outside the enumeration are refused.
  const std::vector<SegmentRuleCase> cases{
    { C::VT_PortalVein, C::S_I, true },
    { C::VT_PortalVein, C::S_All, true },
    { C::VT_PortalVein, C::HS_MRI, false },
    { C::VT_HepaticVein, C::HS_LSV, true },
    { C::VT_HepaticVein, C::HS_RLS, true },
    { C::VT_HepaticVein, C::S_II, false },
    { C::VT_Artery, C::S_II, false },
    { C::VT_Artery, C::HS_LS, false },
    { C::VT_Artery, C::S_Undefined, true },
    { C::VT_Undefined, C::S_Undefined, true },
    { C::VT_PortalVein, C::S_Unknown, false },
    { C::VT_HepaticVein, static_cast<C::SegmentType>(28), false },
    { C::VT_PortalVein, static_cast<C::SegmentType>(-1), false },
  };
  for (const auto & c : cases)
  {
    EXPECT_EQ(C::IsSegmentAllowedForType(c.type, c.segment), c.allowed) << c.type << " " << c.segment;
    VesselProperties p;
    p.setBloodVesselType(c.type);
    // No case expects S_VII, so a refused segment shows as an unchanged S_VII.
    p.setSegment(C::S_VII);
    EXPECT_EQ(C::SetSegmentOfVessel(p, c.segment), c.allowed);
    EXPECT_EQ(p.getSegment(), c.allowed ? c.segment : C::S_VII) << "a refused segment leaves the vessel as it was";
  }
}

TEST(VesselClassification, ChangingTheTypeResetsSegmentsItCannotCarry)
{
  VesselProperties p;
  p.setBloodVesselType(C::VT_HepaticVein);
  p.setSegment(C::HS_LS);
  // Setting the same type again keeps HS_LS, which a hepatic vein may carry. Switching to an
  // artery clears it to S_Undefined and still stores the new type.
  C::SetBloodVesselTypeOfVessel(p, C::VT_HepaticVein);
  EXPECT_EQ(p.getSegment(), C::HS_LS);
  C::SetBloodVesselTypeOfVessel(p, C::VT_Artery);
  EXPECT_EQ(p.getSegment(), C::S_Undefined);
  EXPECT_EQ(p.getBloodVesselType(), C::VT_Artery);

  // The plain setters skip the rule, so they can build a portal vessel with S_IVa, which a hepatic
  // vein cannot take.
  p.setBloodVesselType(C::VT_PortalVein);
  p.setSegment(C::S_IVa);
  C::SetBloodVesselTypeOfVessel(p, C::VT_HepaticVein);
  EXPECT_EQ(p.getSegment(), C::S_Undefined);
  p.setSegment(C::S_Unknown);
  C::SetBloodVesselTypeOfVessel(p, C::VT_BileDuct);
  EXPECT_EQ(p.getSegment(), C::S_Unknown) << "segments outside both ranges stay";
}
} // namespace
} // namespace vemo
