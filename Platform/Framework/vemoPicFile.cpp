/*
 * Reads and writes an image as a fixed little-endian header followed by the raw voxel bytes, with
 * the whole stream either gzip-compressed or stored plain; zlib's gz functions handle both cases.
 * ReadPicFile decodes the header, lets ValidateHeader check each field and compute the voxel byte
 * count, and compares that count with the file size before allocating. It then reads the voxels,
 * requires the end of the stream, swaps bytes on big-endian hosts and rebuilds the geometry.
 * WritePicFile encodes a header from the image, writes the header and the voxels, and deletes the
 * file if a write or the close fails.
 */
#include "vemoPicFile.h"

#include <zlib.h>

#include <vnl/vnl_det.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

namespace vemo
{
namespace
{
constexpr std::array<char, 8> PicMagic{ { 'V', 'E', 'M', 'O', 'P', 'I', 'C', '\0' } };
// ValidateHeader rejects any file whose version differs from this value.
constexpr std::uint32_t PicVersion = 1;
/** Largest ratio of uncompressed to compressed size that deflate reaches;
 * a compressed file that claims more voxel bytes is truncated or hostile. */
constexpr std::uint64_t MaxDeflateRatio = 1032;
/** zlib reads and writes at most an int's worth of bytes per call. */
constexpr std::size_t ChunkSize = std::size_t(1) << 26;

// Declared noreturn, so both public functions treat each call as the end of the function.
[[noreturn]] void
Fail(const char * action, const std::string & fileName, const std::string & reason)
{
  vemoGenericExceptionMacro(<< "cannot " << action << " Pic image \"" << fileName << "\": " << reason);
}

std::uint32_t
PixelTypeCode(const PixelType & type)
{
  // The code is the component type shifted by one, so 0 never names a type; PixelTypeFromCode
  // undoes the shift and accepts only 1 to 8.
  return static_cast<std::uint32_t>(type.GetComponentType()) + 1;
}

bool
PixelTypeFromCode(std::uint32_t code, PixelType & type)
{
  if (code < 1 || code > 8)
  {
    return false;
  }
  type = PixelType(static_cast<PixelType::ComponentType>(code - 1));
  return true;
}

bool
HostIsBigEndian()
{
  // Stores 1 in 16 bits and looks at the byte at the lowest address; a 0 there means the high byte
  // comes first.
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

/** Reverses the bytes of each of `count` elements of `size` bytes. */
void
SwapElements(unsigned char * data, std::size_t count, std::size_t size)
{
  for (std::size_t i = 0; i < count; ++i)
  {
    // Example: with size 2, the bytes AB CD become BA DC.
    std::reverse(data + i * size, data + (i + 1) * size);
  }
}

/** The fixed header in memory, encoded and decoded little-endian. */
struct PicHeader
{
  std::uint32_t version = PicVersion;
  std::uint32_t pixelTypeCode = 0;
  std::uint32_t dimension = 0;
  // Unused axes stay 1, which ValidateHeader requires for each axis at or beyond the dimension.
  std::array<std::uint32_t, 3> extents{ { 1, 1, 1 } };
  std::uint32_t timeSteps = 1;
  double firstTimePoint = 0.0;
  double stepDuration = 1.0;
  std::array<double, 3> origin{};
  std::array<double, 3> spacing{};
  // Row-major 3×3: element (r, c) sits at index 3 * r + c, so column c is indices c, 3 + c and 6 +
  // c.
  std::array<double, 9> direction{};
};

class HeaderEncoder
{
public:
  // Nothing is bounds-checked, so the buffer must hold all 172 bytes that EncodeHeader writes (8
  // magic, seven 32-bit fields, eleven doubles).
  explicit HeaderEncoder(unsigned char * bytes)
    : m_Bytes(bytes)
  {
  }
  void
  PutBytes(const char * data, std::size_t size)
  {
    std::memcpy(m_Bytes + m_Position, data, size);
    m_Position += size;
  }
  void
  PutUInt32(std::uint32_t value)
  {
    // Least significant byte first, so 0x01020304 is stored as 04 03 02 01 on any host.
    for (int i = 0; i < 4; ++i)
    {
      m_Bytes[m_Position++] = static_cast<unsigned char>(value >> (8 * i));
    }
  }
  void
  PutDouble(double value)
  {
    std::uint64_t bits;
    // The double's bit pattern is copied into an integer so it can be written out byte by byte in
    // the same order as PutUInt32.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i)
    {
      m_Bytes[m_Position++] = static_cast<unsigned char>(bits >> (8 * i));
    }
  }

private:
  unsigned char * m_Bytes;
  std::size_t m_Position = 0;
};

class HeaderDecoder
{
public:
  explicit HeaderDecoder(const unsigned char * bytes)
    : m_Bytes(bytes)
  {
  }
  void
  Skip(std::size_t size)
  {
    // Used for the magic, which ReadPicFile compares before decoding.
    m_Position += size;
  }
  std::uint32_t
  GetUInt32()
  {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
    {
      value |= static_cast<std::uint32_t>(m_Bytes[m_Position++]) << (8 * i);
    }
    return value;
  }
  double
  GetDouble()
  {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
    {
      bits |= static_cast<std::uint64_t>(m_Bytes[m_Position++]) << (8 * i);
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

private:
  const unsigned char * m_Bytes;
  std::size_t m_Position = 0;
};

void
EncodeHeader(const PicHeader & header, unsigned char * bytes)
{
  HeaderEncoder out(bytes);
  // The order of these writes must match the order of reads in DecodeHeader.
  out.PutBytes(PicMagic.data(), PicMagic.size());
  out.PutUInt32(header.version);
  out.PutUInt32(header.pixelTypeCode);
  out.PutUInt32(header.dimension);
  for (std::uint32_t extent : header.extents)
  {
    out.PutUInt32(extent);
  }
  out.PutUInt32(header.timeSteps);
  out.PutDouble(header.firstTimePoint);
  out.PutDouble(header.stepDuration);
  for (double value : header.origin)
  {
    out.PutDouble(value);
  }
  for (double value : header.spacing)
  {
    out.PutDouble(value);
  }
  for (double value : header.direction)
  {
    out.PutDouble(value);
  }
}

PicHeader
DecodeHeader(const unsigned char * bytes)
{
  PicHeader header;
  HeaderDecoder in(bytes);
  // The magic is skipped here because ReadPicFile has already compared it.
  in.Skip(PicMagic.size());
  header.version = in.GetUInt32();
  header.pixelTypeCode = in.GetUInt32();
  header.dimension = in.GetUInt32();
  for (std::uint32_t & extent : header.extents)
  {
    extent = in.GetUInt32();
  }
  header.timeSteps = in.GetUInt32();
  header.firstTimePoint = in.GetDouble();
  header.stepDuration = in.GetDouble();
  for (double & value : header.origin)
  {
    value = in.GetDouble();
  }
  for (double & value : header.spacing)
  {
    value = in.GetDouble();
  }
  for (double & value : header.direction)
  {
    value = in.GetDouble();
  }
  return header;
}

/** Checks every header field; returns the fault or the empty string. */
std::string
ValidateHeader(const PicHeader & header, PixelType & type, std::uint64_t & dataBytes)
{
  // Returns at the first fault. The size computation depends on the earlier checks: it needs a
  // valid type and nonzero extents.
  std::ostringstream fault;
  if (header.version != PicVersion)
  {
    fault << "unsupported format version " << header.version << " (expected " << PicVersion << ")";
    return fault.str();
  }
  if (!PixelTypeFromCode(header.pixelTypeCode, type))
  {
    fault << "unknown pixel type code " << header.pixelTypeCode;
    return fault.str();
  }
  // The lowest dimension allowed is 2, and the highest is Image::MaxDimension.
  if (header.dimension < 2 || header.dimension > Image::MaxDimension)
  {
    fault << "unsupported dimension " << header.dimension << " (2 to " << Image::MaxDimension << ")";
    return fault.str();
  }
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (header.extents[i] == 0)
    {
      fault << "extent " << i << " is 0";
      return fault.str();
    }
    // Example: a 2D header with extents 64, 64, 3 fails on axis 2.
    if (i >= header.dimension && header.extents[i] != 1)
    {
      fault << "extent " << i << " is " << header.extents[i] << " in a " << header.dimension << "D image (must be 1)";
      return fault.str();
    }
  }
  // Only a 4D image may have more than one time step, and 0 time steps is rejected for any
  // dimension.
  if (header.timeSteps == 0 || (header.dimension < 4 && header.timeSteps != 1))
  {
    fault << "invalid number of time steps " << header.timeSteps << " for a " << header.dimension << "D image";
    return fault.str();
  }
  // Multiplies the element size by each extent and by the time steps. Before each step it checks
  // that the product stays within 64 bits; no factor is 0 here, so the division is defined.
  // Example: 2-byte pixels, 512×512×100 and 1 step give 52,428,800 bytes.
  std::uint64_t bytes = type.GetSize();
  for (std::uint64_t factor : { std::uint64_t(header.extents[0]),
                                std::uint64_t(header.extents[1]),
                                std::uint64_t(header.extents[2]),
                                std::uint64_t(header.timeSteps) })
  {
    if (bytes > std::numeric_limits<std::uint64_t>::max() / factor)
    {
      return "the image size overflows";
    }
    bytes *= factor;
  }
  // This also keeps the header plus the voxels within size_t, so ReadPicFile can cast dataBytes
  // for the read.
  if (bytes > std::numeric_limits<std::size_t>::max() - PicFileHeaderSize)
  {
    return "the image size overflows";
  }
  // Set once the size checks pass; the geometry checks below can still reject the header.
  dataBytes = bytes;

  // Each comparison is negated so that NaN, which fails every comparison, is rejected too.
  if (!std::isfinite(header.firstTimePoint) || !std::isfinite(header.stepDuration) || !(header.stepDuration > 0.0))
  {
    return "invalid time bounds (the first time point must be finite, the step duration finite and positive)";
  }
  for (unsigned int i = 0; i < 3; ++i)
  {
    if (!std::isfinite(header.origin[i]))
    {
      return "the origin is not finite";
    }
    if (!std::isfinite(header.spacing[i]) || !(header.spacing[i] > 0.0))
    {
      fault << "spacing " << i << " is not a positive finite number";
      return fault.str();
    }
  }
  const auto & d = header.direction;
  for (unsigned int c = 0; c < 3; ++c)
  {
    if (!std::isfinite(d[c]) || !std::isfinite(d[3 + c]) || !std::isfinite(d[6 + c]))
    {
      return "the direction is not finite";
    }
    // Each column must have unit length within 1e-6, because spacing is stored on its own and the
    // reader multiplies it into the matrix.
    const double length = std::sqrt(d[c] * d[c] + d[3 + c] * d[3 + c] + d[6 + c] * d[6 + c]);
    if (std::abs(length - 1.0) > 1e-6)
    {
      fault << "direction column " << c << " is not a unit vector";
      return fault.str();
    }
  }
  // vnl_det takes the three rows. A determinant near zero means the columns are dependent and the
  // index-to-world mapping could not be inverted.
  const double determinant = vnl_det(&d[0], &d[3], &d[6]);
  if (!(std::abs(determinant) > 1e-6))
  {
    return "the direction matrix is singular";
  }
  return std::string();
}

/** Closes a gzFile that is still open when the scope is left. */
class GzFile
{
public:
  // Takes ownership of the handle; when it is null, the destructor does nothing.
  explicit GzFile(gzFile file)
    : m_File(file)
  {
  }
  ~GzFile()
  {
    if (m_File != nullptr)
    {
      gzclose(m_File);
    }
  }
  GzFile(const GzFile &) = delete;
  GzFile &
  operator=(const GzFile &) = delete;

  gzFile
  Get() const
  {
    return m_File;
  }
  /** Closes the file; returns zlib's result. */
  int
  Close()
  {
    // Clearing the handle stops the destructor from closing it a second time.
    const int result = gzclose(m_File);
    m_File = nullptr;
    return result;
  }
  std::string
  ErrorText() const
  {
    // Z_ERRNO means the failure came from the file system, so errno gives the cause rather than
    // zlib's message.
    int code = Z_OK;
    const char * text = gzerror(m_File, &code);
    if (code == Z_ERRNO)
    {
      return std::strerror(errno);
    }
    return text != nullptr ? text : "unknown error";
  }

private:
  gzFile m_File;
};

/** Reads up to `size` bytes; returns the number read, or -1 on a zlib error. */
std::int64_t
ReadBytes(gzFile file, void * data, std::size_t size)
{
  auto * bytes = static_cast<unsigned char *>(data);
  std::size_t done = 0;
  while (done < size)
  {
    // Each call passes at most ChunkSize bytes, so the count fits gzread's unsigned int parameter
    // and its int result.
    const auto chunk = static_cast<unsigned int>(std::min(ChunkSize, size - done));
    const int got = gzread(file, bytes + done, chunk);
    if (got < 0)
    {
      return -1;
    }
    // 0 means end of stream; callers compare the returned count with what they asked for to detect
    // truncation.
    if (got == 0)
    {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool
WriteBytes(gzFile file, const void * data, std::size_t size)
{
  const auto * bytes = static_cast<const unsigned char *>(data);
  std::size_t done = 0;
  while (done < size)
  {
    const auto chunk = static_cast<unsigned int>(std::min(ChunkSize, size - done));
    // Any result that is not the full chunk counts as a failure.
    if (gzwrite(file, bytes + done, chunk) != static_cast<int>(chunk))
    {
      return false;
    }
    done += chunk;
  }
  return true;
}

bool
EndsWith(const std::string & text, const std::string & suffix)
{
  // Example: "a.pic.gz" with ".gz" is true; a text shorter than the suffix is false without any
  // comparison.
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

Image::Pointer
ReadPicFile(const std::string & fileName)
{
  const char * action = "read";
  std::error_code error;
  // The size on disk is taken first because the checks below compare it with what the header
  // claims.
  const std::uintmax_t fileSize = std::filesystem::file_size(fileName, error);
  if (error)
  {
    Fail(action, fileName, "the file cannot be opened: " + error.message());
  }
  GzFile file(gzopen(fileName.c_str(), "rb"));
  if (file.Get() == nullptr)
  {
    Fail(action, fileName, std::string("the file cannot be opened: ") + std::strerror(errno));
  }

  std::array<unsigned char, PicFileHeaderSize> headerBytes{};
  // A short read is not an error here; the count decides between wrong magic and a truncated
  // header.
  const std::int64_t headerRead = ReadBytes(file.Get(), headerBytes.data(), headerBytes.size());
  if (headerRead < 0)
  {
    Fail(action, fileName, "corrupt compressed data: " + file.ErrorText());
  }
  // The magic is checked before the length, so a short file that is not a Pic image is reported as
  // wrong magic.
  if (headerRead < static_cast<std::int64_t>(PicMagic.size()) ||
      !std::equal(PicMagic.begin(), PicMagic.end(), reinterpret_cast<const char *>(headerBytes.data())))
  {
    Fail(action, fileName, "not a Pic image file (wrong magic)");
  }
  if (headerRead < static_cast<std::int64_t>(PicFileHeaderSize))
  {
    std::ostringstream reason;
    reason << "truncated header (" << headerRead << " of " << PicFileHeaderSize << " bytes)";
    Fail(action, fileName, reason.str());
  }

  const PicHeader header = DecodeHeader(headerBytes.data());
  PixelType type;
  std::uint64_t dataBytes = 0;
  const std::string fault = ValidateHeader(header, type, dataBytes);
  if (!fault.empty())
  {
    Fail(action, fileName, fault);
  }

  // Check the claimed size against the file before allocating voxel memory.
  if (gzdirect(file.Get()))
  {
    // gzdirect is true for a plain file, which must be exactly header plus voxels. Example: 2-byte
    // pixels at 10×10×1 need PicFileHeaderSize + 200 bytes, and any other size fails.
    const std::uint64_t expected = PicFileHeaderSize + dataBytes;
    if (fileSize != expected)
    {
      std::ostringstream reason;
      reason << (fileSize < expected ? "truncated voxel data" : "unexpected data after the voxels")
             << " (the header needs " << expected << " bytes, the file has " << fileSize << ")";
      Fail(action, fileName, reason.str());
    }
  }
  else if (dataBytes / MaxDeflateRatio > fileSize)
  {
    // Example: a 10,000-byte compressed file is rejected once the header claims 10,321,032 voxel
    // bytes or more, since the integer division then gives 10,001.
    std::ostringstream reason;
    reason << "the header claims " << dataBytes << " voxel bytes, more than a compressed file of " << fileSize
           << " bytes can hold";
    Fail(action, fileName, reason.str());
  }

  // The fourth entry is the time steps; ValidateHeader made it 1 unless the image is 4D.
  const unsigned int dimensions[4] = { header.extents[0], header.extents[1], header.extents[2], header.timeSteps };
  Image::Pointer image = Image::New();
  image->Initialize(type, header.dimension, dimensions);

  // No bits are lost in this cast because ValidateHeader bounded dataBytes by size_t.
  const auto size = static_cast<std::size_t>(dataBytes);
  const std::int64_t dataRead = ReadBytes(file.Get(), image->GetData(), size);
  if (dataRead < 0)
  {
    Fail(action, fileName, "corrupt compressed data: " + file.ErrorText());
  }
  // The buffer was sized to dataBytes, so a shorter read means the stream ended early.
  if (static_cast<std::uint64_t>(dataRead) < dataBytes)
  {
    std::ostringstream reason;
    reason << "truncated voxel data (" << dataRead << " of " << dataBytes << " bytes)";
    Fail(action, fileName, reason.str());
  }
  // Reading on to the end also makes zlib check the compressed stream's CRC.
  unsigned char extra = 0;
  const std::int64_t extraRead = ReadBytes(file.Get(), &extra, 1);
  if (extraRead < 0)
  {
    Fail(action, fileName, "corrupt compressed data: " + file.ErrorText());
  }
  if (extraRead > 0)
  {
    Fail(action, fileName, "unexpected data after the voxels");
  }
  // Closing can still report a fault after all the voxels were read, and any result other than
  // Z_OK rejects the file.
  if (file.Close() != Z_OK)
  {
    Fail(action, fileName, "the compressed stream is incomplete");
  }
  // The file is little-endian, so only big-endian hosts swap each element in place.
  if (HostIsBigEndian())
  {
    SwapElements(static_cast<unsigned char *>(image->GetData()), size / type.GetSize(), type.GetSize());
  }

  Matrix3D matrix;
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Each direction column c is scaled by spacing c. Example: an identity direction with
      // spacing 0.5, 0.5, 2 gives diag(0.5, 0.5, 2).
      matrix[r][c] = header.direction[3 * r + c] * header.spacing[c];
    }
  }
  Point3D origin(header.origin.data());
  Geometry3D * geometry = image->GetGeometry(0);
  geometry->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  TimeGeometry * timeGeometry = image->GetTimeGeometry();
  timeGeometry->SetTimeBounds(header.firstTimePoint, header.stepDuration);
  // Only the geometry of step 0 is stored in the file; the time geometry is rebuilt from it and
  // from the two stored time values.
  timeGeometry->InitializeEvenlyTimed(geometry, image->GetTimeSteps());
  return image;
}

void
WritePicFile(const Image * image, const std::string & fileName)
{
  const char * action = "write";
  // Rejected before opening, so no file is created for an image without voxels.
  if (image == nullptr || !image->IsInitialized())
  {
    Fail(action, fileName, "the image has no voxels");
  }
  PicHeader header;
  header.pixelTypeCode = PixelTypeCode(image->GetPixelType());
  header.dimension = image->GetDimension();
  for (unsigned int i = 0; i < 3; ++i)
  {
    // The reader requires 1 for each axis beyond the header's dimension and for the time steps of
    // images below 4D.
    header.extents[i] = image->GetDimension(i);
  }
  header.timeSteps = image->GetDimension(3);
  const TimeGeometry * timeGeometry = image->GetTimeGeometry();
  // The file keeps only the first time point and the step duration.
  header.firstTimePoint = timeGeometry->GetFirstTimePoint();
  header.stepDuration = timeGeometry->GetStepDuration();
  const Geometry3D * geometry = image->GetGeometry(0);
  const Point3D origin = geometry->GetOrigin();
  const Vector3D spacing = geometry->GetSpacing();
  const Matrix3D direction = geometry->GetDirection();
  for (unsigned int r = 0; r < 3; ++r)
  {
    header.origin[r] = origin[r];
    header.spacing[r] = spacing[r];
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Stored row-major, matching the index 3 * r + c that ValidateHeader and ReadPicFile use.
      header.direction[3 * r + c] = direction[r][c];
    }
  }
  std::array<unsigned char, PicFileHeaderSize> headerBytes{};
  EncodeHeader(header, headerBytes.data());

  // Only the name decides: ".gz" gives gzip at level 6, and anything else gives zlib's transparent
  // mode "T", which writes plain bytes through the same gz calls.
  const bool compress = EndsWith(fileName, ".gz");
  GzFile file(gzopen(fileName.c_str(), compress ? "wb6" : "wbT"));
  if (file.Get() == nullptr)
  {
    Fail(action, fileName, std::string("the file cannot be opened for writing: ") + std::strerror(errno));
  }
  std::string problem;
  // Each later write runs only if the earlier ones succeeded, so the text of the first error is
  // the one reported.
  bool written = WriteBytes(file.Get(), headerBytes.data(), headerBytes.size());
  const std::size_t size = image->GetSizeInBytes();
  const auto * voxels = static_cast<const unsigned char *>(image->GetData());
  if (written && !HostIsBigEndian())
  {
    written = WriteBytes(file.Get(), voxels, size);
  }
  else if (written)
  {
    // Little-endian on disk: swap a copy, chunk by chunk.
    const std::size_t element = image->GetPixelType().GetSize();
    std::vector<unsigned char> buffer;
    // done advances by the chunk just copied, so the last pass handles the remainder that is
    // smaller than ChunkSize.
    for (std::size_t done = 0; written && done < size; done += buffer.size())
    {
      buffer.assign(voxels + done, voxels + std::min(size, done + ChunkSize));
      SwapElements(buffer.data(), buffer.size() / element, element);
      written = WriteBytes(file.Get(), buffer.data(), buffer.size());
    }
  }
  if (!written)
  {
    problem = "write error: " + file.ErrorText();
  }
  // Closing flushes buffered data, so it can fail even when every write succeeded; an earlier
  // write error keeps its own message.
  const int closed = file.Close();
  if (problem.empty() && closed != Z_OK)
  {
    problem = closed == Z_ERRNO ? std::string("write error: ") + std::strerror(errno) : "write error while closing";
  }
  if (!problem.empty())
  {
    // Never leave a partial file behind that looks like an image.
    std::error_code ignored;
    // Errors from the removal are ignored so that the write problem is the one thrown.
    if (std::filesystem::is_regular_file(fileName, ignored))
    {
      std::filesystem::remove(fileName, ignored);
    }
    Fail(action, fileName, problem);
  }
}
} // namespace vemo
