#include "vemoDicomSeriesReader.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdcmScanner.h>
#include <gdcmTag.h>
#include <gdcmTransferSyntax.h>
#include <itkGDCMImageIO.h>
#include <itkGDCMSeriesFileNames.h>
#include <itkImageSeriesReader.h>
#include <itkMetaDataObject.h>
#include <vnl/vnl_cross.h>
#include <vnl/vnl_vector_fixed.h>

#include "vemoExceptionText.h"
#include "vemoImageCast.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoLogger.h"
#include "vemoPatientInfo.h"
#include "vemoStandardStreamCapture.h"

namespace vemo
{
namespace
{
using Vector = vnl_vector_fixed<double, 3>;

const gdcm::Tag SeriesUIDTag(0x0020, 0x000e);
const gdcm::Tag PositionTag(0x0020, 0x0032);
const gdcm::Tag OrientationTag(0x0020, 0x0037);
const gdcm::Tag TiltTag(0x0018, 0x1120);
const gdcm::Tag InterceptTag(0x0028, 0x1052);
const gdcm::Tag SlopeTag(0x0028, 0x1053);
const gdcm::Tag PatientNameTag(0x0010, 0x0010);
const gdcm::Tag PatientIdTag(0x0010, 0x0020);

std::string
Trimmed(const char * text)
{
  std::string value = text != nullptr ? text : "";
  const auto first = value.find_first_not_of(" \t\r\n");
  const auto last = value.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

/** The numbers of a DICOM multi-valued decimal string ("a\b\c"); false when
 * one is missing, not a number or not finite. */
bool
Numbers(const std::string & text, std::size_t count, std::vector<double> & numbers)
{
  numbers.clear();
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, '\\');)
  {
    field = Trimmed(field.c_str());
    char * end = nullptr;
    const double value = std::strtod(field.c_str(), &end);
    if (field.empty() || *end != '\0' || !std::isfinite(value))
    {
      return false;
    }
    numbers.push_back(value);
  }
  return numbers.size() == count;
}

std::string
Canonical(const std::string & path)
{
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

template<typename T>
Image::Pointer
ReadSlices(const std::vector<std::string> & files, itk::GDCMImageIO * io, itk::Vector<double, 3> & spacing)
{
  using ImageType = itk::Image<T, 3>;
  auto reader = itk::ImageSeriesReader<ImageType>::New();
  reader->SetImageIO(io);
  reader->SetFileNames(files);
  reader->Update();
  spacing = reader->GetOutput()->GetSpacing();
  return ImportItkImage<T, 3>(reader->GetOutput());
}

/** Resident memory of this process now (from /proc), in bytes; 0 when unknown. */
std::uint64_t
ResidentBytes()
{
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  std::uint64_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

/** The most this process was resident, in bytes. */
std::uint64_t
PeakResidentBytes()
{
  struct rusage usage
  {
  };
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

/** Exit status of a child whose probe needed more memory than it allowed. */
constexpr int MemoryExceeded = 3;

/** Runs `probe` in a child process (fork); true when the child returned
 * from it, exceptions included, within the memory the probe allows (the
 * bytes the child may grow by, which the probe sets, also before it throws), false when the child was stopped
 * (a signal, an abort), reported an error, grew beyond that or had not ended
 * after five minutes; `memoryExceeded` tells the growth apart. When no child
 * can be made, `probe` is not run and the answer is true. */
bool
EndsNormallyInChildProcess(const std::function<void(std::uint64_t & allowed)> & probe, bool & memoryExceeded)
{
  memoryExceeded = false;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0)
  {
    return true;
  }
  if (child == 0)
  {
    // Default actions, so that the child just ends on a fault.
    for (const int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL })
    {
      std::signal(signal, SIG_DFL);
    }
    const std::uint64_t before = ResidentBytes();
    std::uint64_t allowed = 0;
    try
    {
      probe(allowed);
    }
    catch (...)
    {
      // The parent reads again and reports the error.
    }
    const std::uint64_t peak = PeakResidentBytes();
    _exit(before > 0 && peak > before && peak - before > allowed ? MemoryExceeded : 0);
  }
  // The child holds only the forking thread; should it wait on something
  // another thread held at the fork, it is stopped after a generous time
  // rather than freezing this process.
  constexpr int limitSeconds = 300;
  int status = 0;
  for (int waited = 0;; ++waited)
  {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child)
    {
      break;
    }
    if ((ended < 0 && errno != EINTR) || waited >= limitSeconds * 100)
    {
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR)
      {
      }
      return false;
    }
    usleep(10000);
  }
  memoryExceeded = WIFEXITED(status) && WEXITSTATUS(status) == MemoryExceeded;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

bool
DicomSeriesReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  std::error_code error;
  if (fileName.empty())
  {
    return false;
  }
  if (std::filesystem::is_directory(fileName, error))
  {
    return true;
  }
  for (const char * extension : { ".dcm", ".dicom", ".ima" })
  {
    if (HasExtension(fileName, extension, true))
    {
      return true;
    }
  }
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    return false;
  }
  std::ifstream in(fileName, std::ios::binary);
  char preamble[132] = {};
  return in.read(preamble, sizeof(preamble)) && std::string(preamble + 128, 4) == "DICM";
}

void
DicomSeriesReader::GenerateData()
{
  const std::string & path = this->GetFileName();
  if (path.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  m_SeriesUIDs.clear();
  m_SliceFiles.clear();
  std::error_code error;
  const bool isFolder = std::filesystem::is_directory(path, error);
  if (!isFolder && !std::filesystem::is_regular_file(path, error))
  {
    vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": no such file or folder");
  }
  std::string folder = isFolder ? path : std::filesystem::path(path).parent_path().string();
  if (folder.empty())
  {
    folder = ".";
  }
  // GDCM reports what it does not like on the standard streams.
  const StandardStreamCapture capture("DICOM image IO");

  // The DICOM library stops the whole process on some damaged files (its
  // assertions), so the series is read once in a child process first; this
  // process reads it only when that child ends normally.
  // A header may declare element lengths the file does not hold, and the
  // DICOM library allocates them before it finds the file short: the child
  // may grow by a small margin plus four times the folder's files and the
  // image read, no more.
  const auto probe = [&](std::uint64_t & allowed)
  {
    std::uint64_t fileBytes = 0;
    std::error_code error;
    for (const auto & entry : std::filesystem::directory_iterator(folder, error))
    {
      std::error_code sizeError;
      const std::uintmax_t size = entry.is_regular_file(sizeError) ? entry.file_size(sizeError) : 0;
      fileBytes += sizeError ? 0 : size;
    }
    const std::uint64_t margin = std::uint64_t{ 128 } << 20;
    allowed = margin + 4 * fileBytes;
    this->ReadSeries(path, folder, isFolder, false);
    if (const Image * image = this->GetOutput())
    {
      allowed += 4 * image->GetNumberOfVoxelsPerVolume() * image->GetPixelType().GetSize();
    }
  };
  bool memoryExceeded = false;
  if (!EndsNormallyInChildProcess(probe, memoryExceeded))
  {
    if (memoryExceeded)
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path
                         << "\": a file of the folder declares more data than it holds");
    }
    vemoExceptionMacro(<< "cannot read DICOM series \"" << path
                       << "\": the DICOM library fails on a file of the folder (damaged, or no DICOM), or did not "
                          "finish within five minutes");
  }
  this->ReadSeries(path, folder, isFolder, true);
}

void
DicomSeriesReader::ReadSeries(const std::string & path, const std::string & folder, bool isFolder, bool log)
{
  try
  {
    // The series of the folder.
    auto names = itk::GDCMSeriesFileNames::New();
    names->SetUseSeriesDetails(true);
    names->SetRecursive(false);
    names->SetDirectory(folder);
    const std::vector<std::string> identifiers = names->GetSeriesUIDs();
    if (identifiers.empty())
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": the folder holds no DICOM series");
    }
    std::map<std::string, std::vector<std::string>> filesOf;
    for (const std::string & identifier : identifiers)
    {
      filesOf[identifier] = names->GetFileNames(identifier);
    }

    // The series instance UID of each file.
    std::vector<std::string> allFiles;
    for (const auto & entry : filesOf)
    {
      allFiles.insert(allFiles.end(), entry.second.begin(), entry.second.end());
    }
    gdcm::Scanner scanner;
    for (const gdcm::Tag & tag : { SeriesUIDTag, PositionTag, OrientationTag, TiltTag, InterceptTag, SlopeTag, PatientNameTag, PatientIdTag })
    {
      scanner.AddTag(tag);
    }
    if (!scanner.Scan(allFiles))
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": the files cannot be scanned");
    }
    const auto value = [&scanner](const std::string & file, const gdcm::Tag & tag)
    { return Trimmed(scanner.GetValue(file.c_str(), tag)); };
    for (const auto & entry : filesOf)
    {
      const std::string uid = entry.second.empty() ? std::string() : value(entry.second.front(), SeriesUIDTag);
      if (std::find(m_SeriesUIDs.begin(), m_SeriesUIDs.end(), uid) == m_SeriesUIDs.end())
      {
        m_SeriesUIDs.push_back(uid);
      }
    }

    // The series to read.
    std::string chosen;
    const auto larger = [&filesOf](const std::string & a, const std::string & b)
    { return b.empty() || filesOf[a].size() > filesOf[b].size(); };
    if (!m_SeriesUID.empty())
    {
      for (const auto & entry : filesOf)
      {
        if (!entry.second.empty() && value(entry.second.front(), SeriesUIDTag) == m_SeriesUID &&
            larger(entry.first, chosen))
        {
          chosen = entry.first;
        }
      }
      if (chosen.empty())
      {
        std::string known;
        for (const auto & uid : m_SeriesUIDs)
        {
          known += (known.empty() ? "" : ", ") + uid;
        }
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": no series " << m_SeriesUID
                           << " (the folder holds " << known << ")");
      }
    }
    else if (!isFolder)
    {
      const std::string target = Canonical(path);
      for (const auto & entry : filesOf)
      {
        for (const auto & file : entry.second)
        {
          if (Canonical(file) == target)
          {
            chosen = entry.first;
          }
        }
      }
      if (chosen.empty())
      {
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path
                           << "\": the file belongs to no series of its folder");
      }
    }
    else
    {
      for (const auto & entry : filesOf)
      {
        if (larger(entry.first, chosen))
        {
          chosen = entry.first;
        }
      }
    }
    std::vector<std::string> files = filesOf[chosen];
    if (filesOf.size() > 1 && log)
    {
      ornlog_info << "\"" << path << "\" holds " << filesOf.size() << " series; reading "
                  << value(files.front(), SeriesUIDTag) << " (" << files.size() << " slices)";
    }

    // What one slice is.
    auto io = itk::GDCMImageIO::New();
    io->SetFileName(files.front());
    io->ReadImageInformation();
    if (io->GetNumberOfComponents() != 1)
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << io->GetNumberOfComponents()
                         << " components per voxel (one expected)");
    }
    if (io->GetNumberOfDimensions() > 2 && io->GetDimensions(2) > 1)
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << files.front() << " holds "
                         << io->GetDimensions(2) << " frames (single-frame slices expected)");
    }
    std::uint64_t bytes = io->GetComponentSize();
    for (const std::uint64_t factor : { std::uint64_t(io->GetDimensions(0)),
                                        std::uint64_t(io->GetNumberOfDimensions() > 1 ? io->GetDimensions(1) : 1),
                                        std::uint64_t(files.size()) })
    {
      bytes = bytes > ImageFileHeaderCheck::MaxVoxelBytes ? bytes : bytes * factor;
    }
    if (bytes > ImageFileHeaderCheck::MaxVoxelBytes)
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << bytes
                         << " bytes of voxels are more than " << ImageFileHeaderCheck::MaxVoxelBytes);
    }
    // Uncompressed pixel data must be in the files: a header that claims more
    // would make the reader allocate (and fill) memory the files never held.
    // The stored bits per voxel count, not those of the rescaled voxel type.
    std::string syntax;
    std::string bitsAllocated;
    itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "0002|0010", syntax);
    itk::ExposeMetaData<std::string>(io->GetMetaDataDictionary(), "0028|0100", bitsAllocated);
    const gdcm::TransferSyntax transferSyntax(gdcm::TransferSyntax::GetTSType(Trimmed(syntax.c_str()).c_str()));
    const long storedBits = std::strtol(Trimmed(bitsAllocated.c_str()).c_str(), nullptr, 10);
    if (!transferSyntax.IsEncapsulated() && !transferSyntax.IsEncoded() && storedBits > 0 && storedBits <= 64)
    {
      const std::uint64_t sliceBytes = std::uint64_t(io->GetDimensions(0)) *
                                       std::uint64_t(io->GetNumberOfDimensions() > 1 ? io->GetDimensions(1) : 1) *
                                       std::uint64_t(storedBits) / 8;
      for (const std::string & file : files)
      {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (error || size < sliceBytes)
        {
          vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << file << " holds fewer bytes ("
                             << (error ? 0 : size) << ") than its " << sliceBytes << " bytes of pixel data");
        }
      }
    }

    // Geometry from the slices: one orientation, positions along its normal,
    // evenly spaced.
    Vector row(1, 0, 0);
    Vector column(0, 1, 0);
    Vector normal(0, 0, 1);
    std::vector<double> numbers;
    std::vector<std::pair<double, std::string>> ordered;
    std::vector<Vector> positions;
    bool rescaleVaries = false;
    const std::string firstOrientation = value(files.front(), OrientationTag);
    for (const std::string & file : files)
    {
      const std::string tilt = value(file, TiltTag);
      if (!tilt.empty() && (!Numbers(tilt, 1, numbers) || std::abs(numbers[0]) > 1e-3))
      {
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": gantry tilt of " << tilt << " degrees in "
                           << file << " (tilted series are not supported)");
      }
      rescaleVaries = rescaleVaries || value(file, InterceptTag) != value(files.front(), InterceptTag) ||
                      value(file, SlopeTag) != value(files.front(), SlopeTag);
    }
    if (files.size() > 1 || !firstOrientation.empty())
    {
      if (!Numbers(firstOrientation, 6, numbers))
      {
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << files.front()
                           << " has no valid image orientation");
      }
      row = Vector(numbers[0], numbers[1], numbers[2]);
      column = Vector(numbers[3], numbers[4], numbers[5]);
      if (row.magnitude() < 1e-6 || column.magnitude() < 1e-6 ||
          std::abs(dot_product(row.normalize(), column.normalize())) > 1e-3)
      {
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << files.front()
                           << " has an image orientation whose axes are not orthogonal");
      }
      normal = vnl_cross_3d(row, column);
    }
    for (const std::string & file : files)
    {
      std::vector<double> orientation;
      if (files.size() > 1 &&
          (!Numbers(value(file, OrientationTag), 6, orientation) ||
           std::abs(dot_product(Vector(orientation[0], orientation[1], orientation[2]).normalize(), row)) < 1 - 1e-4 ||
           std::abs(dot_product(Vector(orientation[3], orientation[4], orientation[5]).normalize(), column)) <
             1 - 1e-4))
      {
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << file
                           << " has another image orientation than the first slice");
      }
      const std::string position = value(file, PositionTag);
      if (!Numbers(position, 3, numbers))
      {
        if (files.size() > 1)
        {
          vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << file
                             << " has no valid image position");
        }
        numbers = { 0.0, 0.0, 0.0 };
      }
      const Vector p(numbers[0], numbers[1], numbers[2]);
      ordered.emplace_back(dot_product(p, normal), file);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto & a, const auto & b) { return a.first < b.first; });
    files.clear();
    for (const auto & entry : ordered)
    {
      files.push_back(entry.second);
      Numbers(value(entry.second, PositionTag), 3, numbers);
      positions.emplace_back(numbers.size() == 3 ? Vector(numbers[0], numbers[1], numbers[2]) : Vector(0, 0, 0));
    }
    double sliceSpacing = 0.0;
    Vector sliceAxis = normal;
    if (files.size() > 1)
    {
      const double length = ordered.back().first - ordered.front().first;
      sliceSpacing = length / static_cast<double>(files.size() - 1);
      const double tolerance = std::max(MinimumSpacingTolerance, RelativeSpacingTolerance * sliceSpacing);
      for (std::size_t i = 0; i + 1 < files.size(); ++i)
      {
        if (ordered[i + 1].first - ordered[i].first < MinimumSpacingTolerance)
        {
          vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << files[i] << " and " << files[i + 1]
                             << " lie at the same position");
        }
      }
      for (std::size_t i = 0; i + 1 < files.size(); ++i)
      {
        const double step = ordered[i + 1].first - ordered[i].first;
        if (std::abs(step - sliceSpacing) > tolerance)
        {
          vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": non-uniform slice spacing (" << step
                             << " mm between " << files[i] << " and " << files[i + 1] << ", " << sliceSpacing
                             << " mm on average)");
        }
        const Vector lateral = positions[i + 1] - positions[i] - step * normal;
        if (lateral.magnitude() > tolerance)
        {
          vemoExceptionMacro(<< "cannot read DICOM series \"" << path
                             << "\": the slice positions do not run along "
                                "the slice normal (gantry tilt; tilted series are not supported)");
        }
      }
    }

    // The voxels.
    using C = itk::IOComponentEnum;
    const C type = rescaleVaries ? C::FLOAT : io->GetComponentType();
    itk::Vector<double, 3> itkSpacing;
    Image::Pointer image;
    const auto read = [&](auto zero)
    {
      using T = decltype(zero);
      image = ReadSlices<T>(files, io, itkSpacing);
    };
    switch (type)
    {
      case C::CHAR:
        read(char{});
        break;
      case C::UCHAR:
        read(static_cast<unsigned char>(0));
        break;
      case C::SHORT:
        read(short{});
        break;
      case C::USHORT:
        read(static_cast<unsigned short>(0));
        break;
      case C::INT:
        read(int{});
        break;
      case C::UINT:
        read(static_cast<unsigned int>(0));
        break;
      case C::FLOAT:
        read(float{});
        break;
      case C::DOUBLE:
        read(double{});
        break;
      default:
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": unsupported voxel type "
                           << io->GetComponentTypeAsString(io->GetComponentType()));
    }
    Vector3D spacing;
    spacing[0] = itkSpacing[0];
    spacing[1] = itkSpacing[1];
    spacing[2] = files.size() > 1 ? sliceSpacing : itkSpacing[2];
    Matrix3D matrix;
    const Vector axes[3] = { row, column, sliceAxis };
    for (unsigned int r = 0; r < 3; ++r)
    {
      for (unsigned int c = 0; c < 3; ++c)
      {
        if (!std::isfinite(spacing[c]) || spacing[c] <= 0.0)
        {
          vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": spacing " << c << " (" << spacing[c]
                             << ") is not a positive finite number");
        }
        matrix[r][c] = axes[c][r] * spacing[c];
      }
    }
    Point3D origin;
    for (unsigned int a = 0; a < 3; ++a)
    {
      origin[a] = positions.front()[a];
    }
    image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
    image->GetTimeGeometry()->InitializeEvenlyTimed(image->GetGeometry(0), 1);
    m_SliceFiles = files;
    this->GetOutput()->Graft(image);
    // Who the series shows, for the views and pictures (see PatientInfo).
    itk::MetaDataDictionary & dictionary = this->GetOutput()->GetMetaDataDictionary();
    itk::EncapsulateMetaData<std::string>(
      dictionary, PatientInfo::NameKey, PatientInfo::ReadableName(value(files.front(), PatientNameTag)));
    itk::EncapsulateMetaData<std::string>(dictionary, PatientInfo::IdKey, value(files.front(), PatientIdTag));
  }
  catch (const itk::ExceptionObject & exception)
  {
    const std::string description = exception.GetDescription();
    if (description.find(path) != std::string::npos && description.find('\n') == std::string::npos)
    {
      throw;
    }
    ornlog_error << description;
    std::string text = ExceptionText(exception);
    vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << text.substr(0, text.find('\n')));
  }
}

void
DicomSeriesReader::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << this->GetFileName() << "\n";
  os << indent << "SeriesUID: " << m_SeriesUID << "\n";
  os << indent << "Slices: " << m_SliceFiles.size() << "\n";
}
} // namespace vemo
