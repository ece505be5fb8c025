#ifndef vemoSparseNrrdFile_h
#define vemoSparseNrrdFile_h

#include <cstdint>
#include <string>

#include <itkImageIOBase.h>

#include "vemoMacros.h"

namespace vemo
{
/** Writes the file ITK's NRRD image IO would write for an uncompressed
 * image, byte for byte but for the two comment lines that IO puts after
 * the magic, and leaves the blocks of zero bytes unwritten: label
 * images are mostly zero (outside the organ), and a file whose zero blocks
 * are holes costs the kernel far less to write, to put in place and to read
 * back.
 *
 * Header() takes an image IO set up for writing (dimensions, origin,
 * spacing, directions, component type, file name) and gives the header that
 * IO prints, without its comment lines. It gives an empty text, meaning "let the IO write it", for what
 * it does not reproduce: an IO other than NRRD, a detached header (".nhdr"),
 * other than 2 or 3 dimensions, other than one scalar component, a
 * component type without a NRRD name, compressed or text encoding, a byte
 * order other than the machine's, entries in the IO's meta data, and
 * origins, spacings or directions that are not finite.
 *
 * Write() writes that header and the voxels (the IO's whole region, in the
 * machine's byte order) to a file name. Every aligned block of the file
 * (the file system's block, at least 4096 bytes) that holds only
 * zero voxels is skipped, and the file length is set at the end, so the
 * skipped blocks and trailing zeros are holes that read as zeros. The
 * written pieces and the length are then read back and compared. A failed
 * open, write, truncation or comparison throws itk::ExceptionObject
 * "cannot write image \"FILE\": REASON" (the system's reason, or that the
 * file does not read back to the image); the caller writes to a temporary
 * name and removes it on failure. */
class SparseNrrdFile : public itk::Object
{
public:
  vemoClassMacro(SparseNrrdFile, itk::Object);
  itkNewMacro(Self);

  /** The header the IO would write, or empty (see the class description). */
  static std::string
  Header(const itk::ImageIOBase * io);

  /** Writes the header of the IO and `voxels` to `fileName` (see the class
   * description); refuses an IO that Header() refuses. */
  void
  Write(const itk::ImageIOBase * io, const void * voxels, const std::string & fileName);

protected:
  SparseNrrdFile() = default;
  ~SparseNrrdFile() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  /** Of the last file written: its block size, and how many of its bytes were written (the rest are holes). */
  std::uint64_t m_BlockSize = 0;
  std::uint64_t m_WrittenBytes = 0;
};
} // namespace vemo

#endif
