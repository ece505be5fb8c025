#include "vemoItkImageFileReader.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

#include <itkImageIOFactory.h>
#include <itkPNGImageIO.h>
#include <png.h>
#include <vnl/vnl_det.h>

#include "vemoFrameworkIOFactory.h"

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
      vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": unsupported dimension " << dimension
                         << " (2 to " << Image::MaxDimension << ")");
    }
    unsigned int dimensions[Image::MaxDimension] = { 1, 1, 1, 1 };
    itk::ImageIORegion region(dimension);
    for (unsigned int i = 0; i < dimension; ++i)
    {
      const itk::SizeValueType extent = io->GetDimensions(i);
      if (extent == 0 || extent > std::numeric_limits<unsigned int>::max())
      {
        vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": unsupported extent " << extent << " along axis "
                           << i);
      }
      dimensions[i] = static_cast<unsigned int>(extent);
      region.SetIndex(i, 0);
      region.SetSize(i, extent);
    }
    image->Initialize(type, dimension, dimensions);
    io->SetIORegion(region);
    io->Read(image->GetData());

    // Geometry: the spatial part of ITK's origin, spacing and direction, and
    // the time bounds from the fourth axis.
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
      const double sign = step < 0.0 ? -1.0 : 1.0;
      if (std::isfinite(step) && step != 0.0)
      {
        spacing[c] = std::abs(step);
      }
      const std::vector<double> axis = io->GetDirection(c);
      for (unsigned int r = 0; r < spatial; ++r)
      {
        direction[r][c] = sign * axis[r];
      }
    }
    const double determinant = vnl_det(direction.GetVnlMatrix());
    if (!std::isfinite(determinant) || !(std::abs(determinant) > 1e-12))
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
    if (description.find(fileName) != std::string::npos)
    {
      throw;
    }
    vemoExceptionMacro(<< "cannot read image \"" << fileName << "\": " << description);
  }
  this->GetOutput()->Graft(image);
}
} // namespace vemo
