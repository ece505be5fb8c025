/*
 * Checks that SupplyAreaLegend::Compute turns a label image into one entry per non-zero label,
 * ordered by label value. Each entry carries the name the calculation mode gives that label, its
 * voxel count, its volume in millilitres and its colour from the lookup table, or grey when there
 * is no table. It also checks that Compute throws std::invalid_argument for a null, empty or
 * non-unsigned-char image, and returns no entries for an image of zeros.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <vtkLookupTable.h>
#include <vtkNew.h>

#include "vemoPixelType.h"
#include "vemoSupplyAreaLegend.h"
#include "vemoVesselClassification.h"

namespace vemo
{
namespace
{
using Calculator = VascularSupplyAreasCalculator;

/** A 4 x 5 x 2 label image with voxels of 2 x 2.5 x 4 mm (20 mm³ each): 7
 * voxels of label 3, 12 of label 1, 1 of label 200, the rest 0. */
Image::Pointer
Labels()
{
  // 4 * 5 * 2 = 40 voxels, the size of the buffer filled below.
  const unsigned int dimensions[] = { 4, 5, 2 };
  auto image = Image::New();
  image->Initialize(MakePixelType<unsigned char>(), 3, dimensions);
  std::vector<unsigned char> voxels(40, 0);
  // Voxels 0..6 take label 3 and voxels 10..21 take label 1, so label 3 comes first in the buffer
  // but must come second in the entries.
  for (int i = 0; i < 7; ++i)
  {
    voxels[i] = 3;
  }
  for (int i = 10; i < 22; ++i)
  {
    voxels[i] = 1;
  }
  // A single voxel with a label past the named ones; both segment modes expect "Unknown" for it.
  voxels[39] = 200;
  image->SetVolume(voxels.data());
  // 2 * 2.5 * 4 = 20 mm³ per voxel, which is 0.02 ml.
  Vector3D spacing;
  spacing[0] = 2.0;
  spacing[1] = 2.5;
  spacing[2] = 4.0;
  image->SetSpacing(spacing);
  return image;
}

TEST(SupplyAreaLegend, OneEntryPerLabelWithItsNameColourAndVolume)
{
  auto colours = LookupTable::New();
  // Table value v is (v/255, 0.25, 1 - v/255), so each entry's expected colour follows from its
  // label alone; alpha 0.5 is never checked.
  vtkNew<vtkLookupTable> table;
  table->SetNumberOfTableValues(256);
  for (int v = 0; v < 256; ++v)
  {
    table->SetTableValue(v, v / 255.0, 0.25, 1.0 - v / 255.0, 0.5);
  }
  colours->SetVtkLookupTable(table);

  struct Case
  {
    Calculator::CalculationMode mode;
    std::vector<std::string> names; // of labels 1, 3 and 200
  };
  // Both segment modes name labels alike; the type and status modes defer to VesselClassification,
  // so these rows hold whatever names it gives.
  const Case cases[] = {
    { Calculator::PortaBySegment, { "S_Undefined", "S_II", "Unknown" } },
    { Calculator::EntireTreeBySegment, { "S_Undefined", "S_II", "Unknown" } },
    { Calculator::EntireTreeByType,
      { VesselClassification::GetNameOfBloodVesselType(VesselClassification::VT_HepaticVein),
        VesselClassification::GetNameOfBloodVesselType(VesselClassification::VT_Artery),
        VesselClassification::GetNameOfBloodVesselType(static_cast<VesselClassification::BloodVesselType>(200)) } },
    { Calculator::ResectionStatusPorta,
      { VesselClassification::GetNameOfResectionStatus(static_cast<VesselClassification::ResectionStatus>(1)),
        VesselClassification::GetNameOfResectionStatus(static_cast<VesselClassification::ResectionStatus>(3)),
        "Unknown" } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(static_cast<int>(c.mode));
    const auto entries = SupplyAreaLegend::Compute(Labels(), c.mode, colours);
    ASSERT_EQ(entries.size(), 3u);
    // Entries are expected in ascending label order, not in the order the labels first appear in
    // the voxels.
    const int labels[] = { 1, 3, 200 };
    const std::size_t voxels[] = { 12, 7, 1 };
    for (std::size_t i = 0; i < 3; ++i)
    {
      EXPECT_EQ(entries[i].label, labels[i]);
      EXPECT_EQ(entries[i].name, c.names[i]);
      EXPECT_EQ(entries[i].voxels, voxels[i]);
      // 20 mm³ per voxel.
      EXPECT_DOUBLE_EQ(entries[i].millilitres, voxels[i] * 0.02);
      // One table step of tolerance per channel.
      EXPECT_NEAR(entries[i].colour[0], labels[i] / 255.0, 1.0 / 255.0);
      EXPECT_NEAR(entries[i].colour[1], 0.25, 1.0 / 255.0);
      EXPECT_NEAR(entries[i].colour[2], 1.0 - labels[i] / 255.0, 1.0 / 255.0);
    }
  }
  // Without a table the entries are grey.
  const auto grey = SupplyAreaLegend::Compute(Labels(), Calculator::PortaBySegment, nullptr);
  // grey[1] is the entry for label 3.
  ASSERT_EQ(grey.size(), 3u);
  EXPECT_EQ(grey[1].colour, (std::array<double, 3>{ 0.5, 0.5, 0.5 }));
}

TEST(SupplyAreaLegend, RefusesWhatIsNoLabelImage)
{
  // Null, an image without pixel type, and a short image are all refused.
  EXPECT_THROW(SupplyAreaLegend::Compute(nullptr, Calculator::PortaBySegment, nullptr), std::invalid_argument);
  EXPECT_THROW(SupplyAreaLegend::Compute(Image::New(), Calculator::PortaBySegment, nullptr), std::invalid_argument);
  const unsigned int dimensions[] = { 2, 2, 2 };
  auto shorts = Image::New();
  shorts->Initialize(MakePixelType<short>(), 3, dimensions);
  EXPECT_THROW(SupplyAreaLegend::Compute(shorts, Calculator::PortaBySegment, nullptr), std::invalid_argument);
  // An image of zeros has nothing to show.
  auto empty = Image::New();
  empty->Initialize(MakePixelType<unsigned char>(), 3, dimensions);
  const std::vector<unsigned char> zeros(8, 0);
  empty->SetVolume(zeros.data());
  // All-zero input yields an empty list, not an exception.
  EXPECT_TRUE(SupplyAreaLegend::Compute(empty, Calculator::PortaBySegment, nullptr).empty());
}
} // namespace
} // namespace vemo
