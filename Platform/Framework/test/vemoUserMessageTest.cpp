/*
 * Checks that UserMessage turns library error texts and caught exceptions into sentences for
 * clinicians: error tags, class names with addresses and source locations are dropped, repeated
 * spaces collapse, the first letter is capitalised and a full stop added, and landmark numbers
 * shift from zero-based to the one-based numbering the user sees. The last test drives a real
 * ThinPlateSplineCurvedGeometry into refusing two coincident points and checks the resulting
 * message end to end.
 */
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "vemoImage.h"
#include "vemoMacros.h"
#include "vemoPixelType.h"
#include "vemoPlaneGeometry.h"
#include "vemoPlaneLandmarkProjector.h"
#include "vemoThinPlateSplineCurvedGeometry.h"
#include "vemoUserMessage.h"

namespace vemo
{
namespace
{
TEST(UserMessage, MakesLibraryTextsReadableForClinicians)
{
  struct Case
  {
    const char * text;
    const char * message;
  };
  // Each pair shows one rule: source paths with line numbers and "WARNING: In … line" prefixes go;
  // a text ending in "?" keeps it; a hex value such as 0x1f is removed even mid-sentence; empty
  // text, or text that is only a prefix, gives an empty message.
  const Case cases[] = {
    { "itk::ERROR: ThinPlateSplineCurvedGeometry(0x5579a2b3c4d0): landmarks 0 and 7 lie over the same point of the "
      "plane",
      "Points 1 and 8 lie over the same point of the plane." },
    { "/home/dev/src/Platform/Framework/vemoImageReader.cpp:83:\nITK ERROR: ImageReader(0x55aa01): cannot read "
      "/data/case/liver.nii.gz: the header claims 512 slices",
      "Cannot read /data/case/liver.nii.gz: the header claims 512 slices." },
    { "WARNING: In /src/Core/Rendering/vemoSurfaceMapper.cxx, line 120\nSurfaceMapper (0x1234abcd): no   points\n\n",
      "No points." },
    { "BreadthFirstTreeExtractor: dropped 189 skeleton voxels not connected to the start voxel",
      "Dropped 189 skeleton voxels not connected to the start voxel." },
    { "landmark 3 lies outside the organ", "Point 4 lies outside the organ." },
    { "Core/Algorithms/vemoPlanningSteps:352:\nITK ERROR: the organ mask is empty", "The organ mask is empty." },
    { "cannot read /data/case/ct/0001.dcm: 12 bytes short", "Cannot read /data/case/ct/0001.dcm: 12 bytes short." },
    { "the landmarks lie on one line as seen from the plane", "The landmarks lie on one line as seen from the plane." },
    { "a cutting plane needs at least 3 points, got 2", "A cutting plane needs at least 3 points, got 2." },
    { "Is the mask empty?", "Is the mask empty?" },
    { "the value at 0x1f is wrong", "The value at is wrong." },
    { "", "" },
    { "itk::ERROR: Filter(0xdeadbeef): ", "" },
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(UserMessage::FromText(c.text), c.message) << c.text;
  }
}

TEST(UserMessage, TakesTheExceptionsHostsCatch)
{
  // An object's error as the framework throws it: class, address and source file.
  try
  {
    // The macro's description carries the itk::ERROR prefix; this is checked first so the
    // conversion below is known to strip it.
    vemoGenericExceptionMacro(<< "the margin must be positive, got -2 mm");
  }
  catch (const itk::ExceptionObject & e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("itk::ERROR"), std::string::npos) << e.GetDescription();
    EXPECT_EQ(UserMessage::FromException(e), "The margin must be positive, got -2 mm.");
    // Hosts that show what() (location and description) get the same sentence.
    EXPECT_EQ(UserMessage::FromText(e.what()), "The margin must be positive, got -2 mm.") << e.what();
  }
  // Standard exceptions use their what(); bad_alloc gets a fixed advice sentence; an empty text, a
  // non-exception value or a null exception_ptr gives the unknown-reason sentence; an
  // exception_ptr is unwrapped to the exception it holds.
  EXPECT_EQ(UserMessage::FromException(std::runtime_error("the organ mask is empty")), "The organ mask is empty.");
  EXPECT_EQ(UserMessage::FromException(std::bad_alloc()),
            "There is not enough memory for this step. Close other data or programs and try again.");
  EXPECT_EQ(UserMessage::FromException(std::runtime_error("")), "The step failed for an unknown reason.");
  EXPECT_EQ(UserMessage::FromException(std::make_exception_ptr(42)), "The step failed for an unknown reason.");
  EXPECT_EQ(UserMessage::FromException(std::make_exception_ptr(std::invalid_argument("landmarks 2 and 4 coincide"))),
            "Points 3 and 5 coincide.");
  EXPECT_EQ(UserMessage::FromException(std::exception_ptr()), "The step failed for an unknown reason.");
}

/** The curved cutting surface refuses two of eight points over one point of
 * its plane; the user reads the points' numbers as the list shows them. */
TEST(UserMessage, NamesTheCuttingPointsAsTheUserCountsThem)
{
  // A 20 × 20 × 20 image supplies the frame geometry, and its sagittal plane is the plane the
  // landmarks are projected onto.
  const unsigned int dimensions[] = { 20, 20, 20 };
  auto image = Image::New();
  image->Initialize(MakePixelType<unsigned char>(), 3, dimensions);
  auto plane = PlaneGeometry::New();
  plane->InitializeStandardPlane(image->GetGeometry(0), PlaneGeometry::Sagittal, 0.0, true, false);
  auto projector = PlaneLandmarkProjector::New();
  projector->SetProjectionPlane(plane);
  auto surface = ThinPlateSplineCurvedGeometry::New();
  surface->SetFrameGeometry(image->GetGeometry(0));
  surface->SetLandmarkProjector(projector);
  // Seen along x (the sagittal plane's normal), the eighth point lies over the first.
  const double yz[8][2] = { { 2, 2 }, { 15, 3 }, { 4, 16 }, { 17, 17 }, { 9, 6 }, { 6, 11 }, { 12, 13 }, { 2, 2 } };
  ThinPlateSplineCurvedGeometry::LandmarkContainer landmarks;
  for (int i = 0; i < 8; ++i)
  {
    Point3D point;
    // Points 0 to 6 sit at x = 5 to 11; point 7 is at x = 15 but shares y and z (2, 2) with point
    // 0, so the two coincide once projected along x.
    point[0] = i == 7 ? 15.0 : 5.0 + i;
    point[1] = yz[i][0];
    point[2] = yz[i][1];
    landmarks.push_back(point);
  }
  surface->SetTargetLandmarks(landmarks);
  try
  {
    surface->ComputeGeometry();
    FAIL() << "two points over one point of the plane were accepted";
  }
  catch (const itk::ExceptionObject & e)
  {
    const std::string description = e.GetDescription();
    // The geometry reports zero-based indices 0 and 7; the message must show 1 and 8 and none of
    // the listed engineering terms.
    ASSERT_NE(description.find("landmarks 0 and 7"), std::string::npos) << description;
    const std::string message = UserMessage::FromException(e);
    EXPECT_EQ(message, "Points 1 and 8 lie over the same point of the plane.");
    for (const char * engineering : { "itk", "ERROR", "0x", "Geometry", ".cpp" })
    {
      EXPECT_EQ(message.find(engineering), std::string::npos) << engineering;
    }
  }
}
} // namespace
} // namespace vemo
