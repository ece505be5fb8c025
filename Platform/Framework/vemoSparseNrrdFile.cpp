/*
 * Writes an uncompressed NRRD file and leaves its all-zero blocks as holes. Header rebuilds the
 * text ITK's NRRD IO would print, or returns empty to refuse the image. Write treats that header
 * and the voxels as one byte range and writes only the runs of non-zero blocks with pwrite. It
 * then sets the length with ftruncate and reads every written run back to check it. FileDescriptor
 * closes the file on every exit path, and WriteAt and HoldsAt loop until a whole range is written
 * or compared.
 */
#include "vemoSparseNrrdFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <itkByteSwapper.h>

#include "vemoByteScan.h"

namespace vemo
{
namespace
{
/** The NRRD name of a component type; null for types not written here. */
const char *
TypeName(itk::IOComponentEnum type)
{
  using C = itk::IOComponentEnum;
  switch (type)
  {
    case C::CHAR:
      return "signed char";
    case C::UCHAR:
      return "unsigned char";
    case C::SHORT:
      return "short";
    case C::USHORT:
      return "unsigned short";
    case C::INT:
      return "int";
    case C::UINT:
      return "unsigned int";
    case C::FLOAT:
      return "float";
    case C::DOUBLE:
      return "double";
    // Every other component type makes Header refuse the image.
    default:
      return nullptr;
  }
}

bool
EndsWith(const std::string & text, const std::string & end)
{
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/** A vector as NRRD prints it: "(a,b,c)", every number with 17 significant digits. */
void
AppendVector(std::string & text, const std::vector<double> & values)
{
  text += '(';
  for (std::size_t i = 0; i < values.size(); ++i)
  {
    char number[32];
    // 17 significant digits give back the same double when read; 0.5 prints as "0.5" and 0 as "0".
    std::snprintf(number, sizeof(number), "%.17g", values[i]);
    text += i == 0 ? "" : ",";
    text += number;
  }
  text += ')';
}

/** The open file, closed when the object goes. */
class FileDescriptor
{
public:
  explicit FileDescriptor(int descriptor)
    : m_Descriptor(descriptor)
  {
  }
  ~FileDescriptor()
  {
    if (m_Descriptor >= 0)
    {
      ::close(m_Descriptor);
    }
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &
  operator=(const FileDescriptor &) = delete;

  int
  Get() const
  {
    return m_Descriptor;
  }
  /** Closes the file; false (errno set) when closing reports an error. */
  bool
  Close()
  {
    const int descriptor = m_Descriptor;
    // The member is cleared before closing, so the destructor never closes the descriptor a second
    // time, whatever close returns.
    m_Descriptor = -1;
    return ::close(descriptor) == 0;
  }

private:
  int m_Descriptor;
};

/** Writes all `size` bytes at `offset`; false (errno set) on failure. */
bool
WriteAt(int file, const char * bytes, std::uint64_t size, std::uint64_t offset)
{
  while (size > 0)
  {
    // Each call writes at most 1 GiB (1 << 30 bytes). A short write just advances the pointer and
    // offset for the next round, and an interrupted call is retried.
    const ssize_t written = ::pwrite(file, bytes, std::min<std::uint64_t>(size, 1u << 30), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR)
    {
      continue;
    }
    if (written <= 0)
    {
      // A zero-byte write makes no progress, so it is reported as EIO.
      errno = written == 0 ? EIO : errno;
      return false;
    }
    bytes += written;
    size -= static_cast<std::uint64_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

/** Whether the file holds the `size` bytes at `offset`. */
bool
HoldsAt(int file, const char * bytes, std::uint64_t size, std::uint64_t offset, std::vector<char> & piece)
{
  while (size > 0)
  {
    // Each round reads at most piece.size() bytes, so piece must not be empty.
    const ssize_t count =
      ::pread(file, piece.data(), std::min<std::uint64_t>(size, piece.size()), static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR)
    {
      continue;
    }
    // End of file (count 0), a read error or any differing byte fails the check.
    if (count <= 0 || std::memcmp(piece.data(), bytes, static_cast<std::size_t>(count)) != 0)
    {
      return false;
    }
    bytes += count;
    size -= static_cast<std::uint64_t>(count);
    offset += static_cast<std::uint64_t>(count);
  }
  return true;
}
} // namespace

std::string
SparseNrrdFile::Header(const itk::ImageIOBase * io)
{
  const unsigned int dimension = io == nullptr ? 0 : io->GetNumberOfDimensions();
  // The byte order matches when the IO says it does not apply, or when its big-endian flag equals
  // the machine's.
  const bool machineOrder = io != nullptr && (io->GetByteOrder() == itk::IOByteOrderEnum::OrderNotApplicable ||
                                              (io->GetByteOrder() == itk::IOByteOrderEnum::BigEndian) ==
                                                itk::ByteSwapper<int>::SystemIsBigEndian());
  // One failing test refuses the image. The IO is only dereferenced after the null test.
  if (io == nullptr || std::strcmp(io->GetNameOfClass(), "NrrdImageIO") != 0 || !EndsWith(io->GetFileName(), ".nrrd") ||
      (dimension != 2 && dimension != 3) || io->GetPixelType() != itk::IOPixelEnum::SCALAR ||
      io->GetNumberOfComponents() != 1 || TypeName(io->GetComponentType()) == nullptr || io->GetUseCompression() ||
      io->GetFileType() == itk::IOFileEnum::ASCII || !machineOrder || !io->GetMetaDataDictionary().GetKeys().empty())
  {
    return {};
  }
  // The fields in the order the NRRD library prints them; a space direction
  // is the axis' direction times its spacing.
  std::string sizes;
  std::string directions;
  std::vector<double> origin(dimension);
  for (unsigned int i = 0; i < dimension; ++i)
  {
    sizes += (i == 0 ? "" : " ") + std::to_string(io->GetDimensions(i));
    const std::vector<double> axis = io->GetDirection(i);
    std::vector<double> direction(dimension);
    for (unsigned int r = 0; r < dimension; ++r)
    {
      // Example: spacing 0.5 along an axis with direction (0,1,0) gives "(0,0.5,0)". An infinite
      // or NaN product refuses the image.
      direction[r] = io->GetSpacing(i) * axis[r];
      if (!std::isfinite(direction[r]))
      {
        return {};
      }
    }
    directions += i == 0 ? "" : " ";
    AppendVector(directions, direction);
    origin[i] = io->GetOrigin(i);
    if (!std::isfinite(origin[i]))
    {
      return {};
    }
  }
  // ITK's NRRD IO also prints two comment lines after the magic; readers
  // skip comments, so they are left out.
  std::string header = "NRRD0004\n";
  header += std::string("type: ") + TypeName(io->GetComponentType()) + "\n";
  header += "dimension: " + std::to_string(dimension) + "\n";
  header += dimension == 3 ? "space: left-posterior-superior\n" : "space dimension: 2\n";
  header += "sizes: " + sizes + "\n";
  header += "space directions: " + directions + "\n";
  header += dimension == 3 ? "kinds: domain domain domain\n" : "kinds: domain domain\n";
  // One-byte components have no byte order, so the endian field is printed only for wider types.
  if (io->GetComponentSize() > 1)
  {
    header += itk::ByteSwapper<int>::SystemIsBigEndian() ? "endian: big\n" : "endian: little\n";
  }
  header += "encoding: raw\n";
  header += "space origin: ";
  AppendVector(header, origin);
  // A blank line ends the header, and the voxel bytes follow directly.
  header += "\n\n";
  return header;
}

void
SparseNrrdFile::Write(const itk::ImageIOBase * io, const void * voxels, const std::string & fileName)
{
  const std::string header = Header(io);
  if (header.empty())
  {
    vemoExceptionMacro(<< "cannot write image \"" << fileName
                       << "\": not an uncompressed NRRD image of 2 or 3 dimensions");
  }
  const auto * data = static_cast<const char *>(voxels);
  const std::uint64_t headerSize = header.size();
  // Offsets count from the start of the file, so voxel byte k lies at headerSize + k.
  const std::uint64_t total = headerSize + io->GetImageSizeInBytes();
  m_WrittenBytes = 0;

  // O_TRUNC is needed because an existing file's old bytes would otherwise remain where blocks are
  // skipped.
  FileDescriptor file(::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  struct stat status = {};
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0)
  {
    vemoExceptionMacro(<< "cannot write image \"" << fileName << "\": " << std::strerror(errno));
  }
  m_BlockSize = std::max<std::uint64_t>(4096, static_cast<std::uint64_t>(status.st_blksize));

  // The file's bytes from `begin` to `end` (header, then voxels) go to disk.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces;
  const auto writeRange = [&](std::uint64_t begin, std::uint64_t end)
  {
    if (begin >= end)
    {
      return true;
    }
    pieces.emplace_back(begin, end);
    m_WrittenBytes += end - begin;
    // Only a run starting at 0 begins inside the header. Such a run ends at a block boundary at or
    // past the header, or at the total, so the header is written whole before the voxel part.
    if (begin < headerSize && !WriteAt(file.Get(), header.data() + begin, headerSize - begin, begin))
    {
      return false;
    }
    const std::uint64_t from = std::max(begin, headerSize);
    return WriteAt(file.Get(), data + (from - headerSize), end - from, from);
  };
  // Blocks from the first one after the header on are written in runs; a
  // block of zeros between them is skipped (a hole).
  bool written = true;
  std::uint64_t runStart = 0;
  // Example: a 300-byte header with 4096-byte blocks starts the scan at 4096, so bytes 0 to 4096
  // are always written (the header plus the first 3796 voxel bytes). With a total of 10300, the
  // last block holds 2108 bytes.
  for (std::uint64_t block = (headerSize + m_BlockSize - 1) / m_BlockSize * m_BlockSize; written && block < total;
       block += m_BlockSize)
  {
    const std::uint64_t size = std::min(m_BlockSize, total - block);
    // A zero block ends the run before it, and the next run starts after it. Adjacent zero blocks
    // give empty runs, which writeRange accepts without writing.
    if (!ByteScan::AnyNonZero(data + (block - headerSize), size))
    {
      written = writeRange(runStart, block);
      runStart = block + size;
    }
  }
  // ftruncate gives the file its full length when trailing blocks were skipped. A failed write
  // ends the loop and skips every later step.
  written = written && writeRange(runStart, total) && ::ftruncate(file.Get(), static_cast<off_t>(total)) == 0;
  // Close is checked too, since it can report an earlier write error.
  if (!written || !file.Close())
  {
    vemoExceptionMacro(<< "cannot write image \"" << fileName << "\": " << std::strerror(errno));
  }

  // Read back what was written, and the length; the holes read as zeros.
  FileDescriptor check(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  // The length must match exactly. Only the recorded pieces are compared; skipped blocks are not.
  bool verified =
    check.Get() >= 0 && ::fstat(check.Get(), &status) == 0 && static_cast<std::uint64_t>(status.st_size) == total;
  // The compare buffer holds at most 1 MiB. The written bytes always include the header, so the
  // buffer is never empty.
  std::vector<char> piece(std::min<std::uint64_t>(m_WrittenBytes, std::uint64_t{ 1 } << 20));
  for (const auto & [begin, end] : pieces)
  {
    const std::uint64_t from = std::max(begin, headerSize);
    verified = verified &&
               (begin >= headerSize || HoldsAt(check.Get(), header.data() + begin, headerSize - begin, begin, piece)) &&
               HoldsAt(check.Get(), data + (from - headerSize), end - from, from, piece);
  }
  if (!verified)
  {
    vemoExceptionMacro(<< "cannot write image \"" << fileName
                       << "\": the written file is incomplete or does not read back to the image");
  }
}

void
SparseNrrdFile::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "BlockSize: " << m_BlockSize << "\n";
  os << indent << "WrittenBytes: " << m_WrittenBytes << "\n";
}
} // namespace vemo
