#include "vemoDicomSegmentationReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#ifdef VEMO_DICOM_LIBRARY_PART
#include <gdcmDataSet.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTag.h>
#include <gdcmTransferSyntax.h>
#endif
#include <itkMetaDataObject.h>

#include "vemoDataNodeFactory.h"
#include "vemoDicomLabColor.h"
#include "vemoDicomSegmentationLibrary.h"
#include "vemoExceptionText.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoIsolatedScan.h"
#include "vemoLogger.h"
#include "vemoPatientInfo.h"
#include "vemoStandardStreamCapture.h"
#include "vemoUtf8Text.h"

namespace vemo
{
namespace
{
using Vec3 = std::array<double, 3>;
using Segment = SegmentationFile::Segment;

#ifdef VEMO_DICOM_LIBRARY_PART
const gdcm::Tag SopClassTag(0x0008, 0x0016);
const gdcm::Tag MediaStorageTag(0x0002, 0x0002);
const gdcm::Tag PatientNameTag(0x0010, 0x0010);
const gdcm::Tag PatientIdTag(0x0010, 0x0020);
const gdcm::Tag SamplesTag(0x0028, 0x0002);
const gdcm::Tag FramesTag(0x0028, 0x0008);
const gdcm::Tag RowsTag(0x0028, 0x0010);
const gdcm::Tag ColumnsTag(0x0028, 0x0011);
const gdcm::Tag BitsAllocatedTag(0x0028, 0x0100);
const gdcm::Tag SegmentationTypeTag(0x0062, 0x0001);
const gdcm::Tag SegmentSequenceTag(0x0062, 0x0002);
const gdcm::Tag SegmentNumberTag(0x0062, 0x0004);
const gdcm::Tag SegmentLabelTag(0x0062, 0x0005);
const gdcm::Tag SegmentIdentificationTag(0x0062, 0x000a);
const gdcm::Tag ReferencedSegmentNumberTag(0x0062, 0x000b);
const gdcm::Tag CieLabTag(0x0062, 0x000d);
const gdcm::Tag MaximumFractionalValueTag(0x0062, 0x000e);
const gdcm::Tag SharedGroupsTag(0x5200, 0x9229);
const gdcm::Tag PerFrameGroupsTag(0x5200, 0x9230);
const gdcm::Tag PlanePositionTag(0x0020, 0x9113);
const gdcm::Tag PlaneOrientationTag(0x0020, 0x9116);
const gdcm::Tag PixelMeasuresTag(0x0028, 0x9110);
const gdcm::Tag PositionTag(0x0020, 0x0032);
const gdcm::Tag OrientationTag(0x0020, 0x0037);
const gdcm::Tag PixelSpacingTag(0x0028, 0x0030);
const gdcm::Tag SliceThicknessTag(0x0018, 0x0050);
const gdcm::Tag SpacingBetweenSlicesTag(0x0018, 0x0088);
const gdcm::Tag PixelDataTag(0x7fe0, 0x0010);
#endif

/** A fault of the file, in words for the message "cannot read DICOM segmentation FILE: ...". */
class Fault : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

/** One segment's mask on its grid, as plain data. */
struct Volume
{
  std::array<std::uint32_t, 3> size{ { 0, 0, 0 } };
  Vec3 origin{ { 0, 0, 0 } };
  Vec3 spacing{ { 1, 1, 1 } };
  /** Unit axes of the columns, rows and slices. */
  std::array<Vec3, 3> axes{ { { { 1, 0, 0 } }, { { 0, 1, 0 } }, { { 0, 0, 1 } } } };
  std::vector<std::uint8_t> voxels;
};

/** What a file gives: every segment, and for the chosen ones (in segment
 * order) their grids, which frame goes into which slice, and the bytes of
 * pixel data those frames need. Plain data, so that a child process can send
 * it (Encode, Decode). */
struct Parsed
{
  std::vector<Segment> segments;
  std::vector<std::uint64_t> chosen;
  std::string patientName;
  std::string patientId;
  std::vector<std::string> warnings;
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  std::uint64_t bits = 1;
  std::uint64_t fractional = 0;
  std::uint64_t maximum = 1;
  /** The bytes of uncompressed frame data the header declares (0 when it
   * does not say), known also without the frames. */
  std::uint64_t frameBytes = 0;
  /** Per chosen segment: its grid (voxels not yet filled) and its frames as
   * (frame index, slice). */
  std::vector<Volume> volumes;
  std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> frames;
  std::string pixels;
};

/** Plain bytes of numbers and texts, little endian. */
class RecordWriter
{
public:
  void
  Number(std::uint64_t value)
  {
    for (int i = 0; i < 8; ++i)
    {
      m_Bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    }
  }
  void
  Real(double value)
  {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    this->Number(bits);
  }
  void
  Text(const std::string & text)
  {
    this->Number(text.size());
    m_Bytes += text;
  }
  std::string &
  Bytes()
  {
    return m_Bytes;
  }

private:
  std::string m_Bytes;
};

/** Reads what RecordWriter wrote; a record cut short or holding impossible
 * counts is refused. */
class RecordReader
{
public:
  explicit RecordReader(const std::string & bytes)
    : m_Bytes(bytes)
  {
  }
  std::uint64_t
  Number()
  {
    this->Need(8);
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
    {
      value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_Bytes[m_At + i])) << (8 * i);
    }
    m_At += 8;
    return value;
  }
  double
  Real()
  {
    const std::uint64_t bits = this->Number();
    double value = 0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  std::string
  Text()
  {
    const std::uint64_t length = this->Number();
    this->Need(length);
    std::string text = m_Bytes.substr(m_At, length);
    m_At += length;
    return text;
  }
  /** A count of items of at least `itemBytes` bytes each that the rest can hold. */
  std::uint64_t
  Count(std::uint64_t itemBytes)
  {
    const std::uint64_t count = this->Number();
    this->Need(count > (m_Bytes.size() - m_At) / itemBytes ? m_Bytes.size() : count * itemBytes);
    return count;
  }

private:
  void
  Need(std::uint64_t bytes) const
  {
    if (bytes > m_Bytes.size() - m_At)
    {
      throw Fault("the reading process sent a damaged description");
    }
  }
  const std::string & m_Bytes;
  std::uint64_t m_At = 0;
};

#ifdef VEMO_DICOM_LIBRARY_PART
std::string
Encode(const Parsed & parsed)
{
  RecordWriter out;
  out.Number(parsed.segments.size());
  for (const Segment & segment : parsed.segments)
  {
    out.Text(segment.id);
    out.Text(segment.name);
    out.Number(static_cast<std::uint64_t>(segment.labelValue));
    out.Number(segment.layer);
    for (const double c : segment.color)
    {
      out.Real(c);
    }
  }
  out.Number(parsed.chosen.size());
  for (const std::uint64_t c : parsed.chosen)
  {
    out.Number(c);
  }
  out.Text(parsed.patientName);
  out.Text(parsed.patientId);
  out.Number(parsed.warnings.size());
  for (const std::string & warning : parsed.warnings)
  {
    out.Text(warning);
  }
  for (const std::uint64_t n :
       { parsed.rows, parsed.columns, parsed.bits, parsed.fractional, parsed.maximum, parsed.frameBytes })
  {
    out.Number(n);
  }
  out.Number(parsed.volumes.size());
  for (std::size_t v = 0; v < parsed.volumes.size(); ++v)
  {
    const Volume & volume = parsed.volumes[v];
    for (int a = 0; a < 3; ++a)
    {
      out.Number(volume.size[a]);
      out.Real(volume.origin[a]);
      out.Real(volume.spacing[a]);
      for (int b = 0; b < 3; ++b)
      {
        out.Real(volume.axes[a][b]);
      }
    }
    out.Number(parsed.frames[v].size());
    for (const auto & frame : parsed.frames[v])
    {
      out.Number(frame.first);
      out.Number(frame.second);
    }
  }
  out.Text(parsed.pixels);
  return std::move(out.Bytes());
}

#endif

#ifndef VEMO_DICOM_LIBRARY_PART
Parsed
Decode(const std::string & bytes)
{
  RecordReader in(bytes);
  Parsed parsed;
  parsed.segments.resize(in.Count(8 * 8));
  for (Segment & segment : parsed.segments)
  {
    segment.id = in.Text();
    segment.name = in.Text();
    segment.labelValue = static_cast<long long>(in.Number());
    segment.layer = static_cast<unsigned int>(in.Number());
    for (double & c : segment.color)
    {
      c = in.Real();
    }
  }
  parsed.chosen.resize(in.Count(8));
  for (std::uint64_t & c : parsed.chosen)
  {
    c = in.Number();
    if (c >= parsed.segments.size())
    {
      throw Fault("the reading process sent a damaged description");
    }
  }
  parsed.patientName = in.Text();
  parsed.patientId = in.Text();
  parsed.warnings.resize(in.Count(8));
  for (std::string & warning : parsed.warnings)
  {
    warning = in.Text();
  }
  for (std::uint64_t * n :
       { &parsed.rows, &parsed.columns, &parsed.bits, &parsed.fractional, &parsed.maximum, &parsed.frameBytes })
  {
    *n = in.Number();
  }
  parsed.volumes.resize(in.Count(8 * 15));
  parsed.frames.resize(parsed.volumes.size());
  for (std::size_t v = 0; v < parsed.volumes.size(); ++v)
  {
    Volume & volume = parsed.volumes[v];
    for (int a = 0; a < 3; ++a)
    {
      volume.size[a] = static_cast<std::uint32_t>(in.Number());
      volume.origin[a] = in.Real();
      volume.spacing[a] = in.Real();
      for (int b = 0; b < 3; ++b)
      {
        volume.axes[a][b] = in.Real();
      }
    }
    parsed.frames[v].resize(in.Count(16));
    for (auto & frame : parsed.frames[v])
    {
      frame.first = in.Number();
      frame.second = in.Number();
    }
  }
  parsed.pixels = in.Text();
  return parsed;
}

#endif

std::string
Trimmed(std::string value)
{
  const auto first = value.find_first_not_of(std::string(" \t\r\n\0", 5));
  const auto last = value.find_last_not_of(std::string(" \t\r\n\0", 5));
  return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

#ifdef VEMO_DICOM_LIBRARY_PART
std::string
Text(const gdcm::DataSet & dataSet, const gdcm::Tag & tag)
{
  if (!dataSet.FindDataElement(tag))
  {
    return std::string();
  }
  const gdcm::ByteValue * value = dataSet.GetDataElement(tag).GetByteValue();
  return value != nullptr && value->GetPointer() != nullptr
           ? Trimmed(std::string(value->GetPointer(), value->GetLength()))
           : std::string();
}

/** The numbers of a decimal or integer string ("a\b\c"); false when one is
 * missing, not a number or not finite, or when there are not `count`. */
bool
Numbers(const std::string & text, std::size_t count, std::vector<double> & numbers)
{
  numbers.clear();
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, '\\');)
  {
    field = Trimmed(field);
    char * end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    if (field.empty() || *end != '\0' || !std::isfinite(value))
    {
      return false;
    }
    numbers.push_back(value);
  }
  return numbers.size() == count;
}

/** The unsigned 16-bit values of an element (the DICOM library holds them in
 * this machine's byte order); false when the element is missing or its
 * length is no whole number of values. */
bool
UShorts(const gdcm::DataSet & dataSet, const gdcm::Tag & tag, std::vector<std::uint16_t> & values)
{
  values.clear();
  if (!dataSet.FindDataElement(tag))
  {
    return false;
  }
  const gdcm::ByteValue * value = dataSet.GetDataElement(tag).GetByteValue();
  if (value == nullptr || value->GetPointer() == nullptr || value->GetLength() % 2 != 0 || value->GetLength() == 0)
  {
    return false;
  }
  values.resize(value->GetLength() / 2);
  std::memcpy(values.data(), value->GetPointer(), values.size() * 2);
  return true;
}

/** One unsigned 16-bit value, or -1 when the element does not hold exactly one. */
long
UShort(const gdcm::DataSet & dataSet, const gdcm::Tag & tag)
{
  std::vector<std::uint16_t> values;
  return UShorts(dataSet, tag, values) && values.size() == 1 ? static_cast<long>(values[0]) : -1;
}

/** Copies of the first `limit` items of a sequence (fewer when it holds fewer). */
std::vector<gdcm::DataSet>
Items(const gdcm::DataSet & dataSet, const gdcm::Tag & tag, std::size_t limit, std::size_t * total = nullptr)
{
  std::vector<gdcm::DataSet> items;
  if (total != nullptr)
  {
    *total = 0;
  }
  if (!dataSet.FindDataElement(tag) || dataSet.GetDataElement(tag).IsEmpty())
  {
    return items;
  }
  const gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = dataSet.GetDataElement(tag).GetValueAsSQ();
  if (!sequence)
  {
    return items;
  }
  const std::size_t count = sequence->GetNumberOfItems();
  if (total != nullptr)
  {
    *total = count;
  }
  for (std::size_t i = 1; i <= count && items.size() < limit; ++i)
  {
    items.push_back(sequence->GetItem(i).GetNestedDataSet());
  }
  return items;
}

/** The first item of a functional group macro, from the frame's groups, else from the shared ones. */
bool
Group(const gdcm::DataSet * frame, const gdcm::DataSet & shared, const gdcm::Tag & tag, gdcm::DataSet & group)
{
  for (const gdcm::DataSet * groups : { frame, &shared })
  {
    if (groups != nullptr)
    {
      const auto items = Items(*groups, tag, 1);
      if (!items.empty())
      {
        group = items.front();
        return true;
      }
    }
  }
  return false;
}

double
Dot(const Vec3 & a, const Vec3 & b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3
Cross(const Vec3 & a, const Vec3 & b)
{
  return { { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] } };
}

double
Norm(const Vec3 & a)
{
  return std::sqrt(Dot(a, a));
}

/** Where a frame lies. */
struct FrameGeometry
{
  std::size_t segment = 0; ///< index into the segment list
  Vec3 position{ { 0, 0, 0 } };
  Vec3 row{ { 1, 0, 0 } };    ///< direction of increasing column index
  Vec3 column{ { 0, 1, 0 } }; ///< direction of increasing row index
  double rowSpacing = 1;      ///< between rows (along `column`)
  double columnSpacing = 1;   ///< between columns (along `row`)
  double spacingBetweenSlices = 0;
  double sliceThickness = 0;
};

std::string
FrameName(std::size_t frame)
{
  return "frame " + std::to_string(frame + 1);
}

FrameGeometry
ReadFrameGeometry(const gdcm::DataSet & frame, const gdcm::DataSet & shared, std::size_t index)
{
  FrameGeometry geometry;
  gdcm::DataSet group;
  std::vector<double> numbers;
  if (!Group(&frame, shared, PlanePositionTag, group) || !Numbers(Text(group, PositionTag), 3, numbers))
  {
    throw Fault(FrameName(index) + " has no valid Image Position (Patient)");
  }
  geometry.position = { { numbers[0], numbers[1], numbers[2] } };
  if (!Group(&frame, shared, PlaneOrientationTag, group) || !Numbers(Text(group, OrientationTag), 6, numbers))
  {
    throw Fault(FrameName(index) + " has no valid Image Orientation (Patient)");
  }
  Vec3 row{ { numbers[0], numbers[1], numbers[2] } };
  Vec3 column{ { numbers[3], numbers[4], numbers[5] } };
  const double rowLength = Norm(row);
  const double columnLength = Norm(column);
  if (!(rowLength > 1e-6) || !(columnLength > 1e-6) || !std::isfinite(rowLength) || !std::isfinite(columnLength))
  {
    throw Fault(FrameName(index) + " has an image orientation with a zero axis");
  }
  for (int a = 0; a < 3; ++a)
  {
    row[a] /= rowLength;
    column[a] /= columnLength;
  }
  if (std::abs(Dot(row, column)) > 1e-3)
  {
    throw Fault(FrameName(index) + " has an image orientation whose axes are not orthogonal");
  }
  geometry.row = row;
  geometry.column = column;
  if (!Group(&frame, shared, PixelMeasuresTag, group) || !Numbers(Text(group, PixelSpacingTag), 2, numbers) ||
      !(numbers[0] > 0) || !(numbers[1] > 0))
  {
    throw Fault(FrameName(index) + " has no valid Pixel Spacing (two positive numbers)");
  }
  geometry.rowSpacing = numbers[0];
  geometry.columnSpacing = numbers[1];
  if (Numbers(Text(group, SpacingBetweenSlicesTag), 1, numbers) && numbers[0] > 0)
  {
    geometry.spacingBetweenSlices = numbers[0];
  }
  if (Numbers(Text(group, SliceThicknessTag), 1, numbers) && numbers[0] > 0)
  {
    geometry.sliceThickness = numbers[0];
  }
  return geometry;
}

bool
SameAxes(const FrameGeometry & a, const FrameGeometry & b)
{
  return Dot(a.row, b.row) > 1 - 1e-4 && Dot(a.column, b.column) > 1 - 1e-4;
}

bool
SameSpacing(const FrameGeometry & a, const FrameGeometry & b)
{
  const auto same = [](double x, double y) { return std::abs(x - y) <= 1e-4 * std::max(x, y); };
  return same(a.rowSpacing, b.rowSpacing) && same(a.columnSpacing, b.columnSpacing);
}

/** Refuses a grid whose corners or steps a float cannot hold (the views and
 * surfaces compute in float). */
void
CheckFloatRange(const Volume & volume, const std::string & segment)
{
  const double limit = static_cast<double>(std::numeric_limits<float>::max()) / 4;
  for (int a = 0; a < 3; ++a)
  {
    if (!(volume.spacing[a] >= static_cast<double>(std::numeric_limits<float>::min()) * 1e6) ||
        !(volume.spacing[a] < limit))
    {
      throw Fault("segment \"" + segment + "\" has a spacing that is not a usable positive number");
    }
  }
  for (unsigned int corner = 0; corner < 8; ++corner)
  {
    for (int a = 0; a < 3; ++a)
    {
      double value = volume.origin[a];
      for (int axis = 0; axis < 3; ++axis)
      {
        const double steps = (corner >> axis) & 1 ? static_cast<double>(volume.size[axis]) : 0.0;
        value += volume.axes[axis][a] * volume.spacing[axis] * steps;
      }
      if (!(std::abs(value) < limit))
      {
        throw Fault("segment \"" + segment + "\" lies beyond the range of world coordinates");
      }
    }
  }
}

/** The grid of one segment's frames (see the class description) and each frame's slice. */
Volume
SegmentGrid(const std::vector<FrameGeometry> & frames,
            const std::vector<std::size_t> & own,
            const std::string & name,
            std::uint32_t columns,
            std::uint32_t rows,
            std::vector<std::uint32_t> & sliceOf)
{
  const FrameGeometry & first = frames[own.empty() ? 0 : own.front()];
  const Vec3 normal = Cross(first.row, first.column);
  Volume volume;
  volume.axes = { { first.row, first.column, normal } };
  volume.spacing = { { first.columnSpacing, first.rowSpacing, 1.0 } };
  volume.size = { { columns, rows, 1 } };
  const double along = Dot(first.position, normal);
  Vec3 lateral;
  for (int a = 0; a < 3; ++a)
  {
    lateral[a] = first.position[a] - along * normal[a];
  }
  const double inPlaneTolerance = std::max(0.01, 0.01 * std::min(first.rowSpacing, first.columnSpacing));
  std::vector<double> distances;
  for (const std::size_t f : own)
  {
    const FrameGeometry & frame = frames[f];
    if (!SameAxes(frame, first))
    {
      throw Fault("the frames of segment \"" + name + "\" have different orientations (" + FrameName(own.front()) +
                  ", " + FrameName(f) + ")");
    }
    if (!SameSpacing(frame, first))
    {
      throw Fault("the frames of segment \"" + name + "\" have different pixel spacings (" + FrameName(own.front()) +
                  ", " + FrameName(f) + ")");
    }
    const double distance = Dot(frame.position, normal);
    Vec3 offset;
    for (int a = 0; a < 3; ++a)
    {
      offset[a] = frame.position[a] - distance * normal[a] - lateral[a];
    }
    if (Norm(offset) > inPlaneTolerance)
    {
      throw Fault("the frames of segment \"" + name + "\" do not lie along the normal of their plane (" + FrameName(f) +
                  " is shifted by " + std::to_string(Norm(offset)) + " mm)");
    }
    distances.push_back(distance);
  }

  // Distinct slice positions; frames closer than this lie on one slice.
  constexpr double samePosition = 0.01;
  std::vector<double> sorted = distances;
  std::sort(sorted.begin(), sorted.end());
  std::vector<double> distinct;
  for (const double d : sorted)
  {
    if (distinct.empty() || d - distinct.back() > samePosition)
    {
      distinct.push_back(d);
    }
  }
  double spacing = first.spacingBetweenSlices > 0 ? first.spacingBetweenSlices
                                                  : (first.sliceThickness > 0 ? first.sliceThickness : 1.0);
  if (distinct.size() > 1)
  {
    const auto multiples = [&distinct](double step)
    {
      const double tolerance = std::max(0.01, 0.01 * step);
      for (std::size_t i = 0; i + 1 < distinct.size(); ++i)
      {
        const double steps = (distinct[i + 1] - distinct[i]) / step;
        if (std::abs(steps - std::round(steps)) * step > tolerance)
        {
          return false;
        }
      }
      return true;
    };
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < distinct.size(); ++i)
    {
      smallest = std::min(smallest, distinct[i + 1] - distinct[i]);
    }
    if (!(first.spacingBetweenSlices > 0 && multiples(first.spacingBetweenSlices)))
    {
      spacing = smallest;
      if (!multiples(spacing))
      {
        throw Fault("the frames of segment \"" + name +
                    "\" are not evenly spaced (gaps that are no whole multiples "
                    "of " +
                    std::to_string(spacing) + " mm)");
      }
    }
  }
  const double slices = distinct.empty() ? 1.0 : std::round((distinct.back() - distinct.front()) / spacing) + 1.0;
  const double bytes = slices * static_cast<double>(columns) * static_cast<double>(rows);
  if (!(bytes <= static_cast<double>(ImageFileHeaderCheck::MaxVoxelBytes)))
  {
    throw Fault("segment \"" + name + "\" would need " + std::to_string(static_cast<unsigned long long>(bytes)) +
                " bytes of voxels, more than " + std::to_string(ImageFileHeaderCheck::MaxVoxelBytes));
  }
  volume.size[2] = static_cast<std::uint32_t>(slices);
  volume.spacing[2] = spacing;
  const double lowest = distinct.empty() ? along : distinct.front();
  for (int a = 0; a < 3; ++a)
  {
    volume.origin[a] = lateral[a] + lowest * normal[a];
  }
  CheckFloatRange(volume, name);
  sliceOf.clear();
  for (const double d : distances)
  {
    sliceOf.push_back(
      static_cast<std::uint32_t>(std::min(slices - 1, std::max(0.0, std::round((d - lowest) / spacing)))));
  }
  return volume;
}

/** Reads the file (see the class description). Throws Fault. */
Parsed
Parse(const std::string & fileName, const std::string & segmentName, bool withFrames)
{
  gdcm::Reader reader;
  reader.SetFileName(fileName.c_str());
  const bool read = withFrames ? reader.Read() : reader.ReadUpToTag(PixelDataTag);
  if (!read)
  {
    throw Fault("the DICOM library cannot read it (damaged, or no DICOM file)");
  }
  const gdcm::File & file = reader.GetFile();
  const gdcm::DataSet & dataSet = file.GetDataSet();
  std::string sopClass = Text(dataSet, SopClassTag);
  if (sopClass.empty())
  {
    sopClass = Text(file.GetHeader(), MediaStorageTag);
  }
  if (sopClass != DicomSegmentationReader::SopClassUID)
  {
    throw Fault("SOP class " + (sopClass.empty() ? std::string("(none)") : sopClass) + " is no segmentation (" +
                DicomSegmentationReader::SopClassUID + ")");
  }
  const gdcm::TransferSyntax & syntax = file.GetHeader().GetDataSetTransferSyntax();

  Parsed parsed;
  parsed.patientName = Text(dataSet, PatientNameTag);
  parsed.patientId = Text(dataSet, PatientIdTag);

  // The segments.
  std::size_t segmentItems = 0;
  const auto items = Items(dataSet, SegmentSequenceTag, DicomSegmentationReader::MaxSegments + 1, &segmentItems);
  if (items.empty())
  {
    throw Fault("the file describes no segment (no Segment Sequence items)");
  }
  if (segmentItems > DicomSegmentationReader::MaxSegments)
  {
    throw Fault("more than " + std::to_string(DicomSegmentationReader::MaxSegments) + " segments");
  }
  std::map<long, std::size_t> indexOf;
  std::set<std::string> names;
  for (const gdcm::DataSet & item : items)
  {
    const long number = UShort(item, SegmentNumberTag);
    if (number < 0)
    {
      throw Fault("segment " + std::to_string(parsed.segments.size() + 1) +
                  " of the Segment Sequence has no "
                  "Segment Number");
    }
    if (!indexOf.emplace(number, parsed.segments.size()).second)
    {
      throw Fault("two segments have the number " + std::to_string(number));
    }
    Segment segment;
    segment.id = std::to_string(number);
    segment.labelValue = number;
    segment.layer = static_cast<unsigned int>(parsed.segments.size());
    // Labels are often Latin-1 (character set ISO_IR 100): names are UTF-8.
    segment.name = Utf8Text::OneLine(Text(item, SegmentLabelTag));
    if (segment.name.empty())
    {
      segment.name = "Segment " + std::to_string(number);
    }
    if (names.count(segment.name) > 0)
    {
      segment.name += " (" + std::to_string(number) + ")";
    }
    names.insert(segment.name);
    std::vector<std::uint16_t> lab;
    if (UShorts(item, CieLabTag, lab) && lab.size() == 3)
    {
      segment.color = DicomLabColor::ToRgb({ { lab[0], lab[1], lab[2] } });
    }
    parsed.segments.push_back(segment);
  }
  for (std::uint64_t s = 0; s < parsed.segments.size(); ++s)
  {
    if (segmentName.empty() || parsed.segments[s].name == segmentName)
    {
      parsed.chosen.push_back(s);
    }
  }
  if (parsed.chosen.empty())
  {
    std::string known;
    for (const auto & segment : parsed.segments)
    {
      known += (known.empty() ? "\"" : ", \"") + segment.name + "\"";
    }
    throw Fault("no segment named \"" + segmentName + "\" (the file has " + known + ")");
  }
  if (!withFrames)
  {
    // What the frames will need, so that the pass that reads them may grow by that much.
    std::vector<double> frames;
    const long rows = UShort(dataSet, RowsTag);
    const long columns = UShort(dataSet, ColumnsTag);
    const long bits = UShort(dataSet, BitsAllocatedTag);
    if (rows > 0 && columns > 0 && bits > 0 && bits <= 64 &&
        (Text(dataSet, FramesTag).empty() || (Numbers(Text(dataSet, FramesTag), 1, frames) && frames[0] >= 1)))
    {
      const double count = frames.empty() ? 1.0 : std::min(frames[0], 1e12);
      parsed.frameBytes =
        static_cast<std::uint64_t>(std::min(double(rows) * double(columns) * count * double(bits) / 8.0, 1e15));
    }
    return parsed;
  }

  // The voxel layout.
  const long rows = UShort(dataSet, RowsTag);
  const long columns = UShort(dataSet, ColumnsTag);
  const long bits = UShort(dataSet, BitsAllocatedTag);
  const long samples = dataSet.FindDataElement(SamplesTag) ? UShort(dataSet, SamplesTag) : 1;
  if (rows <= 0 || columns <= 0)
  {
    throw Fault("no valid Rows and Columns");
  }
  if (samples != 1)
  {
    throw Fault("Samples per Pixel is not 1");
  }
  std::string type = Text(dataSet, SegmentationTypeTag);
  if (type.empty() && bits == 1)
  {
    type = "BINARY";
  }
  if (type != "BINARY" && type != "FRACTIONAL")
  {
    throw Fault("Segmentation Type \"" + type + "\" (BINARY or FRACTIONAL expected)");
  }
  if (!(bits == 1 || bits == 8))
  {
    throw Fault("Bits Allocated " + std::to_string(bits) + " (1 or 8 expected)");
  }
  if (type == "FRACTIONAL" && bits != 8)
  {
    throw Fault("a fractional segmentation of " + std::to_string(bits) + " bits per voxel (8 expected)");
  }
  long maximum = 1;
  if (type == "FRACTIONAL")
  {
    maximum = UShort(dataSet, MaximumFractionalValueTag);
    if (maximum <= 0)
    {
      throw Fault("a fractional segmentation without a positive Maximum Fractional Value");
    }
  }
  std::uint64_t frameCount = 1;
  const std::string framesText = Text(dataSet, FramesTag);
  if (!framesText.empty())
  {
    std::vector<double> numbers;
    if (!Numbers(framesText, 1, numbers) || numbers[0] < 1 || numbers[0] > 1e9 || numbers[0] != std::floor(numbers[0]))
    {
      throw Fault("Number of Frames \"" + framesText + "\" is not a positive whole number");
    }
    frameCount = static_cast<std::uint64_t>(numbers[0]);
  }
  const std::uint64_t framePixels = static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
  if (bits == 8 && framePixels * frameCount > ImageFileHeaderCheck::MaxVoxelBytes)
  {
    throw Fault(std::to_string(frameCount) + " frames of " + std::to_string(columns) + " x " + std::to_string(rows) +
                " bytes are more than " + std::to_string(ImageFileHeaderCheck::MaxVoxelBytes));
  }

  // The pixel data must hold every frame before anything is built for them.
  if (!dataSet.FindDataElement(PixelDataTag))
  {
    throw Fault("no Pixel Data");
  }
  const std::uint64_t needed = bits == 1 ? (framePixels * frameCount + 7) / 8 : framePixels * frameCount;
  std::string decoded;
  if (syntax.IsEncapsulated())
  {
    // Compressed frames of 8 bits are decoded by the DICOM library; those of
    // one bit would each start at a byte, unlike uncompressed ones, and no
    // tool at hand writes them to check against.
    if (bits != 8)
    {
      throw Fault(std::string("compressed frames of one bit (transfer syntax ") + syntax.GetString() +
                  ") are not supported");
    }
    gdcm::ImageReader imageReader;
    imageReader.SetFileName(fileName.c_str());
    if (!imageReader.Read())
    {
      throw Fault(std::string("the DICOM library cannot read its compressed frames (transfer syntax ") +
                  syntax.GetString() + ")");
    }
    const gdcm::Image & image = imageReader.GetImage();
    const std::uint64_t length = image.GetBufferLength();
    if (length < needed)
    {
      throw Fault("the compressed frames decode to " + std::to_string(length) + " bytes, but " +
                  std::to_string(frameCount) + " frames of " + std::to_string(columns) + " x " + std::to_string(rows) +
                  " need " + std::to_string(needed));
    }
    decoded.resize(length);
    if (!image.GetBuffer(&decoded[0]))
    {
      throw Fault(std::string("the DICOM library cannot decode its compressed frames (transfer syntax ") +
                  syntax.GetString() + ")");
    }
  }
  else
  {
    const gdcm::ByteValue * pixels = dataSet.GetDataElement(PixelDataTag).GetByteValue();
    const std::uint64_t held =
      pixels != nullptr && pixels->GetPointer() != nullptr ? static_cast<std::uint64_t>(pixels->GetLength()) : 0;
    if (held < needed)
    {
      throw Fault("the Pixel Data holds " + std::to_string(held) + " bytes, but " + std::to_string(frameCount) +
                  " frames of " + std::to_string(columns) + " x " + std::to_string(rows) + " need " +
                  std::to_string(needed));
    }
    decoded.assign(pixels->GetPointer(), needed);
  }

  // Where each frame lies and which segment it shows.
  std::size_t groupItems = 0;
  const auto perFrame = Items(dataSet, PerFrameGroupsTag, static_cast<std::size_t>(frameCount), &groupItems);
  if (perFrame.size() < frameCount)
  {
    throw Fault(std::to_string(frameCount) + " frames, but " + std::to_string(perFrame.size()) +
                " per-frame descriptions (Per-frame Functional Groups items)");
  }
  if (groupItems > frameCount)
  {
    parsed.warnings.push_back(std::to_string(groupItems) + " per-frame descriptions for " + std::to_string(frameCount) +
                              " frames; the extra ones are ignored");
  }
  const auto shared = Items(dataSet, SharedGroupsTag, 1);
  const gdcm::DataSet noShared;
  const gdcm::DataSet & sharedGroups = shared.empty() ? noShared : shared.front();
  std::vector<FrameGeometry> frames;
  std::vector<std::vector<std::size_t>> framesOf(parsed.segments.size());
  for (std::size_t f = 0; f < frameCount; ++f)
  {
    gdcm::DataSet group;
    const long number = Group(&perFrame[f], sharedGroups, SegmentIdentificationTag, group)
                          ? UShort(group, ReferencedSegmentNumberTag)
                          : -1;
    if (number < 0)
    {
      throw Fault(FrameName(f) + " names no segment (Referenced Segment Number)");
    }
    const auto found = indexOf.find(number);
    if (found == indexOf.end())
    {
      throw Fault(FrameName(f) + " names segment " + std::to_string(number) + ", which the file does not describe");
    }
    FrameGeometry geometry = ReadFrameGeometry(perFrame[f], sharedGroups, f);
    geometry.segment = found->second;
    frames.push_back(geometry);
    framesOf[found->second].push_back(f);
  }

  // The grids of the chosen segments and the pixel data their frames need.
  parsed.rows = static_cast<std::uint64_t>(rows);
  parsed.columns = static_cast<std::uint64_t>(columns);
  parsed.bits = static_cast<std::uint64_t>(bits);
  parsed.fractional = type == "FRACTIONAL" ? 1 : 0;
  parsed.maximum = static_cast<std::uint64_t>(maximum);
  for (const std::uint64_t s : parsed.chosen)
  {
    std::vector<std::uint32_t> sliceOf;
    parsed.volumes.push_back(SegmentGrid(frames,
                                         framesOf[s],
                                         parsed.segments[s].name,
                                         static_cast<std::uint32_t>(columns),
                                         static_cast<std::uint32_t>(rows),
                                         sliceOf));
    parsed.frames.emplace_back();
    for (std::size_t i = 0; i < framesOf[s].size(); ++i)
    {
      parsed.frames.back().emplace_back(framesOf[s][i], sliceOf[i]);
    }
  }
  decoded.resize(needed);
  parsed.pixels = std::move(decoded);
  return parsed;
}

#endif

#ifndef VEMO_DICOM_LIBRARY_PART
/** The voxels of the chosen segments from the pixel data (see the class
 * description); checks what a child process sent before it is used. */
std::vector<Volume>
FillVolumes(Parsed & parsed)
{
  const std::uint64_t framePixels = parsed.rows * parsed.columns;
  const std::uint64_t frameBits = framePixels * (parsed.bits == 1 ? 1 : 8);
  std::vector<Volume> volumes;
  for (std::size_t v = 0; v < parsed.volumes.size(); ++v)
  {
    Volume volume = parsed.volumes[v];
    const std::uint64_t voxels = framePixels * volume.size[2];
    if (volume.size[0] != parsed.columns || volume.size[1] != parsed.rows || framePixels == 0 ||
        voxels / framePixels != volume.size[2] || voxels > ImageFileHeaderCheck::MaxVoxelBytes)
    {
      throw Fault("the reading process sent a damaged description");
    }
    volume.voxels.assign(voxels, 0);
    for (const auto & [frame, slice] : parsed.frames[v])
    {
      if (slice >= volume.size[2] || frame > parsed.pixels.size() * 8 / frameBits ||
          (frame + 1) * frameBits > parsed.pixels.size() * 8)
      {
        throw Fault("the reading process sent a damaged description");
      }
      const auto * data = reinterpret_cast<const std::uint8_t *>(parsed.pixels.data());
      const std::uint64_t first = frame * framePixels;
      std::uint8_t * out = volume.voxels.data() + slice * framePixels;
      if (parsed.bits == 1)
      {
        // One bit per pixel, least significant first, continuous across frames.
        for (std::uint64_t p = 0; p < framePixels; ++p)
        {
          const std::uint64_t bit = first + p;
          out[p] |= (data[bit >> 3] >> (bit & 7)) & 1;
        }
      }
      else
      {
        for (std::uint64_t p = 0; p < framePixels; ++p)
        {
          const std::uint64_t value = data[first + p];
          out[p] |= parsed.fractional ? (2 * value >= parsed.maximum ? 1 : 0) : (value != 0 ? 1 : 0);
        }
      }
    }
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

Image::Pointer
ToImage(const Volume & volume)
{
  auto image = Image::New();
  const unsigned int dimensions[3] = { volume.size[0], volume.size[1], volume.size[2] };
  image->Initialize(MakePixelType<unsigned char>(), 3, dimensions);
  std::copy(volume.voxels.begin(), volume.voxels.end(), static_cast<unsigned char *>(image->GetData()));
  Matrix3D matrix;
  Point3D origin;
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      matrix[r][c] = volume.axes[c][r] * volume.spacing[c];
    }
    origin[r] = volume.origin[r];
  }
  image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  image->GetTimeGeometry()->InitializeEvenlyTimed(image->GetGeometry(0), 1);
  return image;
}

/** Parses the file with the DICOM library and gives the description
 * (Encode). The library stops the process on some damaged files (its
 * assertions) and allocates the lengths a header declares: it gets the file
 * only in a child process (IsolatedScan), which may grow by a margin plus
 * eight times the file (the data set and the copies of the description)
 * plus three times `frameBytes` (frames decoded from compressed data, and
 * their copies). */
std::string
ParseWithLibrary(const std::string & fileName,
                 const std::string & segmentName,
                 bool withFrames,
                 std::uint64_t frameBytes)
{
  std::error_code error;
  const std::uint64_t fileBytes = std::filesystem::file_size(fileName, error);
  // The DICOM library is opened here, once, and not in each child.
  const DicomSegmentationLibrary::Functions & library = DicomSegmentationLibrary::Get();
  auto scan = IsolatedScan::New();
  scan->SetAllowance([fileBytes, frameBytes](std::size_t)
                     { return IsolatedScan::DefaultAllowance + 8 * fileBytes + 3 * frameBytes; });
  const auto outcomes = scan->Run(
    1, [&](std::size_t, const IsolatedScan::Send & send) { send(library.parse(fileName, segmentName, withFrames)); });
  const IsolatedScan::Outcome & outcome = outcomes.front();
  switch (outcome.failure)
  {
    case IsolatedScan::Failure::None:
      break;
    case IsolatedScan::Failure::Error:
      throw Fault(outcome.reason);
    case IsolatedScan::Failure::Memory:
      throw Fault("the file declares more data than it holds (reading it " + outcome.reason + ")");
    default:
      throw Fault("the DICOM library fails on it (damaged, or no DICOM file): " + outcome.reason);
  }
  if (outcome.records.size() != 1)
  {
    throw Fault("the reading process sent a damaged description");
  }
  return outcome.records.front();
}

/** Parses the file and fills the chosen segments' voxels; a fault becomes
 * an itk::ExceptionObject naming the file. */
Parsed
ParseNamingFile(const std::string & fileName, const std::string & segmentName, bool withFrames)
{
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    vemoGenericExceptionMacro(<< "cannot read DICOM segmentation \"" << fileName
                              << "\": the file does not exist or is no regular file");
  }
  // The DICOM library reports what it does not like on the standard streams.
  const StandardStreamCapture capture("DICOM segmentation IO");
  try
  {
    // The header first: it tells how much the frames need (at most the voxel
    // limit: more is refused when the frames are read).
    Parsed parsed = Decode(ParseWithLibrary(fileName, segmentName, false, 0));
    if (withFrames)
    {
      const std::uint64_t frameBytes = std::min(parsed.frameBytes, ImageFileHeaderCheck::MaxVoxelBytes);
      parsed = Decode(ParseWithLibrary(fileName, segmentName, true, frameBytes));
    }
    if (withFrames)
    {
      parsed.volumes = FillVolumes(parsed);
      parsed.pixels.clear();
    }
    for (const std::string & warning : parsed.warnings)
    {
      ornlog_at(Logger::Level::Warning, SourcePath(__FILE__), __LINE__, __func__)
        << "DICOM segmentation \"" << fileName << "\": " << warning;
    }
    return parsed;
  }
  catch (const Fault & fault)
  {
    vemoGenericExceptionMacro(<< "cannot read DICOM segmentation \"" << fileName << "\": " << fault.what());
  }
  catch (const std::bad_alloc &)
  {
    vemoGenericExceptionMacro(<< "cannot read DICOM segmentation \"" << fileName << "\": not enough memory");
  }
}
} // namespace

bool
DicomSegmentationReader::IsDicomSegmentation(const std::string & fileName)
{
  std::error_code error;
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error))
  {
    return false;
  }
  // The file meta information (group 2) follows the preamble, always in
  // explicit VR little endian; it names the SOP class in (0002,0002).
  std::ifstream in(fileName, std::ios::binary);
  char preamble[132] = {};
  if (!in.read(preamble, sizeof(preamble)) || std::string(preamble + 128, 4) != "DICM")
  {
    return false;
  }
  for (int element = 0; element < 64; ++element)
  {
    unsigned char head[8];
    if (!in.read(reinterpret_cast<char *>(head), sizeof(head)))
    {
      return false;
    }
    const unsigned group = head[0] | (head[1] << 8);
    const unsigned number = head[2] | (head[3] << 8);
    if (group != 0x0002)
    {
      return false;
    }
    const std::string vr(reinterpret_cast<char *>(head + 4), 2);
    std::uint32_t length = head[6] | (head[7] << 8);
    if (vr == "OB" || vr == "OW" || vr == "OF" || vr == "SQ" || vr == "UT" || vr == "UN")
    {
      unsigned char wide[4];
      if (!in.read(reinterpret_cast<char *>(wide), sizeof(wide)))
      {
        return false;
      }
      length = wide[0] | (wide[1] << 8) | (wide[2] << 16) | (static_cast<std::uint32_t>(wide[3]) << 24);
    }
    if (length > 1024)
    {
      return false;
    }
    std::string value(length, '\0');
    if (!in.read(&value[0], length))
    {
      return false;
    }
    if (number == 0x0002)
    {
      return Trimmed(value) == SopClassUID;
    }
  }
  return false;
}

bool
DicomSegmentationReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  return IsDicomSegmentation(fileName);
}

std::vector<DicomSegmentationReader::Segment>
DicomSegmentationReader::ReadSegmentList(const std::string & fileName)
{
  try
  {
    return ParseNamingFile(fileName, std::string(), false).segments;
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionTextNamingFile(e, fileName));
  }
}

Image::Pointer
DicomSegmentationReader::ReadSegment(const std::string & fileName, const std::string & segmentName)
{
  auto reader = DicomSegmentationReader::New();
  reader->SetFileName(fileName);
  reader->SetSegmentName(segmentName);
  try
  {
    reader->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionTextNamingFile(e, fileName));
  }
  Image::Pointer mask = reader->GetOutput(0);
  mask->DisconnectPipeline();
  return mask;
}

void
DicomSegmentationReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  m_Segments.clear();
  const Parsed parsed = ParseNamingFile(fileName, m_SegmentName, true);
  m_Segments = parsed.segments;
  this->SetNumberOfIndexedOutputs(parsed.volumes.size());
  for (std::size_t i = 0; i < parsed.volumes.size(); ++i)
  {
    if (i > 0 && !this->GetOutput(i))
    {
      this->SetNthOutput(i, this->MakeOutput(i));
    }
    const Segment & segment = parsed.segments[parsed.chosen[i]];
    Image::Pointer mask = ToImage(parsed.volumes[i]);
    itk::MetaDataDictionary & dictionary = mask->GetMetaDataDictionary();
    itk::EncapsulateMetaData<std::string>(dictionary, DataNodeFactory::NodeNameKey, segment.name);
    itk::EncapsulateMetaData<std::array<double, 3>>(dictionary, DataNodeFactory::NodeColorKey, segment.color);
    itk::EncapsulateMetaData<std::string>(
      dictionary, PatientInfo::NameKey, PatientInfo::ReadableName(parsed.patientName));
    itk::EncapsulateMetaData<std::string>(dictionary, PatientInfo::IdKey, parsed.patientId);
    Image * output = this->GetOutput(i);
    output->Graft(mask);
    output->SetMetaDataDictionary(dictionary);
  }
}

void
DicomSegmentationReader::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << this->GetFileName() << "\n";
  os << indent << "SegmentName: " << m_SegmentName << "\n";
  os << indent << "Segments: " << m_Segments.size() << "\n";
}
#else
} // namespace

std::string
DicomSegmentationLibrary::ParseFile(const std::string & fileName, const std::string & segmentName, bool withFrames)
{
  return Encode(Parse(fileName, segmentName, withFrames));
}
#endif
} // namespace vemo
