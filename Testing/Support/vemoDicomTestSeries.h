#ifndef vemoDicomTestSeries_h
#define vemoDicomTestSeries_h

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vemo
{
namespace TestDicom
{
using Vec = std::array<double, 3>;

/** Where the slices of a written test series lie, how large they are and
 * what their headers say. */
struct SeriesLayout
{
  std::string uid = "1.2.826.0.1.3680043.2.1125.99.1";
  unsigned int columns = 4, rows = 3;
  Vec origin{ { 10, 20, 30 } };
  Vec row{ { 1, 0, 0 } };
  Vec column{ { 0, 1, 0 } };
  double spacingX = 0.5, spacingY = 0.75;
  std::vector<double> slicePositions{ 0, 2.5, 5, 7.5, 10 }; ///< along the normal, mm
  Vec lateralDrift{ { 0, 0, 0 } };                          ///< added per slice to the position
  std::string intercept = "-1024", slope = "2";
  std::string tilt;
  /** Patient's Name (0010,0010) and Patient ID (0010,0020); left out when empty. */
  std::string patientName, patientId;
};

/** The Hounsfield value of column x, row y of slice k. */
using SliceValues = std::function<double(int x, int y, int k)>;

Vec
Cross(const Vec & a, const Vec & b);

/** The world position of the first voxel of slice k. */
Vec
SlicePosition(const SeriesLayout & layout, std::size_t k);

/** Writes slice k of the series as one CT file with ITK's GDCM writer; the
 * geometry goes into the DICOM tags only, the values are stored through the
 * layout's rescale. */
void
WriteSlice(const std::string & fileName, const SeriesLayout & layout, std::size_t k, const SliceValues & values);

/** Writes the series into `folder` (created) with file names that run
 * against the slice order: slice k by position goes to
 * "<prefix><(2n - 1 - k) mod n>.dcm". */
void
WriteSeries(const std::string & folder,
            const SeriesLayout & layout,
            const SliceValues & values,
            const std::string & prefix = "img");
} // namespace TestDicom
} // namespace vemo

#endif
