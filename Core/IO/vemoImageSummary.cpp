/*
 * Summarises an image as its voxel type, its geometry at time step 0, and the value range of its
 * finite voxels with counts of NaN and infinite ones. Of() dispatches on the voxel type to a typed
 * scan. Float voxels take a block-wise path that compares the values' bits as ordered integers,
 * and other types are scanned one voxel at a time. OfFile() reads the image through MaskFile, then
 * adds the segment list of a segmentation file and the DICOM files the reader skipped, taken from
 * the image's meta-data. ToText() and ToJson() render the same fields.
 */
#include "vemoImageSummary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>

#include <itkMetaDataObject.h>
#include <nlohmann/json.hpp>

#include "vemoGeometry3D.h"
#include "vemoHXFileIOFactory.h"
#include "vemoMaskFile.h"
#include "vemoDicomSeriesReader.h"
#include "vemoSegmentationFile.h"
#include "vemoVoxelRange.h"

namespace vemo
{
namespace
{
/** Float voxels per block: a fixed count, so that the compiler turns the
 * loops over a whole block into vector code. */
constexpr std::uint64_t Block = 4096;

/** A finite float's bits as an integer of the same order (-0 before +0). */
inline std::int32_t
OrderedBits(float value)
{
  // memcpy reads the float's bits without breaking aliasing rules.
  std::int32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  // With the sign bit set, bits >> 31 is all ones, so the XOR flips the 31 magnitude bits and a
  // larger negative magnitude becomes a smaller integer. Positive values keep their bits. For
  // example, +0 gives 0 and -0 (0x80000000) gives 0xFFFFFFFF, which is -1, so -0 sorts just below
  // +0.
  return bits ^ ((bits >> 31) & 0x7FFFFFFF);
}

inline float
FromOrderedBits(std::int32_t key)
{
  // The XOR never touches bit 31, so the key's sign equals the original sign and the same mapping
  // inverts itself.
  const std::int32_t bits = key ^ ((key >> 31) & 0x7FFFFFFF);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

/** The extremes of float voxels, NaN and infinities counted: a block
 * without either (almost every block) by its values' bits as ordered
 * integers, which the compiler turns into vector code; the others one by
 * one. Gives false when no voxel is finite. */
bool
FloatRange(const float * voxel, std::uint64_t count, float & low, float & high, ImageSummary & summary)
{
  // a and b start at the extreme keys so the first finite voxel replaces both. If no voxel is
  // finite they keep these values and any stays false.
  std::int32_t a = std::numeric_limits<std::int32_t>::max();
  std::int32_t b = std::numeric_limits<std::int32_t>::lowest();
  bool any = false;
  for (std::uint64_t i = 0; i < count; i += Block)
  {
    const float * block = voxel + i;
    const std::uint64_t n = std::min(Block, count - i);
    std::uint32_t unusual = 0;
    if (n == Block)
    {
      for (std::uint64_t j = 0; j < Block; ++j)
      {
        // x - x is 0 for every finite value and NaN for NaN or an infinity. Summing this
        // branch-free test tells whether the whole block is finite.
        unusual += !(block[j] - block[j] == 0.0f); // NaN or infinite
      }
    }
    else
    {
      // A partial last block (count not a multiple of 4096) always takes the voxel-by-voxel path
      // below.
      unusual = 1;
    }
    if (unusual == 0)
    {
      std::int32_t c = a;
      std::int32_t d = b;
      for (std::uint64_t j = 0; j < Block; ++j)
      {
        const std::int32_t key = OrderedBits(block[j]);
        c = key < c ? key : c;
        d = key > d ? key : d;
      }
      a = c;
      b = d;
      any = true;
      continue;
    }
    // Only blocks holding some NaN or infinity, and the partial last block, reach here. Fully
    // finite blocks have none to count, so the counts stay complete.
    for (std::uint64_t j = 0; j < n; ++j)
    {
      if (std::isnan(block[j]))
      {
        ++summary.nanCount;
      }
      else if (std::isinf(block[j]))
      {
        ++summary.infiniteCount;
      }
      else
      {
        const std::int32_t key = OrderedBits(block[j]);
        a = key < a ? key : a;
        b = key > b ? key : b;
        any = true;
      }
    }
  }
  // + 0 turns -0 into 0.
  low = FromOrderedBits(a) + 0.0f;
  high = FromOrderedBits(b) + 0.0f;
  // When any is false, low and high decode from the start keys and mean nothing; CountValues then
  // reports 0 and no range.
  return any;
}

/** Range of the finite voxels, and the NaN and infinite ones counted. */
template<typename T>
void
CountValues(const T * voxel, std::uint64_t count, ImageSummary & summary)
{
  // Only float uses the block-wise path. Other floating types, such as double, take the loop
  // below, and integer types take VoxelRange.
  if constexpr (std::is_same<T, float>::value)
  {
    float low = 0;
    float high = 0;
    summary.hasRange = FloatRange(voxel, count, low, high, summary);
    summary.minimum = summary.hasRange ? static_cast<double>(low) : 0.0;
    summary.maximum = summary.hasRange ? static_cast<double>(high) : 0.0;
    return;
  }
  T low = std::numeric_limits<T>::max();
  T high = std::numeric_limits<T>::lowest();
  // Integer voxels cannot be NaN or infinite, so every voxel counts as finite. With count 0,
  // hasRange becomes false.
  std::uint64_t finite = count;
  if constexpr (std::numeric_limits<T>::has_quiet_NaN)
  {
    finite = 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
      const T value = voxel[i];
      if (std::isnan(value))
      {
        ++summary.nanCount;
        continue;
      }
      if (std::isinf(value))
      {
        ++summary.infiniteCount;
        continue;
      }
      low = value < low ? value : low;
      high = value > high ? value : high;
      ++finite;
    }
  }
  else
  {
    VoxelRange::OfIntegers(voxel, count, low, high);
  }
  summary.hasRange = finite > 0;
  summary.minimum = summary.hasRange ? static_cast<double>(low) : 0.0;
  summary.maximum = summary.hasRange ? static_cast<double>(high) : 0.0;
}
} // namespace

ImageSummary
ImageSummary::Of(const Image * image)
{
  ImageSummary summary;
  summary.voxelType = image->GetPixelType().GetTypeAsString();
  // count multiplies every dimension, so with a time dimension the scan covers every time step,
  // not just the first.
  std::uint64_t count = 1;
  for (unsigned int d = 0; d < image->GetDimension(); ++d)
  {
    summary.size.push_back(image->GetDimension(d));
    count *= image->GetDimension(d);
  }
  const Geometry3D * geometry = image->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  const Point3D origin = geometry->GetOrigin();
  const Matrix3D direction = geometry->GetDirection();
  for (unsigned int r = 0; r < 3; ++r)
  {
    // + 0.0 turns -0 into 0.
    summary.spacing[r] = spacing[r] + 0.0;
    summary.origin[r] = origin[r] + 0.0;
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Row r, column c is stored at index 3r + c, so the first three values are the first row.
      summary.direction[3 * r + c] = direction[r][c] + 0.0;
    }
  }
  DispatchPixelType(image->GetPixelType(),
                    [&](auto zero)
                    {
                      using T = decltype(zero);
                      // The lambda's argument carries only the voxel type T, which is used to read
                      // the buffer as T values.
                      CountValues(static_cast<const T *>(image->GetData()), count, summary);
                    });
  return summary;
}

ImageSummary
ImageSummary::OfFile(const std::string & fileName, const std::string & segment)
{
  RegisterHXFileIOFactories();
  // When file equals fileName, the name carries no segment part. With no segment argument either,
  // the first listed segment is chosen below.
  const std::string file = MaskFile::FilePart(fileName);
  std::vector<Segment> segments;
  std::string chosen = segment;
  if (SegmentationFile::IsSegmentation(file))
  {
    for (const auto & s : SegmentationFile::ReadSegmentList(file))
    {
      segments.push_back({ s.name, s.labelValue, s.layer, s.color });
    }
    if (chosen.empty() && fileName == file && !segments.empty())
    {
      chosen = segments.front().name;
    }
  }
  const Image::Pointer image = MaskFile::Read(fileName, chosen);
  ImageSummary summary = Of(image);
  summary.segments = segments;
  // The files of a DICOM folder the reader left out: one line each, "FILE<TAB>REASON".
  const itk::MetaDataDictionary & dictionary = image->GetMetaDataDictionary();
  // When the key is absent, skippedSummary keeps its empty value.
  itk::ExposeMetaData<std::string>(dictionary, DicomSeriesReader::SkippedFilesSummaryKey, summary.skippedSummary);
  std::string listed;
  if (itk::ExposeMetaData<std::string>(dictionary, DicomSeriesReader::SkippedFilesKey, listed))
  {
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);)
    {
      const std::size_t tab = line.find('\t');
      // A line without a tab keeps the whole line as the file name and gets an empty reason; for
      // example "a.dcm" gives file "a.dcm" and reason "". Empty lines are dropped.
      if (!line.empty())
      {
        summary.skippedFiles.push_back(
          { line.substr(0, tab), tab == std::string::npos ? std::string() : line.substr(tab + 1) });
      }
    }
  }
  return summary;
}

std::string
ImageSummary::ToText() const
{
  std::ostringstream out;
  // The classic locale keeps '.' as the decimal point whatever the global locale is. A precision
  // of 10 prints up to ten significant digits.
  out.imbue(std::locale::classic());
  out << std::setprecision(10);
  if (!segments.empty())
  {
    out << "segments:\n";
    for (const auto & s : segments)
    {
      // The name is put in quotes as it stands; quotes inside it are not escaped.
      out << "  \"" << s.name << "\" label " << s.labelValue << " layer " << s.layer << " colour " << s.color[0] << " "
          << s.color[1] << " " << s.color[2] << "\n";
    }
  }
  out << "voxel type: " << voxelType << "\n";
  out << "size:";
  for (const unsigned int extent : size)
  {
    out << " " << extent;
  }
  out << "\nspacing: " << spacing[0] << " " << spacing[1] << " " << spacing[2] << "\n";
  out << "origin: " << origin[0] << " " << origin[1] << " " << origin[2] << "\n";
  out << "direction:";
  for (const double value : direction)
  {
    out << " " << value;
  }
  out << "\nvalue range: ";
  if (hasRange)
  {
    out << minimum << " " << maximum << "\n";
  }
  else
  {
    out << "none\n";
  }
  if (nanCount > 0)
  {
    out << "NaN voxels: " << nanCount << "\n";
  }
  if (infiniteCount > 0)
  {
    out << "infinite voxels: " << infiniteCount << "\n";
  }
  if (!skippedSummary.empty())
  {
    out << skippedSummary << "\n";
  }
  return out.str();
}

std::string
ImageSummary::ToJson() const
{
  nlohmann::ordered_json json;
  json["voxelType"] = voxelType;
  json["size"] = size;
  json["spacing"] = spacing;
  json["origin"] = origin;
  json["direction"] = direction;
  // Without a finite voxel the range is JSON null rather than a pair of zeros.
  json["valueRange"] = hasRange ? nlohmann::ordered_json::array({ minimum, maximum }) : nlohmann::ordered_json();
  json["nanCount"] = nanCount;
  json["infiniteCount"] = infiniteCount;
  json["segments"] = nlohmann::ordered_json::array();
  for (const auto & s : segments)
  {
    json["segments"].push_back(
      { { "name", s.name }, { "labelValue", s.labelValue }, { "layer", s.layer }, { "color", s.color } });
  }
  json["skippedFiles"] = nlohmann::ordered_json::array();
  for (const auto & skipped : skippedFiles)
  {
    json["skippedFiles"].push_back({ { "file", skipped.file }, { "reason", skipped.reason } });
  }
  // The output is indented by two spaces and ends with a newline, like ToText().
  return json.dump(2) + "\n";
}
} // namespace vemo
