/*
 * Tests the property classes attached to data nodes, one property kind per row of a table of value
 * pairs. The table checks equality, cloning, assignment and the effect of each on the modified
 * time. Further tests show that lookup-table properties copy on assignment and clone and share a
 * table only through the setter. Others cover how LevelWindow keeps its window inside its range
 * and how a PropertyList orders names. The rest show that SetProperty assigns into an existing
 * object of the same class, while ReplaceProperty and AddProperty behave differently, and how
 * DataNode's typed getters fall back from a renderer's list to the global one.
 */
#include <gtest/gtest.h>

#include <functional>

#include <vtkLookupTable.h>

#include "vemoColorProperty.h"
#include "vemoDataNode.h"
#include "vemoGroupTagProperty.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLookupTableProperty.h"
#include "vemoMaterial.h"
#include "vemoProperties.h"
#include "vemoSmartPointerProperty.h"
#include "vemoVtkScalarModeProperty.h"

namespace vemo
{
namespace
{
// One row per property kind: two distinct values of the same class.
struct PropertyPair
{
  const char * name;
  BaseProperty::Pointer a;
  BaseProperty::Pointer b;
};

// Builds pairs whose two values differ. The second table has 7 entries and the second material has
// other colours, opacity and interpolation, so each pair is unequal.
std::vector<PropertyPair>
MakePropertyPairs()
{
  auto lutA = LookupTable::New();
  auto lutB = LookupTable::New();
  // The table is rebuilt after changing its size so that its entries exist.
  lutB->GetVtkLookupTable()->SetNumberOfTableValues(7);
  lutB->GetVtkLookupTable()->Build();
  auto materialB = Material::New(0.2, 0.3, 0.4, 0.5);
  materialB->SetInterpolation(Material::Phong);
  Vector3D v;
  v.Fill(2.5);
  LevelWindow lw;
  lw.SetLevelWindow(40, 400);
  return {
    { "Bool", BoolProperty::New(true), BoolProperty::New(false) },
    { "Int", IntProperty::New(50), IntProperty::New(-3) },
    { "Float", FloatProperty::New(0.15f), FloatProperty::New(0.3f) },
    { "Double", DoubleProperty::New(1.5), DoubleProperty::New(-2.0) },
    { "String", StringProperty::New("Tumor"), StringProperty::New("Liver") },
    { "Vector3D", Vector3DProperty::New(Vector3D(0.0)), Vector3DProperty::New(v) },
    { "Color", ColorProperty::New(1, 0, 0), ColorProperty::New(0, 0, 1) },
    { "LevelWindow", LevelWindowProperty::New(LevelWindow()), LevelWindowProperty::New(lw) },
    { "LookupTable", LookupTableProperty::New(lutA), LookupTableProperty::New(lutB) },
    { "VtkScalarMode", VtkScalarModeProperty::New(1), VtkScalarModeProperty::New(2) },
    { "SmartPointer", SmartPointerProperty::New(DataNode::New()), SmartPointerProperty::New(nullptr) },
    { "Material", Material::New(), materialB },
  };
}

TEST(Property, EqualityAssignmentCloneAndModifiedTime)
{
  for (const PropertyPair & pair : MakePropertyPairs())
  {
    SCOPED_TRACE(pair.name);
    // The two values of a pair are unequal, and a value equals itself.
    EXPECT_FALSE(*pair.a == *pair.b);
    EXPECT_TRUE(*pair.a == *pair.a);

    // A clone is a distinct object of the same class that compares equal to its source.
    BaseProperty::Pointer clone = pair.b->Clone();
    ASSERT_TRUE(clone.IsNotNull());
    EXPECT_NE(clone.GetPointer(), pair.b.GetPointer());
    EXPECT_STREQ(clone->GetNameOfClass(), pair.b->GetNameOfClass());
    EXPECT_TRUE(*clone == *pair.b);

    // Assigning a different value makes the two equal and raises the modified time.
    const auto before = pair.a->GetMTime();
    ASSERT_TRUE(pair.a->AssignProperty(*pair.b));
    EXPECT_TRUE(*pair.a == *pair.b);
    EXPECT_GT(pair.a->GetMTime(), before);
    // Assigning the same value again does not mark the property modified.
    const auto after = pair.a->GetMTime();
    pair.a->AssignProperty(*pair.b);
    EXPECT_EQ(pair.a->GetMTime(), after);
  }
}

TEST(Property, DifferentClassesAreNeitherEqualNorAssignable)
{
  auto intProperty = IntProperty::New(1);
  auto floatProperty = FloatProperty::New(1.0f);
  // An int and a float holding the same 1 are not equal. Assignment between them is refused and
  // leaves the int at 1.
  EXPECT_FALSE(*intProperty == *floatProperty);
  EXPECT_FALSE(intProperty->AssignProperty(*floatProperty));
  EXPECT_EQ(intProperty->GetValue(), 1);
  // Group tags carry no value: all are equal.
  EXPECT_TRUE(*GroupTagProperty::New() == *GroupTagProperty::New());
}

TEST(Property, LookupTableCloneCopiesTheTable)
{
  auto table = LookupTable::New();
  auto property = LookupTableProperty::New(table);
  auto clone = property->Clone();
  auto * cloned = dynamic_cast<LookupTableProperty *>(clone.GetPointer());
  ASSERT_NE(cloned, nullptr);
  // The clone holds its own table with equal entries. Changing the original afterwards makes them
  // differ, which shows they do not share it.
  EXPECT_NE(cloned->GetLookupTable(), table.GetPointer());
  EXPECT_TRUE(*cloned->GetLookupTable() == *table);
  table->ChangeOpacity(0, 0.25);
  EXPECT_FALSE(*cloned->GetLookupTable() == *table);
  // A property without a table prints as "(null)".
  EXPECT_EQ(LookupTableProperty::New()->GetValueAsString(), "(null)");
}

// Assignment copies and sharing is explicit: a wrong share shows as an edit
// reaching the other property, a wrong copy as an explicit share that does not.
TEST(Property, AssignmentCopiesTheTableAndSharingIsExplicit)
{
  const double red[4] = { 1, 0, 0, 1 };
  const double blue[4] = { 0, 0, 1, 1 };
  auto source = LookupTable::New();
  // Four entries with entry 2 red. The cases below look only at entry 2.
  source->GetVtkLookupTable()->SetNumberOfTableValues(4);
  source->GetVtkLookupTable()->Build();
  source->SetTableValue(2, red);

  struct Case
  {
    const char * what;
    /** Gives `node` the source table the way the case says. */
    std::function<void(DataNode *)> give;
    // Whether the node ends up holding the source table itself rather than a copy.
    bool shared;
  };
  const Case cases[] = {
    // SetProperty on a node that holds a "LookupTable" assigns into it.
    { "assigned into an existing property",
      [&](DataNode * node) { node->SetProperty("LookupTable", LookupTableProperty::New(source)); },
      false },
    { "cloned",
      [&](DataNode * node) { node->SetProperty("LookupTable", LookupTableProperty::New(source)->Clone()); },
      false },
    { "shared through the setter",
      [&](DataNode * node)
      { static_cast<LookupTableProperty *>(node->GetProperty("LookupTable"))->SetLookupTable(source); },
      true },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    // The previous case turned entry 2 blue, so it is set back to red first.
    source->SetTableValue(2, red);
    auto node = DataNode::New();
    auto own = LookupTable::New();
    node->ReplaceProperty("LookupTable", LookupTableProperty::New(own));
    const BaseProperty * held = node->GetProperty("LookupTable");
    c.give(node);
    const auto * property = static_cast<const LookupTableProperty *>(node->GetProperty("LookupTable"));
    ASSERT_NE(property->GetLookupTable(), nullptr);
    EXPECT_TRUE(*property->GetLookupTable() == *source);
    EXPECT_EQ(property->GetLookupTable() == source.GetPointer(), c.shared);
    // The one table the caller handed over is never the node's own old table.
    EXPECT_NE(property->GetLookupTable(), own.GetPointer());
    EXPECT_EQ(property, held); // assigned into, not replaced

    // Recolouring the source in place reaches the node only when shared.
    source->SetTableValue(2, blue);
    double rgba[4];
    property->GetLookupTable()->GetVtkLookupTable()->GetTableValue(2, rgba);
    // After entry 2 of the source turns blue, the node sees a blue of 1 and a red of 0 only if it
    // holds the source table.
    EXPECT_EQ(rgba[2], c.shared ? 1.0 : 0.0);
    EXPECT_EQ(rgba[0], c.shared ? 0.0 : 1.0);
  }

  // Assigning a property without a table leaves none; an equal table is kept.
  auto property = LookupTableProperty::New(source);
  // Assigning from a property without a table succeeds and clears the table.
  ASSERT_TRUE(property->AssignProperty(*LookupTableProperty::New()));
  EXPECT_EQ(property->GetLookupTable(), nullptr);
  // The target already has a table equal to the source. Assignment then keeps that same table
  // object and does not change the modified time.
  auto equal = LookupTableProperty::New(source->Clone());
  auto kept = equal->GetLookupTable();
  const auto before = equal->GetMTime();
  ASSERT_TRUE(equal->AssignProperty(*LookupTableProperty::New(source)));
  EXPECT_EQ(equal->GetLookupTable(), kept);
  EXPECT_EQ(equal->GetMTime(), before);

  // A smart pointer's value is the reference: assignment designates the same object.
  auto object = DataNode::New();
  auto pointer = SmartPointerProperty::New();
  ASSERT_TRUE(pointer->AssignProperty(*SmartPointerProperty::New(object)));
  EXPECT_EQ(pointer->GetSmartPointer(), object.GetPointer());
}

TEST(Property, ScalarModeAndMaterialRefuseOrKeepValues)
{
  auto mode = VtkScalarModeProperty::New();
  // SetValue refuses 5 and an unknown name, and each refusal leaves the mode unchanged. "CellData"
  // sets the mode to 2.
  EXPECT_EQ(mode->GetValueAsString(), "Default");
  EXPECT_FALSE(mode->SetValue(5));
  EXPECT_TRUE(mode->SetValue(std::string("CellData")));
  EXPECT_EQ(mode->GetVtkScalarMode(), 2);
  EXPECT_FALSE(mode->SetValue(std::string("Nonsense")));
  EXPECT_EQ(mode->GetVtkScalarMode(), 2);

  auto material = Material::New();
  EXPECT_EQ(material->GetInterpolation(), Material::Gouraud);
  EXPECT_EQ(material->GetRepresentation(), Material::Surface);
  EXPECT_DOUBLE_EQ(material->GetOpacity(), 1.0);
  auto other = Material::New(1, 0, 0, 0.4);
  other->SetName("Active");
  // Initialize copies the other material's values, its name included, so the two then compare
  // equal.
  material->Initialize(*other);
  EXPECT_EQ(material->GetName(), "Active");
  EXPECT_TRUE(*material == *other);
}

TEST(LevelWindow, WindowStaysInsideRangeUnlessExpanded)
{
  // Level 127.5 with window 255 spans 0 to 255, which here is also the range.
  LevelWindow lw(127.5, 255);
  EXPECT_DOUBLE_EQ(lw.GetRangeMin(), 0.0);
  EXPECT_DOUBLE_EQ(lw.GetRangeMax(), 255.0);

  // Level 300 with window 100 would span 250 to 350. Without expanding, the window is cut to the
  // range: 250 to 255.
  lw.SetLevelWindow(300, 100, false);
  EXPECT_DOUBLE_EQ(lw.GetLowerWindowBound(), 250.0);
  EXPECT_DOUBLE_EQ(lw.GetUpperWindowBound(), 255.0);

  // With expanding, level and window stay as asked and the range maximum grows to 350.
  lw.SetLevelWindow(300, 100, true);
  EXPECT_DOUBLE_EQ(lw.GetLevel(), 300.0);
  EXPECT_DOUBLE_EQ(lw.GetWindow(), 100.0);
  EXPECT_DOUBLE_EQ(lw.GetRangeMax(), 350.0);

  lw.SetFixed(true);
  // Once fixed, a new level and window are ignored, so the level stays 300.
  lw.SetLevelWindow(10, 10);
  EXPECT_DOUBLE_EQ(lw.GetLevel(), 300.0);
}

TEST(PropertyList, OrderedByteWiseByName)
{
  auto list = PropertyList::New();
  for (const char * name : { "visible", "Render skeleton", "color", "VesselTreeLookupTable", "binary", "_x" })
  {
    list->SetProperty(name, BoolProperty::New(true));
  }
  std::vector<std::string> names;
  for (const auto & entry : list->GetMap())
  {
    names.push_back(entry.first);
  }
  // Byte order puts capitals first, then '_', then lowercase: R, V, _, b, c, v.
  EXPECT_EQ(
    names,
    (std::vector<std::string>{ "Render skeleton", "VesselTreeLookupTable", "_x", "binary", "color", "visible" }));
}

TEST(PropertyList, SetAssignsIntoSharedPropertyReplaceBreaksSharing)
{
  auto visible = BoolProperty::New(true);
  auto a = DataNode::New();
  auto b = DataNode::New();
  // Both nodes hold the same BoolProperty object.
  a->ReplaceProperty("visible", visible);
  b->ReplaceProperty("visible", visible);

  // Hiding one node through SetProperty hides both: they share one object.
  a->SetVisibility(false);
  // IsVisible with no renderer reads the global list, which b shares with a.
  EXPECT_FALSE(b->IsVisible(nullptr));
  EXPECT_EQ(a->GetProperty("visible"), b->GetProperty("visible"));

  // A property of another class replaces the object.
  a->SetProperty("visible", IntProperty::New(1));
  EXPECT_NE(a->GetProperty("visible"), b->GetProperty("visible"));

  // ReplaceProperty stores the new object itself.
  auto own = BoolProperty::New(true);
  // After the replacement b holds own. The shared object still carries the false set through a.
  b->ReplaceProperty("visible", own);
  EXPECT_EQ(b->GetProperty("visible"), own.GetPointer());
  EXPECT_FALSE(visible->GetValue());
}

TEST(PropertyList, AddPropertyDoesNotOverwrite)
{
  auto node = DataNode::New();
  // AddProperty adds only when the name is free and returns whether it did. With true as the
  // fourth argument it overwrites.
  EXPECT_TRUE(node->AddProperty("opacity", FloatProperty::New(0.3f)));
  EXPECT_FALSE(node->AddProperty("opacity", FloatProperty::New(1.0f)));
  float opacity = 0;
  ASSERT_TRUE(node->GetOpacity(opacity));
  EXPECT_FLOAT_EQ(opacity, 0.3f);
  EXPECT_TRUE(node->AddProperty("opacity", FloatProperty::New(1.0f), nullptr, true));
  node->GetOpacity(opacity);
  EXPECT_FLOAT_EQ(opacity, 1.0f);
}

TEST(DataNode, TypedGettersCheckClassAndFallBackToGlobalList)
{
  auto node = DataNode::New();
  // Two distinct pointer values used only as keys that select per-renderer property lists; nothing
  // is drawn with them.
  const auto * renderer = reinterpret_cast<const BaseRenderer *>(0x1);
  node->SetName("liver");
  node->SetBoolProperty("visible", true);
  node->SetColor(1, 0.5f, 0.25f);
  node->SetIntProperty("layer", 50);
  node->SetBoolProperty("visible", false, renderer);

  bool visible = true;
  // The renderer's own list gives false, while the global list still gives true.
  EXPECT_TRUE(node->GetVisibility(visible, renderer));
  EXPECT_FALSE(visible);
  EXPECT_TRUE(node->IsVisible(nullptr));
  // Other renderers use the global list.
  EXPECT_TRUE(node->IsVisible(reinterpret_cast<const BaseRenderer *>(0x2)));

  float rgb[3] = { 0, 0, 0 };
  EXPECT_TRUE(node->GetColor(rgb, renderer));
  EXPECT_FLOAT_EQ(rgb[1], 0.5f);

  // Wrong class: not found, value untouched.
  float layer = -1;
  // "layer" holds an int, so the float getter does not find it.
  EXPECT_FALSE(node->GetFloatProperty("layer", layer));
  EXPECT_FLOAT_EQ(layer, -1.0f);
  std::string name;
  EXPECT_TRUE(node->GetStringProperty("name", name));
  EXPECT_EQ(name, "liver");
  // A missing key gives the default passed in.
  EXPECT_FALSE(node->IsVisible(nullptr, "missing", false));
  EXPECT_EQ(DataNode::New()->GetName(), "No Name!");

  // Only the renderer that set something has its own list.
  EXPECT_EQ(node->GetRendererPropertyLists().size(), 1u);
}

TEST(DataNode, ModifiedTimeFollowsPropertiesAndData)
{
  auto node = DataNode::New();
  auto opacity = FloatProperty::New(1.0f);
  node->ReplaceProperty("opacity", opacity);
  auto before = node->GetMTime();
  // Editing the property object directly raises the node's modified time.
  opacity->SetValue(0.5f);
  EXPECT_GT(node->GetMTime(), before);

  auto mapper = itk::Object::New();
  // Mappers are stored per slot, and setting the 3D slot leaves the 2D slot empty.
  node->SetMapper(DataNode::Standard3D, mapper);
  EXPECT_EQ(node->GetMapper(DataNode::Standard3D), mapper.GetPointer());
  EXPECT_EQ(node->GetMapper(DataNode::Standard2D), nullptr);
}
} // namespace
} // namespace vemo
