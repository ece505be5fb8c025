/*
 * Compresses a file to gzip, splitting a large input into contiguous pieces that are deflated in
 * parallel into separate gzip members and then written one after another. Concatenated gzip
 * members form a valid gzip stream that decompresses to the whole input. Each piece reads the
 * shared descriptor with pread, so the threads need no common file offset.
 */
#include "vemoGzipFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace vemo
{
namespace
{
/** Deflates the bytes `from` .. `to` of the open file into one complete gzip
 * member appended to `out`, reading them a chunk at a time (so that a large
 * input never sits in memory whole); false when reading or zlib fails. */
bool
DeflateMember(int file, std::size_t from, std::size_t to, int level, std::vector<unsigned char> & out)
{
  z_stream stream;
  std::memset(&stream, 0, sizeof(stream));
  // 15 + 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
  {
    return false;
  }
  constexpr std::size_t Chunk = 1u << 20;
  // The buffer holds at least one byte, so data() is valid for an empty range; an empty range
  // still makes one Z_FINISH call and yields a complete empty member.
  std::vector<unsigned char> input(std::min(Chunk, std::max<std::size_t>(to - from, 1)));
  unsigned char buffer[1 << 14];
  std::size_t done = from;
  int status = Z_OK;
  do
  {
    const std::size_t piece = std::min(Chunk, to - done);
    std::size_t read = 0;
    // pread may return fewer bytes than asked for; a return of 0 (end of file, as when the file
    // shrank) or an error fails the member.
    while (read < piece)
    {
      const ssize_t n = ::pread(file, input.data() + read, piece - read, static_cast<off_t>(done + read));
      if (n <= 0)
      {
        deflateEnd(&stream);
        return false;
      }
      read += static_cast<std::size_t>(n);
    }
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(piece);
    done += piece;
    // Only the last chunk finishes the stream; earlier chunks may leave data pending inside zlib.
    const int flush = done == to ? Z_FINISH : Z_NO_FLUSH;
    // Output is drained in 16 KiB blocks until zlib leaves room in the buffer, which means it has
    // consumed this chunk's input for this flush mode.
    do
    {
      stream.next_out = buffer;
      stream.avail_out = sizeof(buffer);
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR)
      {
        deflateEnd(&stream);
        return false;
      }
      out.insert(out.end(), buffer, buffer + (sizeof(buffer) - stream.avail_out));
    } while (stream.avail_out == 0);
  } while (done < to);
  deflateEnd(&stream);
  // Success requires Z_STREAM_END, which only the final Z_FINISH call reaches.
  return status == Z_STREAM_END;
}

/** The input, open for reading, with its size; closed at the end. */
class OpenInput
{
public:
  explicit OpenInput(const std::string & path)
  {
    m_File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status;
    // The constructor throws, so the destructor will not run and the descriptor must be closed
    // here.
    const auto fail = [&](int error)
    {
      if (m_File >= 0)
      {
        ::close(m_File);
      }
      throw std::runtime_error("cannot read \"" + path + "\": " + std::strerror(error));
    };
    if (m_File < 0 || ::fstat(m_File, &status) != 0)
    {
      fail(errno);
    }
    // Directories and all other non-regular files are refused and all reported as EISDIR.
    if (!S_ISREG(status.st_mode))
    {
      fail(EISDIR);
    }
    m_Size = static_cast<std::size_t>(status.st_size);
  }
  ~OpenInput() { ::close(m_File); }
  OpenInput(const OpenInput &) = delete;
  OpenInput &
  operator=(const OpenInput &) = delete;

  int m_File = -1;
  std::size_t m_Size = 0;
};
} // namespace

void
GzipFile::Compress(const std::string & input, const std::string & output, int level, unsigned int threads)
{
  const OpenInput in(input);
  // Pieces of at least 4 MiB: a member per thread on large files only.
  constexpr std::size_t MinimumPiece = 4u << 20;
  // Example: a 10 MiB file with 8 threads gives min(8, 2) = 2 pieces; a file under 4 MiB, or
  // threads 0, gives 1.
  const std::size_t pieces =
    std::max<std::size_t>(1, std::min<std::size_t>(std::max(1u, threads), in.m_Size / MinimumPiece));
  std::vector<std::vector<unsigned char>> members(pieces);
  // char rather than bool, so each thread writes its own byte; std::vector<bool> packs the flags
  // into shared words.
  std::vector<char> succeeded(pieces, 0);
  const auto deflatePiece = [&](std::size_t p)
  {
    // The integer bounds meet exactly and cover the file: 10 MiB in 2 pieces gives 0 to 5 MiB and
    // 5 MiB to 10 MiB.
    const std::size_t from = in.m_Size * p / pieces;
    const std::size_t to = in.m_Size * (p + 1) / pieces;
    succeeded[p] = DeflateMember(in.m_File, from, to, level, members[p]) ? 1 : 0;
  };
  std::vector<std::thread> workers;
  for (std::size_t p = 1; p < pieces; ++p)
  {
    workers.emplace_back(deflatePiece, p);
  }
  // Piece 0 runs on the calling thread; every worker is joined before any result is read.
  deflatePiece(0);
  for (auto & worker : workers)
  {
    worker.join();
  }
  if (std::find(succeeded.begin(), succeeded.end(), 0) != succeeded.end())
  {
    throw std::runtime_error("cannot compress \"" + input + "\"");
  }
  std::FILE * file = std::fopen(output.c_str(), "wb");
  if (file == nullptr)
  {
    throw std::runtime_error("cannot write \"" + output + "\": " + std::strerror(errno));
  }
  bool written = true;
  for (const auto & member : members)
  {
    // After one failed write the remaining members are skipped, but the file is still flushed and
    // closed below.
    written = written && std::fwrite(member.data(), 1, member.size(), file) == member.size();
  }
  written = std::fflush(file) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (!written)
  {
    // The partial output is deleted before the error is thrown.
    std::remove(output.c_str());
    throw std::runtime_error("cannot write \"" + output + "\" completely");
  }
}
} // namespace vemo
