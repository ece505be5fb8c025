// The framework's calls into the DICOM library (see DicomLibrary), built as
// the library libvemoFrameworkDicom.so that the framework opens on the first
// DICOM file it reads. The framework's own symbols it uses are those of the
// process that opens it.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <gdcmDataSet.h>
#include <gdcmReader.h>
#include <gdcmSequenceOfFragments.h>
#include <gdcmSequenceOfItems.h>
#include <gdcmTransferSyntax.h>
#include <gdcmImage.h>
#include <gdcmImageReader.h>
#include <gdcmPixelFormat.h>

#include "vemoDicomFileScan.h"
#include "vemoDicomLibrary.h"
#include "vemoMacros.h"

namespace vemo
{
namespace
{
// The Pixel Data tag, where header scanning stops; the next two tags locate a DICOMDIR's record
// sequence and each record's file ID.
const gdcm::Tag PixelDataTag(0x7fe0, 0x0010);
const gdcm::Tag DirectoryRecordsTag(0x0004, 0x1220);
const gdcm::Tag ReferencedFileIdTag(0x0004, 0x1500);
const char * const DirectoryStorage = "1.2.840.10008.1.3.10";

std::string
Trimmed(std::string text)
{
  // The length 5 keeps the trailing NUL in the set, which a plain C string would cut off, so
  // values padded with spaces or NULs come back bare.
  const auto first = text.find_first_not_of(std::string(" \t\r\n\0", 5));
  const auto last = text.find_last_not_of(std::string(" \t\r\n\0", 5));
  // When first is found, last is found too, so last - first + 1 is the length of the kept middle.
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

/** The value of a top-level or nested element as text (trimmed); empty when absent. */
std::string
Text(const gdcm::DataSet & dataSet, const gdcm::Tag & tag)
{
  if (!dataSet.FindDataElement(tag))
  {
    return std::string();
  }
  // A null byte value yields empty text, just as an absent element does.
  const gdcm::ByteValue * value = dataSet.GetDataElement(tag).GetByteValue();
  if (value == nullptr || value->GetPointer() == nullptr)
  {
    return std::string();
  }
  return Trimmed(std::string(value->GetPointer(), value->GetLength()));
}

/** An unsigned short (US) element; the library holds binary values in this
 * machine's byte order whatever the file's. */
bool
UnsignedShort(const gdcm::DataSet & dataSet, const gdcm::Tag & tag, unsigned int & number)
{
  if (!dataSet.FindDataElement(tag))
  {
    return false;
  }
  const gdcm::ByteValue * value = dataSet.GetDataElement(tag).GetByteValue();
  // Fewer than two bytes counts as absent; on false `number` is left unchanged, so the caller's
  // default (for example samplesPerPixel 1) stands.
  if (value == nullptr || value->GetPointer() == nullptr || value->GetLength() < 2)
  {
    return false;
  }
  std::uint16_t word = 0;
  std::memcpy(&word, value->GetPointer(), 2);
  number = word;
  return true;
}

/** The numbers of a decimal string "a\b\c"; false unless there are `count` finite ones. */
template<std::size_t N>
bool
Numbers(const std::string & text, std::array<double, N> & numbers)
{
  std::istringstream in(text);
  std::size_t count = 0;
  for (std::string field; std::getline(in, field, '\\');)
  {
    field = Trimmed(field);
    char * end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    // Each field must be non-empty, wholly consumed by strtod and finite, and no more than N
    // fields may appear. For example, 1.5\2.5 fills an array of 2, while 1\2\3 fails on its third
    // field and empty text fails the final count.
    if (field.empty() || *end != '\0' || !std::isfinite(value) || count >= N)
    {
      return false;
    }
    numbers[count++] = value;
  }
  return count == N;
}

/** The first item of sequence `tag` of `dataSet`; null when there is none. */
const gdcm::DataSet *
FirstItem(const gdcm::DataSet & dataSet, const gdcm::Tag & tag, gdcm::SmartPointer<gdcm::SequenceOfItems> & keep)
{
  if (!dataSet.FindDataElement(tag))
  {
    return nullptr;
  }
  // `keep` owns the sequence, so the nested data set returned by address stays valid while the
  // caller holds it; items are counted from 1.
  keep = dataSet.GetDataElement(tag).GetValueAsSQ();
  if (!keep || keep->GetNumberOfItems() < 1)
  {
    return nullptr;
  }
  return &keep->GetItem(1).GetNestedDataSet();
}

/** Takes what a data set (the top level, or a functional group item) says
 * of a frame's place into `frame`, leaving what it does not say. */
void
TakeFrameFacts(const gdcm::DataSet & dataSet, DicomFrameInfo & frame)
{
  // A one-element buffer shared by the intercept parse and the slope parse.
  std::array<double, 1> number{};
  // Each fact, with its has-flag, is set only when its text parses to exactly the expected count
  // of numbers; otherwise the frame's earlier value stands.
  if (Numbers(Text(dataSet, gdcm::Tag(0x0020, 0x0032)), frame.position))
  {
    frame.hasPosition = true;
  }
  if (Numbers(Text(dataSet, gdcm::Tag(0x0020, 0x0037)), frame.orientation))
  {
    frame.hasOrientation = true;
  }
  std::array<double, 2> spacing{};
  // A value such as 2\3 ends up as spacing {3, 2}, with x first.
  if (Numbers(Text(dataSet, gdcm::Tag(0x0028, 0x0030)), spacing))
  {
    // Pixel Spacing is row spacing (between rows), then column spacing.
    frame.spacing = { { spacing[1], spacing[0] } };
    frame.hasSpacing = true;
  }
  if (Numbers(Text(dataSet, gdcm::Tag(0x0028, 0x1052)), number))
  {
    frame.intercept = number[0];
  }
  if (Numbers(Text(dataSet, gdcm::Tag(0x0028, 0x1053)), number))
  {
    frame.slope = number[0];
  }
}

/** Takes a functional group's facts (a frame's, or the shared ones) into `frame`. */
void
TakeGroupFacts(const gdcm::DataSet & group, DicomFrameInfo & frame)
{
  // TakeFrameFacts reads every element it knows from each sequence's first item, so together the
  // four sequences supply position, orientation, spacing and rescale; a later sequence overrides
  // what an earlier one gave.
  for (const gdcm::Tag & sequence : { gdcm::Tag(0x0020, 0x9113),   // Plane Position
                                      gdcm::Tag(0x0020, 0x9116),   // Plane Orientation
                                      gdcm::Tag(0x0028, 0x9110),   // Pixel Measures
                                      gdcm::Tag(0x0028, 0x9145) }) // Pixel Value Transformation
  {
    gdcm::SmartPointer<gdcm::SequenceOfItems> keep;
    if (const gdcm::DataSet * item = FirstItem(group, sequence, keep))
    {
      TakeFrameFacts(*item, frame);
    }
  }
}

void
ReadFrames(const gdcm::DataSet & dataSet, DicomFileInfo & info)
{
  // The order of steps sets precedence: top-level elements come first, the shared functional
  // groups then overwrite them, and each per-frame group overwrites the shared result.
  DicomFrameInfo common;
  TakeFrameFacts(dataSet, common);
  gdcm::SmartPointer<gdcm::SequenceOfItems> sharedKeep;
  if (const gdcm::DataSet * shared = FirstItem(dataSet, gdcm::Tag(0x5200, 0x9229), sharedKeep))
  {
    TakeGroupFacts(*shared, common);
  }
  const gdcm::Tag perFrameTag(0x5200, 0x9230);
  gdcm::SmartPointer<gdcm::SequenceOfItems> perFrame;
  if (dataSet.FindDataElement(perFrameTag))
  {
    perFrame = dataSet.GetDataElement(perFrameTag).GetValueAsSQ();
  }
  if (!perFrame || perFrame->GetNumberOfItems() == 0)
  {
    // Without per-frame groups the file is described by one frame, even when the frame count
    // element says more.
    info.frames.assign(1, common);
    return;
  }
  info.functionalGroups = true;
  info.frames.clear();
  // For example, three per-frame items give three frames and set functionalGroups; a frame whose
  // group holds no plane position ends with hasPosition false.
  for (gdcm::SequenceOfItems::SizeType i = 1; i <= perFrame->GetNumberOfItems(); ++i)
  {
    DicomFrameInfo frame = common;
    // A frame's own position comes from its group only.
    frame.hasPosition = false;
    TakeGroupFacts(perFrame->GetItem(i).GetNestedDataSet(), frame);
    info.frames.push_back(frame);
  }
}

void
ReadDirectoryRecords(const gdcm::DataSet & dataSet, DicomFileInfo & info)
{
  // This is set before any check, so a DICOMDIR with no record sequence still reports isDirectory,
  // with an empty list.
  info.isDirectory = true;
  if (!dataSet.FindDataElement(DirectoryRecordsTag))
  {
    return;
  }
  gdcm::SmartPointer<gdcm::SequenceOfItems> records = dataSet.GetDataElement(DirectoryRecordsTag).GetValueAsSQ();
  if (!records)
  {
    return;
  }
  for (gdcm::SequenceOfItems::SizeType i = 1; i <= records->GetNumberOfItems(); ++i)
  {
    std::string id = Text(records->GetItem(i).GetNestedDataSet(), ReferencedFileIdTag);
    if (id.empty())
    {
      continue;
    }
    std::string path;
    std::istringstream in(id);
    for (std::string component; std::getline(in, component, '\\');)
    {
      // Joins the trimmed components with '/'; for example, components DIR1 and IMG001 become
      // DIR1/IMG001.
      path += (path.empty() ? "" : "/") + Trimmed(component);
    }
    info.referencedFiles.push_back(path);
  }
}

std::uint32_t
Word32(const unsigned char * bytes, bool bigEndian)
{
  // For example, bytes 01 02 03 04 read as 0x01020304 in big endian and as 0x04030201 in little
  // endian.
  return bigEndian ? (std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
                      std::uint32_t(bytes[3]))
                   : (std::uint32_t(bytes[3]) << 24 | std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[1]) << 8 |
                      std::uint32_t(bytes[0]));
}

/** The length field of the pixel data element whose value starts at
 * `valueStart`, read from the bytes before it (explicit VR: tag, VR, two
 * reserved bytes, length; implicit VR: tag, length). False when those bytes
 * are no pixel data element header. */
bool
PixelElementLength(std::ifstream & in, std::uint64_t valueStart, bool bigEndian, std::uint32_t & length)
{
  // The 12 bytes before the value fit both layouts. Explicit VR puts the tag, VR, reserved bytes
  // and length there; implicit VR puts 4 unrelated bytes, then the tag and length. Either way the
  // length sits at offset 8.
  if (valueStart < 12)
  {
    return false;
  }
  unsigned char header[12];
  // clear resets any eof or fail bits left by earlier reads; without it, seekg and read would fail
  // on a reused stream.
  in.clear();
  in.seekg(static_cast<std::streamoff>(valueStart - 12));
  if (!in.read(reinterpret_cast<char *>(header), 12))
  {
    return false;
  }
  // The pixel data tag laid out in little and in big endian order; an implicit VR header is
  // compared with the little endian one only.
  const unsigned char littleTag[4] = { 0xe0, 0x7f, 0x10, 0x00 };
  const unsigned char bigTag[4] = { 0x7f, 0xe0, 0x00, 0x10 };
  const unsigned char * tag = bigEndian ? bigTag : littleTag;
  // An explicit header also needs two upper-case VR letters and zero reserved bytes, which keeps
  // unrelated bytes from matching by chance.
  const bool explicitHeader = std::memcmp(header, tag, 4) == 0 && std::isupper(header[4]) && std::isupper(header[5]) &&
                              header[6] == 0 && header[7] == 0;
  const bool implicitHeader = std::memcmp(header + 4, littleTag, 4) == 0;
  if (!explicitHeader && !implicitHeader)
  {
    return false;
  }
  length = Word32(header + 8, bigEndian);
  return true;
}

/** Checks encapsulated pixel data from `at` (its first item) to the sequence delimiter. */
std::string
EncapsulatedFault(std::ifstream & in, std::uint64_t at, std::uint64_t fileSize, const DicomFileInfo & info)
{
  std::uint64_t items = 0;
  for (;;)
  {
    unsigned char header[8];
    in.clear();
    in.seekg(static_cast<std::streamoff>(at));
    if (at + 8 > fileSize || !in.read(reinterpret_cast<char *>(header), 8))
    {
      return "the file ends before its compressed pixel data does";
    }
    // Item headers are read little endian, a tag and then a 32-bit length; the group and element
    // pair of each item tag reads as the single 32-bit values compared below.
    const std::uint32_t tag = Word32(header, false);
    const std::uint32_t length = Word32(header + 4, false);
    if (tag == 0xe0ddfffe) // sequence delimiter (FFFE,E0DD)
    {
      break;
    }
    if (tag != 0xe000fffe) // item (FFFE,E000)
    {
      return "its compressed pixel data holds something else than fragments";
    }
    // An item of undefined length is refused like one that runs past the file; the fragment index
    // counts the offset table as 0.
    if (length == 0xffffffff || at + 8 + length > fileSize)
    {
      return "fragment " + std::to_string(items) + " of its compressed pixel data runs past the end of the file";
    }
    at += 8 + std::uint64_t(length);
    ++items;
  }
  // The first item is the offset table.
  const std::uint64_t fragments = items > 0 ? items - 1 : 0;
  // For example, an offset table plus three fragments gives 3 fragments, enough for up to three
  // frames; a frame count of 0 is treated as 1.
  if (fragments < std::max(1u, info.numberOfFrames))
  {
    return "its compressed pixel data holds " + std::to_string(fragments) + " fragments for " +
           std::to_string(info.numberOfFrames) + " frames";
  }
  return std::string();
}

/** Checks pixel data the library has read into memory (deflated files). */
std::string
InMemoryFault(const gdcm::DataSet & dataSet, const DicomFileInfo & info)
{
  const gdcm::DataElement & element = dataSet.GetDataElement(PixelDataTag);
  // Encapsulated data is judged by its fragment count only, and raw data by its length against
  // RawPixelBytes; a missing byte value counts as 0 bytes held.
  if (const gdcm::SequenceOfFragments * fragments = element.GetSequenceOfFragments())
  {
    if (fragments->GetNumberOfFragments() < std::max(1u, info.numberOfFrames))
    {
      return "its compressed pixel data holds " + std::to_string(fragments->GetNumberOfFragments()) +
             " fragments for " + std::to_string(info.numberOfFrames) + " frames";
    }
    return std::string();
  }
  const gdcm::ByteValue * value = element.GetByteValue();
  const std::uint64_t needed = DicomFileScan::RawPixelBytes(info);
  const std::uint64_t held = value != nullptr ? static_cast<std::uint64_t>(value->GetLength()) : 0;
  if (held < needed)
  {
    return "its pixel data holds " + std::to_string(held) + " bytes, fewer than the " + std::to_string(needed) +
           " its rows, columns and frames need";
  }
  return std::string();
}

/** The header of one file: DicomFileScan::Scan. */
DicomFileInfo
ScanFile(const std::string & fileName)
{
  DicomFileInfo info;
  gdcm::Reader reader;
  reader.SetFileName(fileName.c_str());
  // The set names the pixel data as the tag to skip, so the library stops at its value without
  // reading the pixels; the stream position afterwards marks where that value begins.
  if (!reader.ReadUpToTag(PixelDataTag, std::set<gdcm::Tag>{ PixelDataTag }))
  {
    vemoGenericExceptionMacro(<< "the DICOM library cannot read it as DICOM");
  }
  const gdcm::File & file = reader.GetFile();
  const gdcm::DataSet & dataSet = file.GetDataSet();
  const gdcm::FileMetaInformation & header = file.GetHeader();
  const gdcm::TransferSyntax syntax = header.GetDataSetTransferSyntax();
  info.transferSyntaxUid = syntax.GetString() != nullptr ? Trimmed(syntax.GetString()) : std::string();
  info.sopClassUid = Text(dataSet, gdcm::Tag(0x0008, 0x0016));
  // The data set's own SOP class takes precedence; the meta header's value fills in when it is
  // missing.
  if (info.sopClassUid.empty())
  {
    info.sopClassUid = Text(header, gdcm::Tag(0x0002, 0x0002));
  }
  // A DICOMDIR is detected by either class UID or by the presence of a record sequence, and
  // returns with only the syntax, the class and the records filled in.
  if (info.sopClassUid == DirectoryStorage || Text(header, gdcm::Tag(0x0002, 0x0002)) == DirectoryStorage ||
      dataSet.FindDataElement(DirectoryRecordsTag))
  {
    ReadDirectoryRecords(dataSet, info);
    return info;
  }
  info.seriesUid = Text(dataSet, gdcm::Tag(0x0020, 0x000e));
  info.imageType = Text(dataSet, gdcm::Tag(0x0008, 0x0008));
  info.patientName = Text(dataSet, gdcm::Tag(0x0010, 0x0010));
  info.patientId = Text(dataSet, gdcm::Tag(0x0010, 0x0020));
  info.tilt = Text(dataSet, gdcm::Tag(0x0018, 0x1120));
  UnsignedShort(dataSet, gdcm::Tag(0x0028, 0x0010), info.rows);
  UnsignedShort(dataSet, gdcm::Tag(0x0028, 0x0011), info.columns);
  UnsignedShort(dataSet, gdcm::Tag(0x0028, 0x0002), info.samplesPerPixel);
  UnsignedShort(dataSet, gdcm::Tag(0x0028, 0x0100), info.bitsAllocated);
  if (!UnsignedShort(dataSet, gdcm::Tag(0x0028, 0x0101), info.bitsStored))
  {
    // The defaults are bits stored equal to bits allocated and a high bit one below bits stored;
    // for example, 12 stored bits give high bit 11.
    info.bitsStored = info.bitsAllocated;
  }
  if (!UnsignedShort(dataSet, gdcm::Tag(0x0028, 0x0102), info.highBit))
  {
    info.highBit = info.bitsStored > 0 ? info.bitsStored - 1 : 0;
  }
  UnsignedShort(dataSet, gdcm::Tag(0x0028, 0x0103), info.pixelRepresentation);
  const std::string frames = Text(dataSet, gdcm::Tag(0x0028, 0x0008));
  if (!frames.empty())
  {
    char * end = nullptr;
    const long count = std::strtol(frames.c_str(), &end, 10);
    // Text that is not a whole positive number within int range sets 0 frames; an absent element
    // leaves the default of 1.
    info.numberOfFrames =
      *end == '\0' && count > 0 && count <= std::numeric_limits<int>::max() ? static_cast<unsigned int>(count) : 0;
  }
  ReadFrames(dataSet, info);

  // The pixel data element: the library stopped at its value, which it skipped.
  const std::uint64_t valueStart = reader.GetStreamCurrentPosition();
  std::error_code error;
  const std::uint64_t fileSize = std::filesystem::file_size(fileName, error);
  if (error)
  {
    vemoGenericExceptionMacro(<< "cannot measure it: " << error.message());
  }
  std::ifstream in(fileName, std::ios::binary);
  std::uint32_t length = 0;
  const bool deflated = syntax == gdcm::TransferSyntax::DeflatedExplicitVRLittleEndian;
  // Deflated files are excluded here because their element bytes lie in compressed data; the
  // position must also be known, lie inside the file, and be preceded by a pixel data header.
  if (!deflated && valueStart != static_cast<std::uint64_t>(-1) && valueStart <= fileSize &&
      PixelElementLength(in, valueStart, syntax.GetSwapCode() == gdcm::SwapCode::BigEndian, length))
  {
    info.hasPixels = true;
    if (length == 0xffffffff)
    {
      // An undefined length is accepted only for encapsulated data, whose items are then walked to
      // the delimiter.
      info.pixelDataFault = syntax.IsEncapsulated() ? EncapsulatedFault(in, valueStart, fileSize, info)
                                                    : "its uncompressed pixel data has no length";
    }
    else if (syntax.IsEncapsulated())
    {
      info.pixelDataFault = "its compressed pixel data is not encapsulated in fragments";
    }
    else if (valueStart + length > fileSize)
    {
      // For example, a value at 1000 with length 524288 in a file of 400000 bytes reports 399000
      // bytes held.
      info.pixelDataFault = "holds fewer bytes (" + std::to_string(fileSize - valueStart) + ") than its " +
                            std::to_string(length) + " bytes of pixel data";
    }
    else if (length < DicomFileScan::RawPixelBytes(info) || DicomFileScan::RawPixelBytes(info) == 0)
    {
      // A zero byte count, from overflow or from zero rows or columns, is refused too, so the raw
      // offset is set only for a size that checks out.
      info.pixelDataFault = "its pixel data holds " + std::to_string(length) + " bytes, fewer than the " +
                            std::to_string(DicomFileScan::RawPixelBytes(info)) + " its rows, columns and frames need";
    }
    else
    {
      // Only this branch sets rawPixelOffset, so a value of 0 everywhere else means the pixels
      // need the library or are at fault.
      info.rawPixelOffset = valueStart;
      info.bigEndian = syntax.GetSwapCode() == gdcm::SwapCode::BigEndian;
    }
    return info;
  }
  if (valueStart == static_cast<std::uint64_t>(-1) && !deflated)
  {
    return info; // no pixel data: the file ended before
  }
  // Deflated, or a layout this parsing does not know: the library reads the
  // whole file and the element is checked in memory.
  gdcm::Reader whole;
  whole.SetFileName(fileName.c_str());
  // The whole file, pixels included, is read into memory, so InMemoryFault can inspect the element
  // directly.
  if (!whole.Read())
  {
    vemoGenericExceptionMacro(<< "the DICOM library cannot read it whole");
  }
  if (whole.GetFile().GetDataSet().FindDataElement(PixelDataTag))
  {
    info.hasPixels = true;
    info.pixelDataFault = InMemoryFault(whole.GetFile().GetDataSet(), info);
  }
  return info;
}

/** Voxels the DICOM library decodes (compressed, deflated). */
DicomLibrary::DecodedFormat
DecodeFile(const std::string & fileName,
           const DicomFileInfo & info,
           std::size_t sliceVoxels,
           const DicomLibrary::Destination & destination)
{
  gdcm::ImageReader reader;
  reader.SetFileName(fileName.c_str());
  if (!reader.Read())
  {
    vemoGenericExceptionMacro(<< "the DICOM library cannot decode its pixel data");
  }
  const gdcm::Image & image = reader.GetImage();
  const unsigned int * dimensions = image.GetDimensions();
  // A two-dimensional image counts as one frame.
  const unsigned int count = image.GetNumberOfDimensions() > 2 ? dimensions[2] : 1;
  const gdcm::PixelFormat & format = image.GetPixelFormat();
  if (dimensions[0] != info.columns || dimensions[1] != info.rows || count != info.numberOfFrames ||
      format.GetSamplesPerPixel() != 1)
  {
    vemoGenericExceptionMacro(<< "its decoded image (" << dimensions[0] << " x " << dimensions[1] << " x " << count
                              << ", " << format.GetSamplesPerPixel()
                              << " samples) differs from what its header declares");
  }
  // Only 8, 16 and 32 bits allocated pass, and the buffer must be exactly sliceVoxels times frames
  // times bytes per voxel, so the room the destination gives for `bytes` matches what is copied.
  const unsigned int bytes = format.GetBitsAllocated() / 8;
  if ((bytes != 1 && bytes != 2 && bytes != 4) || format.GetBitsAllocated() % 8 != 0 ||
      image.GetBufferLength() != sliceVoxels * count * bytes)
  {
    vemoGenericExceptionMacro(<< "its decoded pixel data (" << image.GetBufferLength() << " bytes of "
                              << format.GetBitsAllocated() << "-bit voxels) differs from what its header declares");
  }
  // destination is called only after every check passes, with the bytes per voxel, and must return
  // room for all frames.
  if (!image.GetBuffer(destination(bytes)))
  {
    vemoGenericExceptionMacro(<< "the DICOM library cannot decode its pixel data");
  }
  DicomLibrary::DecodedFormat decoded;
  decoded.bitsAllocated = format.GetBitsAllocated();
  decoded.bitsStored = format.GetBitsStored();
  decoded.highBit = format.GetHighBit();
  decoded.isSigned = format.GetPixelRepresentation() == 1;
  return decoded;
}

// The order of entries must match DicomLibrary::Functions: scan, then decode.
const DicomLibrary::Functions Functions{ &ScanFile, &DecodeFile };
} // namespace
} // namespace vemo

// C linkage keeps the name unmangled so that dlsym finds it by EntryName; default visibility
// exports it whatever the build's default is.
extern "C" __attribute__((visibility("default"))) const void *
vemoDicomLibraryFunctions()
{
  // Returns the address of the static table, which lives as long as the library stays loaded.
  return &vemo::Functions;
}
