/*
 * Tests ResectionProposalDescriptorProperty. A fixture adds three labels out of label order, and
 * the tests check that the descriptor keeps its labels sorted, keeps the first descriptor per
 * label, and reads fields per label. They also check that an unknown label is logged once and
 * throws, and that a surface index maps to a label or -1. The rest cover comparison, cloning,
 * assignment, the text form, and the modification time on name changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "vemoLogCapture.h"
#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
namespace
{
using Descriptor = ResectionProposalDescriptorProperty;

// The colour is always 0.1, 0.2, 0.3, so two labels differ in colour only where a test changes it.
Descriptor::LabelDescriptor
MakeLabel(int label, const std::string & name, int type = 2, double volume = 1.0, int surfaceIndex = 0)
{
  Descriptor::LabelDescriptor d;
  d.label = label;
  d.name = name;
  d.resectionType = type;
  d.volume = volume;
  d.r = 0.1f;
  d.g = 0.2f;
  d.b = 0.3f;
  d.surfaceIndex = surfaceIndex;
  return d;
}

/** Labels 3, 1, 2 added in this order, with surface indices 0, 1, 2. */
class DescriptorWithThreeLabels : public testing::Test
{
protected:
  void
  SetUp() override
  {
    property->SetResectionProposalName("P");
    // Labels go in as 3, 1, 2 so that label order cannot come from insertion order. Surface
    // indices follow insertion, so surface 0 belongs to label 3.
    property->AddLabelDescriptor(MakeLabel(3, "three", 3, 30.0, 0));
    property->AddLabelDescriptor(MakeLabel(1, "one", 2, 10.0, 1));
    property->AddLabelDescriptor(MakeLabel(2, "two", 4, 20.5, 2));
  }
  Descriptor::Pointer property = Descriptor::New();
};

TEST_F(DescriptorWithThreeLabels, KeepsLabelsInLabelOrder)
{
  EXPECT_EQ(property->GetNumberOfLabels(), 3u);
  EXPECT_EQ(property->GetLabelSet(), (Descriptor::LabelSet{ 1, 2, 3 }));
  // The expected text lists the labels as 1, 2, 3 and prints the volumes without trailing zeros
  // (10, 20.5).
  EXPECT_EQ(property->GetValueAsString(),
            "Resection proposal: P\n Number of labels: 3\n"
            "Label one: Label = 1, ResectionType = 2, Volume = 10\n"
            "Label two: Label = 2, ResectionType = 4, Volume = 20.5\n"
            "Label three: Label = 3, ResectionType = 3, Volume = 30\n");
}

TEST_F(DescriptorWithThreeLabels, SecondDescriptorOfALabelIsNotInserted)
{
  // Label 2 comes again with every other field changed. The checks expect the first descriptor to
  // stay, not to be overwritten.
  property->AddLabelDescriptor(MakeLabel(2, "other", 1, 99.0, 7));
  EXPECT_EQ(property->GetNumberOfLabels(), 3u);
  EXPECT_EQ(property->GetLabelName(2), "two");
  EXPECT_EQ(property->GetVolume(2), 20.5);
}

TEST_F(DescriptorWithThreeLabels, FieldAccessorsReadTheLabelsDescriptor)
{
  EXPECT_EQ(property->GetResectionType(2), 4);
  EXPECT_EQ(property->GetLabelName(3), "three");
  const Color color = property->GetColor(1);
  EXPECT_FLOAT_EQ(color[0], 0.1f);
  EXPECT_FLOAT_EQ(color[1], 0.2f);
  EXPECT_FLOAT_EQ(color[2], 0.3f);
  EXPECT_EQ(property->GetLabelDescriptor(1).surfaceIndex, 1);
}

TEST_F(DescriptorWithThreeLabels, UnknownLabelIsLoggedAndThrows)
{
  LogCapture capture;
  // Each accessor is run in turn, and the capture is cleared before each one. Exactly one record
  // naming GetLabelDescriptor therefore shows that every accessor fails through that one function.
  for (const auto & access : std::vector<std::function<void()>>{ [&] { property->GetLabelDescriptor(99); },
                                                                 [&] { property->GetVolume(99); },
                                                                 [&] { property->GetColor(99); },
                                                                 [&] { property->GetResectionType(99); },
                                                                 [&] { property->GetLabelName(99); } })
  {
    capture.Clear();
    try
    {
      access();
      // FAIL returns from the test body, so after an accessor that does not throw, the remaining
      // accessors are not tried.
      FAIL() << "no exception for an unknown label";
    }
    catch (const std::logic_error & e)
    {
      EXPECT_STREQ(e.what(), "label descriptor for label not found");
    }
    const auto records = capture.LogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Logger::Level::Error);
    EXPECT_EQ(records[0].message, "label descriptor for label not found");
    EXPECT_EQ(records[0].sourcePath, "Core/DataStructures/vemoResectionProposalDescriptorProperty");
    EXPECT_EQ(records[0].function, "GetLabelDescriptor");
  }
}

TEST_F(DescriptorWithThreeLabels, LabelForSurfaceIndex)
{
  EXPECT_EQ(property->GetLabelForSurfaceIndex(0), 3);
  EXPECT_EQ(property->GetLabelForSurfaceIndex(2), 2);
  // A surface index that no label carries gives -1.
  EXPECT_EQ(property->GetLabelForSurfaceIndex(5), -1);
}

TEST_F(DescriptorWithThreeLabels, EqualityComparesEveryFieldAndTheName)
{
  // Clone returns a base pointer; the dynamic_cast checks that the copy really is a descriptor.
  Descriptor::Pointer copy = dynamic_cast<Descriptor *>(property->Clone().GetPointer());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(*copy == *property);
  EXPECT_EQ(copy->GetValueAsString(), property->GetValueAsString());

  auto recoloured = Descriptor::New();
  recoloured->SetResectionProposalName("P");
  auto three = MakeLabel(3, "three", 3, 30.0, 0);
  // Only the blue part of label 3 differs, so the comparison must look at colours, not only at
  // labels, names and volumes.
  three.b = 0.9f;
  recoloured->AddLabelDescriptor(three);
  recoloured->AddLabelDescriptor(MakeLabel(1, "one", 2, 10.0, 1));
  recoloured->AddLabelDescriptor(MakeLabel(2, "two", 4, 20.5, 2));
  EXPECT_FALSE(*recoloured == *property);

  copy->SetResectionProposalName("Q");
  EXPECT_FALSE(*copy == *property);
  // After AssignProperty the copy carries the name "P" again and compares equal.
  EXPECT_TRUE(copy->AssignProperty(*property));
  EXPECT_TRUE(*copy == *property);
}

TEST(ResectionProposalDescriptor, SingleLabelText)
{
  auto property = Descriptor::New();
  EXPECT_EQ(property->GetResectionProposalName(), "");
  EXPECT_EQ(property->GetNameOfClass(), std::string("ResectionProposalDescriptorProperty"));
  property->SetResectionProposalName("P");
  property->AddLabelDescriptor(MakeLabel(1, "Liver", 0, 12.5));
  EXPECT_EQ(property->GetValueAsString(),
            "Resection proposal: P\n Number of labels: 1\nLabel Liver: Label = 1, ResectionType = 0, Volume = 12.5\n");
}

TEST(ResectionProposalDescriptor, NameChangesMarkModified)
{
  auto property = Descriptor::New();
  property->SetResectionProposalName("A");
  const auto time = property->GetMTime();
  // Setting the same name again leaves the modification time as it was. A null char pointer then
  // sets an empty name and counts as a change.
  property->SetResectionProposalName(std::string("A"));
  EXPECT_EQ(property->GetMTime(), time);
  property->SetResectionProposalName(static_cast<const char *>(nullptr));
  EXPECT_EQ(property->GetResectionProposalName(), "");
  EXPECT_GT(property->GetMTime(), time);
}
} // namespace
} // namespace vemo
