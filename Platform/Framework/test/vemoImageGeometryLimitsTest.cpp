// Geometry limits of images: which origins, axes and extents are refused,
// with far corners worked out by hand, and the writer that refuses to put
// such geometry into a file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "vemoErrorOf.h"
#include "vemoGeometry3D.h"
#include "vemoImageGeometryLimits.h"
#include "vemoImageWriter.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
// One row of the limits table; `problem` is a prefix of the refusal text, so each row pins only
// the start of the message.
struct GeometryCase
{
  const char * what;
  double origin[3];
  double axes[3][3]; ///< rows of the index-to-world matrix
  unsigned int extent[3];
  const char * problem; ///< empty: accepted
};

TEST(ImageGeometryLimits, RefusesNumbersAndCornersBeyondTheLimit)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const GeometryCase cases[] = {
    { "a CT volume", { -250, -250, -1200 }, { { 0.7, 0, 0 }, { 0, 0.7, 0 }, { 0, 0, 1.25 } }, { 512, 512, 800 }, "" },
    { "origin beyond",
      { 1e36, 0, 0 },
      { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },
      { 2, 2, 2 },
      "the origin's x (1e+36)" },
    { "origin NaN", { 0, 0, nan }, { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } }, { 2, 2, 2 }, "the origin's z (nan)" },
    { "axis beyond",
      { 0, 0, 0 },
      { { 1, 0, 0 }, { 0, 2e35, 0 }, { 0, 0, 1 } },
      { 2, 2, 2 },
      "the spacing and direction of axis 1 (2e+35)" },
    { "spacing zero as a float",
      { 0, 0, 0 },
      { { 1e-50, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } },
      { 2, 2, 2 },
      "the spacing of axis 0 (1e-50 mm) is zero as a float" },
    // 5e34 + 60 * 1e33 = 1.1e35 along y.
    { "far corner beyond",
      { 0, 5e34, 0 },
      { { 1, 0, 0 }, { 0, 1e33, 0 }, { 0, 0, 1 } },
      { 1, 60, 1 },
      "the volume reaches y = 1.1e+35" },
    // 5e34 + 50 * 1e33 = 1e35: on the limit.
    { "far corner on the limit", { 0, 5e34, 0 }, { { 1, 0, 0 }, { 0, 1e33, 0 }, { 0, 0, 1 } }, { 1, 50, 1 }, "" },
    // A rotated axis: axis 2 runs along -x, -9e34 - 11 * 1e33 = -1.01e35.
    { "far corner beyond along a rotated axis",
      { -9e34, 0, 0 },
      { { 0, 0, -1e33 }, { 1, 0, 0 }, { 0, 1, 0 } },
      { 3, 3, 11 },
      "the volume reaches x = -1.01e+35" },
  };
  // Each row is copied into the framework's Point3D and Matrix3D before asking
  // ImageGeometryLimits::Problem, which answers with an empty string when the geometry is
  // accepted.
  for (const GeometryCase & c : cases)
  {
    SCOPED_TRACE(c.what);
    Point3D origin;
    Matrix3D axes;
    for (unsigned int r = 0; r < 3; ++r)
    {
      origin[r] = c.origin[r];
      for (unsigned int k = 0; k < 3; ++k)
      {
        axes[r][k] = c.axes[r][k];
      }
    }
    const std::string problem = ImageGeometryLimits::Problem(origin, axes, c.extent);
    if (std::string(c.problem).empty())
    {
      EXPECT_EQ(problem, "");
    }
    else
    {
      // rfind with start position 0 can only match at position 0, so this checks that the refusal
      // begins with the expected text.
      EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
      // Every refusal except the float-zero spacing must also name the limit of 1e+35 mm either
      // way.
      if (std::string(c.problem).find("zero as a float") == std::string::npos)
      {
        EXPECT_NE(problem.find("1e+35 mm either way"), std::string::npos) << problem;
      }
    }
  }
}

using ImageGeometryLimitsFile = TemporaryDirectoryTest;

// A z origin of 4e35 lies beyond the 1e35 limit; for each file format the writer must throw an
// error naming both the path and the cause, and leave no file behind.
TEST_F(ImageGeometryLimitsFile, WriterRefusesGeometryBeyondTheLimitAndLeavesNoFile)
{
  auto image = TestImages::Make<unsigned char>(3, 2, 2, [](int x, int, int) { return x; });
  Matrix3D matrix;
  matrix.SetIdentity();
  Point3D origin;
  origin.Fill(0.0);
  origin[2] = 4e35;
  image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  // Each extension selects a different file format, so every writer path is checked, not just one.
  for (const char * name : { "far.nii.gz", "far.nrrd", "far.mha", "far.pic" })
  {
    SCOPED_TRACE(name);
    auto writer = ImageWriter::New();
    writer->SetInput(image);
    writer->SetFileName(this->Path(name));
    // ErrorOf runs the update and hands back the error text, so the expectations below can search
    // it.
    const std::string error = ErrorOf([&] { writer->Update(); });
    EXPECT_NE(error.find(this->Path(name)), std::string::npos) << error;
    EXPECT_NE(error.find("the origin's z (4e+35) lies beyond"), std::string::npos) << error;
    // Nothing may be left on disk, not even a partial file.
    EXPECT_FALSE(std::filesystem::exists(this->Path(name)));
  }
}
} // namespace
} // namespace vemo
