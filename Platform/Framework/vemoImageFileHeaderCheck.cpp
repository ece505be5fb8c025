#include "vemoImageFileHeaderCheck.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>
#include <vector>

#include <zlib.h>

#include "vemoByteScan.h"
#include "vemoFileReader.h"
#include "vemoImageGeometryLimits.h"

namespace vemo
{
namespace
{
/** A number as a short text ("1e+39"). */
std::string
ShortNumber(double value)
{
  std::ostringstream text;
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

/** The end of a refusal of geometry beyond ImageGeometryLimits. */
std::string
BeyondLimits()
{
  return " lies beyond the range of coordinates an image may have (" + ShortNumber(ImageGeometryLimits::MaxCoordinate) +
         " mm either way)";
}

/** Headers longer than this are refused: real ones have a few hundred bytes. */
constexpr std::size_t MaxHeaderBytes = 1 << 20;
/** Dimensions a header may declare (the NRRD format's own limit). */
constexpr long long MaxHeaderDimension = 16;

std::string
Lower(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string
Trim(const std::string & text)
{
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
  {
    return "";
  }
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string>
Words(const std::string & text)
{
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;)
  {
    words.push_back(word);
  }
  return words;
}

/** The whole text as a decimal integer. */
bool
ParseInteger(const std::string & text, long long & value)
{
  if (text.empty())
  {
    return false;
  }
  errno = 0;
  char * end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

std::uint64_t
FileSize(const std::string & fileName)
{
  std::error_code error;
  const auto size = std::filesystem::file_size(fileName, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

/** What inflating a compressed stream gave. */
struct Inflated
{
  std::uint64_t bytes = 0; ///< output bytes, counted up to the limit
  bool damaged = false;    ///< the stream holds invalid data or a wrong checksum
};

/** Where output bytes [begin, end) of an inflated stream are to be kept. */
struct Keep
{
  unsigned char * target = nullptr;
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

/** Copies `count` bytes to `target`, which holds zeros, leaving out each page
 * of the target that would receive only zeros: memory that stays zero (most
 * of a mask) is then neither written nor even read, and the system takes no
 * pages for it. */
void
CopyNonZeroPages(unsigned char * target, const unsigned char * source, std::size_t count)
{
  constexpr std::uintptr_t Page = 4096;
  while (count > 0)
  {
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(target);
    const std::size_t piece = std::min<std::size_t>(count, Page - address % Page);
    if (ByteScan::AnyNonZero(source, piece))
    {
      std::memcpy(target, source, piece);
    }
    target += piece;
    source += piece;
    count -= piece;
  }
}

/** The check value of one zlib or gzip member, computed as its output comes
 * out: zlib's own check passes over every byte, while here a block of
 * CheckBlock zero bytes (most of a mask) costs one combine step. Also keeps
 * the last eight input bytes inflate consumed, where the member's trailer
 * is once it has ended. */
class MemberCheck
{
public:
  static constexpr std::size_t CheckBlock = 4096;

  /** Starts a member whose first input byte is `first`. */
  void
  Start(unsigned char first)
  {
    // A gzip member starts with 0x1f 0x8b; a zlib header's first byte has
    // compression method 8 in its low four bits, so never 0x1f.
    m_Gzip = first == 0x1f;
    m_Value = m_Gzip ? crc32_z(0L, Z_NULL, 0) : adler32_z(0L, Z_NULL, 0);
    m_Length = 0;
  }

  /** Adds `count` bytes of output. */
  void
  Output(const unsigned char * bytes, std::size_t count)
  {
    static const Zeros zeros;
    m_Length += count;
    for (std::size_t done = 0; done < count;)
    {
      const std::size_t piece = std::min(CheckBlock, count - done);
      const unsigned char * at = bytes + done;
      const bool zero = piece == CheckBlock && !ByteScan::AnyNonZero(at, piece);
      if (m_Gzip)
      {
        m_Value = zero ? crc32_combine_op(m_Value, zeros.crc, zeros.crcStep) : crc32_z(m_Value, at, piece);
      }
      else
      {
        m_Value = zero ? adler32_combine(m_Value, zeros.adler, static_cast<z_off_t>(CheckBlock))
                       : adler32_z(m_Value, at, piece);
      }
      done += piece;
    }
  }

  /** Notes `count` input bytes inflate has consumed. */
  void
  Consumed(const unsigned char * bytes, std::size_t count)
  {
    if (count >= m_Tail.size())
    {
      std::memcpy(m_Tail.data(), bytes + count - m_Tail.size(), m_Tail.size());
      return;
    }
    std::memmove(m_Tail.data(), m_Tail.data() + count, m_Tail.size() - count);
    std::memcpy(m_Tail.data() + m_Tail.size() - count, bytes, count);
  }

  /** Whether the trailer of the member that has just ended matches its
   * output: CRC-32 and length (modulo 2^32), little-endian, for gzip;
   * Adler-32, big-endian, for zlib. */
  bool
  Matches() const
  {
    const auto little = [this](std::size_t at)
    {
      return std::uint32_t{ m_Tail[at] } | std::uint32_t{ m_Tail[at + 1] } << 8 |
             std::uint32_t{ m_Tail[at + 2] } << 16 | std::uint32_t{ m_Tail[at + 3] } << 24;
    };
    if (m_Gzip)
    {
      return little(0) == (m_Value & 0xffffffffUL) && little(4) == (m_Length & 0xffffffffU);
    }
    const std::uint32_t adler = std::uint32_t{ m_Tail[4] } << 24 | std::uint32_t{ m_Tail[5] } << 16 |
                                std::uint32_t{ m_Tail[6] } << 8 | std::uint32_t{ m_Tail[7] };
    return adler == (m_Value & 0xffffffffUL);
  }

private:
  /** Check values of CheckBlock zero bytes and the step that appends them. */
  struct Zeros
  {
    uLong crc;
    uLong crcStep;
    uLong adler;
    Zeros()
    {
      const std::vector<unsigned char> zero(CheckBlock, 0);
      crc = crc32_z(0L, zero.data(), zero.size());
      crcStep = crc32_combine_gen(static_cast<z_off_t>(CheckBlock));
      adler = adler32_z(1L, zero.data(), zero.size());
    }
  };

  bool m_Gzip = true;
  uLong m_Value = 0;
  std::uint64_t m_Length = 0;
  std::array<unsigned char, 8> m_Tail{};
};

/** Inflates a zlib or gzip stream (concatenated gzip members too) starting at
 * `offset` of the file and counts its output bytes up to `limit`; the output
 * bytes in `keep`'s range go to its target (see CopyNonZeroPages()), the
 * others are dropped. A stream cut short counts what came out before the cut.
 * Each member's check value is verified here rather than by zlib (see
 * MemberCheck). */
Inflated
InflateStream(const std::string & fileName, std::uint64_t offset, std::uint64_t limit, const Keep & keep = Keep())
{
  Inflated result;
  std::ifstream in(fileName, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  z_stream stream{};
  if (!in || inflateInit2(&stream, 15 + 32) != Z_OK) // 15 + 32: zlib or gzip header, detected
  {
    return result;
  }
  if (inflateValidate(&stream, 0) != Z_OK)
  {
    inflateEnd(&stream);
    return result;
  }
  std::vector<unsigned char> input(1 << 16);
  std::vector<unsigned char> output(1 << 18);
  MemberCheck check;
  bool memberStarts = true;
  bool done = false;
  while (!done && result.bytes < limit)
  {
    if (stream.avail_in == 0)
    {
      in.read(reinterpret_cast<char *>(input.data()), static_cast<std::streamsize>(input.size()));
      stream.avail_in = static_cast<uInt>(in.gcount());
      stream.next_in = input.data();
      if (stream.avail_in == 0)
      {
        break; // the stream is cut short
      }
    }
    if (memberStarts)
    {
      check.Start(stream.next_in[0]);
      memberStarts = false;
    }
    const unsigned char * consumedFrom = stream.next_in;
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::uint64_t produced = output.size() - stream.avail_out;
    check.Consumed(consumedFrom, static_cast<std::size_t>(stream.next_in - consumedFrom));
    check.Output(output.data(), static_cast<std::size_t>(produced));
    // The part of this output that falls into the kept range.
    const std::uint64_t from = std::max(result.bytes, keep.begin);
    const std::uint64_t to = std::min(result.bytes + produced, keep.end);
    if (keep.target != nullptr && from < to)
    {
      CopyNonZeroPages(
        keep.target + (from - keep.begin), output.data() + (from - result.bytes), static_cast<std::size_t>(to - from));
    }
    result.bytes += produced;
    if (status == Z_STREAM_END)
    {
      if (!check.Matches())
      {
        result.damaged = true;
        done = true;
        break;
      }
      // Another gzip member may follow.
      done = (stream.avail_in == 0 && in.peek() == std::char_traits<char>::eof()) || inflateReset(&stream) != Z_OK;
      memberStarts = true;
    }
    else if (status != Z_OK && status != Z_BUF_ERROR)
    {
      result.damaged = true;
      done = true;
    }
  }
  inflateEnd(&stream);
  return result;
}

/** Reads up to `count` bytes from the start of a plain or gzip file. */
std::string
ReadStart(const std::string & fileName, std::size_t count)
{
  gzFile file = gzopen(fileName.c_str(), "rb");
  if (file == nullptr)
  {
    return "";
  }
  std::string bytes(count, '\0');
  const int read = gzread(file, bytes.data(), static_cast<unsigned int>(count));
  gzclose(file);
  bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  return bytes;
}

template<typename T>
T
Get(const std::string & bytes, std::size_t offset, bool swap)
{
  T value;
  char raw[sizeof(T)];
  std::memcpy(raw, bytes.data() + offset, sizeof(T));
  if (swap)
  {
    std::reverse(raw, raw + sizeof(T));
  }
  std::memcpy(&value, raw, sizeof(T));
  return value;
}
} // namespace

void
ImageFileHeaderCheck::Refuse(const std::string & why) const
{
  vemoExceptionMacro(<< "cannot read image \"" << m_FileName << "\": " << why);
}

std::string
ImageFileHeaderCheck::ConfinedDataFile(const std::string & name) const
{
  namespace fs = std::filesystem;
  if (name.empty())
  {
    Refuse("the header names no data file");
  }
  const fs::path header(m_FileName);
  const fs::path folder = header.has_parent_path() ? header.parent_path() : fs::path(".");
  const fs::path candidate = fs::path(name).is_absolute() ? fs::path(name) : folder / name;
  std::error_code error;
  const fs::path realFolder = fs::canonical(folder, error);
  const fs::path realFile = error ? fs::path() : fs::canonical(candidate, error);
  if (error)
  {
    Refuse("the data file \"" + name + "\" that the header names does not exist");
  }
  const fs::path relative = realFile.lexically_relative(realFolder);
  if (relative.empty() || *relative.begin() == "..")
  {
    Refuse("the data file \"" + name + "\" that the header names lies outside the header's folder");
  }
  if (!fs::is_regular_file(realFile, error))
  {
    Refuse("the data file \"" + name + "\" that the header names is no regular file");
  }
  return candidate.string();
}

void
ImageFileHeaderCheck::ReadHeader(const std::string & fileName)
{
  m_FileName = fileName;
  m_DataFile.clear();
  m_Layout = Layout::Unchecked;
  m_DataOffset = 0;
  m_DataAtEnd = false;
  m_SkipBytes = 0;
  m_PlainVoxelBits = 0;
  m_PlainVoxelBytes = 0;
  m_StoredVoxelBytes = 0;
  if (FileReader::HasExtension(fileName, ".nii", true) || FileReader::HasExtension(fileName, ".nii.gz", true))
  {
    this->ReadNifti();
  }
  else if (FileReader::HasExtension(fileName, ".nrrd", true) || FileReader::HasExtension(fileName, ".nhdr", true))
  {
    this->ReadNrrd();
  }
  else if (FileReader::HasExtension(fileName, ".mhd", true) || FileReader::HasExtension(fileName, ".mha", true))
  {
    this->ReadMetaImage();
  }
}

void
ImageFileHeaderCheck::ReadNifti()
{
  const std::string header = ReadStart(m_FileName, 540);
  if (header.size() < 348)
  {
    Refuse("no NIfTI header (" + std::to_string(header.size()) + " bytes could be read)");
  }
  const std::int32_t size = Get<std::int32_t>(header, 0, false);
  const std::int32_t swappedSize = Get<std::int32_t>(header, 0, true);
  const bool swap = size != 348 && size != 540;
  const std::int32_t headerSize = swap ? swappedSize : size;
  if (headerSize != 348 && headerSize != 540)
  {
    Refuse("no NIfTI header (header size " + std::to_string(size) + ", expected 348 or 540)");
  }
  const bool version2 = headerSize == 540;
  if (version2 && header.size() < 540)
  {
    Refuse("the NIfTI-2 header is cut short");
  }
  const std::string magic = version2 ? header.substr(4, 3) : header.substr(344, 3);
  if (magic == "ni1" || magic == "ni2")
  {
    Refuse("the header says its voxels are in a separate file, which a \".nii\" file may not do");
  }
  if (magic != "n+1" && magic != "n+2")
  {
    Refuse("no NIfTI header (magic \"" + magic + "\")");
  }
  // Fields by their offsets in the two header versions: NIfTI-1 stores 16-bit
  // dimensions and 32-bit reals, NIfTI-2 64-bit ones.
  auto integer = [&](std::size_t offset1, std::size_t offset2) -> long long
  { return version2 ? Get<std::int64_t>(header, offset2, swap) : Get<std::int16_t>(header, offset1, swap); };
  auto real = [&](std::size_t offset1, std::size_t offset2) -> double
  { return version2 ? Get<double>(header, offset2, swap) : Get<float>(header, offset1, swap); };
  const long long dimension = integer(40, 16);
  if (dimension < 1 || dimension > 7)
  {
    Refuse("unsupported dimension " + std::to_string(dimension) + " in the NIfTI header (1 to 7)");
  }
  for (long long i = 1; i <= dimension; ++i)
  {
    const long long extent = integer(40 + 2 * i, 16 + 8 * i);
    if (extent < 1)
    {
      Refuse("extent " + std::to_string(extent) + " along axis " + std::to_string(i - 1) + " is not positive");
    }
  }
  struct Field
  {
    const char * name;
    std::size_t offset1;
    std::size_t offset2;
    int count;
  };
  const Field reals[] = {
    { "spacing", 76, 104, 8 },     { "voxel offset", 108, 168, 1 }, { "scaling", 112, 176, 2 },
    { "quaternion", 256, 352, 3 }, { "origin", 268, 376, 3 },       { "affine", 280, 400, 12 },
  };
  for (const Field & field : reals)
  {
    for (int i = 0; i < field.count; ++i)
    {
      if (version2 && std::strcmp(field.name, "voxel offset") == 0)
      {
        continue; // a 64-bit integer in NIfTI-2
      }
      const double value = real(field.offset1 + 4 * i, field.offset2 + 8 * i);
      if (!std::isfinite(value))
      {
        Refuse(std::string("the NIfTI ") + field.name + " holds a number that is not finite");
      }
      // The image library computes with the geometry in float and stops on
      // (or loops for ever over) numbers near a float's limit.
      const bool geometry = std::strcmp(field.name, "origin") == 0 || std::strcmp(field.name, "affine") == 0 ||
                            (std::strcmp(field.name, "spacing") == 0 && i >= 1 && i <= 3);
      if (geometry && !ImageGeometryLimits::Holds(value))
      {
        Refuse(std::string("the NIfTI ") + field.name + " holds " + ShortNumber(value) + ", which" + BeyondLimits());
      }
    }
  }
  for (long long i = 1; i <= std::min<long long>(dimension, 3); ++i)
  {
    if (real(76 + 4 * i, 104 + 8 * i) == 0.0)
    {
      Refuse("spacing " + std::to_string(i - 1) + " is zero");
    }
  }
  double offset = version2 ? static_cast<double>(Get<std::int64_t>(header, 168, swap)) : real(108, 168);
  if (offset < 0.0 || offset != std::floor(offset) || offset > static_cast<double>(MaxVoxelBytes))
  {
    Refuse("voxel offset " + std::to_string(offset) + " is not a whole number of bytes");
  }
  offset = std::max<double>(offset, headerSize); // as the NIfTI library reads a smaller offset

  // Voxels the NIfTI library and ITK pass on as they are in the file: a
  // scalar type without intent, no scaling (ITK takes a slope of 0 for 1 and
  // still adds the intercept), in one byte or in the machine's byte order
  // (the header's size field reads as it is).
  const std::int16_t datatype = Get<std::int16_t>(header, version2 ? 12 : 70, swap);
  const std::int16_t bitpix = Get<std::int16_t>(header, version2 ? 14 : 72, swap);
  const long long intent = version2 ? Get<std::int32_t>(header, 504, swap) : Get<std::int16_t>(header, 68, swap);
  const double slope = real(112, 176);
  const double intercept = real(116, 184);
  int bits = 0;
  switch (datatype)
  {
    case 2:   // unsigned 8 bits
    case 256: // signed 8 bits
      bits = 8;
      break;
    case 4:   // signed 16 bits
    case 512: // unsigned 16 bits
      bits = 16;
      break;
    case 8:   // signed 32 bits
    case 768: // unsigned 32 bits
    case 16:  // float
      bits = 32;
      break;
    case 64: // double
      bits = 64;
      break;
    default:
      bits = 0;
  }
  // The NIfTI library reads as many bytes per voxel as the data type has,
  // whatever it is turned into afterwards.
  if (bits != 0)
  {
    m_StoredVoxelBytes = static_cast<std::uint64_t>(bits / 8);
    for (long long i = 1; i <= dimension && m_StoredVoxelBytes <= MaxVoxelBytes; ++i)
    {
      // Saturates above the limit: NIfTI-2 extents reach 2^63.
      const auto extent = static_cast<std::uint64_t>(integer(40 + 2 * i, 16 + 8 * i));
      m_StoredVoxelBytes = extent > MaxVoxelBytes ? MaxVoxelBytes + 1 : m_StoredVoxelBytes * extent;
    }
  }
  const bool unscaled = (slope == 0.0 || slope == 1.0) && intercept == 0.0;
  if (bits != 0 && bitpix == bits && intent == 0 && unscaled && (bits == 8 || !swap))
  {
    m_PlainVoxelBits = static_cast<unsigned int>(bits);
    m_PlainVoxelBytes = m_StoredVoxelBytes;
  }
  m_DataFile = m_FileName;
  m_Layout = FileReader::HasExtension(m_FileName, ".gz", true) ? Layout::Inflated : Layout::Raw;
  if (m_Layout == Layout::Inflated)
  {
    m_SkipBytes = static_cast<std::uint64_t>(offset);
  }
  else
  {
    m_DataOffset = static_cast<std::uint64_t>(offset);
  }
}

void
ImageFileHeaderCheck::ReadNrrd()
{
  std::ifstream in(m_FileName, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line.compare(0, 7, "NRRD000") != 0)
  {
    Refuse("no NRRD header (the first line is not \"NRRD000<version>\")");
  }
  std::size_t headerBytes = line.size() + 1;
  long long dimension = -1;
  std::vector<std::string> sizes;
  std::string dataFile;
  std::string encoding = "raw";
  long long byteSkip = 0;
  long long lineSkip = 0;
  bool endOfHeader = false;
  while (std::getline(in, line))
  {
    headerBytes += line.size() + 1;
    if (headerBytes > MaxHeaderBytes)
    {
      Refuse("the NRRD header is longer than " + std::to_string(MaxHeaderBytes) + " bytes");
    }
    if (!line.empty() && line.back() == '\r')
    {
      line.pop_back();
    }
    if (line.empty())
    {
      endOfHeader = true;
      break;
    }
    if (line[0] == '#' || line.find(":=") != std::string::npos)
    {
      continue; // comments and key/value pairs
    }
    const auto colon = line.find(": ");
    if (colon == std::string::npos)
    {
      continue; // the NRRD library refuses it
    }
    const std::string field = Lower(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 2));
    if (field == "dimension")
    {
      if (!ParseInteger(value, dimension) || dimension < 1 || dimension > MaxHeaderDimension)
      {
        Refuse("unsupported dimension \"" + value + "\" in the NRRD header (1 to 16)");
      }
    }
    else if (field == "sizes")
    {
      sizes = Words(value);
    }
    else if (field == "spacings")
    {
      for (const std::string & word : Words(value))
      {
        const double spacing = std::strtod(word.c_str(), nullptr);
        if (!std::isfinite(spacing) || spacing == 0.0)
        {
          Refuse("spacing \"" + word + "\" is not a positive finite number");
        }
        if (!ImageGeometryLimits::Holds(spacing))
        {
          Refuse("spacing \"" + word + "\"" + BeyondLimits());
        }
      }
    }
    else if (field == "space directions" || field == "space origin")
    {
      // "none" or vectors "(x,y,z)" of finite numbers; a direction may not be the zero vector.
      for (const std::string & word : Words(value))
      {
        if (word == "none")
        {
          continue;
        }
        std::string numbers = word;
        std::replace_if(
          numbers.begin(), numbers.end(), [](char c) { return c == '(' || c == ')' || c == ','; }, ' ');
        double length = 0.0;
        for (const std::string & number : Words(numbers))
        {
          const double component = std::strtod(number.c_str(), nullptr);
          if (!std::isfinite(component))
          {
            Refuse(field + " \"" + word + "\" holds a number that is not finite");
          }
          if (!ImageGeometryLimits::Holds(component))
          {
            Refuse(field + " \"" + word + "\"" + BeyondLimits());
          }
          length += component * component;
        }
        if (field == "space directions" && !(length > 0.0 && std::isfinite(length)))
        {
          Refuse("space direction \"" + word + "\" is not a positive finite spacing");
        }
      }
    }
    else if (field == "data file" || field == "datafile")
    {
      dataFile = value;
    }
    else if (field == "encoding")
    {
      encoding = Lower(value);
    }
    else if ((field == "byte skip" || field == "byteskip") && (!ParseInteger(value, byteSkip) || byteSkip < -1))
    {
      Refuse("byte skip \"" + value + "\" is neither -1 nor a whole number of bytes");
    }
    else if ((field == "line skip" || field == "lineskip") && (!ParseInteger(value, lineSkip) || lineSkip < 0))
    {
      Refuse("line skip \"" + value + "\" is not a whole number of lines");
    }
  }
  for (std::size_t i = 0; i < sizes.size(); ++i)
  {
    long long extent = 0;
    if (!ParseInteger(sizes[i], extent) || extent < 1)
    {
      Refuse("extent \"" + sizes[i] + "\" along axis " + std::to_string(i) + " is not a positive whole number");
    }
  }
  if (dimension > 0 && sizes.size() != static_cast<std::size_t>(dimension))
  {
    Refuse("the NRRD header has " + std::to_string(sizes.size()) + " sizes for dimension " + std::to_string(dimension));
  }
  const std::vector<std::string> words = Words(dataFile);
  if (!words.empty() && (words[0] == "LIST" || words.size() > 1 || dataFile.find('%') != std::string::npos))
  {
    Refuse("the header names its data by a list or a pattern of files, which is not supported");
  }
  std::uint64_t offset = 0;
  if (dataFile.empty())
  {
    if (FileReader::HasExtension(m_FileName, ".nhdr", true))
    {
      Refuse("the detached header names no data file");
    }
    if (!endOfHeader)
    {
      Refuse("the NRRD header has no end (an empty line) before the data");
    }
    m_DataFile = m_FileName;
    offset = static_cast<std::uint64_t>(in.tellg());
  }
  else
  {
    m_DataFile = this->ConfinedDataFile(dataFile);
  }
  if (byteSkip == -1 && encoding != "raw")
  {
    Refuse("byte skip -1 is only possible with raw encoding");
  }
  if (lineSkip > 0)
  {
    return; // where the voxels start depends on the data's lines; the limit still holds
  }
  if (encoding == "raw")
  {
    m_Layout = Layout::Raw;
    m_DataAtEnd = byteSkip == -1;
    m_DataOffset = offset + static_cast<std::uint64_t>(std::max<long long>(byteSkip, 0));
  }
  else if (encoding == "gzip" || encoding == "gz")
  {
    m_Layout = Layout::Inflated;
    m_DataOffset = offset;
    m_SkipBytes = static_cast<std::uint64_t>(byteSkip);
  }
}

void
ImageFileHeaderCheck::ReadMetaImage()
{
  std::ifstream in(m_FileName, std::ios::binary);
  std::string line;
  std::size_t headerBytes = 0;
  std::string dataFile;
  bool hasDataFile = false;
  bool compressed = false;
  long long headerSize = 0;
  long long dimension = -1;
  std::vector<std::string> sizes;
  while (!hasDataFile && std::getline(in, line))
  {
    headerBytes += line.size() + 1;
    if (headerBytes > MaxHeaderBytes)
    {
      Refuse("the MetaImage header is longer than " + std::to_string(MaxHeaderBytes) + " bytes");
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos)
    {
      continue;
    }
    const std::string key = Lower(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    if (key == "ndims")
    {
      if (!ParseInteger(value, dimension) || dimension < 1 || dimension > MaxHeaderDimension)
      {
        Refuse("unsupported dimension \"" + value + "\" in the MetaImage header (NDims 1 to 16)");
      }
    }
    else if (key == "elementspacing" || key == "elementsize" || key == "offset" || key == "position" ||
             key == "origin" || key == "transformmatrix" || key == "rotation" || key == "orientation")
    {
      // The MetaIO library stops at numbers it cannot parse with a misleading
      // message, and takes a zero spacing as it is.
      for (const std::string & word : Words(value))
      {
        const double number = std::strtod(word.c_str(), nullptr);
        if (!std::isfinite(number) || (number == 0.0 && (key == "elementspacing" || key == "elementsize")))
        {
          Refuse(key.substr(0, 1) == "e" ? "spacing \"" + word + "\" is not a positive finite number"
                                         : "the " + key + " holds a number that is not finite: \"" + word + "\"");
        }
        if (!ImageGeometryLimits::Holds(number))
        {
          Refuse("the " + key + " \"" + word + "\"" + BeyondLimits());
        }
      }
    }
    else if (key == "dimsize")
    {
      sizes = Words(value);
    }
    else if (key == "compresseddata")
    {
      compressed = Lower(value) == "true";
    }
    else if (key == "headersize")
    {
      if (!ParseInteger(value, headerSize) || headerSize < -1)
      {
        Refuse("HeaderSize \"" + value + "\" is neither -1 nor a whole number of bytes");
      }
    }
    else if (key == "elementdatafile")
    {
      dataFile = value;
      hasDataFile = true;
    }
  }
  if (!hasDataFile)
  {
    Refuse("the MetaImage header has no ElementDataFile");
  }
  if (dimension < 0)
  {
    Refuse("the MetaImage header has no NDims");
  }
  if (sizes.size() != static_cast<std::size_t>(dimension))
  {
    Refuse("the MetaImage header has " + std::to_string(sizes.size()) + " DimSize values for NDims " +
           std::to_string(dimension));
  }
  for (std::size_t i = 0; i < sizes.size(); ++i)
  {
    long long extent = 0;
    if (!ParseInteger(sizes[i], extent) || extent < 1)
    {
      Refuse("extent \"" + sizes[i] + "\" along axis " + std::to_string(i) + " is not a positive whole number");
    }
  }
  if (dataFile.find('%') != std::string::npos || Lower(Words(dataFile).empty() ? "" : Words(dataFile)[0]) == "list")
  {
    Refuse("the header names its data by a list or a pattern of files, which is not supported");
  }
  std::uint64_t offset = 0;
  if (Lower(dataFile) == "local")
  {
    m_DataFile = m_FileName;
    offset = static_cast<std::uint64_t>(in.tellg());
  }
  else
  {
    m_DataFile = this->ConfinedDataFile(dataFile);
  }
  if (compressed)
  {
    m_Layout = Layout::Inflated;
    m_DataOffset = offset + static_cast<std::uint64_t>(std::max<long long>(headerSize, 0));
  }
  else
  {
    m_Layout = Layout::Raw;
    m_DataAtEnd = headerSize == -1;
    m_DataOffset = offset + static_cast<std::uint64_t>(std::max<long long>(headerSize, 0));
  }
}

void
ImageFileHeaderCheck::CheckVoxelLimit(std::uint64_t bytes) const
{
  if (bytes > MaxVoxelBytes)
  {
    Refuse("its " + std::to_string(bytes) + " bytes of voxels are more than the limit of " +
           std::to_string(MaxVoxelBytes) + " bytes");
  }
}

void
ImageFileHeaderCheck::CheckVoxelBytes(std::uint64_t bytes) const
{
  this->CheckVoxelLimit(bytes);
  if (m_StoredVoxelBytes != 0)
  {
    this->CheckVoxelLimit(m_StoredVoxelBytes);
    bytes = m_StoredVoxelBytes;
  }
  std::uint64_t held = 0;
  switch (m_Layout)
  {
    case Layout::Unchecked:
      return;
    case Layout::Raw:
    {
      const std::uint64_t size = FileSize(m_DataFile);
      held = m_DataAtEnd ? size : (size > m_DataOffset ? size - m_DataOffset : 0);
      break;
    }
    case Layout::Inflated:
    {
      // One byte more than needed: a stream that ends within the voxels is
      // also checked for damage up to its end.
      const Inflated inflated = InflateStream(m_DataFile, m_DataOffset, m_SkipBytes + bytes + 1);
      if (inflated.damaged)
      {
        Refuse("the compressed voxel data is damaged (invalid data or a wrong checksum)");
      }
      held = inflated.bytes > m_SkipBytes ? inflated.bytes - m_SkipBytes : 0;
      break;
    }
  }
  this->CheckHeld(held, bytes);
}

void
ImageFileHeaderCheck::CheckHeld(std::uint64_t held, std::uint64_t bytes) const
{
  if (held < bytes)
  {
    const std::string where = m_DataFile == m_FileName ? "the file" : "the data file \"" + m_DataFile + "\"";
    Refuse("the voxel data is cut short: " + where + " holds " + std::to_string(held) + " of " + std::to_string(bytes) +
           " bytes");
  }
}

bool
ImageFileHeaderCheck::GetUncompressedVoxels(std::uint64_t bytes, std::uint64_t & offset) const
{
  if (m_Layout != Layout::Raw)
  {
    return false;
  }
  const std::uint64_t size = FileSize(m_DataFile);
  offset = m_DataAtEnd ? (size > bytes ? size - bytes : 0) : m_DataOffset;
  return true;
}

bool
ImageFileHeaderCheck::CanReadVoxels(std::uint64_t bytes, unsigned int componentBytes) const
{
  return m_Layout != Layout::Unchecked && !m_DataAtEnd && m_PlainVoxelBits != 0 &&
         m_PlainVoxelBits == 8 * componentBytes && bytes == m_PlainVoxelBytes && bytes <= MaxVoxelBytes;
}

void
ImageFileHeaderCheck::ReadVoxels(void * buffer, std::uint64_t bytes) const
{
  if (!this->CanReadVoxels(bytes, m_PlainVoxelBits / 8))
  {
    Refuse("its voxels cannot be read as they are in the file");
  }
  auto * target = static_cast<unsigned char *>(buffer);
  std::uint64_t held = 0;
  if (m_Layout == Layout::Raw)
  {
    std::ifstream in(m_DataFile, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(m_DataOffset));
    std::vector<unsigned char> piece(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, 1 << 18)));
    while (in && held < bytes)
    {
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes - held));
      in.read(reinterpret_cast<char *>(piece.data()), static_cast<std::streamsize>(count));
      const std::size_t got = static_cast<std::size_t>(in.gcount());
      CopyNonZeroPages(target + held, piece.data(), got);
      held += got;
    }
  }
  else
  {
    // As CheckVoxelBytes() inflates, keeping the voxels; the buffer's memory
    // is touched only where the voxels are not zero.
    const Keep keep{ target, m_SkipBytes, m_SkipBytes + bytes };
    const Inflated inflated = InflateStream(m_DataFile, m_DataOffset, m_SkipBytes + bytes + 1, keep);
    if (inflated.damaged)
    {
      Refuse("the compressed voxel data is damaged (invalid data or a wrong checksum)");
    }
    held = inflated.bytes > m_SkipBytes ? inflated.bytes - m_SkipBytes : 0;
  }
  this->CheckHeld(held, bytes);
}

void
ImageFileHeaderCheck::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << m_FileName << "\n";
  os << indent << "DataFile: " << m_DataFile << "\n";
  os << indent << "DataOffset: " << m_DataOffset << (m_DataAtEnd ? " (voxels at the end)" : "") << "\n";
  os << indent << "Compressed: " << (m_Layout == Layout::Inflated) << "\n";
}
} // namespace vemo
