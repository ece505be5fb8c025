/*
 * Reads .seg.nrrd segmentations. OpenSegmentation checks the file, header, dimension, layer count
 * and geometry. ParseSegments turns the "Segment<N>_<field>" header entries into Segment records.
 * ReadMasks loads the voxels as a multi-component image of the file's integer type, and
 * SegmentMask cuts one 0/1 mask per chosen segment from it. ReadSegmentList stops after parsing,
 * while GenerateData reads the voxels and emits one output per chosen segment.
 */
#include "vemoSegmentationNrrdReader.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include <itkImageFileReader.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>
#include <itkVectorImage.h>

#include "vemoDataNodeFactory.h"
#include "vemoExceptionText.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoImageCast.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoImageGeometryLimits.h"
#include "vemoLogger.h"
#include "vemoStandardStreamCapture.h"

namespace vemo
{
namespace
{
using MaskImage = itk::Image<unsigned char, 3>;

/** Whole numbers separated by white space; false when a field is anything else. */
bool
ParseIntegers(const std::string & text, std::vector<long long> & numbers)
{
  std::istringstream in(text);
  numbers.clear();
  for (std::string field; in >> field;)
  {
    errno = 0;
    char * end = nullptr;
    // Each field must be consumed whole by strtoll: "12" passes, "12a" and "1.5" fail on the
    // leftover character, and a value beyond long long fails on ERANGE. errno is cleared first
    // because strtoll sets it only on failure.
    const long long value = std::strtoll(field.c_str(), &end, 10);
    if (end == field.c_str() || *end != '\0' || errno == ERANGE)
    {
      return false;
    }
    numbers.push_back(value);
  }
  // Empty or blank text yields true with no numbers, so callers check the count.
  return true;
}

bool
ParseReals(const std::string & text, std::vector<double> & numbers)
{
  std::istringstream in(text);
  numbers.clear();
  for (std::string field; in >> field;)
  {
    char * end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    // strtod accepts "nan" and "inf", so finiteness is checked explicitly. Overflowing values come
    // back as infinity and are refused the same way.
    if (end == field.c_str() || *end != '\0' || !std::isfinite(value))
    {
      return false;
    }
    numbers.push_back(value);
  }
  return true;
}

/** The segment fields of the dictionary, by segment index. */
std::map<unsigned long, std::map<std::string, std::string>>
SegmentFields(const itk::MetaDataDictionary & dictionary, const std::string & fileName)
{
  std::map<unsigned long, std::map<std::string, std::string>> fields;
  for (const std::string & key : dictionary.GetKeys())
  {
    // Only keys like "Segment0_Name" count: "Segment" followed by a digit, and at least nine
    // characters long. All other keys are ignored.
    if (key.rfind("Segment", 0) != 0 || key.size() < 9 || !std::isdigit(static_cast<unsigned char>(key[7])))
    {
      continue;
    }
    const std::size_t underscore = key.find('_', 7);
    // The number may span at most six digits. A key such as "Segment1234567_ID", or one with no
    // '_' after the digit, is refused rather than skipped.
    if (underscore == std::string::npos || underscore > 7 + 6)
    {
      vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": segment field \"" << key
                                << "\" has no valid segment number");
    }
    const std::string number = key.substr(7, underscore - 7);
    // Keys like "Segment1a_Name" are skipped, because a non-digit comes before the '_'.
    if (number.find_first_not_of("0123456789") != std::string::npos)
    {
      continue;
    }
    std::string value;
    itk::ExposeMetaData<std::string>(dictionary, key, value);
    // Fields are grouped by numeric index, so "Segment01_" and "Segment1_" land in the same
    // segment. The map keeps segments in ascending index order.
    fields[std::stoul(number)][key.substr(underscore + 1)] = value;
    if (fields.size() > SegmentationNrrdReader::MaxSegments)
    {
      vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": more than "
                                << SegmentationNrrdReader::MaxSegments << " segments");
    }
  }
  return fields;
}

template<typename T>
Image::Pointer
SegmentMask(const itk::VectorImage<T, 3> * labels, const SegmentationNrrdReader::Segment & segment)
{
  // The mask copies the label image's geometry. Voxels are walked in buffer order, reading
  // component `layer` of each pixel by stepping `layers` values at a time. For example, with 3
  // layers and layer 1, components 1, 4, 7 and so on are compared with the label value.
  auto mask = MaskImage::New();
  mask->CopyInformation(labels);
  mask->SetRegions(labels->GetLargestPossibleRegion());
  mask->Allocate();
  const unsigned int layers = labels->GetNumberOfComponentsPerPixel();
  const T * voxel = labels->GetBufferPointer() + segment.layer;
  const T value = static_cast<T>(segment.labelValue);
  unsigned char * out = mask->GetBufferPointer();
  const std::size_t count = labels->GetLargestPossibleRegion().GetNumberOfPixels();
  for (std::size_t i = 0; i < count; ++i, voxel += layers)
  {
    out[i] = *voxel == value ? 1 : 0;
  }
  return ImportItkImage<unsigned char, 3>(mask);
}

template<typename T>
std::vector<Image::Pointer>
ReadMasks(itk::ImageIOBase * io,
          const std::string & fileName,
          const std::vector<SegmentationNrrdReader::Segment> & segments)
{
  for (const auto & segment : segments)
  {
    // Label values are checked against T before any voxels are read. A value of 300 in an unsigned
    // char file is therefore refused instead of wrapping to 44 in the cast in SegmentMask.
    if (segment.labelValue < static_cast<long long>(std::numeric_limits<T>::lowest()) ||
        segment.labelValue > static_cast<long long>(std::numeric_limits<T>::max()))
    {
      vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": label value " << segment.labelValue
                                << " of segment \"" << segment.name << "\" does not fit the voxel type");
    }
  }
  using LabelImage = itk::VectorImage<T, 3>;
  // The file is read once with the IO already opened, and every chosen segment is cut from that
  // single buffer.
  auto reader = itk::ImageFileReader<LabelImage>::New();
  reader->SetImageIO(io);
  reader->SetFileName(fileName);
  reader->Update();
  std::vector<Image::Pointer> masks;
  for (const auto & segment : segments)
  {
    masks.push_back(SegmentMask<T>(reader->GetOutput(), segment));
  }
  return masks;
}

/** The segments the fields of the file describe (see the class description). */
std::vector<SegmentationNrrdReader::Segment>
ParseSegments(const itk::MetaDataDictionary & dictionary, const std::string & fileName, unsigned int layers)
{
  using Segment = SegmentationNrrdReader::Segment;
  std::vector<Segment> segments;
  for (const auto & [index, fields] : SegmentFields(dictionary, fileName))
  {
    Segment segment;
    const auto field = [&fields = fields](const char * name)
    {
      const auto found = fields.find(name);
      return found == fields.end() ? nullptr : &found->second;
    };
    const std::string where = "segment " + std::to_string(index);
    // A missing ID falls back to "Segment_<index>", and a missing or empty Name falls back to the
    // ID, so every segment has a name.
    segment.id = field("ID") ? *field("ID") : "Segment_" + std::to_string(index);
    segment.name = field("Name") && !field("Name")->empty() ? *field("Name") : segment.id;
    std::vector<long long> integers;
    if (const std::string * value = field("LabelValue"))
    {
      if (!ParseIntegers(*value, integers) || integers.size() != 1)
      {
        vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << where
                                  << " has label value \"" << *value << "\" (one whole number expected)");
      }
      segment.labelValue = integers[0];
    }
    if (const std::string * value = field("Layer"))
    {
      // The layer must index one of the file's components; for a two-layer file only 0 and 1 pass.
      if (!ParseIntegers(*value, integers) || integers.size() != 1 || integers[0] < 0 || integers[0] >= layers)
      {
        vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << where << " has layer \""
                                  << *value << "\" (the file has " << layers << ")");
      }
      segment.layer = static_cast<unsigned int>(integers[0]);
    }
    if (const std::string * value = field("Color"))
    {
      std::vector<double> reals;
      if (!ParseReals(*value, reals) || reals.size() != 3 || reals[0] < 0 || reals[0] > 1 || reals[1] < 0 ||
          reals[1] > 1 || reals[2] < 0 || reals[2] > 1)
      {
        vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << where << " has colour \""
                                  << *value << "\" (three numbers from 0 to 1 expected)");
      }
      segment.color = { { reals[0], reals[1], reals[2] } };
    }
    if (const std::string * value = field("Extent"))
    {
      if (!ParseIntegers(*value, integers) || integers.size() != 6)
      {
        vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << where << " has extent \""
                                  << *value << "\" (six whole numbers expected)");
      }
      segment.extent = integers;
    }
    if (const std::string * value = field("Tags"))
    {
      segment.tags = *value;
    }
    segments.push_back(segment);
  }
  if (segments.empty())
  {
    vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": the file describes no segment");
  }
  // Names must be unique because GenerateData chooses segments by name, and a duplicate would
  // select two masks for one name.
  std::set<std::string> names;
  for (const auto & segment : segments)
  {
    if (!names.insert(segment.name).second)
    {
      vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": two segments are named \""
                                << segment.name << "\"");
    }
  }
  return segments;
}

/** The NRRD IO of a checked header, its information read; `layers` receives
 * the number of layers. */
itk::NrrdImageIO::Pointer
OpenSegmentation(const std::string & fileName, ImageFileHeaderCheck * headerCheck, unsigned int & layers)
{
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName
                              << "\": the file does not exist or is no regular file");
  }
  // GenerateData passes its own check object here so it can call CheckVoxelBytes on the same
  // object afterwards.
  headerCheck->ReadHeader(fileName);
  auto io = itk::NrrdImageIO::New();
  if (!io->CanReadFile(fileName.c_str()))
  {
    vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": not a NRRD file");
  }
  io->SetFileName(fileName);
  io->ReadImageInformation();
  if (io->GetNumberOfDimensions() != 3)
  {
    vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << io->GetNumberOfDimensions()
                              << " spatial dimensions (3 are needed)");
  }
  // Each voxel component is one layer. Zero layers, or more layers than MaxSegments, are refused.
  layers = io->GetNumberOfComponents();
  if (layers == 0 || layers > SegmentationNrrdReader::MaxSegments)
  {
    vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << layers << " layers");
  }
  // Geometry beyond what floats hold would stop the image libraries later.
  Point3D origin;
  Matrix3D indexToWorld;
  unsigned int extent[3];
  for (unsigned int c = 0; c < 3; ++c)
  {
    origin[c] = io->GetOrigin(c);
    // A dimension above the unsigned range is passed on as UINT_MAX rather than wrapping to a
    // small value.
    extent[c] = static_cast<unsigned int>(std::min<itk::SizeValueType>(io->GetDimensions(c), UINT_MAX));
    const std::vector<double> axis = io->GetDirection(c);
    for (unsigned int r = 0; r < 3; ++r)
    {
      // Column c of indexToWorld is direction axis c scaled by that axis's spacing, which maps one
      // index step to a world step.
      indexToWorld[r][c] = axis[r] * io->GetSpacing(c);
    }
  }
  const std::string geometryProblem = ImageGeometryLimits::Problem(origin, indexToWorld, extent);
  if (!geometryProblem.empty())
  {
    vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << geometryProblem);
  }
  return io;
}

/** A refusal of the NRRD library as one line naming the file; the whole text goes to the log. */
[[noreturn]] void
RethrowNamingFile(const itk::ExceptionObject & exception, const std::string & fileName)
{
  const std::string description = exception.GetDescription();
  // A one-line message that already names the file is rethrown unchanged. Otherwise the full text
  // goes to the log and only its first line follows the file name.
  if (description.find(fileName) != std::string::npos && description.find('\n') == std::string::npos)
  {
    throw exception;
  }
  ornlog_error << description;
  std::string firstLine = ExceptionText(exception);
  firstLine = firstLine.substr(0, firstLine.find('\n'));
  vemoGenericExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": " << firstLine);
}

} // namespace

bool
SegmentationNrrdReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  return HasExtension(fileName, ".seg.nrrd", true);
}

Image::Pointer
SegmentationNrrdReader::ReadSegment(const std::string & fileName, const std::string & segmentName)
{
  // A fresh reader is filtered to one segment; since names are unique, output 0 is that segment's
  // mask.
  auto reader = SegmentationNrrdReader::New();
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
  // Disconnecting detaches the mask from the reader's pipeline, so it outlives the local reader.
  mask->DisconnectPipeline();
  return mask;
}

std::vector<SegmentationNrrdReader::Segment>
SegmentationNrrdReader::ReadSegmentList(const std::string & fileName)
{
  const StandardStreamCapture capture("image IO");
  try
  {
    // The inner catch rewrites ITK refusals to name the file. RethrowNamingFile itself throws an
    // ITK exception, so the outer catch converts that into a runtime_error.
    try
    {
      unsigned int layers = 0;
      const auto io = OpenSegmentation(fileName, ImageFileHeaderCheck::New(), layers);
      return ParseSegments(io->GetMetaDataDictionary(), fileName, layers);
    }
    catch (const itk::ExceptionObject & exception)
    {
      RethrowNamingFile(exception, fileName);
    }
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionTextNamingFile(e, fileName));
  }
}

void
SegmentationNrrdReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  // The list is cleared first, so a failed read leaves no segment list from an earlier file.
  m_Segments.clear();
  const StandardStreamCapture capture("image IO");
  RegisterFrameworkIOFactories();
  auto headerCheck = ImageFileHeaderCheck::New();
  std::vector<Segment> segments;
  std::vector<Image::Pointer> masks;
  try
  {
    unsigned int layers = 0;
    const auto io = OpenSegmentation(fileName, headerCheck, layers);
    // Total voxel bytes are component size times layers times each dimension. Once the running
    // product exceeds MaxVoxelBytes it stops multiplying and still fails the check. For example, 1
    // byte, 2 layers and 256×256×100 voxels give 13107200.
    std::uint64_t bytes = io->GetComponentSize() * layers;
    for (unsigned int i = 0; i < 3; ++i)
    {
      bytes = bytes > ImageFileHeaderCheck::MaxVoxelBytes ? bytes : bytes * io->GetDimensions(i);
    }
    headerCheck->CheckVoxelBytes(bytes);

    segments = ParseSegments(io->GetMetaDataDictionary(), fileName, layers);
    // m_Segments keeps every segment the file describes, even when only one is read.
    m_Segments = segments;

    std::vector<Segment> chosen = segments;
    // With a name, only segments of that name are read, and the error lists every name the file
    // holds. Without a name, every segment becomes an output.
    if (!m_SegmentName.empty())
    {
      chosen.clear();
      std::string known;
      for (const auto & segment : segments)
      {
        if (segment.name == m_SegmentName)
        {
          chosen.push_back(segment);
        }
        known += (known.empty() ? "\"" : ", \"") + segment.name + "\"";
      }
      if (chosen.empty())
      {
        vemoExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": no segment named \"" << m_SegmentName
                           << "\" (the file has " << known << ")");
      }
    }

    using C = itk::IOComponentEnum;
    // Only 8-, 16- and 32-bit integer voxels are read. Every other component type, including
    // 64-bit and floating types, is refused.
    switch (io->GetComponentType())
    {
      case C::UCHAR:
        masks = ReadMasks<unsigned char>(io, fileName, chosen);
        break;
      case C::CHAR:
        masks = ReadMasks<signed char>(io, fileName, chosen);
        break;
      case C::SHORT:
        masks = ReadMasks<short>(io, fileName, chosen);
        break;
      case C::USHORT:
        masks = ReadMasks<unsigned short>(io, fileName, chosen);
        break;
      case C::INT:
        masks = ReadMasks<int>(io, fileName, chosen);
        break;
      case C::UINT:
        masks = ReadMasks<unsigned int>(io, fileName, chosen);
        break;
      default:
        vemoExceptionMacro(<< "cannot read segmentation \"" << fileName << "\": voxels of type "
                           << io->GetComponentTypeAsString(io->GetComponentType()) << " (whole numbers expected)");
    }
    // segments now matches masks one to one, so index i below pairs each mask with its name and
    // colour.
    segments = chosen;
  }
  catch (const itk::ExceptionObject & exception)
  {
    RethrowNamingFile(exception, fileName);
  }

  // Only outputs beyond 0 are created here when missing. Each output is grafted from its mask and
  // given the name and colour entries that file loading reads.
  this->SetNumberOfIndexedOutputs(masks.size());
  for (std::size_t i = 0; i < masks.size(); ++i)
  {
    if (i > 0 && !this->GetOutput(i))
    {
      this->SetNthOutput(i, this->MakeOutput(i));
    }
    itk::MetaDataDictionary & dictionary = masks[i]->GetMetaDataDictionary();
    itk::EncapsulateMetaData<std::string>(dictionary, DataNodeFactory::NodeNameKey, segments[i].name);
    itk::EncapsulateMetaData<std::array<double, 3>>(dictionary, DataNodeFactory::NodeColorKey, segments[i].color);
    Image * output = this->GetOutput(i);
    output->Graft(masks[i]);
    output->SetMetaDataDictionary(dictionary);
  }
}

void
SegmentationNrrdReader::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << this->GetFileName() << "\n";
  os << indent << "SegmentName: " << m_SegmentName << "\n";
  os << indent << "Segments: " << m_Segments.size() << "\n";
}
} // namespace vemo
