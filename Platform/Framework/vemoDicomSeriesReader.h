#ifndef vemoDicomSeriesReader_h
#define vemoDicomSeriesReader_h

#include <string>
#include <vector>

#include "vemoFileReader.h"
#include "vemoImageSource.h"

namespace vemo
{
/** Reads a DICOM series as one 3D image, found by what the path is: a folder
 * (its files, not its subfolders), one DICOM file (".dcm", ".dicom", ".ima",
 * or any file with the DICOM preamble), which stands for its series in its
 * folder, or a DICOMDIR, which stands for the files it references.
 *
 * Every file is scanned on its own in a child process (IsolatedScan,
 * DicomFileScan): a file the DICOM library fails on (an error, an abort, a
 * run-away allocation, a hang) is skipped, as are files that hold no image of
 * the series read (another series, RT dose, structured reports,
 * segmentations, presentation states, localizers, images of another size, a
 * DICOMDIR beside the images). Each skipped file gets one log line and is
 * listed with its reason in GetSkippedFiles() (files of another series: one
 * log line per series).
 *
 * The series read (files of one series instance UID and image size) is the
 * one of SetSeriesUID when set, else the one of the given file, else the one
 * with the most slices (files times frames; of equal counts, the first by
 * identifier) that can be placed as one volume: a larger series that cannot
 * (projections at several orientations, say) is passed over with a log line.
 * A DICOMDIR is followed when it is named, or when its folder holds no
 * other image. Its Referenced File IDs are read relative to its folder; IDs
 * with "..", empty or absolute components, and files whose real path
 * (symbolic links followed) lies outside that folder, are refused.
 *
 * Slices are single-frame files and the frames of multi-frame files (an
 * enhanced CT or MR: per-frame positions from the Plane Position Sequence,
 * orientation from the Plane Orientation and spacing from the Pixel Measures
 * Sequence, per frame or shared); they are ordered by their position along
 * the normal of their orientation (DicomSliceGeometry), whatever the file
 * names or frame order. The voxels are decoded once, straight into the
 * image's memory, one file per decoder and one decoder per core (see
 * SetNumberOfDecoders), by DicomVoxelDecoder: a series of uncompressed files
 * by threads of this process, which read the voxels where the scan found
 * them without the DICOM library; any other by the DICOM library, with
 * every transfer syntax it decodes, in child processes that write into
 * memory shared with this process. The decoding reports its progress
 * (LoadingProgress) and stops at a cancel. They
 * carry each slice's rescale slope and intercept: when slope and intercept
 * are one pair of whole numbers, in an integer type chosen from the stored
 * format (DicomVoxelDecoder::VoxelType: 16-bit words with an intercept stay
 * 16 bits) and kept when the rescaled values fit it, else (rarely) decoded
 * once more in the smallest type that holds their real range; else as float.
 *
 * Refuses, with an itk::ExceptionObject naming the path and the fault: a
 * folder without a DICOM image series (the message says how many files were
 * skipped and why), a named file that fails or holds no image, a series UID
 * not found (the message lists those there are), a file of the series whose
 * pixel data lacks bytes or fragments (named; no other series is read
 * instead), or that the library cannot decode, multi-frame files
 * without per-frame positions, more than one component per voxel, slices of
 * different orientations or pixel spacings, slices without position or
 * orientation, two slices at one position, gantry tilt (a tilt angle in the
 * files or positions that do not run along the normal) and non-uniform slice
 * spacing, and more than ImageFileHeaderCheck::MaxVoxelBytes of voxels. */
class DicomSeriesReader
  : public ImageSource
  , public FileReader
{
public:
  vemoClassMacro(DicomSeriesReader, ImageSource);
  vemoNewMacro(Self);

  /** True for a folder, for names ending in ".dcm", ".dicom" or ".ima" (any
   * case) and for regular files with "DICM" at byte 128. */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

  /** The series instance UID to read (empty: chosen as described above). */
  itkSetMacro(SeriesUID, std::string);
  itkGetConstReferenceMacro(SeriesUID, std::string);

  /** Files decoded at once (threads or child processes); 0 (the default):
   * one per core. One makes the decoding serial, to measure what the others
   * gain. */
  itkSetMacro(NumberOfDecoders, unsigned int);
  itkGetConstMacro(NumberOfDecoders, unsigned int);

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

  /** A file left out of the image, and why ("another series", "a localizer
   * (scout) image", "the DICOM library fails on it (...)", ...). */
  struct SkippedFile
  {
    std::string file;
    std::string reason;
  };
  /** After an update: the files left out, in the order they were scanned. */
  const std::vector<SkippedFile> &
  GetSkippedFiles() const
  {
    return m_SkippedFiles;
  }
  /** One line: how many files were skipped and why, most frequent reason
   * first ("3 files skipped: 2 another series, 1 RT Dose (no image)");
   * empty when none were. */
  std::string
  GetSkippedFilesSummary() const;

  /** Keys of the output image's meta data dictionary (strings) that carry
   * the skipped files to hosts that read the image by file loading: the
   * summary line (GetSkippedFilesSummary), and one line per skipped file,
   * "FILE<TAB>REASON". Absent when no file was skipped. */
  static constexpr const char * SkippedFilesSummaryKey = "vemo.DicomSkippedFilesSummary";
  static constexpr const char * SkippedFilesKey = "vemo.DicomSkippedFiles";

protected:
  DicomSeriesReader() = default;
  ~DicomSeriesReader() override = default;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  struct Scanned;
  struct Series;
  struct Plan;

  /** Scans `files` one by one in child processes; a file that fails keeps its reason. */
  std::vector<Scanned>
  ScanFiles(const std::vector<std::string> & files) const;
  /** The files a DICOMDIR references, inside its folder; the others are skipped. */
  std::vector<std::string>
  ReferencedFiles(const Scanned & directory);
  /** Groups the scanned image files into series: the series of `named`
   * (or of SetSeriesUID), else all, the one to prefer first. */
  std::vector<Series>
  CandidateSeries(const std::vector<Scanned> & scanned, const std::string & named, const std::string & path);
  /** Records every scanned file that is not of `chosen` as skipped. */
  void
  SkipOthers(const std::vector<Scanned> & scanned, const Series & chosen, const std::string & path);
  /** Refuses a series with a file whose pixel data lacks bytes or fragments. */
  void
  CheckPixelData(const Series & series, const std::string & path) const;
  /** Checks the series' voxel format and places its slices (throws what it refuses, without the path). */
  Plan
  PlanSeries(const Series & series) const;
  /** Decodes the series into the output. */
  void
  ReadVoxels(const Series & series, const Plan & plan, const std::string & path);
  /** Reads the series of `path` (a file or folder) into the output. */
  void
  Read(const std::string & path, const std::string & folder, bool isFolder);
  void
  Skip(const std::string & file, const std::string & reason, bool failure);

  std::string m_SeriesUID;
  unsigned int m_NumberOfDecoders = 0;
  std::vector<std::string> m_SeriesUIDs;
  std::vector<std::string> m_SliceFiles;
  std::vector<SkippedFile> m_SkippedFiles;
};
} // namespace vemo

#endif
