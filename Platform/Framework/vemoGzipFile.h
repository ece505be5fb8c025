#ifndef vemoGzipFile_h
#define vemoGzipFile_h

#include <string>

namespace vemo
{
/** Compresses a file into a gzip file, fast, on several threads.
 *
 * Takes a readable regular file and the name of the file to write; gives a
 * gzip file whose data decompress to the input's bytes exactly. The input is
 * cut into pieces, each deflated on a thread of its own into a gzip member of
 * its own (reading the input a chunk at a time); the members follow each other in the file, which zlib's gzread,
 * gzip and every gzip reader read as one stream. Refuses (std::runtime_error,
 * a message naming the file) an input that cannot be read and an output that
 * cannot be written, flushed or closed completely; a partly written output is
 * removed. */
class GzipFile
{
public:
  /** Compression level of zlib (1 fastest .. 9 smallest); 1 keeps the time
   * of writing a large mask or label image small, with files of a few MB. */
  static constexpr int FastLevel = 1;

  static void
  Compress(const std::string & input, const std::string & output, int level = FastLevel, unsigned int threads = 2);
};
} // namespace vemo

#endif
