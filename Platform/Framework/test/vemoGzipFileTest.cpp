/*
 * Checks GzipFile::Compress against zlib itself. Each case writes a deterministic input,
 * compresses it with a given thread count, and counts the gzip members with a raw inflate loop. It
 * then reads the whole file back through zlib's gzread and compares it with the input. The second
 * test expects std::runtime_error for each input or output path that cannot be used, and no output
 * left behind when the input is missing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "vemoGzipFile.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
// Fixture that adds WriteBytes to the temporary-directory paths that Path gives.
class GzipFileTest : public TemporaryDirectoryTest
{
protected:
  // Opening truncates, so a shorter input written by a later case replaces the earlier one rather
  // than lying over it.
  void
  WriteBytes(const std::string & path, const std::string & bytes)
  {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
};

/** Runs of zeros and of pseudo-random bytes, as in a label image. */
std::string
LabelLikeBytes(std::size_t size)
{
  std::string bytes(size, '\0');
  // The seed is fixed, so every run compresses the same bytes for a given size.
  unsigned int state = 12345u;
  for (std::size_t i = 0; i < size; ++i)
  {
    // The state advances for every byte, zero runs included, so a byte's value depends only on its
    // index.
    state = state * 1103515245u + 12345u;
    // Blocks of 4096 bytes in turn: block 0 stays zero, blocks 1 and 2 take values 0 to 7 from
    // bits 16 to 18 of the state, block 3 is zero again, and so on.
    if ((i / 4096) % 3 != 0)
    {
      bytes[i] = static_cast<char>((state >> 16) & 0x07);
    }
  }
  return bytes;
}

/** The file read back with zlib's own gzip reader, to its end. */
std::string
GzRead(const std::string & path)
{
  gzFile file = gzopen(path.c_str(), "rb");
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions that return
  // void.
  EXPECT_NE(file, nullptr);
  std::string bytes;
  char buffer[1 << 16];
  int n = 0;
  // gzread carries on across concatenated gzip members, so a file of several members reads back as
  // one string.
  while (file != nullptr && (n = gzread(file, buffer, sizeof(buffer))) > 0)
  {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // gzread returns 0 at the end and a negative value on error. A null file leaves n at 0, so only
  // the expectation above fails.
  EXPECT_EQ(n, 0) << "read error";
  if (file != nullptr)
  {
    gzclose(file);
  }
  return bytes;
}

/** Number of complete gzip members in the file (inflated one after another). */
int
Members(const std::string & path)
{
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int members = 0;
  std::size_t at = 0;
  std::vector<unsigned char> out(1 << 16);
  while (at < data.size())
  {
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    // 15 + 16 makes zlib accept gzip-wrapped input only.
    if (inflateInit2(&stream, 15 + 16) != Z_OK)
    {
      return -1;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
    stream.avail_in = static_cast<uInt>(data.size() - at);
    int status = Z_OK;
    // The output is thrown away. The buffer is reused until inflate reports the member's end or an
    // error.
    while (status == Z_OK)
    {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = inflate(&stream, Z_NO_FLUSH);
    }
    // Whatever this member did not consume is where the next member starts.
    at = data.size() - stream.avail_in;
    inflateEnd(&stream);
    // A member that is cut short or damaged turns the whole count into -1. An empty file gives 0.
    if (status != Z_STREAM_END)
    {
      return -1;
    }
    ++members;
  }
  return members;
}

TEST_F(GzipFileTest, ReadsBackAsTheInputInOneMemberPerPiece)
{
  struct Case
  {
    const char * what;
    std::size_t size;
    unsigned int threads;
    int members;
  };
  // The empty input still expects one member. 100000 bytes stay one member on two threads, and 9
  // MiB stays one member on one thread.
  const Case cases[] = {
    { "empty file", 0, 2, 1 },
    { "one byte", 1, 2, 1 },
    { "small file, one piece", 100000, 2, 1 },
    { "large file on two threads", 9u << 20, 2, 2 },
    { "large file on three threads", 13u << 20, 3, 3 },
    { "large file on one thread", 9u << 20, 1, 1 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string bytes = LabelLikeBytes(c.size);
    WriteBytes(Path("in.bin"), bytes);
    GzipFile::Compress(Path("in.bin"), Path("out.gz"), GzipFile::FastLevel, c.threads);
    EXPECT_EQ(Members(Path("out.gz")), c.members);
    const std::string back = GzRead(Path("out.gz"));
    // Sizes are compared first, then the bytes with a plain ==, so a failure does not print
    // megabytes.
    ASSERT_EQ(back.size(), bytes.size());
    EXPECT_TRUE(back == bytes);
  }
}

TEST_F(GzipFileTest, RefusesAMissingInputAndAnOutputItCannotWrite)
{
  EXPECT_THROW(GzipFile::Compress(Path("missing.bin"), Path("out.gz")), std::runtime_error);
  // A refused input must not leave a partial output file.
  EXPECT_FALSE(std::filesystem::exists(Path("out.gz")));
  std::filesystem::create_directory(Path("folder"));
  EXPECT_THROW(GzipFile::Compress(Path("folder"), Path("out.gz")), std::runtime_error);
  WriteBytes(Path("in.bin"), "some bytes");
  EXPECT_THROW(GzipFile::Compress(Path("in.bin"), Path("no/such/folder/out.gz")), std::runtime_error);
  EXPECT_THROW(GzipFile::Compress(Path("in.bin"), Path("folder")), std::runtime_error);
}
} // namespace
} // namespace vemo
