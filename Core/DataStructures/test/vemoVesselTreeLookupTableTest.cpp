/*
 * Tests VesselTreeLookupTable, the vessel colour scheme. It has single colours for active,
 * invisible and unknown vessels, lists by type, segment and resection status, and a shared
 * material. The tests check the defaults, including the reproducible random colours, as well as
 * equality, assignment and cloning. They also cover conversion to and from material lists, whose
 * layout depends on the vessel type, and the warnings for lists of the wrong size or kind. The
 * last tests cover VesselTreeLookupTableProperty, which copies a table on assignment and keeps the
 * given table on SetValue.
 */
#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>
#include <vtkLookupTable.h>

#include "vemoDataNode.h"
#include "vemoLogCapture.h"
#include "vemoVesselTreeLookupTableProperty.h"

namespace vemo
{
namespace
{
using Table = VesselTreeLookupTable;
using Color = Table::ColorType;

// Builds an RGBA colour from its four components.
Color
MakeColor(double r, double g, double b, double a)
{
  Color color;
  color.Set(r, g, b, a);
  return color;
}

TEST(VesselTreeLookupTable, Defaults)
{
  auto table = Table::New();
  EXPECT_STREQ(table->GetNameOfClass(), "VesselTreeLookupTable");
  EXPECT_EQ(table->GetColorForActive(), MakeColor(1, 1, 0, 1));
  EXPECT_EQ(table->GetColorForInvisible(), MakeColor(0, 0, 0, 0));
  EXPECT_EQ(table->GetColorForUnknown(), MakeColor(1, 1, 1, 1));
  const Table::ColorListType types{ MakeColor(0.6, 0.6, 0.6, 1),
                                    MakeColor(0.2, 0.54, 1, 1),
                                    MakeColor(0.5, 0.09, 0.72, 1),
                                    MakeColor(0.66, 0, 0, 1),
                                    MakeColor(0.34, 0.5, 0.09, 1) };
  EXPECT_EQ(table->GetColorByType(), types);
  // 36 is the length of the list of all colours, laid out as in the Lists suite below.
  EXPECT_EQ(table->GetNumberOfMaterials(), 36);
  ASSERT_NE(table->GetSharedMaterialProperties(), nullptr);
  EXPECT_TRUE(*table->GetSharedMaterialProperties() == *Material::New());

  // The random colours: srand(2), 27 segment colours, then 5 resection status colours.
  std::srand(2);
  const auto draw = []
  {
    const double r = std::rand() / 2147483647.0;
    const double g = std::rand() / 2147483647.0;
    const double b = std::rand() / 2147483647.0;
    return MakeColor(r, g, b, 1);
  };
  Table::ColorListType segments{ MakeColor(1, 1, 1, 1) };
  for (int i = 1; i < 28; ++i)
  {
    segments.push_back(draw());
  }
  // Segment II is drawn, then replaced by a fixed orange.
  segments[VesselClassification::S_II] = MakeColor(1.0, 0.45, 0.0, 1);
  Table::ColorListType statuses;
  for (int i = 0; i < 5; ++i)
  {
    statuses.push_back(draw());
  }
  EXPECT_EQ(table->GetColorBySegment(), segments);
  EXPECT_EQ(table->GetColorByResectionStatus(), statuses);

  // Every table agrees, whatever happened to rand() in between.
  std::rand();
  auto other = Table::New();
  EXPECT_EQ(other->GetColorBySegment(), segments);
  EXPECT_EQ(other->GetColorByResectionStatus(), statuses);
  EXPECT_TRUE(*table == *other);
}

/** Segment II stands apart from every vessel type's colour and from the
 * colour of selected vessels (at least half the RGB cube's edge away). */
TEST(VesselTreeLookupTable, SegmentTwoIsDistinctFromTheTypeColours)
{
  auto table = Table::New();
  const Color segmentTwo = table->GetColorBySegment()[VesselClassification::S_II];
  // Euclidean distance over the RGB components; alpha is left out.
  auto distance = [](const Color & a, const Color & b)
  {
    double sum = 0.0;
    for (int c = 0; c < 3; ++c)
    {
      sum += (a[c] - b[c]) * (a[c] - b[c]);
    }
    return std::sqrt(sum);
  };
  Table::ColorListType others = table->GetColorByType();
  others.push_back(table->GetColorForActive());
  for (std::size_t i = 0; i < others.size(); ++i)
  {
    EXPECT_GT(distance(segmentTwo, others[i]), 0.5) << i;
  }
  // The colour it replaces was within 0.25 of the portal vein's purple.
  EXPECT_LT(distance(MakeColor(0.70, 0.07, 0.59, 1), table->GetColorByType()[VesselClassification::VT_PortalVein]),
            0.25);
}

TEST(VesselTreeLookupTable, SingleColourSettersMarkModifiedOnlyOnChange)
{
  auto table = Table::New();
  using Getter = Color (Table::*)() const;
  using Setter = void (Table::*)(const Color &);
  // Member-function pointer pairs let one loop test all three single colours.
  const std::pair<Getter, Setter> accessors[] = {
    { &Table::GetColorForActive, &Table::SetColorForActive },
    { &Table::GetColorForInvisible, &Table::SetColorForInvisible },
    { &Table::GetColorForUnknown, &Table::SetColorForUnknown },
  };
  for (const auto & accessor : accessors)
  {
    const Color stored = ((*table).*accessor.first)();
    auto mtime = table->GetMTime();
    ((*table).*accessor.second)(stored);
    EXPECT_EQ(table->GetMTime(), mtime);
    Color changed = stored;
    // A change to alpha alone still counts as a change and bumps MTime.
    changed[3] = 0.25; // only alpha differs
    ((*table).*accessor.second)(changed);
    EXPECT_GT(table->GetMTime(), mtime);
    EXPECT_EQ(((*table).*accessor.first)(), changed);
  }
}

TEST(VesselTreeLookupTable, EqualityComparesEveryColourAndTheSharedMaterial)
{
  // Equality compares every colour list, each single colour and the shared material by value.
  auto a = Table::New();
  auto b = Table::New();
  ASSERT_TRUE(*a == *b);

  auto statuses = b->GetColorByResectionStatus();
  statuses[2][1] += 0.01;
  b->SetColorByResectionStatus(statuses);
  EXPECT_FALSE(*a == *b);
  EXPECT_TRUE(*a != *b);

  b = Table::New();
  b->SetColorForUnknown(MakeColor(0, 0, 0, 1));
  EXPECT_FALSE(*a == *b);

  b = Table::New();
  auto material = Material::New();
  material->SetSpecularPower(42);
  b->SetSharedMaterialProperties(material);
  EXPECT_FALSE(*a == *b);
  // A null material differs from a default one; tables with null on both sides are equal.
  b->SetSharedMaterialProperties(nullptr);
  EXPECT_FALSE(*a == *b);
  a->SetSharedMaterialProperties(nullptr);
  EXPECT_TRUE(*a == *b);

  // A plain lookup table is never equal to a vessel tree lookup table.
  EXPECT_FALSE(*a == *LookupTable::New());
}

TEST(VesselTreeLookupTable, AssignmentAndCloneCopyColoursAndShareTheMaterial)
{
  auto source = Table::New();
  source->SetColorForInvisible(MakeColor(0.1, 0.2, 0.3, 0.4));
  auto segments = source->GetColorBySegment();
  segments[5] = MakeColor(0, 1, 0, 1);
  source->SetColorBySegment(segments);
  // Gives the source's vtk table a distinct size, so the check on the target shows that its
  // contents were copied.
  source->GetVtkLookupTable()->SetNumberOfTableValues(3);

  auto target = Table::New();
  *target = *source;
  EXPECT_TRUE(*target == *source);
  EXPECT_EQ(target->GetSharedMaterialProperties(), source->GetSharedMaterialProperties());
  EXPECT_EQ(target->GetVtkLookupTable()->GetNumberOfTableValues(), 3);
  EXPECT_NE(target->GetVtkLookupTable(), source->GetVtkLookupTable());

  auto clone = source->Clone();
  EXPECT_STREQ(clone->GetNameOfClass(), "VesselTreeLookupTable");
  EXPECT_TRUE(*clone == *source);
  EXPECT_EQ(clone->GetColorForInvisible(), MakeColor(0.1, 0.2, 0.3, 0.4));
}

// ---------------------------------------------------------------------------
// Material lists

/** Which colour a list entry shows. */
enum class Kind
{
  Active,
  Type,
  Segment,
  Status
};

// Returns the colour the table now holds for a list entry; index is not used for Active. The last
// return is reached only for a value outside the four kinds.
Color
ColorOf(const Table & table, Kind kind, int index)
{
  switch (kind)
  {
    case Kind::Active:
      return table.GetColorForActive();
    case Kind::Type:
      return table.GetColorByType()[index];
    case Kind::Segment:
      return table.GetColorBySegment()[index];
    case Kind::Status:
      return table.GetColorByResectionStatus()[index];
  }
  return Color();
}

// A type of VT_Undefined selects the list of all colours; size is the expected list length.
struct ListCase
{
  const char * name;
  VesselClassification::BloodVesselType type;
  std::size_t size;
  /** A few entries: list index, the colour it shows and its name. */
  std::vector<std::tuple<unsigned int, Kind, int, const char *>> entries;
};

class VesselTreeLookupTableList : public ::testing::TestWithParam<ListCase>
{
};

// Each listed entry must carry the table's colour, with alpha as its opacity, its name and the
// shared material's specular power. An edited entry written back must then land in that colour
// slot.
TEST_P(VesselTreeLookupTableList, ListsShowTheirColoursAndWriteThemBack)
{
  const ListCase & c = GetParam();
  auto table = Table::New();
  auto shared = Material::New();
  shared->SetSpecularPower(33);
  table->SetSharedMaterialProperties(shared);

  // For VT_Undefined the overload without a type is used, since passing VT_Undefined as a type
  // warns.
  MaterialVector::Pointer materials = c.type == VesselClassification::VT_Undefined
                                        ? table->GetColorsAsMaterialProperties()
                                        : table->GetColorsAsMaterialProperties(c.type);
  ASSERT_EQ(materials->Size(), c.size);
  for (const auto & [index, kind, colorIndex, name] : c.entries)
  {
    SCOPED_TRACE(index);
    const Material * material = materials->ElementAt(index);
    const Color expected = ColorOf(*table, kind, colorIndex);
    EXPECT_EQ(material->GetName(), name);
    EXPECT_EQ(material->GetColor(), Material::ColorType(expected.GetDataPointer()));
    EXPECT_DOUBLE_EQ(material->GetOpacity(), expected.GetAlpha());
    EXPECT_DOUBLE_EQ(material->GetSpecularPower(), 33);

    // Writing the list back puts an edited colour in its place.
    materials->ElementAt(index)->SetColor(0.125, 0.25, 0.5);
    materials->ElementAt(index)->SetOpacity(0.75);
    if (c.type == VesselClassification::VT_Undefined)
    {
      // The whole list is written back on each pass, so entries edited on earlier passes are
      // written again.
      table->SetColorsFromMaterialProperties(materials);
    }
    else
    {
      table->SetColorsFromMaterialProperties(c.type, materials);
    }
    EXPECT_EQ(ColorOf(*table, kind, colorIndex), MakeColor(0.125, 0.25, 0.5, 0.75));
  }
}

// Layout of the list of all colours: active at 0, types 0 to 4 at 1 to 5, segments 2 to 27 at 6 to
// 31, and statuses 1 to 4 at 32 to 35. Typed lists keep active and the undefined type, then add
// their own type and segments: portal vein segments 2 to 10 at 3 to 11, and hepatic segments 12 to
// 27 at 3 to 18.
INSTANTIATE_TEST_SUITE_P(
  Lists,
  VesselTreeLookupTableList,
  ::testing::Values(ListCase{ "All",
                              VesselClassification::VT_Undefined,
                              36,
                              { { 0, Kind::Active, 0, "Active" },
                                { 1, Kind::Type, 0, "Undefined" },
                                { 3, Kind::Type, 2, "Portal vein" },
                                { 6, Kind::Segment, 2, "S_I" },
                                { 31, Kind::Segment, 27, "HS_RLS" },
                                { 32, Kind::Status, 1, "Undefined resection status" },
                                { 35, Kind::Status, 4, "Area at risk" } } },
                    ListCase{ "PortalVein",
                              VesselClassification::VT_PortalVein,
                              12,
                              { { 0, Kind::Active, 0, "Active" },
                                { 1, Kind::Type, 0, "Undefined" },
                                { 2, Kind::Type, 2, "Portal vein" },
                                { 3, Kind::Segment, 2, "S_I" },
                                { 11, Kind::Segment, 10, "S_VIII" } } },
                    ListCase{ "HepaticVein",
                              VesselClassification::VT_HepaticVein,
                              19,
                              { { 2, Kind::Type, 1, "Hepatic vein" },
                                { 3, Kind::Segment, 12, "HS_LSV" },
                                { 18, Kind::Segment, 27, "HS_RLS" } } },
                    ListCase{ "Artery",
                              VesselClassification::VT_Artery,
                              3,
                              { { 0, Kind::Active, 0, "Active" }, { 2, Kind::Type, 3, "Artery" } } },
                    ListCase{ "BileDuct",
                              VesselClassification::VT_BileDuct,
                              3,
                              { { 1, Kind::Type, 0, "Undefined" }, { 2, Kind::Type, 4, "Bile duct" } } }),
  [](const ::testing::TestParamInfo<ListCase> & info) { return std::string(info.param.name); });

TEST(VesselTreeLookupTable, MaterialListsOfWrongSizeOrTypeAreRefused)
{
  auto table = Table::New();
  const auto reference = Table::New();
  LogCapture log;

  // 18 hepatic vein materials: nothing changes.
  auto hepatic = table->GetHepaticVeinColorsAsMaterialProperties();
  for (auto & material : *hepatic)
  {
    material->SetColor(0, 0, 0);
  }
  // With 18 of 19 entries, the typed setter refuses the whole list, so the blackened colours do
  // not land.
  hepatic->pop_back();
  table->SetHepaticVeinColorsFromMaterialProperties(hepatic);
  EXPECT_TRUE(log.HasWarning("Size of material vector is not as expected (18 instead of 19)!."));
  EXPECT_TRUE(*table == *reference);

  log.Clear();
  // Both setters warn on null; two warnings in all.
  table->SetPortalVeinColorsFromMaterialProperties(nullptr);
  table->SetColorsFromMaterialProperties(nullptr);
  EXPECT_EQ(log.Warnings().size(), 2u);
  EXPECT_TRUE(log.HasWarning("Materials are NULL!"));
  EXPECT_TRUE(*table == *reference);

  // An undefined type: a warning, the list of all colours, and no change on setting.
  log.Clear();
  // VT_Undefined passed as a type still returns all 36 entries but warns, and setting with it
  // changes nothing.
  auto all = table->GetColorsAsMaterialProperties(VesselClassification::VT_Undefined);
  EXPECT_EQ(all->Size(), 36u);
  EXPECT_TRUE(log.HasWarning("Sorry, this kind of blood vessel type (0, Undefined) is not intended to be edited as a "
                             "stand-alone material property vector."));
  log.Clear();
  all->ElementAt(0)->SetColor(0, 0, 1);
  table->SetColorsFromMaterialProperties(VesselClassification::VT_Undefined, all);
  EXPECT_TRUE(log.HasWarning("is not intended to be edited as a stand-alone material property vector."));
  EXPECT_TRUE(*table == *reference);
}

TEST(VesselTreeLookupTable, ShortListOfAllColoursSetsItsLeadingEntries)
{
  auto table = Table::New();
  const auto reference = Table::New();
  auto materials = table->GetColorsAsMaterialProperties();
  for (auto & material : *materials)
  {
    material->SetColor(0.5, 0.5, 0.5);
    material->SetOpacity(0.5);
  }
  materials->pop_back();
  materials->pop_back();
  LogCapture log;
  // Unlike a typed list, a short list of all colours is accepted with a warning and fills from the
  // front. With 34 of 36 entries, the last two, statuses 3 and 4, keep their defaults.
  table->SetColorsFromMaterialProperties(materials);
  EXPECT_TRUE(log.HasWarning("Size of material vector is not as expected (34 instead of 36)!. Maybe you are reading "
                             "a scene file created with an older version of VEMO? Trying to continue..."));
  const Color grey = MakeColor(0.5, 0.5, 0.5, 0.5);
  EXPECT_EQ(table->GetColorForActive(), grey);
  for (const Color & color : table->GetColorByType())
  {
    EXPECT_EQ(color, grey);
  }
  const auto segments = table->GetColorBySegment();
  // Segments 0 and 1 and status 0 are in no list, so they keep their defaults.
  EXPECT_EQ(segments[0], reference->GetColorBySegment()[0]);
  EXPECT_EQ(segments[1], reference->GetColorBySegment()[1]);
  for (int s = 2; s < 28; ++s)
  {
    EXPECT_EQ(segments[s], grey);
  }
  const auto statuses = table->GetColorByResectionStatus();
  const auto defaultStatuses = reference->GetColorByResectionStatus();
  EXPECT_EQ(statuses[0], defaultStatuses[0]);
  EXPECT_EQ(statuses[1], grey);
  EXPECT_EQ(statuses[2], grey);
  EXPECT_EQ(statuses[3], defaultStatuses[3]);
  EXPECT_EQ(statuses[4], defaultStatuses[4]);
  // The invisible and unknown colours are in no list either.
  EXPECT_EQ(table->GetColorForInvisible(), reference->GetColorForInvisible());
  EXPECT_EQ(table->GetColorForUnknown(), reference->GetColorForUnknown());
}

// ---------------------------------------------------------------------------
// Property

TEST(VesselTreeLookupTableProperty, EqualityAssignmentAndClone)
{
  // An empty property holds no table and prints "(null)"; two empty ones are equal.
  auto empty = VesselTreeLookupTableProperty::New();
  EXPECT_STREQ(empty->GetNameOfClass(), "VesselTreeLookupTableProperty");
  EXPECT_EQ(empty->GetValue(), nullptr);
  EXPECT_EQ(empty->GetValueAsString(), "(null)");
  EXPECT_TRUE(*empty == *VesselTreeLookupTableProperty::New());

  auto table = Table::New();
  auto property = VesselTreeLookupTableProperty::New(table);
  EXPECT_EQ(property->GetValue(), table.GetPointer());
  EXPECT_FALSE(*property == *empty);
  // Equality compares the tables by content, so two separately made default tables match.
  EXPECT_TRUE(*property == *VesselTreeLookupTableProperty::New(Table::New()));
  EXPECT_NE(property->GetValueAsString().find("VesselTreeLookupTable"), std::string::npos);

  const auto mtime = property->GetMTime();
  // Setting the same table again leaves MTime unchanged.
  property->SetValue(table);
  EXPECT_EQ(property->GetMTime(), mtime);

  // The clone holds a clone of the table.
  auto clone = property->Clone();
  auto * cloned = dynamic_cast<VesselTreeLookupTableProperty *>(clone.GetPointer());
  ASSERT_NE(cloned, nullptr);
  ASSERT_NE(cloned->GetValue(), nullptr);
  EXPECT_NE(cloned->GetValue(), table.GetPointer());
  EXPECT_TRUE(*clone == *property);

  // Assignment copies: from a property without a table the property holds none.
  ASSERT_TRUE(property->AssignProperty(*empty));
  EXPECT_EQ(property->GetValue(), nullptr);
}

TEST(VesselTreeLookupTableProperty, AssignmentCopiesTheWholeSchemeAndItsMaterial)
{
  auto edited = Table::New();
  edited->SetColorForActive(MakeColor(0, 1, 1, 1));
  edited->SetColorForInvisible(MakeColor(0.3, 0.3, 0.3, 0.3));
  auto statuses = edited->GetColorByResectionStatus();
  statuses[3] = MakeColor(1, 0, 0, 1);
  edited->SetColorByResectionStatus(statuses);
  auto shared = Material::New();
  shared->SetSpecularCoefficient(0.5);
  edited->SetSharedMaterialProperties(shared);

  // Into a node's existing property, as scene loading and the views set it.
  auto node = DataNode::New();
  node->ReplaceProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(Table::New()));
  // SetProperty on an existing property of this name assigns into it, so the node keeps its own
  // table with copied contents instead of taking edited itself.
  node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(edited));
  const auto * target = dynamic_cast<const VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(target, nullptr);
  const Table * assigned = target->GetValue();
  ASSERT_NE(assigned, nullptr);
  EXPECT_NE(assigned, edited.GetPointer());
  EXPECT_EQ(assigned->GetColorForActive(), MakeColor(0, 1, 1, 1));
  EXPECT_EQ(assigned->GetColorByResectionStatus()[3], MakeColor(1, 0, 0, 1));
  // Every colour is copied, those in no material list too.
  EXPECT_EQ(assigned->GetColorForInvisible(), MakeColor(0.3, 0.3, 0.3, 0.3));
  EXPECT_TRUE(*target == *VesselTreeLookupTableProperty::New(edited));
  // The material is a copy: editing the source's material does not reach it.
  ASSERT_NE(assigned->GetSharedMaterialProperties(), nullptr);
  EXPECT_NE(assigned->GetSharedMaterialProperties(), shared.GetPointer());
  // Edits to the source after the assignment reach neither the copied material nor the copied
  // colours.
  shared->SetSpecularCoefficient(0.9);
  edited->SetColorForActive(MakeColor(1, 1, 1, 1));
  EXPECT_EQ(assigned->GetSharedMaterialProperties()->GetSpecularCoefficient(), 0.5);
  EXPECT_EQ(assigned->GetColorForActive(), MakeColor(0, 1, 1, 1));

  // Sharing is explicit: the setter keeps the very table.
  auto sharing = VesselTreeLookupTableProperty::New();
  // SetValue keeps the given table itself, so later edits to edited show through this property.
  sharing->SetValue(edited);
  EXPECT_EQ(sharing->GetValue(), edited.GetPointer());
}
} // namespace
} // namespace vemo
