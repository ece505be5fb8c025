/*
 * Tests ThreeDPicAccessor<unsigned char> on small vemoIpPic volumes built by MakeVolume. Each
 * voxel holds 1 plus its linear offset, so ValueOf can predict every read. Each test owns its
 * volume through a PicPointer, which frees the descriptor when it goes out of scope. The accessor
 * borrows the descriptor unless it is given true. The tests check extents, spacing and origin
 * setters, x-fastest addressing, background reads and ignored writes outside the volume, the fixed
 * orders of the 6- and 26-neighbourhoods, rejection of unreadable descriptors, and ownership on
 * destruction.
 */
#include <gtest/gtest.h>
#include <itkMacro.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vemoThreeDPicAccessor.h"

namespace vemo
{
namespace
{
using Accessor = ThreeDPicAccessor<unsigned char>;
using Coordinates = std::array<std::int16_t, 3>;

// Makes unique_ptr release descriptors through vemoIpPicFree instead of delete, so each test's
// volume is freed when its PicPointer leaves scope.
struct PicDeleter
{
  void
  operator()(vemoIpPicDescriptor * pic) const
  {
    vemoIpPicFree(pic);
  }
};
using PicPointer = std::unique_ptr<vemoIpPicDescriptor, PicDeleter>;

/** A 4 x 3 x 2 volume of unsigned 8-bit voxels holding 1 + their offset. */
PicPointer
MakeVolume(std::uint32_t dim = 3, vemoIpPicType_t type = vemoIpPicUInt, std::uint32_t bpe = 8)
{
  PicPointer pic(vemoIpPicNew());
  pic->type = type;
  pic->bpe = bpe;
  // dim comes from the argument, but all three extents are written regardless, so the 2-D case
  // still carries a third extent.
  pic->dim = dim;
  pic->n[0] = 4;
  pic->n[1] = 3;
  pic->n[2] = 2;
  // On a failed allocation the function returns an empty pointer, and the local PicPointer frees
  // the bare descriptor.
  if (!vemoIpPicAllocate(pic.get()))
  {
    return nullptr;
  }
  // Only 8-bit unsigned volumes get filled. The other types serve only the rejection test, so
  // their contents are never read.
  if (type == vemoIpPicUInt && bpe == 8)
  {
    auto * data = static_cast<unsigned char *>(pic->data);
    for (std::size_t i = 0; i < vemoIpPicElements(pic.get()); ++i)
    {
      // Voxel i holds 1 + i, so no voxel inside equals the background 0. With 24 voxels the
      // largest value is 24, well within unsigned char.
      data[i] = static_cast<unsigned char>(1 + i);
    }
  }
  return pic;
}

unsigned char
ValueOf(int x, int y, int z)
{
  // Offset x + 4*(y + 3*z) uses 4 = n[0] and 3 = n[1]. For example, (3, 1, 1) gives 1 + 3 + 4*4 =
  // 20.
  return static_cast<unsigned char>(1 + x + 4 * (y + 3 * z));
}

TEST(ThreeDPicAccessor, ConstructionTakesExtentsAndDefaults)
{
  PicPointer pic = MakeVolume();
  Accessor accessor(pic.get());
  EXPECT_EQ(accessor.getDimX(), 4);
  EXPECT_EQ(accessor.getDimY(), 3);
  EXPECT_EQ(accessor.getDimZ(), 2);
  EXPECT_EQ(accessor.getSizeX(), 1.0f);
  EXPECT_EQ(accessor.getSizeY(), 1.0f);
  EXPECT_EQ(accessor.getSizeZ(), 1.0f);
  EXPECT_EQ(accessor.getOriginX(), 0.0f);
  EXPECT_EQ(accessor.getOriginY(), 0.0f);
  EXPECT_EQ(accessor.getOriginZ(), 0.0f);
  EXPECT_FALSE(accessor.isOwner());
  EXPECT_EQ(accessor.getBackground(), 0);
  EXPECT_EQ(accessor.getIpPicDescriptor(), pic.get());

  // The later single-axis setters change only their own axis: sizeZ goes from 1.5 to 2.5 and
  // originX from -1 to 4, while the other values keep what the XYZ calls set.
  accessor.setSizeXYZ(0.7f, 0.8f, 1.5f);
  accessor.setOriginXYZ(-1.0f, 2.0f, 3.0f);
  accessor.setSizeZ(2.5f);
  accessor.setOriginX(4.0f);
  EXPECT_EQ(accessor.getSizeX(), 0.7f);
  EXPECT_EQ(accessor.getSizeY(), 0.8f);
  EXPECT_EQ(accessor.getSizeZ(), 2.5f);
  EXPECT_EQ(accessor.getOriginX(), 4.0f);
  EXPECT_EQ(accessor.getOriginY(), 2.0f);
  EXPECT_EQ(accessor.getOriginZ(), 3.0f);
}

TEST(ThreeDPicAccessor, ReadsAndWritesXFastestThenYThenZ)
{
  PicPointer pic = MakeVolume();
  Accessor accessor(pic.get());
  for (std::int16_t z = 0; z < 2; ++z)
    for (std::int16_t y = 0; y < 3; ++y)
      for (std::int16_t x = 0; x < 4; ++x)
        ASSERT_EQ(accessor.getValueAt(x, y, z), ValueOf(x, y, z)) << x << " " << y << " " << z;

  // (3, 1, 1) is offset 3 + 4*(1 + 3) = 19, so the raw byte check confirms that writes use the
  // same layout as reads.
  accessor.setValueAt(3, 1, 1, 200);
  EXPECT_EQ(static_cast<unsigned char *>(pic->data)[3 + 4 * (1 + 3 * 1)], 200);
}

TEST(ThreeDPicAccessor, OutsideTheVolumeReadsBackgroundAndIgnoresWrites)
{
  PicPointer pic = MakeVolume();
  Accessor accessor(pic.get());
  const std::vector<unsigned char> before(static_cast<unsigned char *>(pic->data),
                                          static_cast<unsigned char *>(pic->data) + 24);
  // Each of the first six coordinates misses exactly one axis by one step, on the low or the high
  // side. The last two sit at the int16 limits, so the bounds must hold at both ends and at the
  // type's extremes.
  const std::vector<Coordinates> outside{ { -1, 0, 0 }, { 4, 0, 0 }, { 0, -1, 0 },          { 0, 3, 0 },
                                          { 0, 0, -1 }, { 0, 0, 2 }, { -32768, -32768, 0 }, { 32767, 32767, 32767 } };
  for (const Coordinates & c : outside)
  {
    EXPECT_EQ(accessor.getValueAt(c[0], c[1], c[2]), 0) << c[0] << " " << c[1] << " " << c[2];
    accessor.setValueAt(c[0], c[1], c[2], 99);
  }
  const std::vector<unsigned char> after(static_cast<unsigned char *>(pic->data),
                                         static_cast<unsigned char *>(pic->data) + 24);
  // Every one of the 24 bytes must be unchanged after the eight writes of 99.
  EXPECT_EQ(after, before);
}

TEST(ThreeDPicAccessor, Neighbourhood6Order)
{
  PicPointer pic = MakeVolume();
  Accessor accessor(pic.get());

  // The test takes over the array the accessor returns, with the array form of unique_ptr.
  std::unique_ptr<unsigned char[]> inner(accessor.getNeighbourhood6(1, 1, 0));
  // The expected order is z+1, z-1, x-1, x+1, y+1, y-1. At (1, 1, 0) the z-1 neighbour lies
  // outside and reads 0.
  const std::vector<unsigned char> expectedInner{ ValueOf(1, 1, 1), 0,
                                                  ValueOf(0, 1, 0), ValueOf(2, 1, 0),
                                                  ValueOf(1, 2, 0), ValueOf(1, 0, 0) };
  EXPECT_EQ(std::vector<unsigned char>(inner.get(), inner.get() + 6), expectedInner);

  // Corner: z-1, x-1 and y-1 lie outside.
  std::unique_ptr<unsigned char[]> corner(accessor.getNeighbourhood6(0, 0, 0));
  const std::vector<unsigned char> expectedCorner{ ValueOf(0, 0, 1), 0, 0, ValueOf(1, 0, 0), ValueOf(0, 1, 0), 0 };
  EXPECT_EQ(std::vector<unsigned char>(corner.get(), corner.get() + 6), expectedCorner);
}

TEST(ThreeDPicAccessor, Neighbourhood26Order)
{
  PicPointer pic = MakeVolume();
  Accessor accessor(pic.get());
  const int x = 1;
  const int y = 1;
  for (int z : { 0, 1 })
  {
    std::vector<unsigned char> expected;
    // z runs from +1 down to -1, y from +1 down to -1, and x from -1 up to +1, skipping the
    // centre. With x and y at 1, every x and y neighbour lies inside, so only the z range decides
    // which slots read 0.
    for (int dz : { 1, 0, -1 })
      for (int dy : { 1, 0, -1 })
        for (int dx : { -1, 0, 1 })
        {
          if (dx == 0 && dy == 0 && dz == 0)
            continue;
          const bool inside = z + dz >= 0 && z + dz < 2;
          expected.push_back(inside ? ValueOf(x + dx, y + dy, z + dz) : 0);
        }
    std::unique_ptr<unsigned char[]> values(accessor.getNeighbourhood26(x, y, static_cast<std::int16_t>(z)));
    EXPECT_EQ(std::vector<unsigned char>(values.get(), values.get() + 26), expected) << "z " << z;
  }
  // Spot values of the fixed order at (1, 1, 0): the first entry is (0, 2, 1),
  // the ninth (2, 0, 1), the 14th (2, 1, 0) (centre left out), the 18th (0, 2, -1).
  std::unique_ptr<unsigned char[]> values(accessor.getNeighbourhood26(1, 1, 0));
  // Index 12 is x-1 and index 13 is x+1 at z = 0. Index 17 lies at z = -1, outside the volume, so
  // it reads 0.
  EXPECT_EQ(values[0], ValueOf(0, 2, 1));
  EXPECT_EQ(values[8], ValueOf(2, 0, 1));
  EXPECT_EQ(values[12], ValueOf(0, 1, 0));
  EXPECT_EQ(values[13], ValueOf(2, 1, 0));
  EXPECT_EQ(values[17], 0);
}

TEST(ThreeDPicAccessor, RefusesDescriptorsItCannotRead)
{
  PicPointer twoD = MakeVolume(2);
  PicPointer sixteenBit = MakeVolume(3, vemoIpPicUInt, 16);
  PicPointer signedVoxels = MakeVolume(3, vemoIpPicInt, 8);
  // This descriptor has a valid type, bpe and dim but is never allocated, which gives the
  // no-voxels case.
  PicPointer noData(vemoIpPicNew());
  noData->type = vemoIpPicUInt;
  noData->bpe = 8;
  noData->dim = 3;
  // Each case pairs a descriptor with the text that must follow the constructor prefix in the
  // description. nullptr shares the wrong-dimension message.
  const std::vector<std::pair<vemoIpPicDescriptor *, std::string>> cases{
    { nullptr, "pic->dim!=3! " },
    { twoD.get(), "pic->dim!=3! " },
    { sixteenBit.get(), "voxel type of the descriptor" },
    { signedVoxels.get(), "voxel type of the descriptor" },
    { noData.get(), "the descriptor holds no voxels" }
  };
  for (const auto & [pic, text] : cases)
  {
    try
    {
      // Passing true asks the accessor to own the descriptor. Every case must throw
      // itk::InvalidArgumentError instead of constructing.
      Accessor accessor(pic, true);
      ADD_FAILURE() << "accepted " << text;
    }
    catch (const itk::InvalidArgumentError & e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("ThreeDPicAccessor::ThreeDPicAccessor(...): " + text),
                std::string::npos)
        << e.GetDescription();
    }
  }
}

TEST(ThreeDPicAccessor, OwnerFreesTheDescriptor)
{
  // Run under the leak checker of a sanitizer build; here it must at least not
  // free a descriptor it does not own (the PicPointer frees it afterwards).
  PicPointer pic = MakeVolume();
  {
    Accessor borrowed(pic.get());
  }
  // Byte 5 still holding 6 shows that destroying a borrowing accessor leaves the volume's data in
  // place.
  EXPECT_EQ(static_cast<unsigned char *>(pic->data)[5], 6);
  // release takes the descriptor out of its PicPointer, so no PicPointer frees it; only the owning
  // accessor deleted below is left holding it.
  auto * owned = new Accessor(MakeVolume().release(), true);
  EXPECT_TRUE(owned->isOwner());
  delete owned;
}
} // namespace
} // namespace vemo
