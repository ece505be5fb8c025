/*
 * Tests the framework Image and its bridges to other image forms. Initialize must refuse bad
 * shapes and leave the image empty. Per-time-step volumes and index access are checked, with x
 * varying fastest. CastToItkImage shares the voxel buffer when the pixel type matches and
 * otherwise converts with saturation; ImportItkImage must keep world positions. AccessByItk
 * dispatches a functor over lists of pixel types and dimensions. The IpPic descriptor bridge,
 * conversion and cloning are also covered, along with a real liver mask where all the bridges must
 * agree. The expectations assume freshly initialised voxels read 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <itkImageFileReader.h>
#include <itkImageRegionIterator.h>
#include <itkNiftiImageIO.h>
#include <itkVersor.h>

#include "vemoImageAccess.h"
#include "vemoIpPic.h"

namespace vemo
{
namespace
{
// The length of `dims` gives the dimension; a fourth entry gives the number of time steps, as the
// test of {3, 4, 5, 2} shows with two steps.
template<typename T>
Image::Pointer
MakeImage(std::vector<unsigned int> dims)
{
  auto image = Image::New();
  image->Initialize(MakePixelType<T>(), static_cast<unsigned int>(dims.size()), dims.data());
  return image;
}

// Raw typed pointer to one time step's volume; the caller must pick the T that matches the image's
// pixel type, because static_cast checks nothing.
template<typename T>
T *
Voxels(Image * image, unsigned int t = 0)
{
  return static_cast<T *>(image->GetVolumeData(t));
}

// Each refused shape must throw and leave the image uninitialised with no data pointer.
TEST(Image, InitializeRefusesUnsupportedShapes)
{
  struct Case
  {
    const char * what;
    unsigned int dimension;
    std::vector<unsigned int> dims;
    unsigned int channels;
  };
  // In the overflow case, 4e9 cubed times 2 is about 1.3e29 elements, far beyond what a 64-bit
  // byte count can hold.
  const Case cases[] = {
    { "one dimension", 1, { 5 }, 1 },
    { "five dimensions", 5, { 2, 2, 2, 2, 2 }, 1 },
    { "zero extent", 3, { 4, 0, 4 }, 1 },
    { "two channels", 3, { 4, 4, 4 }, 2 },
    { "size overflow", 4, { 4000000000u, 4000000000u, 4000000000u, 2 }, 1 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto image = Image::New();
    EXPECT_THROW(image->Initialize(MakePixelType<int>(), c.dimension, c.dims.data(), c.channels), itk::ExceptionObject);
    EXPECT_FALSE(image->IsInitialized());
    EXPECT_EQ(image->GetData(), nullptr);
  }
  // A null extent array is refused too.
  EXPECT_THROW(Image::New()->Initialize(MakePixelType<int>(), 3, nullptr), itk::ExceptionObject);
}

TEST(Image, VolumesPerTimeStepAndIndexAccess)
{
  // Three spatial extents plus two time steps: one volume is 60 shorts, or 120 bytes, and the
  // whole image is 240 bytes.
  auto image = MakeImage<short>({ 3, 4, 5, 2 });
  EXPECT_EQ(image->GetTimeSteps(), 2u);
  EXPECT_EQ(image->GetVolumeSizeInBytes(), 3u * 4 * 5 * sizeof(short));
  EXPECT_EQ(image->GetSizeInBytes(), 2 * image->GetVolumeSizeInBytes());
  EXPECT_EQ(image->GetDimension(3), 2u);
  // Asking for a dimension beyond the image answers 1 rather than failing.
  EXPECT_EQ(image->GetDimension(7), 1u);
  // Time step 2 does not exist for a two-step image, so it has no data and counts as empty.
  EXPECT_EQ(image->GetVolumeData(2), nullptr);
  EXPECT_TRUE(image->IsEmpty(2));
  EXPECT_FALSE(image->IsEmpty(1));

  std::vector<short> volume(60);
  for (std::size_t i = 0; i < volume.size(); ++i)
  {
    // Voxel i holds i*10 - 100, so voxel 0 is -100 and voxel 41 is 310.
    volume[i] = static_cast<short>(i * 10 - 100);
  }
  // Only step 1 is filled; index (2, 1, 3) is linear element 2 + 3*(1 + 4*3) = 41, so it reads
  // 310.
  image->SetVolume(volume.data(), 1);
  // x fastest, then y, then z.
  EXPECT_DOUBLE_EQ(image->GetPixelValueByIndex(Index3D{ { 2, 1, 3 } }, 1), (2 + 3 * (1 + 4 * 3)) * 10 - 100);
  // Step 0 was never written and still reads 0.
  EXPECT_DOUBLE_EQ(image->GetPixelValueByIndex(Index3D{ { 2, 1, 3 } }, 0), 0.0);
  // x = 3 equals the extent 3, so it is out of range; a negative y and the missing step 2 must
  // throw as well.
  EXPECT_THROW(image->GetPixelValueByIndex(Index3D{ { 3, 0, 0 } }), itk::ExceptionObject);
  EXPECT_THROW(image->GetPixelValueByIndex(Index3D{ { 0, -1, 0 } }), itk::ExceptionObject);
  EXPECT_THROW(image->GetPixelValueByIndex(Index3D{ { 0, 0, 0 } }, 2), itk::ExceptionObject);

  // A clone owns its voxels.
  Image::Pointer clone = image->Clone();
  // Writing to the original after cloning must not reach the clone, which keeps -100.
  Voxels<short>(image, 1)[0] = 7;
  EXPECT_DOUBLE_EQ(clone->GetPixelValueByIndex(Index3D{ { 0, 0, 0 } }, 1), -100.0);
  EXPECT_EQ(clone->GetTimeSteps(), 2u);
}

// With the same pixel type and dimension, the ITK image wraps the framework buffer without
// copying, and writes show up in both.
TEST(ImageCast, SameTypeSharesVoxelsAndOutlivesTheImage)
{
  auto image = MakeImage<unsigned char>({ 4, 3, 2 });
  itk::Image<unsigned char, 3>::Pointer itkImage;
  CastToItkImage(image.GetPointer(), itkImage);
  EXPECT_EQ(itkImage->GetBufferPointer(), image->GetData());
  itkImage->SetPixel({ { 3, 2, 1 } }, 99);
  EXPECT_DOUBLE_EQ(image->GetPixelValueByIndex(Index3D{ { 3, 2, 1 } }), 99.0);

  image = nullptr; // the ITK image keeps the voxel memory alive
  EXPECT_EQ(itkImage->GetPixel({ { 3, 2, 1 } }), 99);

  itk::Image<unsigned char, 2>::Pointer wrongDimension;
  // A 3D image cannot be cast to a 2D ITK type, and an uninitialised image cannot be cast at all.
  EXPECT_THROW(CastToItkImage(MakeImage<unsigned char>({ 2, 2, 2 }).GetPointer(), wrongDimension),
               itk::ExceptionObject);
  EXPECT_THROW(CastToItkImage(Image::New().GetPointer(), wrongDimension), itk::ExceptionObject);
}

TEST(ImageCast, OtherTypeConvertsWithSaturation)
{
  auto image = MakeImage<float>({ 5, 1 });
  // Expected bytes: -1.5 clamps to 0, 300.7 to 255, NaN becomes 0, 42.9 truncates to 42, and 255
  // stays 255.
  const float values[] = { -1.5f, 300.7f, std::numeric_limits<float>::quiet_NaN(), 42.9f, 255.0f };
  std::memcpy(image->GetData(), values, sizeof(values));
  itk::Image<unsigned char, 2>::Pointer converted;
  CastToItkImage(image.GetPointer(), converted);
  // A converted image gets its own buffer.
  EXPECT_NE(static_cast<void *>(converted->GetBufferPointer()), image->GetData());
  const unsigned char expected[] = { 0, 255, 0, 42, 255 };
  for (unsigned int i = 0; i < 5; ++i)
  {
    EXPECT_EQ(converted->GetPixel({ { i, 0 } }), expected[i]) << i;
  }

  auto wide = MakeImage<int>({ 3, 1 });
  const int ints[] = { -70000, 70000, -5 };
  std::memcpy(wide->GetData(), ints, sizeof(ints));
  itk::Image<short, 2>::Pointer narrow;
  CastToItkImage(wide.GetPointer(), narrow);
  // -70000 and 70000 clamp to the short limits -32768 and 32767; -5 passes through unchanged.
  EXPECT_EQ(narrow->GetPixel({ { 0, 0 } }), std::numeric_limits<short>::min());
  EXPECT_EQ(narrow->GetPixel({ { 1, 0 } }), std::numeric_limits<short>::max());
  EXPECT_EQ(narrow->GetPixel({ { 2, 0 } }), -5);
  itk::Image<unsigned int, 2>::Pointer unsignedImage;
  CastToItkImage(wide.GetPointer(), unsignedImage);
  // For unsigned int, the negative value clamps to 0 while 70000 fits unchanged.
  EXPECT_EQ(unsignedImage->GetPixel({ { 0, 0 } }), 0u);
  EXPECT_EQ(unsignedImage->GetPixel({ { 1, 0 } }), 70000u);
}

TEST(ImageCast, ItkRoundTripKeepsOriginSpacingAndDirection)
{
  using ItkImage = itk::Image<short, 3>;
  auto source = ItkImage::New();
  // The framework index starts at 0, so importing must move the origin to the world position of
  // ITK index `start`.
  ItkImage::IndexType start = { { 5, -3, 2 } }; // a buffered region that does not start at 0
  ItkImage::SizeType size = { { 6, 7, 8 } };
  source->SetRegions(ItkImage::RegionType(start, size));
  ItkImage::PointType origin;
  origin[0] = -121.6;
  origin[1] = 83.2;
  origin[2] = -394.1;
  ItkImage::SpacingType spacing;
  spacing[0] = 0.7;
  spacing[1] = 1.3;
  spacing[2] = 2.5;
  itk::Versor<double> versor;
  itk::Versor<double>::VectorType axis;
  axis[0] = 1;
  axis[1] = -2;
  axis[2] = 0.5;
  axis.Normalize();
  // A 0.6 rad turn about a normalised skew axis gives a fully oblique direction matrix.
  versor.Set(axis, 0.6);
  source->SetOrigin(origin);
  source->SetSpacing(spacing);
  source->SetDirection(versor.GetMatrix());
  source->Allocate();
  short value = 0;
  // Voxels hold a running count; 6*7*8 = 336 values fit easily in short.
  for (itk::ImageRegionIterator<ItkImage> it(source, source->GetBufferedRegion()); !it.IsAtEnd(); ++it)
  {
    it.Set(value++);
  }

  Image::Pointer image = ImportItkImage(source.GetPointer());
  ASSERT_EQ(image->GetDimension(), 3u);
  EXPECT_EQ(image->GetPixelType(), MakePixelType<short>());
  EXPECT_EQ(image->GetDimension(2), 8u);

  // Framework index i is ITK index start + i, at the same world position.
  for (const Index3D & index : { Index3D{ { 0, 0, 0 } }, Index3D{ { 5, 6, 7 } }, Index3D{ { 2, 3, 1 } } })
  {
    Point3D world;
    image->GetGeometry()->IndexToWorld(index, world);
    ItkImage::IndexType itkIndex;
    for (unsigned int i = 0; i < 3; ++i)
    {
      // Framework index i maps to ITK index start + i.
      itkIndex[i] = start[i] + index[i];
    }
    ItkImage::PointType itkWorld;
    source->TransformIndexToPhysicalPoint(itkIndex, itkWorld);
    EXPECT_NEAR(world.EuclideanDistanceTo(itkWorld), 0.0, 1e-9);
    EXPECT_EQ(image->GetPixelValueByIndex(index), source->GetPixel(itkIndex));
  }

  ItkImage::Pointer back;
  CastToItkImage(image.GetPointer(), back);
  ItkImage::PointType expectedOrigin;
  // The expected origin is the world point of `start`, not the source's own origin.
  source->TransformIndexToPhysicalPoint(start, expectedOrigin);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(back->GetOrigin()[i], expectedOrigin[i], 1e-9);
    EXPECT_NEAR(back->GetSpacing()[i], spacing[i], 1e-12);
    for (unsigned int j = 0; j < 3; ++j)
    {
      EXPECT_NEAR(back->GetDirection()[i][j], source->GetDirection()[i][j], 1e-12);
    }
  }
  EXPECT_EQ(back->GetLargestPossibleRegion().GetSize(), size);
  // Importing a null ITK image throws.
  EXPECT_THROW(ImportItkImage(static_cast<const ItkImage *>(nullptr)), itk::ExceptionObject);
}

TEST(ImageCast, FourDimensionsCarryTimeSteps)
{
  using ItkImage = itk::Image<float, 4>;
  auto source = ItkImage::New();
  ItkImage::SizeType size = { { 2, 3, 4, 5 } };
  // In 4D, the fourth axis becomes time steps, and its spacing of 40 becomes the step duration.
  source->SetRegions(size);
  ItkImage::SpacingType spacing;
  spacing.Fill(1.0);
  spacing[3] = 40.0;
  source->SetSpacing(spacing);
  source->Allocate();
  source->FillBuffer(1.5f);
  // Index 4 on the fourth axis is the last of the five time steps.
  source->SetPixel({ { 1, 2, 3, 4 } }, -8.0f);

  Image::Pointer image = ImportItkImage(source.GetPointer());
  EXPECT_EQ(image->GetTimeSteps(), 5u);
  EXPECT_DOUBLE_EQ(image->GetTimeGeometry()->GetStepDuration(), 40.0);
  EXPECT_DOUBLE_EQ(image->GetPixelValueByIndex(Index3D{ { 1, 2, 3 } }, 4), -8.0);
  ItkImage::Pointer back;
  CastToItkImage(image.GetPointer(), back);
  EXPECT_DOUBLE_EQ(back->GetSpacing()[3], 40.0);
  EXPECT_EQ(back->GetPixel({ { 1, 2, 3, 4 } }), -8.0f);
}

TEST(ImageAccess, ErrorTextsNameTheDimensionAndTypeLists)
{
  // The integral list is the first six entries of the full list; each entry after the first is
  // written with a leading space inside its parentheses.
  EXPECT_EQ(AccessDetail::PixelTypeListText(AllPixelTypes{}),
            "(int)( unsigned int)( short)( unsigned short)( char)( unsigned char)(double)( float)");
  EXPECT_EQ(AccessDetail::PixelTypeListText(IntegralPixelTypes{}),
            "(int)( unsigned int)( short)( unsigned short)( char)( unsigned char)");

  struct Case
  {
    Image::Pointer image;
    bool integralOnly;
    std::string message;
  };
  // The short image is integral but 4D, so the dimension is refused; float and double are 3D but
  // not integral, so the pixel type is refused.
  const Case cases[] = {
    { MakeImage<unsigned char>({ 4, 4 }), false, "Dimension 2 is not in (3)" },
    { MakeImage<short>({ 2, 2, 2, 2 }), true, "Dimension 4 is not in (3)" },
    { MakeImage<float>({ 2, 2, 2 }),
      true,
      "Pixel type float is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)" },
    { MakeImage<double>({ 2, 2, 2 }),
      true,
      "Pixel type double is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.message);
    bool called = false;
    auto functor = [&called](auto *) { called = true; };
    try
    {
      if (c.integralOnly)
      {
        AccessFixedDimensionByItk<IntegralPixelTypes, 3>(c.image, functor);
      }
      else
      {
        AccessFixedDimensionByItk<AllPixelTypes, 3>(c.image, functor);
      }
      // Reached only if no exception was thrown.
      ADD_FAILURE() << "no exception";
    }
    catch (const AccessByItkException & e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), c.message);
      EXPECT_STREQ(e.GetNameOfClass(), "AccessByItkException");
    }
    // On refusal the functor must never run.
    EXPECT_FALSE(called);
  }
}

TEST(ImageAccess, CallsTheFunctorWithTheImagesOwnType)
{
  // AccessByItk must pick the ITK type with the image's own pixel type and dimension, and hand
  // over the shared buffer.
  auto check = [](Image * image, const PixelType & expected)
  {
    PixelType seen(PixelType::Double);
    unsigned int dimension = 0;
    AccessByItk<AllPixelTypes, DimensionList<2, 3>>(image,
                                                    [&](auto * itkImage)
                                                    {
                                                      using ItkImage = std::remove_pointer_t<decltype(itkImage)>;
                                                      seen = MakePixelType<typename ItkImage::PixelType>();
                                                      dimension = ItkImage::ImageDimension;
                                                      EXPECT_EQ(static_cast<void *>(itkImage->GetBufferPointer()),
                                                                image->GetData());
                                                    });
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(dimension, image->GetDimension());
  };
  check(MakeImage<unsigned short>({ 2, 3, 4 }), MakePixelType<unsigned short>());
  check(MakeImage<char>({ 2, 3 }), MakePixelType<char>());
  check(MakeImage<float>({ 2, 3, 1 }), MakePixelType<float>());
  // An uninitialised image cannot be dispatched.
  EXPECT_THROW((AccessByItk<AllPixelTypes, DimensionList<3>>(Image::New(), [](auto *) {})), itk::ExceptionObject);
  // Exceptions of the functor pass through.
  EXPECT_THROW((AccessFixedDimensionByItk<AllPixelTypes, 3>(MakeImage<int>({ 1, 1, 1 }),
                                                            [](auto *) { throw std::runtime_error("inner"); })),
               std::runtime_error);
}

// Signed types map to Int, unsigned to UInt and floating types to Float, with bpe in bits; char
// maps to Int with 8 bits.
TEST(IpPic, DescriptorRefersToTheImagesVoxels)
{
  struct Case
  {
    Image::Pointer image;
    vemoIpPicType_t type;
    unsigned int bpe;
  };
  const Case cases[] = {
    { MakeImage<unsigned char>({ 3, 4, 5 }), vemoIpPicUInt, 8 }, { MakeImage<short>({ 3, 4, 5 }), vemoIpPicInt, 16 },
    { MakeImage<unsigned int>({ 3, 4 }), vemoIpPicUInt, 32 },    { MakeImage<float>({ 3, 4, 5 }), vemoIpPicFloat, 32 },
    { MakeImage<double>({ 3, 4, 5, 2 }), vemoIpPicFloat, 64 },   { MakeImage<char>({ 3, 4, 5 }), vemoIpPicInt, 8 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.image->GetPixelType().GetTypeAsString());
    vemoIpPicDescriptor * pic = vemoIpPicNew();
    CastToIpPicDescriptor(c.image, pic);
    EXPECT_EQ(pic->type, c.type);
    EXPECT_EQ(pic->bpe, c.bpe);
    EXPECT_EQ(pic->dim, c.image->GetDimension());
    EXPECT_EQ(pic->n[0], 3u);
    EXPECT_EQ(pic->n[1], 4u);
    EXPECT_EQ(pic->data, c.image->GetData());
    // The descriptor size covers every time step: the 4D double image needs 3*4*5*2*8 = 960 bytes.
    EXPECT_EQ(vemoIpPicSize(pic), c.image->GetSizeInBytes());
    vemoIpPicFree(pic); // must leave the image's memory alone
    // The image's voxels are still readable after the descriptor is freed.
    EXPECT_EQ(c.image->GetPixelValueByIndex(Index3D{ { 0, 0, 0 } }), 0.0);
  }

  auto image = MakeImage<unsigned char>({ 3, 4, 5 });
  vemoIpPicDescriptor * pic = vemoIpPicNew();
  CastToIpPicDescriptor(image, pic);
  // Index (2, 1, 4) is linear element 2 + 3*(1 + 4*4) = 53, the same element written through the
  // descriptor.
  static_cast<vemoIpUInt1_t *>(pic->data)[2 + 3 * (1 + 4 * 4)] = 7;
  EXPECT_DOUBLE_EQ(image->GetPixelValueByIndex(Index3D{ { 2, 1, 4 } }), 7.0);
  image = nullptr; // the descriptor keeps the voxels alive
  EXPECT_EQ(static_cast<vemoIpUInt1_t *>(pic->data)[2 + 3 * (1 + 4 * 4)], 7);
  vemoIpPicFree(pic);

  // An uninitialised image or a null descriptor throws.
  EXPECT_THROW(CastToIpPicDescriptor(Image::New(), vemoIpPicNew()), itk::ExceptionObject);
  EXPECT_THROW(CastToIpPicDescriptor(MakeImage<int>({ 2, 2 }), nullptr), itk::ExceptionObject);
}

TEST(IpPic, TimeStepVolume)
{
  auto image = MakeImage<short>({ 2, 2, 2, 3 });
  Voxels<short>(image, 2)[0] = 5;
  vemoIpPicDescriptor * pic = vemoIpPicNew();
  // The time-step form gives a 3D descriptor of step 2 alone, so n[3] stays 0.
  CastToIpPicDescriptor(image, 2, pic);
  EXPECT_EQ(pic->dim, 3u);
  EXPECT_EQ(pic->n[3], 0u);
  EXPECT_EQ(static_cast<short *>(pic->data)[0], 5);
  // Step 3 is beyond the image's three time steps.
  EXPECT_THROW(CastToIpPicDescriptor(image, 3, pic), itk::ExceptionObject);
  vemoIpPicFree(pic);
}

TEST(IpPic, ConvertCloneAndMalformedDescriptors)
{
  vemoIpPicDescriptor * labels = vemoIpPicNew();
  labels->type = vemoIpPicInt;
  labels->bpe = 32;
  labels->dim = 3;
  labels->n[0] = 2;
  labels->n[1] = 2;
  labels->n[2] = 1;
  ASSERT_TRUE(vemoIpPicAllocate(labels));
  const vemoIpInt4_t values[] = { -4, 3, 300, 255 };
  std::memcpy(labels->data, values, sizeof(values));

  vemoIpPicDescriptor * bytes = vemoIpFuncConvert(labels, vemoIpPicUInt, 8);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes->type, vemoIpPicUInt);
  EXPECT_EQ(bytes->bpe, 8u);
  EXPECT_EQ(bytes->n[1], 2u);
  // Converting to 8-bit unsigned saturates: -4 becomes 0 and 300 becomes 255.
  const vemoIpUInt1_t expected[] = { 0, 3, 255, 255 };
  EXPECT_EQ(std::memcmp(bytes->data, expected, 4), 0);

  // The converted block initialises an image of the same shape.
  auto image = Image::New();
  // The image takes its shape and type from the descriptor; index (0, 1, 0) is element 2, which
  // holds 255.
  image->Initialize(bytes);
  image->SetVolume(bytes->data);
  EXPECT_EQ(image->GetPixelType(), MakePixelType<unsigned char>());
  EXPECT_DOUBLE_EQ(image->GetPixelValueByIndex(Index3D{ { 0, 1, 0 } }), 255.0);

  // A clone owns a separate buffer holding the same bytes.
  vemoIpPicDescriptor * clone = vemoIpPicClone(labels);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone->data, labels->data);
  EXPECT_EQ(std::memcmp(clone->data, labels->data, sizeof(values)), 0);

  // A bpe of 12 for UInt, a Bool target and a null source are each refused with nullptr.
  EXPECT_EQ(vemoIpFuncConvert(labels, vemoIpPicUInt, 12), nullptr);
  EXPECT_EQ(vemoIpFuncConvert(labels, vemoIpPicBool, 8), nullptr);
  EXPECT_EQ(vemoIpFuncConvert(nullptr, vemoIpPicUInt, 8), nullptr);

  vemoIpPicDescriptor * hostile = vemoIpPicNew();
  hostile->type = vemoIpPicUInt;
  hostile->bpe = 8;
  hostile->dim = 99;
  // An impossible dimension count gives size 0 and allocation fails.
  EXPECT_EQ(vemoIpPicSize(hostile), 0u);
  EXPECT_FALSE(vemoIpPicAllocate(hostile));
  hostile->dim = 4;
  for (unsigned int i = 0; i < 4; ++i)
  {
    // 4e9 to the fourth power elements overflows, so the size reads 0, cloning gives nullptr and
    // Initialize throws.
    hostile->n[i] = 4000000000u;
  }
  EXPECT_EQ(vemoIpPicSize(hostile), 0u);
  EXPECT_EQ(vemoIpPicClone(hostile), nullptr);
  EXPECT_THROW(Image::New()->Initialize(hostile), itk::ExceptionObject);

  for (vemoIpPicDescriptor * pic : { labels, bytes, clone, hostile })
  {
    vemoIpPicFree(pic);
  }
  // Freeing null is tolerated.
  vemoIpPicFree(nullptr);
}

TEST(ImageRealData, LiverMaskBridgesAgree)
{
  // The test is skipped when the example mask is not present.
  const std::string path = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/liver.nii.gz";
  if (!itksys::SystemTools::FileExists(path))
  {
    GTEST_SKIP() << "example data not found: " << path;
  }
  using ItkImage = itk::Image<unsigned char, 3>;
  auto reader = itk::ImageFileReader<ItkImage>::New();
  reader->SetImageIO(itk::NiftiImageIO::New());
  reader->SetFileName(path);
  reader->Update();
  ItkImage::Pointer mask = reader->GetOutput();

  Image::Pointer image = ImportItkImage(mask.GetPointer());
  // Extent and origin are the values expected of this data file.
  EXPECT_EQ(image->GetDimension(0), 211u);
  EXPECT_NEAR(image->GetGeometry()->GetOrigin()[0], -121.6119, 1e-3);
  EXPECT_NEAR(image->GetGeometry()->GetOrigin()[2], -394.1724, 1e-3);

  std::size_t itkCount = 0;
  for (itk::ImageRegionConstIterator<ItkImage> it(mask, mask->GetLargestPossibleRegion()); !it.IsAtEnd(); ++it)
  {
    // Counts nonzero voxels through ITK, to compare with the count through the descriptor.
    itkCount += it.Get() > 0;
  }
  vemoIpPicDescriptor * pic = vemoIpPicNew();
  CastToIpPicDescriptor(image, pic);
  ASSERT_EQ(pic->type, vemoIpPicUInt);
  std::size_t picCount = 0;
  const auto * voxels = static_cast<const vemoIpUInt1_t *>(pic->data);
  for (std::size_t i = 0; i < vemoIpPicElements(pic); ++i)
  {
    picCount += voxels[i] > 0;
  }
  vemoIpPicFree(pic);
  EXPECT_GT(itkCount, 0u);
  EXPECT_EQ(picCount, itkCount);

  ItkImage::Pointer back;
  CastToItkImage(image.GetPointer(), back);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_DOUBLE_EQ(back->GetOrigin()[i], mask->GetOrigin()[i]);
    EXPECT_DOUBLE_EQ(back->GetSpacing()[i], mask->GetSpacing()[i]);
  }
  // The round trip through the framework must keep origin, spacing and direction exactly.
  EXPECT_EQ(back->GetDirection(), mask->GetDirection());
}
} // namespace
} // namespace vemo
