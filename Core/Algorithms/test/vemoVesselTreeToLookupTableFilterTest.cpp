/*
 * Tests the filters that turn a vessel tree into colour lookup tables, indexed by vessel id or by
 * image label. The helpers read back the VTK table entries and compare them at 8-bit precision.
 * The tests cover table size and sentinel entries, then a parameterised set of colour precedence
 * cases with their warnings. They go on to missing inputs, user colours kept on a data node's
 * VesselTreeLookupTable property, and the fixed 256-entry image table of segment labels.
 */
#include <gtest/gtest.h>
#include <vtkLookupTable.h>

#include "vemoLogCapture.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeToImageLookupTableFilter.h"

namespace vemo
{
namespace
{
using testtrees::FindVessel;
using testtrees::MakeTree;
using Color = VesselTreeLookupTable::ColorType;
using VC = VesselClassification;

// Builds an RGBA colour in one call, for use in case tables and comparisons.
Color
MakeColor(double r, double g, double b, double a)
{
  Color color;
  color.Set(r, g, b, a);
  return color;
}

/** Entry `index` of the VTK table of `table`. VTK stores colours with 8 bits
 * per component, hence the tolerance of the comparisons. */
Color
Entry(const LookupTable * table, int index)
{
  double rgba[4];
  table->GetVtkLookupTable()->GetTableValue(index, rgba);
  return MakeColor(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void
ExpectColor(const Color & actual, const Color & expected)
{
  // Checks all four components, red to alpha, each within one 8-bit step.
  for (unsigned int c = 0; c < 4; ++c)
  {
    EXPECT_NEAR(actual[c], expected[c], 1.0 / 255) << "component " << c << " of " << actual << " vs " << expected;
  }
}

// Null when the filter's output is not a VesselTreeLookupTable.
VesselTreeLookupTable *
OutputOf(VesselTreeToLookupTableFilter * filter)
{
  return dynamic_cast<VesselTreeLookupTable *>(filter->GetOutput());
}

TEST(VesselTreeToLookupTableFilter, TableIsIndexedByVesselId)
{
  auto data = VesselTreeData::New();
  // Vessel 3 is given no type, and the checks below expect the VT_Undefined colour for it.
  data->SetVesselTreeData(MakeTree({ { 1, -1, VC::VT_PortalVein }, { 7, 0, VC::VT_Artery }, { 3, 0 } }));
  auto filter = VesselTreeToLookupTableFilter::New();
  EXPECT_STREQ(filter->GetNameOfClass(), "VesselTreeToLookupTableFilter");
  ASSERT_NE(OutputOf(filter), nullptr);
  // Sentinel colours where no vessel has an id: the filter must leave them alone.
  auto * output = OutputOf(filter);
  // Eight entries cover ids 0 to 7, and 7 is the highest id here. The test then checks that Update
  // keeps exactly these eight entries.
  output->GetVtkLookupTable()->SetNumberOfTableValues(8);
  for (int i = 0; i < 8; ++i)
  {
    output->GetVtkLookupTable()->SetTableValue(i, 0.2, 0.4, 0.6, 0.8);
  }
  filter->SetInput(data);
  filter->Update();
  ASSERT_EQ(output->GetVtkLookupTable()->GetNumberOfTableValues(), 8);
  const auto types = output->GetColorByType();
  ExpectColor(Entry(output, 1), types[VC::VT_PortalVein]);
  ExpectColor(Entry(output, 7), types[VC::VT_Artery]);
  ExpectColor(Entry(output, 3), types[VC::VT_Undefined]);
  // Ids that no vessel holds keep the sentinel colour.
  for (int id : { 0, 2, 4, 5, 6 })
  {
    ExpectColor(Entry(output, id), MakeColor(0.2, 0.4, 0.6, 0.8));
  }
}

TEST(VesselTreeToLookupTableFilter, HugeVesselIdDoesNotSizeTheTable)
{
  // One vessel with an id near the top of the integer range would ask for a
  // table of 2^31 entries (8 GiB of colours).
  const int hostile = 2147483000;
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(MakeTree({ { 1, -1, VC::VT_PortalVein }, { hostile, 0, VC::VT_Artery }, { 3, 0 } }));
  ASSERT_EQ(data->GetMaxVesselId(0), hostile);
  auto filter = VesselTreeToLookupTableFilter::New();
  filter->SetInput(data);
  LogCapture log;
  filter->Update();
  auto * output = OutputOf(filter);
  // 1 << 22 is 4,194,304 entries, far below the hostile id, which only produces a warning.
  EXPECT_EQ(output->GetVtkLookupTable()->GetNumberOfTableValues(), vtkIdType(1) << 22);
  EXPECT_TRUE(log.HasWarning("vessel id 2147483000 lies beyond"));
  // The vessels within the table keep their colours.
  ExpectColor(Entry(output, 1), output->GetColorByType()[VC::VT_PortalVein]);
  ExpectColor(Entry(output, 3), output->GetColorByType()[VC::VT_Undefined]);
}

// ---------------------------------------------------------------------------
// Colour precedence: active, resection status, segment, type

enum class Expect
{
  // The colour source each case expects for vessel 2. Unknown means the colour set with
  // SetColorForUnknown.
  Active,
  Status,
  Segment,
  Type,
  Unknown
};

// One row of the precedence table. The name becomes the test name, and the three class values go
// to vessel 2. The warning, when not null, is text that the single logged warning must contain.
struct ColorCase
{
  const char * name;
  bool active;
  std::int32_t status;
  std::int32_t segment;
  std::int32_t type;
  Expect expect;
  const char * warning;
};

class VesselTreeToLookupTableFilterColor : public ::testing::TestWithParam<ColorCase>
{
};

TEST_P(VesselTreeToLookupTableFilterColor, PicksTheColourByPrecedence)
{
  const ColorCase & c = GetParam();
  // Vessel 2 is the one under test; it is invisible, which must not matter.
  VesselTreeHandle tree = MakeTree({ { 1, -1 }, { 2, 0, c.type, c.segment, c.status, false } });
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree);
  FindVessel(tree, 2)->getProperties().setActive(c.active);

  auto filter = VesselTreeToLookupTableFilter::New();
  VesselTreeLookupTable * table = OutputOf(filter);
  // A distinct colour for unknown classes, so the Unknown cases can be told apart from the default
  // colours.
  table->SetColorForUnknown(MakeColor(0.1, 0.9, 0.3, 1));
  filter->SetInput(data);
  LogCapture log;
  filter->Update();

  Color expected;
  // The expected colour is read from the same table after Update, so the test follows whatever
  // defaults the table has.
  switch (c.expect)
  {
    case Expect::Active:
      expected = table->GetColorForActive();
      break;
    case Expect::Status:
      expected = table->GetColorByResectionStatus()[c.status];
      break;
    case Expect::Segment:
      expected = table->GetColorBySegment()[c.segment];
      break;
    case Expect::Type:
      expected = table->GetColorByType()[c.type];
      break;
    case Expect::Unknown:
      expected = MakeColor(0.1, 0.9, 0.3, 1);
      break;
  }
  ExpectColor(Entry(table, 2), expected);
  // A case with a warning needs exactly one, naming the value and the filter's source path. Every
  // other case must log none.
  if (c.warning)
  {
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_NE(log.Warnings()[0].find(c.warning), std::string::npos) << log.Warnings()[0];
    EXPECT_NE(log.Warnings()[0].find("Core/Algorithms/vemoVesselTreeToLookupTableFilter"), std::string::npos);
  }
  else
  {
    EXPECT_TRUE(log.Warnings().empty());
  }
}

// Each case is named after its name field. Active vessels take the active colour, even with type
// 9, and log no warning. Otherwise a defined status beats the segment, and a defined segment beats
// the type. An unknown or out-of-range status, segment or type gives the unknown colour and one
// warning that shows the value, as with status 5, segment 28 or type -1.
INSTANTIATE_TEST_SUITE_P(
  Cases,
  VesselTreeToLookupTableFilterColor,
  ::testing::Values(
    ColorCase{ "ActiveWins", true, VC::RS_ToBeResected, VC::S_II, VC::VT_PortalVein, Expect::Active, nullptr },
    ColorCase{ "ActiveWinsOverUnknownClass", true, 0, 0, 9, Expect::Active, nullptr },
    ColorCase{ "StatusBeforeSegment",
               false,
               VC::RS_ToBeResected,
               VC::S_II,
               VC::VT_PortalVein,
               Expect::Status,
               nullptr },
    ColorCase{ "AreaAtRisk", false, VC::RS_AreaAtRisk, VC::S_Undefined, VC::VT_Artery, Expect::Status, nullptr },
    ColorCase{ "SegmentWhenStatusUndefined",
               false,
               VC::RS_Undefined,
               VC::S_II,
               VC::VT_PortalVein,
               Expect::Segment,
               nullptr },
    ColorCase{ "HepaticSegment", false, VC::RS_Undefined, VC::HS_RLS, VC::VT_HepaticVein, Expect::Segment, nullptr },
    ColorCase{ "TypeWhenBothUndefined",
               false,
               VC::RS_Undefined,
               VC::S_Undefined,
               VC::VT_PortalVein,
               Expect::Type,
               nullptr },
    ColorCase{ "UndefinedType", false, VC::RS_Undefined, VC::S_Undefined, VC::VT_Undefined, Expect::Type, nullptr },
    ColorCase{ "StatusUnknown",
               false,
               VC::RS_Unknown,
               VC::S_II,
               VC::VT_PortalVein,
               Expect::Unknown,
               "unknown resections status(0) encountered!" },
    ColorCase{ "StatusBeyondList",
               false,
               5,
               VC::S_II,
               VC::VT_PortalVein,
               Expect::Unknown,
               "unknown resections status(5) encountered!" },
    ColorCase{ "StatusNegative",
               false,
               -2,
               VC::S_II,
               VC::VT_PortalVein,
               Expect::Unknown,
               "unknown resections status(-2) encountered!" },
    ColorCase{ "SegmentUnknown",
               false,
               VC::RS_Undefined,
               VC::S_Unknown,
               VC::VT_PortalVein,
               Expect::Unknown,
               "unknown segment type(0) encountered!" },
    ColorCase{ "SegmentBeyondList",
               false,
               VC::RS_Undefined,
               28,
               VC::VT_PortalVein,
               Expect::Unknown,
               "unknown segment type(28) encountered!" },
    ColorCase{ "TypeBeyondList",
               false,
               VC::RS_Undefined,
               VC::S_Undefined,
               5,
               Expect::Unknown,
               "unknown vessel type(5) encountered!" },
    ColorCase{ "TypeNegative",
               false,
               VC::RS_Undefined,
               VC::S_Undefined,
               -1,
               Expect::Unknown,
               "unknown vessel type(-1) encountered!" }),
  [](const ::testing::TestParamInfo<ColorCase> & info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Preconditions

/** Lets a test put another kind of table in place of the output. */
class OutputProbe : public VesselTreeToLookupTableFilter
{
public:
  vemoClassMacro(OutputProbe, VesselTreeToLookupTableFilter);
  itkFactorylessNewMacro(Self);
  using Superclass::SetNthOutput;

protected:
  OutputProbe() = default;
};

TEST(VesselTreeToLookupTableFilter, MissingPiecesWarnAndLeaveTheTableAlone)
{
  auto filter = OutputProbe::New();
  VesselTreeLookupTable * table = OutputOf(filter);
  // The entry count before any update, used later to show that a missing tree leaves the table as
  // it was.
  const auto entries = table->GetVtkLookupTable()->GetNumberOfTableValues();
  LogCapture log;

  // Filling a null table only logs a warning.
  filter->FillLookupTable(nullptr);
  EXPECT_TRUE(log.HasWarning("Sorry, lut is NULL..."));

  log.Clear();
  // No input has been set yet.
  filter->Update();
  EXPECT_TRUE(log.HasWarning("Sorry, input is NULL..."));

  log.Clear();
  // Input data without a tree gives a warning, and the table keeps its earlier number of entries.
  filter->SetInput(VesselTreeData::New());
  filter->Update();
  EXPECT_TRUE(log.HasWarning("Sorry, no tree available for lookuptable calculation. Trying to continue..."));
  EXPECT_EQ(table->GetVtkLookupTable()->GetNumberOfTableValues(), entries);

  log.Clear();
  // From here on the output is a plain LookupTable, which the filter rejects with a warning.
  filter->SetNthOutput(0, LookupTable::New());
  filter->Update();
  EXPECT_TRUE(log.HasWarning("Associated lookup table is not a vessel tree lookup table!"));
}

TEST(VesselTreeToLookupTableFilter, TreeWithoutVesselsGivesAnEmptyTable)
{
  auto data = VesselTreeData::New();
  // A tree object with no vessels at all, unlike the data without a tree above.
  data->SetVesselTreeData(VesselTreeHandle(new LinkedVesselTree()));
  auto filter = VesselTreeToLookupTableFilter::New();
  filter->SetInput(data);
  LogCapture log;
  filter->Update();
  // No vessels means no ids, so the table ends up with 0 entries.
  EXPECT_EQ(OutputOf(filter)->GetVtkLookupTable()->GetNumberOfTableValues(), 0);
  EXPECT_TRUE(log.HasWarning("vessel map at timestep 0 is empty!"));
}

// ---------------------------------------------------------------------------
// Colours of the data node

TEST(VesselTreeToLookupTableFilter, UserColoursOfTheNodeSurviveRecomputation)
{
  // Two portal-vein vessels, ids 1 and 2, the second a child of the first.
  VesselTreeHandle tree = MakeTree({ { 1, -1, VC::VT_PortalVein }, { 2, 0, VC::VT_PortalVein } });
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree);
  auto node = DataNode::New();
  node->SetData(data);

  // The user's table: other colours for active vessels and portal veins, another material.
  auto user = VesselTreeLookupTable::New();
  user->SetColorForActive(MakeColor(0, 0, 1, 1));
  auto types = user->GetColorByType();
  types[VC::VT_PortalVein] = MakeColor(1, 0, 0, 1);
  user->SetColorByType(types);
  auto material = Material::New();
  material->SetSpecularPower(77);
  user->SetSharedMaterialProperties(material);
  // The user's table reaches the filter only through this node property.
  node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(user));

  auto filter = VesselTreeToLookupTableFilter::New();
  filter->SetInput(data);
  filter->SetDataNode(node);
  EXPECT_EQ(filter->GetDataNode(), node.GetPointer());
  filter->Update();

  VesselTreeLookupTable * output = OutputOf(filter);
  // Both vessels take the user's portal-vein red, not the default type colour.
  ExpectColor(Entry(output, 1), MakeColor(1, 0, 0, 1));
  ExpectColor(Entry(output, 2), MakeColor(1, 0, 0, 1));
  EXPECT_EQ(output->GetColorForActive(), MakeColor(0, 0, 1, 1));
  ASSERT_NE(output->GetSharedMaterialProperties(), nullptr);
  EXPECT_NE(output->GetSharedMaterialProperties(), material.GetPointer()); // a copy
  EXPECT_DOUBLE_EQ(output->GetSharedMaterialProperties()->GetSpecularPower(), 77);

  // The node now holds the computed table.
  auto * property = dynamic_cast<VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(property, nullptr);
  // After Update the node's property holds the filter's own output, and the steps below depend on
  // that.
  EXPECT_EQ(property->GetValue(), output);

  // A pick and a recomputation keep the user's colours.
  data->SetPickedVesselId(2);
  filter->Update();
  ExpectColor(Entry(output, 1), MakeColor(1, 0, 0, 1));
  ExpectColor(Entry(output, 2), MakeColor(0, 0, 1, 1));

  // Colours edited on the node's table are used by the next computation.
  types[VC::VT_PortalVein] = MakeColor(0, 1, 0, 1);
  // The property's table is the output itself, so the green set on it here is what the next Update
  // uses.
  property = dynamic_cast<VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(property, nullptr);
  property->GetValue()->SetColorByType(types);
  // ErrorId clears the pick, so neither vessel takes the active colour and both show the new
  // green.
  data->SetPickedVesselId(VesselTreeData::ErrorId);
  filter->Update();
  ExpectColor(Entry(output, 1), MakeColor(0, 1, 0, 1));
  ExpectColor(Entry(output, 2), MakeColor(0, 1, 0, 1));
}

TEST(VesselTreeToLookupTableFilter, NodeWithoutTableGetsTheComputedOne)
{
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeSmallTree());
  auto node = DataNode::New();
  // A property that holds no table.
  node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New());
  auto filter = VesselTreeToLookupTableFilter::New();
  filter->SetInput(data);
  filter->SetDataNode(node);
  filter->Update();
  auto * property = dynamic_cast<VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"));
  ASSERT_NE(property, nullptr);
  EXPECT_EQ(property->GetValue(), OutputOf(filter));
  // The small tree's highest id is 5, so the table covers ids 0 to 5: 6 entries.
  EXPECT_EQ(OutputOf(filter)->GetVtkLookupTable()->GetNumberOfTableValues(), 6);
}

// ---------------------------------------------------------------------------
// Image table

TEST(VesselTreeToImageLookupTableFilter, FillsTheSegmentLabels)
{
  auto filter = VesselTreeToImageLookupTableFilter::New();
  EXPECT_STREQ(filter->GetNameOfClass(), "VesselTreeToImageLookupTableFilter");
  // The image filter's level window is fixed and spans 0 to 255.
  const LevelWindow & levelWindow = filter->GetLevelWindow();
  EXPECT_DOUBLE_EQ(levelWindow.GetRangeMin(), 0);
  EXPECT_DOUBLE_EQ(levelWindow.GetRangeMax(), 255);
  EXPECT_DOUBLE_EQ(levelWindow.GetLowerWindowBound(), 0);
  EXPECT_DOUBLE_EQ(levelWindow.GetUpperWindowBound(), 255);
  EXPECT_TRUE(levelWindow.IsFixed());

  auto data = VesselTreeData::New();
  // The vessel id 300 does not set the size of this table, which still has 256 entries.
  data->SetVesselTreeData(MakeTree({ { 300, -1 } }));
  auto node = DataNode::New();
  auto user = VesselTreeLookupTable::New();
  user->SetColorForInvisible(MakeColor(0.2, 0.2, 0.2, 0.6));
  auto userProperty = VesselTreeLookupTableProperty::New(user);
  node->SetProperty("VesselTreeLookupTable", userProperty);
  filter->SetInput(data);
  filter->SetDataNode(node);
  filter->Update();

  VesselTreeLookupTable * output = OutputOf(filter);
  ASSERT_EQ(output->GetVtkLookupTable()->GetNumberOfTableValues(), 256);
  // Label 0 takes the user's invisible colour unchanged, alpha 0.6 included.
  ExpectColor(Entry(output, 0), MakeColor(0.2, 0.2, 0.2, 0.6));
  Color portal = user->GetColorByType()[VC::VT_PortalVein];
  // Label 1 is the portal-vein type colour at half opacity.
  portal.SetAlpha(0.5);
  ExpectColor(Entry(output, 1), portal);
  const auto segments = user->GetColorBySegment();
  // Labels 2 to 27 take the segment colours at the same index, also at alpha 0.5.
  for (int label = 2; label < 28; ++label)
  {
    Color expected = segments[label];
    expected.SetAlpha(0.5);
    ExpectColor(Entry(output, label), expected);
  }
  // The node keeps the user's property and table.
  EXPECT_EQ(node->GetProperty("VesselTreeLookupTable"), userProperty.GetPointer());
  EXPECT_EQ(userProperty->GetValue(), user.GetPointer());
}

TEST(VesselTreeToImageLookupTableFilter, OverlongSegmentListIsCutToTheTable)
{
  auto filter = VesselTreeToImageLookupTableFilter::New();
  VesselTreeLookupTable * output = OutputOf(filter);
  // 400 segment colours, more than the 256 entries of the table.
  output->SetColorBySegment(VesselTreeLookupTable::ColorListType(400, MakeColor(0, 1, 0, 1)));
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeSmallTree());
  filter->SetInput(data);
  filter->Update();
  ASSERT_EQ(output->GetVtkLookupTable()->GetNumberOfTableValues(), 256);
  // Only indices below 256 are written, and the last entry is green at alpha 0.5.
  ExpectColor(Entry(output, 255), MakeColor(0, 1, 0, 0.5));
  // No invisible colour was set here, and entry 0 is transparent black.
  ExpectColor(Entry(output, 0), MakeColor(0, 0, 0, 0));
}
} // namespace
} // namespace vemo
