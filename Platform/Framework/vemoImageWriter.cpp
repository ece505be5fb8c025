/*
 * Writes an Image to a file whose format is chosen by the path's extension. GenerateData checks
 * the input, its geometry and the extension, then passes WriteAtomically a closure that writes
 * under a temporary path: Pic files through WritePicFile, PNG through WritePngFile, and the other
 * formats through WriteWithItk, with ".nii.gz" written plain first and then compressed by
 * GzipFile. WriteWithItk fills an ITK image IO with sizes, geometry and pixel type. It either
 * hands the IO to SparseNrrdFile or writes through ITK and reads the file back to compare it with
 * the voxels. GetSuccess stays false unless every step returns without throwing.
 */
#include "vemoImageWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include <itkByteSwapper.h>
#include <itkImageIOFactory.h>
#include <itkPNGImageIO.h>

#include "vemoAtomicOutput.h"
#include "vemoImageGeometryLimits.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoGzipFile.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoPicFile.h"
#include "vemoSparseNrrdFile.h"
#include "vemoStandardStreamCapture.h"

namespace vemo
{
namespace
{
// Component types not named in a case, as well as Double, map to DOUBLE.
itk::IOComponentEnum
ItkComponentType(const PixelType & type)
{
  using C = itk::IOComponentEnum;
  switch (type.GetComponentType())
  {
    case PixelType::Char:
      return C::CHAR;
    case PixelType::UChar:
      return C::UCHAR;
    case PixelType::Short:
      return C::SHORT;
    case PixelType::UShort:
      return C::USHORT;
    case PixelType::Int:
      return C::INT;
    case PixelType::UInt:
      return C::UINT;
    case PixelType::Float:
      return C::FLOAT;
    case PixelType::Double:
    default:
      return C::DOUBLE;
  }
}

// Compared with a written file's byte order, so the raw file bytes are compared with the image
// memory only when both orders agree.
itk::IOByteOrderEnum
SystemByteOrder()
{
  return itk::ByteSwapper<int>::SystemIsBigEndian() ? itk::IOByteOrderEnum::BigEndian
                                                    : itk::IOByteOrderEnum::LittleEndian;
}

/** Writes a 2D image (or a 3D one of one slice) of unsigned 8 or 16-bit
 * voxels as PNG: grey values only, a PNG holds no origin or direction. */
void
WritePngFile(const Image * image, const std::string & path, const std::string & target)
{
  // A 3D image counts as flat when its third size is 1: 256 x 256 x 1 passes, 256 x 256 x 2 does
  // not; any image with more than one time step fails too.
  const bool flat = image->GetDimension() == 2 || (image->GetDimension() == 3 && image->GetDimension(2) == 1);
  if (!flat || image->GetTimeSteps() > 1)
  {
    std::string size;
    for (unsigned int d = 0; d < image->GetDimension(); ++d)
    {
      // Builds the size text for the message, e.g. "256 x 256 x 2".
      size += (d == 0 ? "" : " x ") + std::to_string(image->GetDimension(d));
    }
    vemoGenericExceptionMacro(<< "cannot write image \"" << target
                              << "\": a .png file holds one 2D image, and this image is " << image->GetDimension()
                              << "D (" << size << ")");
  }
  const PixelType::ComponentType type = image->GetPixelType().GetComponentType();
  if (type != PixelType::UChar && type != PixelType::UShort)
  {
    vemoGenericExceptionMacro(<< "cannot write image \"" << target
                              << "\": a .png file holds unsigned 8 or 16-bit grey values, and this image has "
                              << image->GetPixelType().GetTypeAsString() << " voxels");
  }
  const StandardStreamCapture capture("image IO");
  auto io = itk::PNGImageIO::New();
  // Only the first two axes are given to the IO, so a 3D image of one slice is written as that
  // slice; the spacing comes from the first time step's geometry.
  io->SetNumberOfDimensions(2);
  itk::ImageIORegion region(2);
  for (unsigned int i = 0; i < 2; ++i)
  {
    io->SetDimensions(i, image->GetDimension(i));
    io->SetSpacing(i, image->GetGeometry(0)->GetSpacing()[i]);
    region.SetIndex(i, 0);
    region.SetSize(i, image->GetDimension(i));
  }
  io->SetPixelType(itk::IOPixelEnum::SCALAR);
  io->SetComponentType(ItkComponentType(image->GetPixelType()));
  io->SetNumberOfComponents(1);
  io->SetFileName(path);
  io->SetIORegion(region);
  io->Write(image->GetData());
}

/** Whether the file holds the `size` bytes at `data` from `offset` on, read piece by piece. */
bool
FileHolds(const std::string & fileName, std::uint64_t offset, const void * data, std::size_t size)
{
  // If the file cannot be opened or the seek fails, the stream is failed, the loop does not run
  // and the final check returns false.
  std::ifstream in(fileName, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  // Pieces are at most 1 MiB (1 << 20 bytes), so checking a large image needs no second full-size
  // buffer; a 3 MiB image takes three reads.
  std::vector<char> piece(std::min<std::size_t>(size, std::size_t{ 1 } << 20));
  const auto * expected = static_cast<const char *>(data);
  for (std::size_t done = 0; done < size && in;)
  {
    const std::size_t count = std::min(piece.size(), size - done);
    in.read(piece.data(), static_cast<std::streamsize>(count));
    // A short read (file ends early) and a byte mismatch both end the check with false.
    if (static_cast<std::size_t>(in.gcount()) != count || std::memcmp(piece.data(), expected + done, count) != 0)
    {
      return false;
    }
    done += count;
  }
  return static_cast<bool>(in);
}
} // namespace

void
ImageWriter::SetInput(const Image * image)
{
  // ITK's SetNthInput takes a non-const pointer; the code shown here only reads the image through
  // GetInput's const pointer.
  this->SetNthInput(0, const_cast<Image *>(image));
}

const Image *
ImageWriter::GetInput()
{
  // Null when input 0 is missing or is not an Image.
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(0));
}

void
ImageWriter::SetExtension(const std::string & extension)
{
  // Modified is called only on a real change, so setting the same extension again does not mark
  // the writer modified.
  if (m_Extension != extension)
  {
    m_Extension = extension;
    this->Modified();
  }
}

std::string
ImageWriter::GetDefaultFilename()
{
  return "Image.pic";
}

std::string
ImageWriter::GetFileDialogPattern()
{
  return "Images (*.pic *.pic.gz *.nrrd *.nhdr *.nii *.nii.gz *.mhd *.mha *.png)";
}

std::string
ImageWriter::GetDefaultExtension()
{
  return ".pic";
}

std::vector<std::string>
ImageWriter::GetPossibleFileExtensions()
{
  return { ".pic", ".pic.gz", ".nrrd", ".nhdr", ".nii", ".nii.gz", ".mhd", ".mha", ".png" };
}

bool
ImageWriter::CanWriteBaseDataType(BaseData * data)
{
  return dynamic_cast<Image *>(data) != nullptr;
}

void
ImageWriter::DoWrite(BaseData * data)
{
  // Data that is not an Image is skipped without an exception; Update runs GenerateData.
  if (this->CanWriteBaseDataType(data))
  {
    this->SetInput(static_cast<Image *>(data));
    this->Update();
  }
}

void
ImageWriter::GenerateData()
{
  // Cleared first so every exception below leaves GetSuccess false.
  this->SetSuccess(false);
  const Image * image = this->GetInput();
  // E.g. file name "scan" with extension ".nii.gz" gives "scan.nii.gz"; with an empty extension
  // the file name is used as it stands.
  const std::string path = this->GetFileName() + m_Extension;
  if (image == nullptr)
  {
    vemoExceptionMacro(<< "no image to write to \"" << path << "\"");
  }
  if (this->GetFileName().empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  if (!image->IsInitialized())
  {
    vemoExceptionMacro(<< "cannot write image \"" << path << "\": the image has no voxels");
  }
  // The file formats hold geometry as floats, and the NIfTI library stops on
  // (or loops for ever over) numbers near a float's limit when the file is
  // read back.
  const std::string geometryProblem = ImageGeometryLimits::Problem(image);
  if (!geometryProblem.empty())
  {
    vemoExceptionMacro(<< "cannot write image \"" << path << "\": " << geometryProblem);
  }
  // An empty result means the path ends in none of the listed extensions.
  const std::string extension = FindExtension(path, this->GetPossibleFileExtensions());
  if (extension.empty())
  {
    vemoExceptionMacro(<< "cannot write image \"" << path
                       << "\": unknown extension (possible: .pic, .pic.gz, .nrrd, "
                          ".nhdr, .nii, .nii.gz, .mhd, .mha, .png)");
  }
  // Written beside the target and renamed when complete, with the data file
  // of a header format; a failure leaves nothing behind.
  this->WriteAtomically(path,
                        CannotWrite("image", path),
                        [&](const std::string & temporaryPath)
                        {
                          if (extension == ".pic" || extension == ".pic.gz")
                          {
                            WritePicFile(image, temporaryPath);
                          }
                          else if (extension == ".png")
                          {
                            WritePngFile(image, temporaryPath, path);
                          }
                          else if (extension == ".nii.gz" && temporaryPath.size() > 3 &&
                                   temporaryPath.compare(temporaryPath.size() - 3, 3, ".gz") == 0)
                          {
                            // ITK's NIfTI writer compresses at zlib's default
                            // level on one thread: the plain file is written and
                            // checked, then compressed fast on two.
                            const std::string plain = temporaryPath.substr(0, temporaryPath.size() - 3);
                            try
                            {
                              this->WriteWithItk(image, plain);
                            }
                            catch (itk::ExceptionObject & exception)
                            {
                              // The user knows only the target.
                              std::string text = exception.GetDescription();
                              // Every occurrence of the plain path is replaced; the search resumes
                              // after the inserted target so a target containing the plain path is
                              // not rescanned endlessly.
                              for (auto at = text.find(plain); at != std::string::npos;
                                   at = text.find(plain, at + path.size()))
                              {
                                text.replace(at, plain.size(), path);
                              }
                              exception.SetDescription(text);
                              // Rethrows the caught object, which carries the edited description
                              // because it was caught by reference.
                              throw;
                            }
                            try
                            {
                              GzipFile::Compress(plain, temporaryPath);
                            }
                            catch (const std::runtime_error & error)
                            {
                              // The plain file is removed on failure and after success, so only
                              // the compressed temporary file is left.
                              std::remove(plain.c_str());
                              vemoExceptionMacro(<< "cannot write image \"" << path << "\": " << error.what());
                            }
                            std::remove(plain.c_str());
                          }
                          else
                          {
                            this->WriteWithItk(image, temporaryPath);
                          }
                        });
  // Reached only when WriteAtomically returned without throwing.
  this->SetSuccess(true);
}

void
ImageWriter::WriteWithItk(const Image * image, const std::string & path)
{
  // What the NIfTI, NRRD and MetaImage libraries print goes into the log.
  const StandardStreamCapture capture("image IO");
  RegisterFrameworkIOFactories();
  itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::WriteMode);
  if (io.IsNull())
  {
    // No registered IO claims this path's extension.
    vemoExceptionMacro(<< "cannot write image \"" << path << "\": no image IO writes this format");
  }
  const unsigned int dimension = image->GetDimension();
  // At most three axes take space geometry; in a 4D image axes 0 to 2 do, and axis 3 holds time.
  const unsigned int spatial = dimension < 3 ? dimension : 3;
  const Geometry3D * geometry = image->GetGeometry(0);
  const Point3D origin = geometry->GetOrigin();
  const Vector3D spacing = geometry->GetSpacing();
  const Matrix3D direction = geometry->GetDirection();

  io->SetNumberOfDimensions(dimension);
  itk::ImageIORegion region(dimension);
  for (unsigned int i = 0; i < dimension; ++i)
  {
    io->SetDimensions(i, image->GetDimension(i));
    region.SetIndex(i, 0);
    region.SetSize(i, image->GetDimension(i));
    // Each axis's direction vector has the image's dimension; the time axis gets a unit vector of
    // its own, orthogonal to the space axes.
    std::vector<double> axis(dimension, 0.0);
    if (i < spatial)
    {
      io->SetOrigin(i, origin[i]);
      io->SetSpacing(i, spacing[i]);
      for (unsigned int r = 0; r < spatial; ++r)
      {
        // Column i of the direction matrix is axis i's direction in world coordinates.
        axis[r] = direction[r][i];
      }
    }
    else
    {
      // The fourth axis is time.
      io->SetOrigin(i, image->GetTimeGeometry()->GetFirstTimePoint());
      io->SetSpacing(i, image->GetTimeGeometry()->GetStepDuration());
      axis[i] = 1.0;
    }
    io->SetDirection(i, axis);
  }
  io->SetPixelType(itk::IOPixelEnum::SCALAR);
  io->SetComponentType(ItkComponentType(image->GetPixelType()));
  io->SetNumberOfComponents(1);
  io->SetFileName(path);
  io->SetIORegion(region);
  // A non-empty header means SparseNrrdFile writes the file itself, and the read-back check below
  // is skipped.
  if (!SparseNrrdFile::Header(io).empty())
  {
    // The file the IO would write, with its blocks of zeros left as holes.
    SparseNrrdFile::New()->Write(io, image->GetData(), path);
    return;
  }
  try
  {
    io->Write(image->GetData());
  }
  catch (const itk::ExceptionObject & exception)
  {
    vemoExceptionMacro(<< "cannot write image \"" << path << "\": " << exception.GetDescription());
  }

  // Some of ITK's image IOs only print a message when they cannot open or
  // write the file (a full disk leaves a short data file behind): read the
  // whole image back to be sure the file is there and complete.
  bool verified = false;
  try
  {
    // A reader is chosen for the written path, independent of the writer IO.
    itk::ImageIOBase::Pointer check = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::ReadMode);
    if (check.IsNotNull())
    {
      check->SetFileName(path);
      check->ReadImageInformation();
      // Dimension count, component type and every size must match before any voxels are compared.
      verified = check->GetNumberOfDimensions() == dimension && check->GetComponentType() == io->GetComponentType();
      for (unsigned int i = 0; verified && i < dimension; ++i)
      {
        verified = check->GetDimensions(i) == image->GetDimension(i);
      }
      if (verified)
      {
        const std::size_t size = image->GetSizeInBytes();
        // Uncompressed voxels in the machine's byte order are compared with
        // the file piece by piece; others are read back whole.
        auto layout = ImageFileHeaderCheck::New();
        std::uint64_t offset = 0;
        bool uncompressed = false;
        try
        {
          layout->ReadHeader(path);
          // Raw comparison needs uncompressed voxels at a known offset and either one-byte
          // components or the machine's byte order; a 16-bit big-endian file on a little-endian
          // machine goes through Read instead.
          uncompressed = layout->GetUncompressedVoxels(size, offset) &&
                         (check->GetComponentSize() == 1 || check->GetByteOrder() == SystemByteOrder());
        }
        catch (const itk::ExceptionObject &)
        {
          // A header the check cannot parse falls back to reading the whole image.
          uncompressed = false;
        }
        if (uncompressed)
        {
          verified = FileHolds(layout->GetDataFile(), offset, image->GetData(), size);
        }
        else
        {
          // Holds a second full copy of the image, size bytes.
          std::vector<char> written(size);
          check->SetIORegion(region);
          check->Read(written.data());
          verified = std::memcmp(written.data(), image->GetData(), size) == 0;
        }
      }
    }
  }
  catch (const itk::ExceptionObject &)
  {
    // Any ITK exception while reading back counts as a failed check.
    verified = false;
  }
  if (!verified)
  {
    vemoExceptionMacro(<< "cannot write image \"" << path
                       << "\": the written file is incomplete or does not read back to the image");
  }
}
} // namespace vemo
