/*
 * Writes synthetic CT series as one DICOM file per slice through ITK's GDCM writer, for tests of
 * series reading. SlicePosition places slice k at the layout origin, moved along the normal of the
 * row and column directions by that slice's position and sideways by k times the drift. WriteSlice
 * builds a one-slice image of shorts from the value callback, gives it that position and
 * orientation both as image geometry and as DICOM header strings, then writes it. WriteSeries
 * calls WriteSlice once per entry of slicePositions, naming the files in the reverse of their
 * slice order, so a reader must sort by geometry rather than by name.
 */
#include "vemoDicomTestSeries.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>

namespace vemo
{
namespace TestDicom
{
namespace
{
using Slice = itk::Image<short, 3>;
}

Vec
Cross(const Vec & a, const Vec & b)
{
  // Right-handed cross product; with the default row (1,0,0) and column (0,1,0) it gives the slice
  // normal (0,0,1).
  return { { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] } };
}

Vec
SlicePosition(const SeriesLayout & layout, std::size_t k)
{
  const Vec normal = Cross(layout.row, layout.column);
  Vec p;
  for (int a = 0; a < 3; ++a)
  {
    // With the defaults and k = 2, the position is 5 mm along (0,0,1), so the result is
    // (10,20,35); a drift of (0.1,0,0) would add 0.2 to x.
    p[a] = layout.origin[a] + layout.slicePositions[k] * normal[a] + static_cast<double>(k) * layout.lateralDrift[a];
  }
  return p;
}

void
WriteSlice(const std::string & fileName, const SeriesLayout & layout, std::size_t k, const SliceValues & values)
{
  auto slice = Slice::New();
  // The size runs columns first, so x steps along the row direction; the defaults give 4 by 3
  // pixels in one slice.
  Slice::SizeType size{ { layout.columns, layout.rows, 1 } };
  slice->SetRegions(size);
  slice->Allocate();
  for (unsigned int y = 0; y < layout.rows; ++y)
    for (unsigned int x = 0; x < layout.columns; ++x)
      slice->SetPixel(
        { { x, y, 0 } },
        static_cast<short>(std::lround(values(static_cast<int>(x), static_cast<int>(y), static_cast<int>(k)))));
  Slice::SpacingType spacing;
  spacing[0] = layout.spacingX;
  spacing[1] = layout.spacingY;
  // The spacing between slices comes only from the slice positions, so the single slice gets a z
  // spacing of 1.
  spacing[2] = 1.0;
  slice->SetSpacing(spacing);
  const Vec p = SlicePosition(layout, k);
  Slice::PointType origin;
  Slice::DirectionType direction;
  const Vec normal = Cross(layout.row, layout.column);
  for (int a = 0; a < 3; ++a)
  {
    origin[a] = p[a];
    direction[a][0] = layout.row[a];
    direction[a][1] = layout.column[a];
    // The direction matrix holds the row, column and normal vectors as its columns.
    direction[a][2] = normal[a];
  }
  slice->SetOrigin(origin);
  slice->SetDirection(direction);

  auto io = itk::GDCMImageIO::New();
  // Makes the writer take the series and instance UIDs from the dictionary instead of generating
  // new ones, so all slices share layout.uid.
  io->KeepOriginalUIDOn();
  itk::MetaDataDictionary dictionary;
  char text[256];
  // DICOM multi-valued strings separate their values with backslashes; %.10g keeps up to ten
  // significant digits of each coordinate.
  std::snprintf(text, sizeof(text), "%.10g\\%.10g\\%.10g", p[0], p[1], p[2]);
  itk::EncapsulateMetaData<std::string>(dictionary, "0020|0032", text);
  std::snprintf(text,
                sizeof(text),
                "%.10g\\%.10g\\%.10g\\%.10g\\%.10g\\%.10g",
                layout.row[0],
                layout.row[1],
                layout.row[2],
                layout.column[0],
                layout.column[1],
                layout.column[2]);
  // Image Orientation (Patient) lists the row direction first, then the column direction.
  itk::EncapsulateMetaData<std::string>(dictionary, "0020|0037", text);
  itk::EncapsulateMetaData<std::string>(dictionary, "0008|0016", "1.2.840.10008.5.1.4.1.1.2");
  itk::EncapsulateMetaData<std::string>(dictionary, "0008|0060", "CT");
  itk::EncapsulateMetaData<std::string>(dictionary, "0028|0004", "MONOCHROME2");
  itk::EncapsulateMetaData<std::string>(dictionary, "0020|000e", layout.uid);
  itk::EncapsulateMetaData<std::string>(dictionary, "0020|0013", std::to_string(k + 1));
  // Instance number and instance UID both count from 1, so for k = 2 the UID is the series UID
  // followed by ".3".
  itk::EncapsulateMetaData<std::string>(dictionary, "0008|0018", layout.uid + "." + std::to_string(k + 1));
  itk::EncapsulateMetaData<std::string>(dictionary, "0028|1052", layout.intercept);
  itk::EncapsulateMetaData<std::string>(dictionary, "0028|1053", layout.slope);
  // Tilt and the patient tags are written only when set, so the files can also be tested without
  // them.
  if (!layout.tilt.empty())
  {
    itk::EncapsulateMetaData<std::string>(dictionary, "0018|1120", layout.tilt);
  }
  if (!layout.patientName.empty())
  {
    itk::EncapsulateMetaData<std::string>(dictionary, "0010|0010", layout.patientName);
  }
  if (!layout.patientId.empty())
  {
    itk::EncapsulateMetaData<std::string>(dictionary, "0010|0020", layout.patientId);
  }
  slice->SetMetaDataDictionary(dictionary);
  auto writer = itk::ImageFileWriter<Slice>::New();
  writer->SetImageIO(io);
  writer->SetFileName(fileName);
  writer->SetInput(slice);
  writer->Update();
}

void
WriteSeries(const std::string & folder,
            const SeriesLayout & layout,
            const SliceValues & values,
            const std::string & prefix)
{
  // Creates any missing parent folders as well; an existing folder is reused.
  std::filesystem::create_directories(folder);
  const std::size_t n = layout.slicePositions.size();
  for (std::size_t k = 0; k < n; ++k)
  {
    // For n = 5, slices k = 0 to 4 get the names 4, 3, 2, 1, 0.
    const std::size_t name = (2 * n - 1 - k) % n; // 1, 0, n-1, n-2, ... for k = 0, 1, 2, ...
    WriteSlice(folder + "/" + prefix + std::to_string(name) + ".dcm", layout, k, values);
  }
}
} // namespace TestDicom
} // namespace vemo
