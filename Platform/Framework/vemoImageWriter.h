#ifndef vemoImageWriter_h
#define vemoImageWriter_h

#include "vemoFileWriterWithInformation.h"
#include "vemoImage.h"

namespace vemo
{
/** Writes an image (all time steps, its pixel type and geometry).
 *
 * The file written is the file name followed by the extension (empty by
 * default, so a file name with its extension works as well as a path without
 * extension plus SetExtension(".pic")). That path must end in one of the
 * possible extensions, which chooses the format: the framework's Pic format
 * (".pic", gzip-compressed ".pic.gz") or, through ITK's image IO, NRRD
 * (".nrrd", ".nhdr"), NIfTI (".nii", ".nii.gz"), MetaImage (".mhd",
 * ".mha") and PNG (".png": one 2D image, or a 3D one of one slice, of
 * unsigned 8 or 16-bit voxels; grey values and spacing only).
 *
 * The file (with the data file of ".mhd" and ".nhdr" headers) is written
 * under a temporary name and renamed when complete (AtomicOutput). A 2D or
 * 3D ".nrrd" file is the one ITK's NRRD IO writes, without its comment
 * lines and with its blocks of zero voxels left as holes (SparseNrrdFile).
 *
 * Failures (no input, an image without voxels, geometry beyond
 * ImageGeometryLimits, an image a PNG cannot hold, an unknown extension, a
 * folder that cannot be written to, a file that cannot be written
 * completely) throw itk::ExceptionObject naming the file and the reason,
 * leave GetSuccess() false, leave no file behind and an existing file
 * unchanged. */
class ImageWriter : public FileWriterWithInformation
{
public:
  vemoClassMacro(ImageWriter, FileWriterWithInformation);
  vemoNewMacro(Self);

  void
  SetInput(const Image * image);
  const Image *
  GetInput();

  /** Appended to the file name; marks the writer modified when it changes. */
  void
  SetExtension(const std::string & extension);
  const std::string &
  GetExtension() const
  {
    return m_Extension;
  }

  /** "Image.pic" */
  std::string
  GetDefaultFilename() override;
  std::string
  GetFileDialogPattern() override;
  /** ".pic" */
  std::string
  GetDefaultExtension() override;
  /** ".pic", ".pic.gz", ".nrrd", ".nhdr", ".nii", ".nii.gz", ".mhd", ".mha", ".png" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;
  bool
  CanWriteBaseDataType(BaseData * data) override;
  void
  DoWrite(BaseData * data) override;

protected:
  ImageWriter() = default;
  ~ImageWriter() override = default;
  void
  GenerateData() override;

private:
  void
  WriteWithItk(const Image * image, const std::string & path);

  std::string m_Extension;
};
} // namespace vemo

#endif
