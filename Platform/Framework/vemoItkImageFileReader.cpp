#include "vemoItkImageFileReader.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <sstream>
#include <system_error>
#include <vector>

#include <itkImageIOFactory.h>
#include <itkPNGImageIO.h>
#include <png.h>
#include <vnl/vnl_det.h>

#include "vemoFrameworkIOFactory.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoImageGeometryLimits.h"
#include "vemoLogger.h"
#include "vemoStandardStreamCapture.h"

namespace vemo
{
namespace
{
const char * const Extensions[] = { ".nii", ".nii.gz", ".nrrd", ".nhdr", ".mhd", ".mha", ".png" };

/** The framework pixel type of an ITK component type, by size and kind. */
bool
PixelTypeFromItk(itk::IOComponentEnum component, PixelType & type)
{
  using C = itk::IOComponentEnum;
  switch (component)
  {
    case C::CHAR:
      type = PixelType(PixelType::Char);
      return true;
    case C::UCHAR:
      type = PixelType(PixelType::UChar);
      return true;
    case C::SHORT:
      type = PixelType(PixelType::Short);
      return true;
    case C::USHORT:
      type = PixelType(PixelType::UShort);
      return true;
    case C::INT:
      type = PixelType(PixelType::Int);
      return true;
    case C::UINT:
      type = PixelType(PixelType::UInt);
      return true;
    case C::LONG:
      type = PixelType(PixelType::Int);
      return sizeof(long) == sizeof(int);
    case C::ULONG:
      type = PixelType(PixelType::UInt);
      return sizeof(unsigned long) == sizeof(unsigned int);
    case C::FLOAT:
      type = PixelType(PixelType::Float);
      return true;
    case C::DOUBLE:
      type = PixelType(PixelType::Double);
      return true;
    default:
      return false;
  }
}

/** The first and the last non-empty line of a text, joined by a space, without
 * ITK's "ITK ERROR: Class(address): " or "itk::ERROR: Class(address): " prefix. */
std::string
FirstAndLastLine(std::string text)
{
  const auto prefix = text.find("): ");
  if ((text.rfind("ITK ERROR: ", 0) == 0 || text.rfind("itk::ERROR: ", 0) == 0) && prefix != std::string::npos)
  {
    text.erase(0, prefix + 3);
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
  {
    if (line.find_first_not_of(" \t\r") != std::string::npos)
    {
      lines.push_back(line);
    }
  }
  if (lines.empty())
  {
    return text;
  }
  return lines.size() == 1 ? lines.front() : lines.front() + " " + lines.back();
}

/** Decodes a whole PNG file through libpng's checked interface. ITK's PNG
 * reader lets libpng abort the process on some broken files (a read error
 * inside the image data), so a PNG goes to ITK only after it has decoded here
 * without error. Files of more than MaxPngPixels pixels are refused before
 * anything is allocated for them. */
void
CheckPngFile(const std::string & fileName)
{
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, fileName.c_str()))
  {
    vemoGenericExceptionMacro(<< "cannot read image \"" << fileName << "\": " << image.message);
  }
  if (static_cast<unsigned long long>(image.width) * image.height > ItkImageFileReader::MaxPngPixels)
  {
    png_image_free(&image);
    vemoGenericExceptionMacro(<< "cannot read image \"" << fileName << "\": " << image.width << " x " << image.height
                              << " pixels are more than " << ItkImageFileReader::MaxPngPixels);
  }
  image.format = PNG_FORMAT_GRAY;
  std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr))
  {
    vemoGenericExceptionMacro(<< "cannot read image \"" << fileName << "\": " << image.message);
  }
}
} // namespace

bool
ItkImageFileReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  for (const char * extension : Extensions)
  {
    if (HasExtension(fileName, extension, true))
    {
      return true;
    }
  }
  return false;
}

void
ItkImageFileReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": the file does not exist or is no regular file");
  }
  // The image library mishandles some hostile headers (format strings in file
  // names, negative dimensions, data files anywhere, non-finite geometry), so
  // the header is checked before the library sees it.
  auto headerCheck = ImageFileHeaderCheck::New();
  headerCheck->ReadHeader(fileName);
  // What the NIfTI, NRRD and MetaImage libraries print goes into the log.
  const StandardStreamCapture capture("image IO");
  RegisterFrameworkIOFactories();
  itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(fileName.c_str(), itk::IOFileModeEnum::ReadMode);
  if (io.IsNull())
  {
    vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": no image IO recognises the file");
  }
  if (dynamic_cast<itk::PNGImageIO *>(io.GetPointer()) != nullptr)
  {
    CheckPngFile(fileName);
  }

  Image::Pointer image = Image::New();
  try
  {
    io->SetFileName(fileName);
    io->ReadImageInformation();

    PixelType type;
    if (io->GetNumberOfComponents() != 1 || !PixelTypeFromItk(io->GetComponentType(), type))
    {
      vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": unsupported pixel type "
                         << io->GetComponentTypeAsString(io->GetComponentType()) << " with "
                         << io->GetNumberOfComponents()
                         << " components (supported: one component of char, unsigned char, short, unsigned short, "
                            "int, unsigned int, float or double)");
    }
    const unsigned int dimension = io->GetNumberOfDimensions();
    if (dimension < 2 || dimension > Image::MaxDimension)
    {
      vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": unsupported dimension " << dimension << " (2 to "
                         << Image::MaxDimension << ")");
    }
    unsigned int dimensions[Image::MaxDimension] = { 1, 1, 1, 1 };
    itk::ImageIORegion region(dimension);
    std::uint64_t bytes = io->GetComponentSize();
    for (unsigned int i = 0; i < dimension; ++i)
    {
      const itk::SizeValueType extent = io->GetDimensions(i);
      if (extent == 0 || extent > std::numeric_limits<unsigned int>::max())
      {
        vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": unsupported extent " << extent
                           << " along axis " << i);
      }
      dimensions[i] = static_cast<unsigned int>(extent);
      region.SetIndex(i, 0);
      region.SetSize(i, extent);
      // At most 4 factors below 2^32 and a component size of 8: saturate
      // instead of overflowing, the limit is far below.
      bytes = bytes > ImageFileHeaderCheck::MaxVoxelBytes ? bytes : bytes * extent;
    }
    // Voxels that the image library would pass on as they are in the file
    // are read straight into the image, inflated once; the library would
    // inflate them into a buffer of its own and copy that.
    const bool readDirectly = headerCheck->CanReadVoxels(bytes, static_cast<unsigned int>(io->GetComponentSize()));
    if (readDirectly)
    {
      headerCheck->CheckVoxelLimit(bytes);
    }
    else
    {
      headerCheck->CheckVoxelBytes(bytes);
    }

    // Geometry: the spatial part of ITK's origin, spacing and direction, and
    // the time bounds from the fourth axis. Non-finite numbers and a zero
    // spacing are refused: replacing them would change every volume.
    const unsigned int spatial = dimension < 3 ? dimension : 3;
    Point3D origin;
    origin.Fill(0.0);
    Vector3D spacing;
    spacing.Fill(1.0);
    Matrix3D direction;
    direction.SetIdentity();
    for (unsigned int c = 0; c < spatial; ++c)
    {
      origin[c] = io->GetOrigin(c);
      const double step = io->GetSpacing(c);
      if (!std::isfinite(origin[c]))
      {
        vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": origin " << c << " is not finite");
      }
      if (!std::isfinite(step) || step == 0.0)
      {
        vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": spacing " << c << " (" << step
                           << ") is not a positive finite number");
      }
      const double sign = step < 0.0 ? -1.0 : 1.0;
      spacing[c] = std::abs(step);
      const std::vector<double> axis = io->GetDirection(c);
      for (unsigned int r = 0; r < spatial; ++r)
      {
        if (!std::isfinite(axis[r]))
        {
          vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": the direction of axis " << c
                             << " is not finite");
        }
        direction[r][c] = sign * axis[r];
      }
    }
    const double determinant = vnl_det(direction.GetVnlMatrix());
    if (!(std::abs(determinant) > 1e-12))
    {
      vemoWarningMacro(<< "the direction of \"" << fileName << "\" is singular; using the identity");
      direction.SetIdentity();
    }
    Matrix3D matrix;
    for (unsigned int r = 0; r < 3; ++r)
    {
      for (unsigned int c = 0; c < 3; ++c)
      {
        matrix[r][c] = direction[r][c] * spacing[c];
      }
    }
    // Geometry beyond what floats hold would stop the image libraries later
    // (when the image is written and read again, or drawn): refused here,
    // before any voxel is read.
    const std::string geometryProblem = ImageGeometryLimits::Problem(origin, matrix, dimensions);
    if (!geometryProblem.empty())
    {
      vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": " << geometryProblem);
    }

    image->Initialize(type, dimension, dimensions);
    if (readDirectly)
    {
      headerCheck->ReadVoxels(image->GetData(), bytes);
    }
    else
    {
      io->SetIORegion(region);
      io->Read(image->GetData());
    }
    Geometry3D * geometry = image->GetGeometry(0);
    geometry->SetIndexToWorldMatrixAndOrigin(matrix, origin);
    TimeGeometry * timeGeometry = image->GetTimeGeometry();
    if (dimension == 4)
    {
      const double duration = io->GetSpacing(3);
      timeGeometry->SetTimeBounds(io->GetOrigin(3), duration > 0.0 && std::isfinite(duration) ? duration : 1.0);
    }
    timeGeometry->InitializeEvenlyTimed(geometry, image->GetTimeSteps());
  }
  catch (const itk::ExceptionObject & exception)
  {
    const std::string description = exception.GetDescription();
    if (description.find(fileName) != std::string::npos && description.find('\n') == std::string::npos)
    {
      throw;
    }
    // The NRRD library explains a failure over several lines, from the
    // outermost call to the cause: the log gets them all, the error the first
    // and the last.
    ornlog_error << description;
    vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": " << FirstAndLastLine(description));
  }
  this->GetOutput()->Graft(image);
}
} // namespace vemo
