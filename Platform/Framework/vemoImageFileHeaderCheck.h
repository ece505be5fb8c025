#ifndef vemoImageFileHeaderCheck_h
#define vemoImageFileHeaderCheck_h

#include <cstdint>
#include <string>

#include "vemoMacros.h"

namespace vemo
{
/** Reads the header of a NIfTI (".nii", ".nii.gz"), NRRD (".nrrd", ".nhdr")
 * or MetaImage (".mhd", ".mha") file itself, before the image library does,
 * and refuses what that library would mishandle. Files of other formats pass
 * unchecked.
 *
 * ReadHeader() takes the file name and refuses, with an itk::ExceptionObject
 * naming the file and the fault:
 * - a header that names its data file by a pattern or a list (MetaImage "%",
 *   "LIST"; NRRD "data file: LIST" or "<format> <min> <max> <step>"), or a
 *   data file that is not a regular file inside the header's folder (after
 *   following links; subfolders are inside);
 * - a dimension outside 1 to 16, an extent that is not a positive whole
 *   number, a negative header size or byte skip (other than -1);
 * - in NIfTI: a header size other than 348 or 540, a voxel offset that is
 *   not a whole number of bytes (one inside the header means right after
 *   it, as for the NIfTI library), voxels in a separate file, and any non-finite number
 *   among spacing, quaternion, offset, affine rows and scaling, or a zero
 *   spatial spacing; in NRRD and MetaImage: a zero or non-finite spacing, a
 *   zero space direction and non-finite numbers in origin and directions
 *   (the libraries would take 1 for them or stop with a misleading
 *   message);
 * - in all three: an origin, spacing, direction or affine number beyond
 *   ImageGeometryLimits::MaxCoordinate (the NIfTI library stops on, or loops
 *   for ever over, such numbers while it reads the header).
 *
 * CheckVoxelBytes() is called once the image's size is known and before
 * anything is allocated for it: it refuses more than MaxVoxelBytes bytes of
 * voxels, and data that holds fewer bytes than that (uncompressed: the file
 * size after the data's offset; compressed: the stream is inflated once and
 * its output counted, without keeping it), and a compressed stream that is
 * damaged before the voxels' end (invalid data, a wrong checksum). Text
 * encodings are only held to the limit. */
class ImageFileHeaderCheck : public itk::Object
{
public:
  vemoClassMacro(ImageFileHeaderCheck, itk::Object);
  itkNewMacro(Self);

  /** 2 GiB: a CT volume of 512 x 512 x 2048 voxels of 16 bits is 1 GiB. A
   * header that claims more is refused before any memory is taken. */
  static constexpr std::uint64_t MaxVoxelBytes = std::uint64_t{ 2 } << 30;

  /** Reads and checks the header of the file (see the class description). */
  void
  ReadHeader(const std::string & fileName);

  /** Refuses `bytes` bytes of voxels when they exceed the limit or when the
   * data holds fewer. A NIfTI file holds its voxels in the type its header
   * declares, which can be smaller than the one read (scaled voxels are read
   * as floats): the data is held to the declared type's bytes. */
  void
  CheckVoxelBytes(std::uint64_t bytes) const;

  /** Refuses `bytes` bytes of voxels when they exceed the limit. */
  void
  CheckVoxelLimit(std::uint64_t bytes) const;

  /** Where `bytes` bytes of uncompressed voxels start in GetDataFile():
   * false for compressed or text data and for unchecked formats. */
  bool
  GetUncompressedVoxels(std::uint64_t bytes, std::uint64_t & offset) const;

  /** Whether ReadVoxels() can read the file's `bytes` bytes of voxels of
   * `componentBytes` bytes each: a NIfTI file whose voxels the image library
   * would pass on as they are in the file (a scalar type without intent, no
   * scaling, one byte per voxel or the machine's byte order). */
  bool
  CanReadVoxels(std::uint64_t bytes, unsigned int componentBytes) const;

  /** Reads the voxels into `buffer` (`bytes` bytes, see CanReadVoxels()),
   * inflating a compressed file once. The buffer must hold zeros, as a newly
   * initialised image does: pages of it that receive only zeros are left
   * alone (not even read), so that fresh memory is taken only where voxels
   * are not zero. Refuses what CheckVoxelBytes() refuses, which it replaces. */
  void
  ReadVoxels(void * buffer, std::uint64_t bytes) const;

  /** The file that holds the voxels; empty when the format is not checked. */
  itkGetStringMacro(DataFile);

protected:
  ImageFileHeaderCheck() = default;
  ~ImageFileHeaderCheck() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  enum class Layout
  {
    Unchecked, ///< a format without header checks, or a text encoding
    Raw,       ///< uncompressed voxels at m_DataOffset (or at the end of the file)
    Inflated   ///< a zlib or gzip stream from m_DataOffset; m_SkipBytes of its output precede the voxels
  };

  void
  ReadNifti();
  void
  ReadNrrd();
  void
  ReadMetaImage();
  [[noreturn]] void
  Refuse(const std::string & why) const;
  /** The data file a header names, checked to be a regular file inside the header's folder. */
  std::string
  ConfinedDataFile(const std::string & name) const;
  /** Refuses data that holds `held` of the `bytes` bytes of voxels. */
  void
  CheckHeld(std::uint64_t held, std::uint64_t bytes) const;

  std::string m_FileName;
  std::string m_DataFile;
  Layout m_Layout = Layout::Unchecked;
  std::uint64_t m_DataOffset = 0;
  bool m_DataAtEnd = false;
  std::uint64_t m_SkipBytes = 0;
  unsigned int m_PlainVoxelBits = 0;    ///< bits of a voxel that ReadVoxels() can read, or 0
  std::uint64_t m_PlainVoxelBytes = 0;  ///< bytes of voxels the header declares, with m_PlainVoxelBits
  std::uint64_t m_StoredVoxelBytes = 0; ///< bytes of voxels in a NIfTI file's declared type, or 0
};
} // namespace vemo

#endif
