#ifndef vemoDicomSeriesReader_h
#define vemoDicomSeriesReader_h

#include <string>
#include <vector>

#include "vemoFileReader.h"
#include "vemoImageSource.h"

namespace vemo
{
/** Reads a DICOM series as one 3D image, found by what the path is: a folder
 * (its files, not its subfolders), or one DICOM file (".dcm", ".dicom",
 * ".ima", or any file with the DICOM preamble), which stands for its series
 * in its folder.
 *
 * The folder's files are grouped into series by ITK's GDCM series file names
 * (series instance UID and acquisition details). The series read is the one
 * of SetSeriesUID when set, else the one of the given file, else the one with
 * the most slices (of equal counts, the first by identifier); the others are
 * named in the log. Slices are ordered by their position along the normal of
 * their orientation, whatever their file names. The voxels carry each
 * slice's rescale slope and intercept (a series whose slices differ in them
 * is read as float). The geometry comes from the slices: origin from the
 * first slice's position, directions from the orientation and the slice
 * order, slice spacing from the positions.
 *
 * Refuses, with an itk::ExceptionObject naming the path and the fault: a
 * folder without a DICOM series, a series UID not found (the message lists
 * those there are), multi-frame files, more than one component per voxel,
 * slices of different sizes or orientations, slices without position or
 * orientation, two slices at one position, gantry tilt (a tilt angle in the
 * files or positions that do not run along the normal) and non-uniform
 * slice spacing, more than ImageFileHeaderCheck::MaxVoxelBytes of
 * voxels, and uncompressed slices whose files are shorter than their pixel
 * data.
 *
 * The DICOM library stops the process (an assertion) on some damaged files,
 * so every read runs once in a child process first (fork); when the child
 * does not end normally, or grows by more than 128 MiB plus four times the
 * folder's files and the image read (a header declaring lengths its file
 * does not hold makes the library allocate them), the series is refused with
 * the same kind of error, and this process never hands the files to the
 * library. Reading therefore takes about twice the time of one pass. */
class DicomSeriesReader
  : public ImageSource
  , public FileReader
{
public:
  vemoClassMacro(DicomSeriesReader, ImageSource);
  vemoNewMacro(Self);

  /** Slices whose spacing differs from the mean by more than this share of
   * it (or by more than MinimumSpacingTolerance mm) make a series non-uniform. */
  static constexpr double RelativeSpacingTolerance = 0.01;
  static constexpr double MinimumSpacingTolerance = 0.01;

  /** True for a folder, for names ending in ".dcm", ".dicom" or ".ima" (any
   * case) and for regular files with "DICM" at byte 128. */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

  /** The series instance UID to read (empty: chosen as described above). */
  itkSetMacro(SeriesUID, std::string);
  itkGetConstReferenceMacro(SeriesUID, std::string);

  /** After an update: the series instance UIDs of the folder and the files
   * of the series read, in slice order. */
  const std::vector<std::string> &
  GetSeriesUIDs() const
  {
    return m_SeriesUIDs;
  }
  const std::vector<std::string> &
  GetSliceFiles() const
  {
    return m_SliceFiles;
  }

protected:
  DicomSeriesReader() = default;
  ~DicomSeriesReader() override = default;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  /** Reads the series of `path` into the output; `log` names the series
   * chosen among several in the log. */
  void
  ReadSeries(const std::string & path, const std::string & folder, bool isFolder, bool log);

  std::string m_SeriesUID;
  std::vector<std::string> m_SeriesUIDs;
  std::vector<std::string> m_SliceFiles;
};
} // namespace vemo

#endif
