#include "vemoInfoCommand.h"

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <stdexcept>

#include <itkMetaDataObject.h>

#include "vemoCommandLine.h"
#include "vemoDicomSeriesReader.h"
#include "vemoHXFileIOFactory.h"
#include "vemoMaskFile.h"
#include "vemoSegmentationFile.h"

namespace vemo
{
namespace
{
/** The smallest and the largest voxel value of every time step. */
std::pair<double, double>
ValueRange(const Image * image)
{
  std::uint64_t count = 1;
  for (unsigned int d = 0; d < image->GetDimension(); ++d)
  {
    count *= image->GetDimension(d);
  }
  return DispatchPixelType(image->GetPixelType(),
                           [&](auto zero)
                           {
                             using T = decltype(zero);
                             const T * voxel = static_cast<const T *>(image->GetData());
                             double low = std::numeric_limits<double>::infinity();
                             double high = -std::numeric_limits<double>::infinity();
                             for (std::uint64_t i = 0; i < count; ++i)
                             {
                               low = std::min(low, static_cast<double>(voxel[i]));
                               high = std::max(high, static_cast<double>(voxel[i]));
                             }
                             return std::make_pair(low, high);
                           });
}
} // namespace

const char *
InfoCommand::Summary()
{
  return "print the size, spacing, origin, direction and value range of an image";
}

void
InfoCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx info IMAGE [--segment NAME]\n"
         "\n"
         "Reads IMAGE as every command does (any image format, a DICOM series folder\n"
         "or one of its files, a segment of a segmentation) and prints its voxel type,\n"
         "size, spacing (mm), origin (mm), direction (3x3, row by row; the columns are\n"
         "the axes) and value range. A segmentation's segments are listed with their\n"
         "label value, layer and colour.\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
InfoCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { CommandLine::SegmentOption });
  line.ExpectPositional(1, "one image file");
  const std::string name = line.Positional()[0];
  const std::string file = MaskFile::FilePart(name);
  RegisterHXFileIOFactories();
  std::string segment = line.Get(CommandLine::SegmentOption.name);
  if (SegmentationFile::IsSegmentation(file))
  {
    const auto segments = SegmentationFile::ReadSegmentList(file);
    out << "segments:\n";
    for (const auto & s : segments)
    {
      out << "  \"" << s.name << "\" label " << s.labelValue << " layer " << s.layer << " colour " << s.color[0] << " "
          << s.color[1] << " " << s.color[2] << "\n";
    }
    // Without a name the geometry is that of the first segment (all of a
    // ".seg.nrrd" share it; a DICOM segmentation's segments may differ).
    if (segment.empty() && name == file)
    {
      segment = segments.front().name;
    }
  }
  const Image::Pointer image = MaskFile::Read(name, segment);
  const Geometry3D * geometry = image->GetGeometry(0);
  const auto range = ValueRange(image);
  out << std::setprecision(10);
  out << "voxel type: " << image->GetPixelType().GetTypeAsString() << "\n";
  out << "size:";
  for (unsigned int d = 0; d < image->GetDimension(); ++d)
  {
    out << " " << image->GetDimension(d);
  }
  const Vector3D spacing = geometry->GetSpacing();
  const Point3D origin = geometry->GetOrigin();
  const Matrix3D direction = geometry->GetDirection();
  out << "\nspacing: " << spacing[0] << " " << spacing[1] << " " << spacing[2] << "\n";
  out << "origin: " << origin[0] << " " << origin[1] << " " << origin[2] << "\n";
  out << "direction:";
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      out << " " << direction[r][c];
    }
  }
  out << "\nvalue range: " << range.first << " " << range.second << "\n";
  // The files of a DICOM folder left out, in one line.
  std::string skipped;
  if (itk::ExposeMetaData<std::string>(
        image->GetMetaDataDictionary(), DicomSeriesReader::SkippedFilesSummaryKey, skipped) &&
      !skipped.empty())
  {
    out << skipped << "\n";
  }
  return 0;
}
} // namespace vemo
