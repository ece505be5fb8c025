#include "vemoDicomSegmentationWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#ifdef VEMO_DICOM_LIBRARY_PART
#include <gdcmDataSet.h>
#include <gdcmFile.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTag.h>
#include <gdcmTransferSyntax.h>
#include <gdcmUIDGenerator.h>
#include <gdcmWriter.h>
#endif
#include <itkMetaDataObject.h>

#include "vemoDataNodeFactory.h"
#include "vemoDicomLabColor.h"
#include "vemoDicomSegmentationLibrary.h"
#include "vemoDicomSegmentationReader.h"
#include "vemoExceptionText.h"
#include "vemoHXVersion.h"
#include "vemoIsolatedScan.h"
#include "vemoLogger.h"
#include "vemoPatientInfo.h"
#include "vemoStandardStreamCapture.h"

namespace vemo
{
namespace
{
using Vec3 = std::array<double, 3>;

/** A fault, in words for the message "cannot write DICOM segmentation FILE: ...". */
class Fault : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

#ifdef VEMO_DICOM_LIBRARY_PART
/** One segment to write. */
struct SegmentToWrite
{
  unsigned char label = 0;
  std::string name;
  std::array<double, 3> color{ { 0.5, 0.5, 0.5 } };
  /** The image the segment's voxels are in: those equal to `label`, or
   * (`mask`) all above 0. */
  const unsigned char * voxels = nullptr;
  bool mask = false;

  bool
  Inside(std::size_t i) const
  {
    return mask ? voxels[i] != 0 : voxels[i] == label;
  }
};

// What the writer reads from each file of a reference series (in this order).
enum Field
{
  SopClass,
  SopInstance,
  SeriesUid,
  StudyUid,
  FrameOfReference,
  Position,
  Orientation,
  PixelSpacing,
  Rows,
  Columns,
  Frames,
  CharacterSet,
  PatientName,
  PatientId,
  PatientBirthDate,
  PatientSex,
  StudyDate,
  StudyTime,
  StudyId,
  Accession,
  ReferringPhysician,
  TagCount,
  /** Multi-frame files: each frame's position ("x\\y\\z"), separated by ';'. */
  FramePositions = TagCount,
  FieldCount
};

const gdcm::Tag FieldTags[TagCount] = {
  { 0x0008, 0x0016 }, { 0x0008, 0x0018 }, { 0x0020, 0x000e }, { 0x0020, 0x000d }, { 0x0020, 0x0052 },
  { 0x0020, 0x0032 }, { 0x0020, 0x0037 }, { 0x0028, 0x0030 }, { 0x0028, 0x0010 }, { 0x0028, 0x0011 },
  { 0x0028, 0x0008 }, { 0x0008, 0x0005 }, { 0x0010, 0x0010 }, { 0x0010, 0x0020 }, { 0x0010, 0x0030 },
  { 0x0010, 0x0040 }, { 0x0008, 0x0020 }, { 0x0008, 0x0030 }, { 0x0020, 0x0010 }, { 0x0008, 0x0050 },
  { 0x0008, 0x0090 },
};

using Fields = std::array<std::string, FieldCount>;

std::string
Trimmed(const std::string & value)
{
  const std::string blank(" \t\r\n\0", 5);
  const auto first = value.find_first_not_of(blank);
  const auto last = value.find_last_not_of(blank);
  return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

/** A text element's value; binary values (Rows, Columns) as decimal numbers. */
std::string
FieldText(const gdcm::DataSet & dataSet, const gdcm::Tag & tag)
{
  if (!dataSet.FindDataElement(tag))
  {
    return std::string();
  }
  const gdcm::ByteValue * value = dataSet.GetDataElement(tag).GetByteValue();
  if (value == nullptr || value->GetPointer() == nullptr)
  {
    return std::string();
  }
  if (tag == FieldTags[Rows] || tag == FieldTags[Columns])
  {
    if (value->GetLength() != 2)
    {
      return std::string();
    }
    std::uint16_t number = 0;
    std::memcpy(&number, value->GetPointer(), 2);
    return std::to_string(number);
  }
  return Trimmed(std::string(value->GetPointer(), value->GetLength()));
}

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

/** Copies of the items of a sequence (at most `limit`). */
std::vector<gdcm::DataSet>
Items(const gdcm::DataSet & dataSet, const gdcm::Tag & tag, std::size_t limit)
{
  std::vector<gdcm::DataSet> items;
  if (!dataSet.FindDataElement(tag) || dataSet.GetDataElement(tag).IsEmpty())
  {
    return items;
  }
  const gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = dataSet.GetDataElement(tag).GetValueAsSQ();
  for (std::size_t i = 1; sequence && i <= sequence->GetNumberOfItems() && items.size() < limit; ++i)
  {
    items.push_back(sequence->GetItem(i).GetNestedDataSet());
  }
  return items;
}

/** A field of a functional group macro: from the first frame's groups, else the shared ones. */
std::string
GroupField(const gdcm::DataSet & dataSet, const gdcm::Tag & macro, const gdcm::Tag & tag)
{
  for (const gdcm::Tag & groups : { gdcm::Tag(0x5200, 0x9230), gdcm::Tag(0x5200, 0x9229) })
  {
    for (const gdcm::DataSet & item : Items(dataSet, groups, 1))
    {
      for (const gdcm::DataSet & group : Items(item, macro, 1))
      {
        const std::string text = FieldText(group, tag);
        if (!text.empty())
        {
          return text;
        }
      }
    }
  }
  return std::string();
}

/** The fields of one file (see Field), sent as texts each ended by '\0'. */
std::string
FileRecord(const gdcm::DataSet & dataSet)
{
  Fields fields;
  for (int f = 0; f < TagCount; ++f)
  {
    fields[f] = FieldText(dataSet, FieldTags[f]);
  }
  // A multi-frame file places and orients its frames in functional groups.
  std::vector<double> frames;
  if (Numbers(fields[Frames], 1, frames) && frames[0] > 1)
  {
    if (fields[Orientation].empty())
    {
      fields[Orientation] = GroupField(dataSet, gdcm::Tag(0x0020, 0x9116), FieldTags[Orientation]);
    }
    if (fields[PixelSpacing].empty())
    {
      fields[PixelSpacing] = GroupField(dataSet, gdcm::Tag(0x0028, 0x9110), FieldTags[PixelSpacing]);
    }
    for (const gdcm::DataSet & frame : Items(dataSet, gdcm::Tag(0x5200, 0x9230), std::size_t(frames[0])))
    {
      std::string position;
      for (const gdcm::DataSet & group : Items(frame, gdcm::Tag(0x0020, 0x9113), 1))
      {
        position = FieldText(group, FieldTags[Position]);
      }
      fields[FramePositions] += (fields[FramePositions].empty() ? "" : ";") + position;
    }
  }
  std::string record;
  for (const std::string & field : fields)
  {
    record += field;
    record += '\0';
  }
  return record;
}

/** The fields of every DICOM file of the folder that the DICOM library reads,
 * each read in a child process (IsolatedScan), so that a damaged file beside
 * the series fails alone. */
std::vector<std::pair<std::string, Fields>>
ScanFolder(const std::string & folder)
{
  std::vector<std::string> files;
  std::error_code error;
  for (const auto & entry : std::filesystem::directory_iterator(folder, error))
  {
    std::error_code typeError;
    if (entry.is_regular_file(typeError))
    {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  auto scan = IsolatedScan::New();
  const auto outcomes = scan->Run(files.size(),
                                  [&files](std::size_t index, const IsolatedScan::Send & send)
                                  {
                                    gdcm::Reader reader;
                                    reader.SetFileName(files[index].c_str());
                                    if (!reader.ReadUpToTag(gdcm::Tag(0x7fe0, 0x0010)))
                                    {
                                      throw std::runtime_error("no DICOM file");
                                    }
                                    send(FileRecord(reader.GetFile().GetDataSet()));
                                  });
  std::vector<std::pair<std::string, Fields>> scanned;
  for (std::size_t i = 0; i < files.size(); ++i)
  {
    if (!outcomes[i].Done() || outcomes[i].records.size() != 1)
    {
      continue;
    }
    Fields fields;
    std::istringstream in(outcomes[i].records.front());
    for (std::string & field : fields)
    {
      std::getline(in, field, '\0');
    }
    scanned.emplace_back(files[i], fields);
  }
  return scanned;
}

/** The labels' grid: origin, unit axes (columns), spacing, size. */
struct Grid
{
  Vec3 origin{ { 0, 0, 0 } };
  std::array<Vec3, 3> axes{};
  Vec3 spacing{ { 1, 1, 1 } };
  std::array<unsigned int, 3> size{ { 0, 0, 0 } };

  Vec3
  SlicePosition(unsigned int k) const
  {
    Vec3 p;
    for (int a = 0; a < 3; ++a)
    {
      p[a] = origin[a] + k * spacing[2] * axes[2][a];
    }
    return p;
  }
};

double
Dot(const Vec3 & a, const Vec3 & b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/** An image of the reference series: a file, or a frame of a multi-frame file. */
struct SourceImage
{
  /** Index into Reference::instances. */
  std::size_t file = 0;
  /** 1, 2, ... in a multi-frame file; 0 in a single-frame file. */
  unsigned int frame = 0;
  Vec3 position{ { 0, 0, 0 } };
};

/** The reference series: the fields of all its files, and the image on each label slice. */
struct Reference
{
  std::vector<Fields> instances;
  std::vector<SourceImage> slices;
};

/** Finds the series of the folder (or of the named file) that has a slice at
 * every label slice position, with the labels' axes, spacing and size. */
Reference
FindReference(const std::string & path, const Grid & grid)
{
  std::error_code error;
  const bool isFolder = std::filesystem::is_directory(path, error);
  if (!isFolder && !std::filesystem::is_regular_file(path, error))
  {
    throw Fault("the reference series \"" + path + "\" does not exist");
  }
  std::string folder = isFolder ? path : std::filesystem::path(path).parent_path().string();
  const auto scanned = ScanFolder(folder.empty() ? "." : folder);
  std::string onlySeries;
  if (!isFolder)
  {
    const auto target = std::filesystem::weakly_canonical(path, error);
    for (const auto & [file, fields] : scanned)
    {
      if (std::filesystem::weakly_canonical(file, error) == target)
      {
        onlySeries = fields[SeriesUid];
      }
    }
    if (onlySeries.empty())
    {
      throw Fault("the reference \"" + path + "\" is no DICOM image file");
    }
  }
  std::map<std::string, std::vector<Fields>> series;
  for (const auto & [file, fields] : scanned)
  {
    if (!fields[SeriesUid].empty() && (onlySeries.empty() || fields[SeriesUid] == onlySeries) &&
        fields[SopClass] != DicomSegmentationReader::SopClassUID)
    {
      series[fields[SeriesUid]].push_back(fields);
    }
  }
  if (series.empty())
  {
    throw Fault("the reference \"" + path + "\" holds no DICOM series");
  }
  // The series whose slices the labels lie on; the first reason another does not fit.
  std::string misfit;
  const Reference * best = nullptr;
  std::vector<Reference> fitting;
  const double tolerance = std::max(0.01, 0.01 * std::min(grid.spacing[0], grid.spacing[1]));
  for (const auto & [uid, files] : series)
  {
    Reference reference;
    reference.instances = files;
    std::vector<SourceImage> images;
    for (std::size_t i = 0; i < reference.instances.size(); ++i)
    {
      const Fields & fields = reference.instances[i];
      std::vector<double> position;
      if (!fields[FramePositions].empty())
      {
        std::istringstream frames(fields[FramePositions]);
        unsigned int number = 0;
        for (std::string text; std::getline(frames, text, ';');)
        {
          ++number;
          if (Numbers(text, 3, position))
          {
            images.push_back({ i, number, { { position[0], position[1], position[2] } } });
          }
        }
      }
      else if (Numbers(fields[Position], 3, position))
      {
        images.push_back({ i, 0, { { position[0], position[1], position[2] } } });
      }
    }
    std::string why;
    for (unsigned int k = 0; k < grid.size[2] && why.empty(); ++k)
    {
      const Vec3 p = grid.SlicePosition(k);
      const SourceImage * match = nullptr;
      for (const SourceImage & image : images)
      {
        if (std::hypot(image.position[0] - p[0], image.position[1] - p[1], image.position[2] - p[2]) <= tolerance)
        {
          match = &image;
        }
      }
      if (match == nullptr)
      {
        why = "no slice of series " + uid + " lies at the labels' slice " + std::to_string(k) + " (" +
              std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
        break;
      }
      const Fields & file = reference.instances[match->file];
      std::vector<double> orientation;
      std::vector<double> spacing;
      if (!Numbers(file[Orientation], 6, orientation) ||
          Dot({ { orientation[0], orientation[1], orientation[2] } }, grid.axes[0]) < 1 - 1e-4 ||
          Dot({ { orientation[3], orientation[4], orientation[5] } }, grid.axes[1]) < 1 - 1e-4)
      {
        why = "the slices of series " + uid + " have other axes than the labels";
      }
      else if (!Numbers(file[PixelSpacing], 2, spacing) ||
               std::abs(spacing[0] - grid.spacing[1]) > 1e-4 * grid.spacing[1] ||
               std::abs(spacing[1] - grid.spacing[0]) > 1e-4 * grid.spacing[0])
      {
        why = "the slices of series " + uid + " have another pixel spacing than the labels";
      }
      else if (file[Columns] != std::to_string(grid.size[0]) || file[Rows] != std::to_string(grid.size[1]))
      {
        why = "the slices of series " + uid + " have " + file[Columns] + " x " + file[Rows] + " pixels, the labels " +
              std::to_string(grid.size[0]) + " x " + std::to_string(grid.size[1]);
      }
      reference.slices.push_back(*match);
    }
    if (why.empty())
    {
      fitting.push_back(reference);
    }
    else if (misfit.empty())
    {
      misfit = why;
    }
  }
  for (const Reference & reference : fitting)
  {
    if (best == nullptr || reference.instances.size() > best->instances.size())
    {
      best = &reference;
    }
  }
  if (best == nullptr)
  {
    throw Fault("the labels do not lie on the grid of the reference series: " + misfit);
  }
  return *best;
}

/** Values of a text element, padded to an even length as DICOM requires. */
void
PutText(gdcm::DataSet & dataSet, const gdcm::Tag & tag, const gdcm::VR & vr, std::string value)
{
  if (value.size() % 2 != 0)
  {
    value += vr == gdcm::VR::UI ? '\0' : ' ';
  }
  gdcm::DataElement element(tag);
  element.SetVR(vr);
  element.SetByteValue(value.data(), static_cast<std::uint32_t>(value.size()));
  dataSet.Replace(element);
}

template<typename T>
void
PutBinary(gdcm::DataSet & dataSet, const gdcm::Tag & tag, const gdcm::VR & vr, const std::vector<T> & values)
{
  gdcm::DataElement element(tag);
  element.SetVR(vr);
  element.SetByteValue(reinterpret_cast<const char *>(values.data()),
                       static_cast<std::uint32_t>(values.size() * sizeof(T)));
  dataSet.Replace(element);
}

void
PutUShort(gdcm::DataSet & dataSet, const gdcm::Tag & tag, std::vector<std::uint16_t> values)
{
  PutBinary(dataSet, tag, gdcm::VR::US, values);
}

/** An attribute tag value (VR AT). */
void
PutTag(gdcm::DataSet & dataSet, const gdcm::Tag & tag, const gdcm::Tag & value)
{
  PutBinary(dataSet, tag, gdcm::VR::AT, std::vector<std::uint16_t>{ value.GetGroup(), value.GetElement() });
}

void
PutSequence(gdcm::DataSet & dataSet, const gdcm::Tag & tag, const std::vector<gdcm::DataSet> & items)
{
  gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = new gdcm::SequenceOfItems;
  sequence->SetLengthToUndefined();
  for (const gdcm::DataSet & nested : items)
  {
    gdcm::Item item;
    item.SetVLToUndefined();
    item.SetNestedDataSet(nested);
    sequence->AddItem(item);
  }
  gdcm::DataElement element(tag);
  element.SetVR(gdcm::VR::SQ);
  element.SetValue(*sequence);
  element.SetVLToUndefined();
  dataSet.Replace(element);
}

gdcm::DataSet
Code(const std::string & value, const std::string & scheme, const std::string & meaning)
{
  gdcm::DataSet code;
  PutText(code, gdcm::Tag(0x0008, 0x0100), gdcm::VR::SH, value);
  PutText(code, gdcm::Tag(0x0008, 0x0102), gdcm::VR::SH, scheme);
  PutText(code, gdcm::Tag(0x0008, 0x0104), gdcm::VR::LO, meaning);
  return code;
}

std::string
Decimal(double value)
{
  // A decimal string holds at most 16 characters.
  char text[32];
  for (int digits = 12; digits > 0; --digits)
  {
    std::snprintf(text, sizeof(text), "%.*g", digits, std::abs(value) < 1e-9 ? 0.0 : value);
    if (std::strlen(text) <= 16)
    {
      break;
    }
  }
  return text;
}

std::string
Decimals(const std::vector<double> & values)
{
  std::string text;
  for (const double v : values)
  {
    text += (text.empty() ? "" : "\\") + Decimal(v);
  }
  return text;
}

/** A text of at most `bytes` bytes (not cutting a UTF-8 character) without
 * the value delimiter; characters beyond ASCII become '?' unless UTF-8 is allowed. */
std::string
LongString(const std::string & text, std::size_t bytes, bool utf8)
{
  std::string out;
  for (const char c : text)
  {
    const auto u = static_cast<unsigned char>(c);
    out += c == '\\' ? '/' : (u < 0x20 ? ' ' : (u >= 0x80 && !utf8 ? '?' : c));
  }
  if (out.size() > bytes)
  {
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xc0) == 0x80)
    {
      --end;
    }
    out.resize(end);
  }
  return Trimmed(out);
}

std::string
Now(const char * format)
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof(text), format, &local);
  return text;
}

/** The file's bytes (see DicomSegmentationLibrary::EncodeFile). */
std::string
EncodeWithLibrary(const std::vector<const Image *> & inputs,
                  const ResectionProposalDescriptorProperty * descriptor,
                  const std::string & referenceSeries)
{
  const Image * labels = inputs.front();
  // The grid; DICOM frames need orthogonal axes.
  Grid grid;
  const Geometry3D * geometry = labels->GetGeometry(0);
  const Matrix3D direction = geometry->GetDirection();
  const Vector3D spacing = geometry->GetSpacing();
  const Point3D origin = geometry->GetOrigin();
  for (unsigned int a = 0; a < 3; ++a)
  {
    grid.size[a] = labels->GetDimension(a);
    grid.spacing[a] = spacing[a];
    grid.origin[a] = origin[a];
    for (unsigned int r = 0; r < 3; ++r)
    {
      grid.axes[a][r] = direction[r][a];
    }
  }
  if (std::abs(Dot(grid.axes[0], grid.axes[1])) > 1e-4 || std::abs(Dot(grid.axes[0], grid.axes[2])) > 1e-4 ||
      std::abs(Dot(grid.axes[1], grid.axes[2])) > 1e-4)
  {
    throw Fault("the labels' axes are not orthogonal (a sheared grid)");
  }
  if (grid.size[0] > 65535 || grid.size[1] > 65535)
  {
    throw Fault("slices of more than 65535 rows or columns");
  }
  const std::size_t slicePixels = std::size_t(grid.size[0]) * grid.size[1];
  const auto * voxels = static_cast<const unsigned char *>(const_cast<Image *>(labels)->GetData());

  // The segments: one per mask, or the labels of one image.
  std::vector<SegmentToWrite> segments;
  for (std::size_t m = 0; inputs.size() > 1 && m < inputs.size(); ++m)
  {
    const Geometry3D * other = inputs[m]->GetGeometry(0);
    const Matrix3D difference =
      other->GetIndexToWorldTransform()->GetMatrix() - geometry->GetIndexToWorldTransform()->GetMatrix();
    bool same = other->GetOrigin().EuclideanDistanceTo(origin) < 1e-6;
    for (unsigned int a = 0; a < 3; ++a)
    {
      same = same && inputs[m]->GetDimension(a) == grid.size[a];
      for (unsigned int b = 0; b < 3; ++b)
      {
        same = same && std::abs(difference[a][b]) < 1e-9;
      }
    }
    if (!same)
    {
      throw Fault("the masks do not share one grid (mask " + std::to_string(m + 1) + " differs from the first)");
    }
    SegmentToWrite segment;
    segment.name = "Segment " + std::to_string(m + 1);
    itk::ExposeMetaData<std::string>(inputs[m]->GetMetaDataDictionary(), DataNodeFactory::NodeNameKey, segment.name);
    itk::ExposeMetaData<std::array<double, 3>>(
      inputs[m]->GetMetaDataDictionary(), DataNodeFactory::NodeColorKey, segment.color);
    segment.voxels = static_cast<const unsigned char *>(const_cast<Image *>(inputs[m])->GetData());
    segment.mask = true;
    segments.push_back(segment);
  }
  std::array<std::size_t, 256> counts{};
  for (std::size_t i = 0; i < slicePixels * grid.size[2]; ++i)
  {
    ++counts[voxels[i]];
  }
  if (inputs.size() == 1 && descriptor)
  {
    for (const auto & d : descriptor->GetLabelDesriptorSet())
    {
      if (d.label > 0 && d.label < 256)
      {
        segments.push_back({ static_cast<unsigned char>(d.label), d.name, { { d.r, d.g, d.b } }, voxels, false });
      }
    }
  }
  else if (inputs.size() == 1)
  {
    std::string carriedName;
    std::array<double, 3> carriedColor{ { 0.5, 0.5, 0.5 } };
    const itk::MetaDataDictionary & carried = labels->GetMetaDataDictionary();
    const auto labelCount = std::count_if(counts.begin() + 1, counts.end(), [](std::size_t n) { return n > 0; });
    const bool named = labelCount <= 1 &&
                       itk::ExposeMetaData<std::string>(carried, DataNodeFactory::NodeNameKey, carriedName) &&
                       !carriedName.empty();
    if (named)
    {
      itk::ExposeMetaData<std::array<double, 3>>(carried, DataNodeFactory::NodeColorKey, carriedColor);
    }
    for (unsigned int label = 1; label < 256; ++label)
    {
      if (counts[label] > 0)
      {
        segments.push_back({ static_cast<unsigned char>(label),
                             named ? carriedName : "Label " + std::to_string(label),
                             carriedColor,
                             voxels,
                             false });
      }
    }
    // An empty mask of a named segment stays that segment.
    if (named && labelCount == 0)
    {
      segments.push_back({ 1, carriedName, carriedColor, voxels, false });
    }
  }
  if (segments.empty())
  {
    throw Fault("the labels hold no segment (every voxel is 0, and neither a descriptor nor a node name names one)");
  }
  if (segments.size() > 65535)
  {
    throw Fault("more than 65535 segments");
  }

  // The frames: (segment index, slice) of every slice holding a voxel of the segment.
  std::vector<std::pair<std::size_t, unsigned int>> frames;
  for (std::size_t s = 0; s < segments.size(); ++s)
  {
    const std::size_t before = frames.size();
    for (unsigned int k = 0; k < grid.size[2]; ++k)
    {
      std::size_t p = k * slicePixels;
      while (p < (k + 1) * slicePixels && !segments[s].Inside(p))
      {
        ++p;
      }
      if (p < (k + 1) * slicePixels)
      {
        frames.emplace_back(s, k);
      }
    }
    if (frames.size() == before)
    {
      frames.emplace_back(s, 0);
    }
  }

  if ((std::uint64_t(frames.size()) * slicePixels + 7) / 8 >= 0xfffffff0u)
  {
    throw Fault("the frames need more than the 4 GiB a DICOM element holds");
  }

  Reference reference;
  if (!referenceSeries.empty())
  {
    reference = FindReference(referenceSeries, grid);
  }
  const bool referenced = !reference.slices.empty();
  const Fields none{};
  const Fields & ct = referenced ? reference.instances[reference.slices.front().file] : none;

  gdcm::UIDGenerator uids;
  // The writer holds the file by reference count: it must live on the heap.
  const gdcm::SmartPointer<gdcm::File> file = new gdcm::File;
  file->GetHeader().SetDataSetTransferSyntax(gdcm::TransferSyntax::ExplicitVRLittleEndian);
  gdcm::DataSet & ds = file->GetDataSet();
  const std::string sopInstance = uids.Generate();
  const std::string now = Now("%Y%m%d");
  const std::string time = Now("%H%M%S");

  // Character set: the reference's, else UTF-8 when a name needs it.
  bool utf8 = !referenced;
  std::string characterSet = referenced ? ct[CharacterSet] : std::string();
  if (referenced)
  {
    utf8 = characterSet.find("ISO_IR 192") != std::string::npos;
  }
  else
  {
    for (const auto & segment : segments)
    {
      for (const char c : segment.name)
      {
        characterSet = static_cast<unsigned char>(c) >= 0x80 ? "ISO_IR 192" : characterSet;
      }
    }
  }
  if (!characterSet.empty())
  {
    PutText(ds, gdcm::Tag(0x0008, 0x0005), gdcm::VR::CS, characterSet);
  }

  // SOP common, patient, study, series, frame of reference, equipment.
  PutText(ds, gdcm::Tag(0x0008, 0x0016), gdcm::VR::UI, DicomSegmentationReader::SopClassUID);
  PutText(ds, gdcm::Tag(0x0008, 0x0018), gdcm::VR::UI, sopInstance);
  PutText(ds, gdcm::Tag(0x0008, 0x0008), gdcm::VR::CS, "DERIVED\\PRIMARY");
  PutText(ds, gdcm::Tag(0x0008, 0x0012), gdcm::VR::DA, now);
  PutText(ds, gdcm::Tag(0x0008, 0x0013), gdcm::VR::TM, time);
  PutText(ds, gdcm::Tag(0x0008, 0x0020), gdcm::VR::DA, referenced ? ct[StudyDate] : now);
  PutText(ds, gdcm::Tag(0x0008, 0x0021), gdcm::VR::DA, now);
  PutText(ds, gdcm::Tag(0x0008, 0x0023), gdcm::VR::DA, now);
  PutText(ds, gdcm::Tag(0x0008, 0x0030), gdcm::VR::TM, referenced ? ct[StudyTime] : time);
  PutText(ds, gdcm::Tag(0x0008, 0x0031), gdcm::VR::TM, time);
  PutText(ds, gdcm::Tag(0x0008, 0x0033), gdcm::VR::TM, time);
  PutText(ds, gdcm::Tag(0x0008, 0x0050), gdcm::VR::SH, ct[Accession]);
  PutText(ds, gdcm::Tag(0x0008, 0x0060), gdcm::VR::CS, "SEG");
  PutText(ds, gdcm::Tag(0x0008, 0x0070), gdcm::VR::LO, "VemoHX");
  PutText(ds, gdcm::Tag(0x0008, 0x0090), gdcm::VR::PN, ct[ReferringPhysician]);
  PutText(ds, gdcm::Tag(0x0008, 0x103e), gdcm::VR::LO, "Segmentation");
  PutText(ds, gdcm::Tag(0x0008, 0x1090), gdcm::VR::LO, "VemoHX");
  std::string patientName = ct[PatientName];
  std::string patientId = ct[PatientId];
  if (!referenced)
  {
    itk::ExposeMetaData<std::string>(labels->GetMetaDataDictionary(), PatientInfo::NameKey, patientName);
    itk::ExposeMetaData<std::string>(labels->GetMetaDataDictionary(), PatientInfo::IdKey, patientId);
    patientName = LongString(patientName, 64, utf8);
    patientId = LongString(patientId, 64, utf8);
  }
  PutText(ds, gdcm::Tag(0x0010, 0x0010), gdcm::VR::PN, patientName);
  PutText(ds, gdcm::Tag(0x0010, 0x0020), gdcm::VR::LO, patientId);
  PutText(ds, gdcm::Tag(0x0010, 0x0030), gdcm::VR::DA, ct[PatientBirthDate]);
  PutText(ds, gdcm::Tag(0x0010, 0x0040), gdcm::VR::CS, ct[PatientSex]);
  PutText(ds, gdcm::Tag(0x0018, 0x1000), gdcm::VR::LO, "0");
  PutText(ds, gdcm::Tag(0x0018, 0x1020), gdcm::VR::LO, GetHXVersion());
  PutText(ds, gdcm::Tag(0x0020, 0x000d), gdcm::VR::UI, referenced ? ct[StudyUid] : uids.Generate());
  PutText(ds, gdcm::Tag(0x0020, 0x000e), gdcm::VR::UI, uids.Generate());
  PutText(ds, gdcm::Tag(0x0020, 0x0010), gdcm::VR::SH, ct[StudyId]);
  PutText(ds, gdcm::Tag(0x0020, 0x0011), gdcm::VR::IS, "300");
  PutText(ds, gdcm::Tag(0x0020, 0x0013), gdcm::VR::IS, "1");
  PutText(ds,
          gdcm::Tag(0x0020, 0x0052),
          gdcm::VR::UI,
          referenced && !ct[FrameOfReference].empty() ? ct[FrameOfReference] : uids.Generate());
  PutText(ds, gdcm::Tag(0x0020, 0x1040), gdcm::VR::LO, "");

  if (referenced)
  {
    // The series the labels were drawn on, with all its instances.
    std::vector<gdcm::DataSet> instances;
    for (const Fields & fields : reference.instances)
    {
      gdcm::DataSet instance;
      PutText(instance, gdcm::Tag(0x0008, 0x1150), gdcm::VR::UI, fields[SopClass]);
      PutText(instance, gdcm::Tag(0x0008, 0x1155), gdcm::VR::UI, fields[SopInstance]);
      instances.push_back(instance);
    }
    gdcm::DataSet series;
    PutSequence(series, gdcm::Tag(0x0008, 0x114a), instances);
    PutText(series, gdcm::Tag(0x0020, 0x000e), gdcm::VR::UI, ct[SeriesUid]);
    PutSequence(ds, gdcm::Tag(0x0008, 0x1115), { series });
  }

  // Dimensions: segment number, then position.
  const std::string organization = uids.Generate();
  gdcm::DataSet organizationItem;
  PutText(organizationItem, gdcm::Tag(0x0020, 0x9164), gdcm::VR::UI, organization);
  PutSequence(ds, gdcm::Tag(0x0020, 0x9221), { organizationItem });
  std::vector<gdcm::DataSet> dimensions;
  const std::pair<gdcm::Tag, gdcm::Tag> pointers[2] = { { gdcm::Tag(0x0062, 0x000b), gdcm::Tag(0x0062, 0x000a) },
                                                        { gdcm::Tag(0x0020, 0x0032), gdcm::Tag(0x0020, 0x9113) } };
  const char * dimensionLabels[2] = { "ReferencedSegmentNumber", "ImagePositionPatient" };
  for (int d = 0; d < 2; ++d)
  {
    gdcm::DataSet dimension;
    PutText(dimension, gdcm::Tag(0x0020, 0x9164), gdcm::VR::UI, organization);
    PutTag(dimension, gdcm::Tag(0x0020, 0x9165), pointers[d].first);
    PutTag(dimension, gdcm::Tag(0x0020, 0x9167), pointers[d].second);
    PutText(dimension, gdcm::Tag(0x0020, 0x9421), gdcm::VR::LO, dimensionLabels[d]);
    dimensions.push_back(dimension);
  }
  PutSequence(ds, gdcm::Tag(0x0020, 0x9222), dimensions);

  // Image pixel and segmentation image modules.
  PutUShort(ds, gdcm::Tag(0x0028, 0x0002), { 1 });
  PutText(ds, gdcm::Tag(0x0028, 0x0004), gdcm::VR::CS, "MONOCHROME2");
  PutText(ds, gdcm::Tag(0x0028, 0x0008), gdcm::VR::IS, std::to_string(frames.size()));
  PutUShort(ds, gdcm::Tag(0x0028, 0x0010), { static_cast<std::uint16_t>(grid.size[1]) });
  PutUShort(ds, gdcm::Tag(0x0028, 0x0011), { static_cast<std::uint16_t>(grid.size[0]) });
  PutUShort(ds, gdcm::Tag(0x0028, 0x0100), { 1 });
  PutUShort(ds, gdcm::Tag(0x0028, 0x0101), { 1 });
  PutUShort(ds, gdcm::Tag(0x0028, 0x0102), { 0 });
  PutUShort(ds, gdcm::Tag(0x0028, 0x0103), { 0 });
  PutText(ds, gdcm::Tag(0x0028, 0x2110), gdcm::VR::CS, "00");
  PutText(ds, gdcm::Tag(0x0062, 0x0001), gdcm::VR::CS, "BINARY");
  PutText(ds, gdcm::Tag(0x0070, 0x0080), gdcm::VR::CS, "SEGMENTATION");
  PutText(ds, gdcm::Tag(0x0070, 0x0081), gdcm::VR::LO, "Segmentation");
  PutText(ds, gdcm::Tag(0x0070, 0x0084), gdcm::VR::PN, "");
  std::vector<gdcm::DataSet> segmentItems;
  for (std::size_t s = 0; s < segments.size(); ++s)
  {
    gdcm::DataSet item;
    PutSequence(item, gdcm::Tag(0x0062, 0x0003), { Code("85756007", "SCT", "Tissue") });
    PutUShort(item, gdcm::Tag(0x0062, 0x0004), { static_cast<std::uint16_t>(s + 1) });
    PutText(item, gdcm::Tag(0x0062, 0x0005), gdcm::VR::LO, LongString(segments[s].name, 64, utf8));
    PutText(item, gdcm::Tag(0x0062, 0x0008), gdcm::VR::CS, "SEMIAUTOMATIC");
    PutText(item, gdcm::Tag(0x0062, 0x0009), gdcm::VR::LO, "VemoHX");
    const DicomLabColor::Scaled lab = DicomLabColor::FromRgb(segments[s].color);
    PutUShort(item, gdcm::Tag(0x0062, 0x000d), { lab[0], lab[1], lab[2] });
    PutSequence(item, gdcm::Tag(0x0062, 0x000f), { Code("85756007", "SCT", "Tissue") });
    segmentItems.push_back(item);
  }
  PutSequence(ds, gdcm::Tag(0x0062, 0x0002), segmentItems);

  // Shared functional groups: axes and spacing.
  gdcm::DataSet shared;
  gdcm::DataSet orientation;
  PutText(
    orientation,
    gdcm::Tag(0x0020, 0x0037),
    gdcm::VR::DS,
    Decimals({ grid.axes[0][0], grid.axes[0][1], grid.axes[0][2], grid.axes[1][0], grid.axes[1][1], grid.axes[1][2] }));
  PutSequence(shared, gdcm::Tag(0x0020, 0x9116), { orientation });
  gdcm::DataSet measures;
  PutText(measures, gdcm::Tag(0x0018, 0x0050), gdcm::VR::DS, Decimal(grid.spacing[2]));
  PutText(measures, gdcm::Tag(0x0018, 0x0088), gdcm::VR::DS, Decimal(grid.spacing[2]));
  PutText(measures, gdcm::Tag(0x0028, 0x0030), gdcm::VR::DS, Decimals({ grid.spacing[1], grid.spacing[0] }));
  PutSequence(shared, gdcm::Tag(0x0028, 0x9110), { measures });
  PutSequence(ds, gdcm::Tag(0x5200, 0x9229), { shared });

  // Per-frame functional groups and the frames' bits.
  std::vector<gdcm::DataSet> perFrame;
  const std::uint64_t bits = std::uint64_t(frames.size()) * slicePixels;
  std::vector<char> pixels(((bits + 7) / 8 + 1) / 2 * 2, 0);
  for (std::size_t f = 0; f < frames.size(); ++f)
  {
    const auto & [s, k] = frames[f];
    gdcm::DataSet group;
    if (referenced)
    {
      gdcm::DataSet source;
      const SourceImage & image = reference.slices[k];
      PutText(source, gdcm::Tag(0x0008, 0x1150), gdcm::VR::UI, reference.instances[image.file][SopClass]);
      PutText(source, gdcm::Tag(0x0008, 0x1155), gdcm::VR::UI, reference.instances[image.file][SopInstance]);
      if (image.frame > 0)
      {
        PutText(source, gdcm::Tag(0x0008, 0x1160), gdcm::VR::IS, std::to_string(image.frame));
      }
      PutSequence(
        source, gdcm::Tag(0x0040, 0xa170), { Code("121322", "DCM", "Source image for image processing operation") });
      gdcm::DataSet derivation;
      PutSequence(derivation, gdcm::Tag(0x0008, 0x2112), { source });
      PutSequence(derivation, gdcm::Tag(0x0008, 0x9215), { Code("113076", "DCM", "Segmentation") });
      PutSequence(group, gdcm::Tag(0x0008, 0x9124), { derivation });
    }
    gdcm::DataSet content;
    PutBinary(content,
              gdcm::Tag(0x0020, 0x9157),
              gdcm::VR::UL,
              std::vector<std::uint32_t>{ static_cast<std::uint32_t>(s + 1), k + 1 });
    PutSequence(group, gdcm::Tag(0x0020, 0x9111), { content });
    gdcm::DataSet position;
    const Vec3 p = grid.SlicePosition(k);
    PutText(position, gdcm::Tag(0x0020, 0x0032), gdcm::VR::DS, Decimals({ p[0], p[1], p[2] }));
    PutSequence(group, gdcm::Tag(0x0020, 0x9113), { position });
    gdcm::DataSet identification;
    PutUShort(identification, gdcm::Tag(0x0062, 0x000b), { static_cast<std::uint16_t>(s + 1) });
    PutSequence(group, gdcm::Tag(0x0062, 0x000a), { identification });
    perFrame.push_back(group);

    // One bit per pixel, least significant bit first, continuously across frames.
    const std::uint64_t first = std::uint64_t(f) * slicePixels;
    for (std::size_t p = 0; p < slicePixels; ++p)
    {
      if (segments[s].Inside(k * slicePixels + p))
      {
        pixels[(first + p) >> 3] = static_cast<char>(pixels[(first + p) >> 3] | (1 << ((first + p) & 7)));
      }
    }
  }
  PutSequence(ds, gdcm::Tag(0x5200, 0x9230), perFrame);
  gdcm::DataElement pixelData(gdcm::Tag(0x7fe0, 0x0010));
  pixelData.SetVR(gdcm::VR::OB);
  pixelData.SetByteValue(pixels.data(), static_cast<std::uint32_t>(pixels.size()));
  ds.Replace(pixelData);

  // Encoded into memory: the DICOM library stops the process when its file
  // stream fails (a full disk). The bytes are then written with every step
  // checked, under a temporary name.
  std::ostringstream encoded;
  gdcm::Writer writer;
  writer.SetFile(*file);
  writer.SetStream(encoded);
  if (!writer.Write() || !encoded)
  {
    throw Fault("the DICOM library cannot write the file");
  }
  return encoded.str();
}
} // namespace

std::string
DicomSegmentationLibrary::EncodeFile(const std::vector<const Image *> & inputs,
                                     const ResectionProposalDescriptorProperty * descriptor,
                                     const std::string & referenceSeries,
                                     std::string & fault)
{
  try
  {
    return EncodeWithLibrary(inputs, descriptor, referenceSeries);
  }
  catch (const Fault & failure)
  {
    fault = failure.what();
    return std::string();
  }
}
#else
} // namespace

void
DicomSegmentationWriter::SetInput(const Image * labels)
{
  this->SetNthInput(0, const_cast<Image *>(labels));
}

void
DicomSegmentationWriter::SetInput(unsigned int index, const Image * mask)
{
  this->SetNthInput(index, const_cast<Image *>(mask));
}

const Image *
DicomSegmentationWriter::GetInput()
{
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(0));
}

std::string
DicomSegmentationWriter::GetDefaultFilename()
{
  return "Segmentation.dcm";
}

std::string
DicomSegmentationWriter::GetFileDialogPattern()
{
  return "DICOM segmentations (*.dcm)";
}

std::string
DicomSegmentationWriter::GetDefaultExtension()
{
  return ".dcm";
}

std::vector<std::string>
DicomSegmentationWriter::GetPossibleFileExtensions()
{
  return { ".dcm" };
}

bool
DicomSegmentationWriter::CanWriteBaseDataType(BaseData * data)
{
  const auto * image = dynamic_cast<const Image *>(data);
  return image != nullptr && image->GetDimension() == 3 && image->GetPixelType().GetComponentType() == PixelType::UChar;
}

void
DicomSegmentationWriter::DoWrite(BaseData * data)
{
  if (this->CanWriteBaseDataType(data))
  {
    this->SetInput(static_cast<Image *>(data));
    this->Update();
  }
}

void
DicomSegmentationWriter::Write(const Image * labels,
                               const ResectionProposalDescriptorProperty * descriptor,
                               const std::string & fileName,
                               const std::string & referenceSeries)
{
  auto writer = DicomSegmentationWriter::New();
  writer->SetInput(labels);
  // The writer only reads the descriptor.
  writer->SetDescriptor(const_cast<ResectionProposalDescriptorProperty *>(descriptor));
  writer->SetReferenceSeries(referenceSeries);
  writer->SetFileName(fileName);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionText(e));
  }
}

void
DicomSegmentationWriter::WriteMasks(const std::vector<const Image *> & masks,
                                    const std::string & fileName,
                                    const std::string & referenceSeries)
{
  auto writer = DicomSegmentationWriter::New();
  for (unsigned int i = 0; i < masks.size(); ++i)
  {
    writer->SetInput(i, masks[i]);
  }
  writer->SetReferenceSeries(referenceSeries);
  writer->SetFileName(fileName);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionText(e));
  }
}

void
DicomSegmentationWriter::GenerateData()
{
  this->SetSuccess(false);
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  std::vector<const Image *> inputs;
  for (itk::ProcessObject::DataObjectPointerArraySizeType i = 0; i < this->GetNumberOfIndexedInputs(); ++i)
  {
    inputs.push_back(dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(i)));
  }
  if (inputs.empty())
  {
    inputs.push_back(nullptr);
  }
  for (const Image * input : inputs)
  {
    if (!input || input->GetDimension() != 3 || input->GetPixelType().GetComponentType() != PixelType::UChar ||
        !input->IsInitialized())
    {
      vemoExceptionMacro(<< "cannot write DICOM segmentation \"" << fileName
                         << "\": the labels must be a 3D unsigned 8-bit image");
    }
  }
  const StandardStreamCapture capture("DICOM segmentation IO");
  try
  {
    std::string fault;
    const std::string encoded = DicomSegmentationLibrary::Get().encode(inputs, m_Descriptor, m_ReferenceSeries, fault);
    if (!fault.empty())
    {
      throw Fault(fault);
    }
    this->WriteAtomically(fileName, CannotWrite("DICOM segmentation", fileName), encoded);
  }
  catch (const Fault & fault)
  {
    vemoExceptionMacro(<< "cannot write DICOM segmentation \"" << fileName << "\": " << fault.what());
  }
  this->SetSuccess(true);
}

void
DicomSegmentationWriter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Descriptor: " << (m_Descriptor ? "set" : "none") << "\n";
  os << indent << "ReferenceSeries: " << m_ReferenceSeries << "\n";
}
#endif
} // namespace vemo
