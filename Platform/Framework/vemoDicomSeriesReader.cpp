/*
 * Reads one DICOM image series, named by a folder, a file in it or a DICOMDIR, into a 3D image.
 * GenerateData clears the state of the last read and calls Read. Read scans the header of each
 * regular file of the folder in child processes (ScanFiles), follows a DICOMDIR's references when
 * the DICOMDIR stands for the folder, and groups and ranks the image files by series
 * (CandidateSeries). Candidates are checked and planned in turn (CheckPixelData, PlanSeries) until
 * one can be placed as a volume; then SkipOthers records why every other file is left out and
 * ReadVoxels decodes the voxels into one buffer. m_SeriesUIDs, m_SkippedFiles and m_SliceFiles are
 * filled along the way, and progress runs from 0 to 0.1 while scanning and from 0.1 to 1 while
 * decoding.
 */
#include "vemoDicomSeriesReader.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include <itkMetaDataObject.h>

#include "vemoDicomFileScan.h"
#include "vemoDicomLibrary.h"
#include "vemoDicomSliceGeometry.h"
#include "vemoDicomVoxelDecoder.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoIsolatedScan.h"
#include "vemoLoadingProgress.h"
#include "vemoLogger.h"
#include "vemoPatientInfo.h"
#include "vemoStandardStreamCapture.h"

namespace vemo
{
/** A file and what scanning it gave. */
struct DicomSeriesReader::Scanned
{
  // The path as listed or as resolved from a DICOMDIR, not made canonical.
  std::string file;
  // True only when the scan returned exactly one record and that record decoded into info; info
  // means nothing otherwise.
  bool scanned = false;
  std::string failure; ///< why the scan failed
  DicomFileInfo info;
};

/** The image files of one series instance UID and image size. */
struct DicomSeriesReader::Series
{
  // The KeyOf string shared by all files of the group.
  std::string key;
  std::string uid;
  bool localizer = false;
  std::size_t slices = 0; ///< files times frames
  // Pointers into the vector of Scanned given to CandidateSeries; they stay valid only while that
  // vector lives unchanged.
  std::vector<const Scanned *> files;
};

namespace
{
// Two SOP classes that carry pixels but are kept out of the image series by IsImageStorage.
const char * const RtDoseStorage = "1.2.840.10008.5.1.4.1.1.481.2";
const char * const SegmentationStorage = "1.2.840.10008.5.1.4.1.1.66.4";

// Falls back to the path as given when weakly_canonical fails, so comparisons still work on that
// spelling.
std::string
Canonical(const std::string & path)
{
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

bool
StartsWith(const std::string & text, const std::string & start)
{
  // When text is shorter than start, compare sees only the shorter text and gives nonzero, so the
  // result is false.
  return text.compare(0, start.size(), start) == 0;
}

/** What a SOP class is, for the reasons of skipped files. */
std::string
SopClassName(const std::string & uid)
{
  // A function-local static, built once on first call.
  static const std::map<std::string, std::string> names = {
    { RtDoseStorage, "RT Dose" },
    { "1.2.840.10008.5.1.4.1.1.481.3", "RT Structure Set" },
    { "1.2.840.10008.5.1.4.1.1.481.5", "RT Plan" },
    { SegmentationStorage, "segmentation" },
    { "1.2.840.10008.5.1.4.1.1.66", "raw data" },
    { "1.2.840.10008.5.1.4.1.1.66.1", "spatial registration" },
    { "1.2.840.10008.5.1.4.1.1.104.1", "encapsulated PDF" },
    { "1.2.840.10008.1.3.10", "DICOMDIR" },
  };
  const auto found = names.find(uid);
  if (found != names.end())
  {
    return found->second;
  }
  // Whole families of SOP classes share these prefixes, so they are matched by prefix after the
  // exact lookup fails.
  if (StartsWith(uid, "1.2.840.10008.5.1.4.1.1.88."))
  {
    return "structured report";
  }
  if (StartsWith(uid, "1.2.840.10008.5.1.4.1.1.11."))
  {
    return "presentation state";
  }
  return uid.empty() ? std::string("no SOP class") : "SOP class " + uid;
}

/** Image files whose voxels are no image to plan on: read by other readers (segmentations) or not at all. */
bool
IsImageStorage(const DicomFileInfo & info)
{
  return info.hasPixels && !info.isDirectory && info.sopClassUid != RtDoseStorage &&
         info.sopClassUid != SegmentationStorage;
}

bool
IsLocalizer(const DicomFileInfo & info)
{
  // Case-insensitive substring match on a copy, so an image type such as
  // "ORIGINAL\PRIMARY\localizer" counts.
  std::string type = info.imageType;
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
  return type.find("LOCALIZER") != std::string::npos;
}

/** The series key of an image file: series instance UID, size and whether it is a localizer. */
std::string
KeyOf(const DicomFileInfo & info)
{
  // Example: series UID "1.2.3", 512 columns, 256 rows, a localizer gives
  // "1.2.3|512x256|localizer"; files of one UID with different sizes therefore form separate
  // groups.
  return info.seriesUid + "|" + std::to_string(info.columns) + "x" + std::to_string(info.rows) +
         (IsLocalizer(info) ? "|localizer" : "");
}

std::size_t
SliceCount(const DicomFileInfo & info)
{
  // A file without a frame count (zero) counts as one slice.
  return std::max<std::size_t>(1, info.numberOfFrames);
}

/** `id` (components joined by '/') as a file inside `folder`; false, with
 * the reason, when it would leave the folder or names no file. Components
 * are matched regardless of case when the exact name is not there (media
 * write them in capitals). */
bool
ResolveInside(const std::string & folder, const std::string & id, std::string & resolved, std::string & reason)
{
  std::vector<std::string> components;
  std::istringstream in(id);
  // A leading '/' yields an empty first component, so absolute references are rejected along with
  // "." and "..".
  for (std::string component; std::getline(in, component, '/');)
  {
    if (component.empty() || component == "." || component == "..")
    {
      reason = "a reference of the DICOMDIR that leaves its folder (\"" + id + "\")";
      return false;
    }
    components.push_back(component);
  }
  std::filesystem::path path(folder);
  std::error_code error;
  for (const std::string & component : components)
  {
    std::filesystem::path next = path / component;
    // When the exact name is missing, the folder is searched for a case-insensitive match; if none
    // matches, next keeps the missing path and the regular-file check below rejects it.
    if (!std::filesystem::exists(next, error))
    {
      std::string lower = component;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      for (const auto & entry : std::filesystem::directory_iterator(path, error))
      {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == lower)
        {
          next = entry.path();
          break;
        }
      }
    }
    path = next;
  }
  // Comparing canonical forms catches links that lead out of the folder; the appended "/" keeps a
  // base such as "/data/ab" from matching "/data/abc".
  const std::string base = Canonical(folder);
  const std::string real = Canonical(path.string());
  if (!StartsWith(real, base + "/"))
  {
    reason = "a reference of the DICOMDIR to a file outside its folder (\"" + id + "\")";
    return false;
  }
  if (!std::filesystem::is_regular_file(real, error))
  {
    reason = "a reference of the DICOMDIR to no file (\"" + id + "\")";
    return false;
  }
  // The spelling found on disk is returned, not the canonical one.
  resolved = path.string();
  return true;
}

/** The regular files of a folder (not its subfolders), sorted by name. */
std::vector<std::string>
FilesOf(const std::string & folder)
{
  std::vector<std::string> files;
  std::error_code error;
  // Errors are swallowed: a folder that cannot be listed gives no files.
  for (const auto & entry : std::filesystem::directory_iterator(folder, error))
  {
    std::error_code typeError;
    if (entry.is_regular_file(typeError))
    {
      files.push_back(entry.path().string());
    }
  }
  // Sorting by full path makes the scan order, and with it the order of series and their
  // tie-breaks, the same on every run.
  std::sort(files.begin(), files.end());
  return files;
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
  // A folder is accepted without looking into it.
  if (std::filesystem::is_directory(fileName, error))
  {
    return true;
  }
  for (const char * extension : { ".dcm", ".dicom", ".ima" })
  {
    // A matching extension is enough; the file is not opened or checked for existence.
    if (HasExtension(fileName, extension, true))
    {
      return true;
    }
  }
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    return false;
  }
  if (std::filesystem::path(fileName).filename() == "DICOMDIR")
  {
    return true;
  }
  // A DICOM Part 10 file holds a 128-byte preamble followed by "DICM"; files shorter than 132
  // bytes fail the read and give false.
  std::ifstream in(fileName, std::ios::binary);
  char preamble[132] = {};
  return in.read(preamble, sizeof(preamble)) && std::string(preamble + 128, 4) == "DICM";
}

std::string
DicomSeriesReader::GetSkippedFilesSummary() const
{
  if (m_SkippedFiles.empty())
  {
    return std::string();
  }
  // Counts per reason, then ordered by count descending; stable_sort keeps the map's alphabetical
  // order among equal counts. Example: 3 "another series" and 1 "a DICOMDIR" give "4 files
  // skipped: 3 another series, 1 a DICOMDIR".
  std::map<std::string, std::size_t> counts;
  for (const SkippedFile & skipped : m_SkippedFiles)
  {
    ++counts[skipped.reason];
  }
  std::vector<std::pair<std::string, std::size_t>> ordered(counts.begin(), counts.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto & a, const auto & b) { return a.second > b.second; });
  std::string text =
    std::to_string(m_SkippedFiles.size()) + (m_SkippedFiles.size() == 1 ? " file" : " files") + " skipped: ";
  for (std::size_t i = 0; i < ordered.size(); ++i)
  {
    text += (i > 0 ? ", " : "") + std::to_string(ordered[i].second) + " " + ordered[i].first;
  }
  return text;
}

void
DicomSeriesReader::Skip(const std::string & file, const std::string & reason, bool failure)
{
  m_SkippedFiles.push_back({ file, reason });
  // Files that could not be read are logged as warnings; files left out on purpose only at info
  // level.
  if (failure)
  {
    ornlog_at(Logger::Level::Warning, SourcePath(__FILE__), __LINE__, __func__)
      << "DICOM: skipped " << file << ": " << reason;
  }
  else
  {
    ornlog_info << "DICOM: skipped " << file << ": " << reason;
  }
}

std::vector<DicomSeriesReader::Scanned>
DicomSeriesReader::ScanFiles(const std::vector<std::string> & files) const
{
  // One entry per input file, in input order; the outcomes of the scan are indexed the same way.
  std::vector<Scanned> scanned(files.size());
  auto scan = IsolatedScan::New();
  // A header may declare lengths its file does not hold, and the library
  // allocates them before it finds the file short: a small margin plus four
  // times the file, no more.
  std::vector<std::uint64_t> sizes(files.size(), 0);
  for (std::size_t i = 0; i < files.size(); ++i)
  {
    std::error_code error;
    sizes[i] = std::filesystem::file_size(files[i], error);
    scanned[i].file = files[i];
  }
  // Example: a 10 MiB file is allowed 128 MiB + 40 MiB = 168 MiB.
  scan->SetAllowance([&sizes](std::size_t i) { return (std::uint64_t{ 128 } << 20) + 4 * sizes[i]; });
  scan->SetSecondsPerItem(60);
  // Headers of a large folder are scanned on every core; a few files are not worth a second child.
  scan->SetNumberOfProcesses(files.size() >= 16 ? std::max(1u, std::thread::hardware_concurrency()) : 1u);
  // The header scan fills the first tenth of the loading progress.
  scan->SetProgress([](std::size_t ended, std::size_t count) { LoadingProgress::Report(0.1 * ended / count); });
  // The DICOM library is opened here, once, and not in each child.
  DicomLibrary::Get();
  const auto start = std::chrono::steady_clock::now();
  // Each child scans one file and sends exactly one encoded record back.
  const auto outcomes = scan->Run(files.size(),
                                  [&files](std::size_t i, const IsolatedScan::Send & send)
                                  { send(DicomFileScan::Scan(files[i]).Encode()); });
  ornlog_info << "DICOM: scanned " << files.size() << " files in "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s";
  for (std::size_t i = 0; i < files.size(); ++i)
  {
    const IsolatedScan::Outcome & outcome = outcomes[i];
    if (outcome.Done() && outcome.records.size() == 1 && scanned[i].info.Decode(outcome.records.front()))
    {
      scanned[i].scanned = true;
    }
    else if (outcome.failure == IsolatedScan::Failure::Error)
    {
      std::string reason = outcome.reason;
      // "itk::ERROR: " is 12 characters long; it and everything before it are dropped from the
      // reason.
      const auto error = reason.find("itk::ERROR: ");
      scanned[i].failure = error == std::string::npos ? reason : reason.substr(error + 12);
    }
    else if (outcome.failure == IsolatedScan::Failure::Memory)
    {
      scanned[i].failure = "the DICOM library fails on it (it declares more data than it holds)";
    }
    else
    {
      scanned[i].failure =
        "the DICOM library fails on it (" + (outcome.reason.empty() ? std::string("no answer") : outcome.reason) + ")";
    }
  }
  return scanned;
}

std::vector<std::string>
DicomSeriesReader::ReferencedFiles(const Scanned & directory)
{
  // A bare file name has an empty parent, so the current folder is used.
  std::string folder = std::filesystem::path(directory.file).parent_path().string();
  if (folder.empty())
  {
    folder = ".";
  }
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (const std::string & id : directory.info.referencedFiles)
  {
    std::string resolved;
    std::string reason;
    if (!ResolveInside(folder, id, resolved, reason))
    {
      // Each rejected reference is recorded against the DICOMDIR itself, so one DICOMDIR can
      // appear several times among the skipped files.
      this->Skip(directory.file, reason, true);
      continue;
    }
    // References naming the same file by different spellings are kept once, in their first
    // spelling and order.
    if (seen.insert(Canonical(resolved)).second)
    {
      files.push_back(resolved);
    }
  }
  return files;
}

std::vector<DicomSeriesReader::Series>
DicomSeriesReader::CandidateSeries(const std::vector<Scanned> & scanned,
                                   const std::string & named,
                                   const std::string & path)
{
  // Image files by series key, in the order of the scan.
  std::map<std::string, Series> groups;
  // The map finds a group by key; keys keeps the groups in first-seen order for the listing and
  // the sort.
  std::vector<std::string> keys;
  std::string namedKey;
  const std::string namedCanonical = named.empty() ? std::string() : Canonical(named);
  for (const Scanned & file : scanned)
  {
    const bool isNamed = !named.empty() && Canonical(file.file) == namedCanonical;
    // A named file that cannot be read, or holds no image, is an error at once rather than a
    // reason to read some other series.
    if (isNamed && !file.scanned)
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << file.failure);
    }
    if (!file.scanned || !IsImageStorage(file.info))
    {
      if (isNamed)
      {
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": the file holds no image ("
                           << SopClassName(file.info.sopClassUid) << ")");
      }
      continue;
    }
    const std::string key = KeyOf(file.info);
    // operator[] creates an empty Series; the first file of a group fills its identity fields.
    Series & series = groups[key];
    if (series.files.empty())
    {
      keys.push_back(key);
      series.key = key;
      series.uid = file.info.seriesUid;
      series.localizer = IsLocalizer(file.info);
    }
    series.files.push_back(&file);
    series.slices += SliceCount(file.info);
    if (isNamed)
    {
      namedKey = key;
    }
  }
  for (const std::string & key : keys)
  {
    // Distinct series UIDs in scan order; a UID split over several sizes is listed once.
    if (std::find(m_SeriesUIDs.begin(), m_SeriesUIDs.end(), groups[key].uid) == m_SeriesUIDs.end())
    {
      m_SeriesUIDs.push_back(groups[key].uid);
    }
  }
  // The named file's group is read directly only when no series UID was asked for; an asked-for
  // UID outranks the named file.
  if (!namedKey.empty() && m_SeriesUID.empty())
  {
    return { groups[namedKey] };
  }
  // Series proper before localizers, more slices first, then by identifier.
  std::vector<Series> candidates;
  for (const std::string & key : keys)
  {
    if (m_SeriesUID.empty() || groups[key].uid == m_SeriesUID)
    {
      candidates.push_back(groups[key]);
    }
  }
  // Example: a localizer of 3 slices and series of 40 and 120 slices are ordered 120, 40, then the
  // localizer; equal counts fall back to the key string.
  std::sort(candidates.begin(),
            candidates.end(),
            [](const Series & a, const Series & b)
            {
              if (a.localizer != b.localizer)
              {
                return b.localizer;
              }
              return a.slices != b.slices ? a.slices > b.slices : a.key < b.key;
            });
  // Only a given UID that matches nothing throws here; with no UID given an empty list is returned
  // and Read reports it.
  if (!m_SeriesUID.empty() && candidates.empty())
  {
    std::string known;
    for (const auto & uid : m_SeriesUIDs)
    {
      known += (known.empty() ? "" : ", ") + uid;
    }
    vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": no series " << m_SeriesUID
                       << " (the folder holds " << (known.empty() ? std::string("none") : known) << ")");
  }
  return candidates;
}

void
DicomSeriesReader::SkipOthers(const std::vector<Scanned> & scanned, const Series & chosen, const std::string & path)
{
  // One log line per file, one per other series.
  std::map<std::string, std::size_t> otherSeries;
  // The branches are tried in order, so a file gets the first reason that fits it, and files of
  // the chosen group get none.
  for (const Scanned & file : scanned)
  {
    if (!file.scanned)
    {
      this->Skip(file.file, file.failure, true);
    }
    else if (file.info.isDirectory)
    {
      this->Skip(file.file, "a DICOMDIR", false);
    }
    else if (!file.info.hasPixels)
    {
      this->Skip(file.file, "no image (" + SopClassName(file.info.sopClassUid) + ")", false);
    }
    else if (!IsImageStorage(file.info))
    {
      this->Skip(file.file, SopClassName(file.info.sopClassUid) + " (no image series)", false);
    }
    else if (KeyOf(file.info) == chosen.key)
    {
      continue;
    }
    else if (file.info.seriesUid != chosen.uid)
    {
      // Pushed without Skip so files of other series get no log line each, only the summary per
      // series below.
      m_SkippedFiles.push_back({ file.file, "another series" });
      ++otherSeries[file.info.seriesUid];
    }
    else if (IsLocalizer(file.info))
    {
      this->Skip(file.file, "a localizer (scout) image", false);
    }
    else
    {
      this->Skip(file.file, "an image of another size than the series' slices", false);
    }
  }
  for (const auto & other : otherSeries)
  {
    ornlog_info << "DICOM: skipped " << other.second << (other.second == 1 ? " file" : " files") << " of series "
                << other.first << " in \"" << path << "\" (reading " << (chosen.uid.empty() ? "none" : chosen.uid)
                << ")";
  }
}

/** What reading a series takes: its slices in order, their geometry and the voxel type. */
struct DicomSeriesReader::Plan
{
  // One entry per frame of every file; file and index point back to the file in series.files and
  // its frame.
  std::vector<DicomSliceGeometry::Slice> slices;
  DicomSliceGeometry geometry;
  PixelType type;
  std::uint64_t bytes = 0;
};

namespace
{
std::string
WithoutErrorPrefix(const std::string & text)
{
  // Example: "x itk::ERROR: bad slope" becomes "bad slope".
  const auto error = text.find("itk::ERROR: ");
  return error == std::string::npos ? text : text.substr(error + 12);
}

/** Runs `decode` on items 0 to count - 1 in `threads` threads of this
 * process, with outcomes as IsolatedScan gives them: for uncompressed files,
 * which DicomVoxelDecoder reads by itself, without the DICOM library. The
 * calling thread waits and reports the progress each time items have ended;
 * when the loading is cancelled there, the threads stop after their current
 * item and the cancel is thrown. */
std::vector<IsolatedScan::Outcome>
DecodeInThreads(std::size_t count, unsigned int threads, const std::function<std::string(std::size_t)> & decode)
{
  std::vector<IsolatedScan::Outcome> outcomes(count);
  // next hands out item numbers; each worker takes the next one until count is reached or stop is
  // set.
  std::atomic<std::size_t> next{ 0 };
  std::atomic<bool> stop{ false };
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t ended = 0;
  auto work = [&]
  {
    // stop is checked only before a new item, so a running decode always finishes.
    for (std::size_t item = next++; item < count && !stop; item = next++)
    {
      IsolatedScan::Outcome & outcome = outcomes[item];
      try
      {
        outcome.records.push_back(decode(item));
      }
      catch (const itk::ExceptionObject & exception)
      {
        outcome.failure = IsolatedScan::Failure::Error;
        outcome.reason = exception.GetDescription();
      }
      catch (const std::exception & exception)
      {
        outcome.failure = IsolatedScan::Failure::Error;
        outcome.reason = exception.what();
      }
      {
        // ended changes under the mutex so the waiting predicate sees a consistent value; the
        // notify follows the unlock.
        const std::lock_guard<std::mutex> lock(mutex);
        ++ended;
      }
      changed.notify_one();
    }
  };
  std::vector<std::thread> pool;
  // Thread creation may fail partway; the threads already made share all items.
  for (unsigned int t = 0; t < threads; ++t)
  {
    try
    {
      pool.emplace_back(work);
    }
    catch (const std::system_error &) // no more threads: the others do the work
    {
      break;
    }
  }
  auto joinAll = [&pool]
  {
    for (std::thread & thread : pool)
    {
      thread.join();
    }
  };
  // With no thread at all, the calling thread does every item itself; the wait loop then finds all
  // items ended.
  if (pool.empty())
  {
    work();
  }
  try
  {
    std::size_t reported = 0;
    while (reported < count)
    {
      {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits until at least one more item has ended, then reports everything ended since the
        // last report in one step.
        changed.wait(lock, [&] { return ended != reported; });
        reported = ended;
      }
      // Example: 5 of 20 items ended gives 0.1 + 0.9 × 0.25 = 0.325.
      LoadingProgress::Report(0.1 + 0.9 * double(reported) / double(count));
    }
    // A cancel asked for at the last report still counts.
    LoadingProgress::Report(1.0);
  }
  catch (...)
  {
    // A throw from a progress report stops the workers and waits for them before passing it on,
    // since they use this frame's locals.
    stop = true;
    joinAll();
    throw;
  }
  joinAll();
  return outcomes;
}

} // namespace

void
DicomSeriesReader::CheckPixelData(const Series & series, const std::string & path) const
{
  for (const Scanned * file : series.files)
  {
    // Only pixel data faults of files whose format is accepted throw here; format faults are left
    // to PlanSeries, so that another series can be tried.
    const std::string format = DicomVoxelDecoder::FormatFault(file->info);
    if (format.empty() && !file->info.pixelDataFault.empty())
    {
      const std::string & fault = file->info.pixelDataFault;
      // A fault phrased as "holds …" reads on from the file name; any other is introduced as
      // damage.
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << file->file << " "
                         << (StartsWith(fault, "holds") ? "" : "is damaged: ") << fault);
    }
  }
}

DicomSeriesReader::Plan
DicomSeriesReader::PlanSeries(const Series & series) const
{
  // The files must hold their voxels in a form this reader takes.
  const DicomFileInfo & first = series.files.front()->info;
  Plan plan;
  bool rescaleVaries = false;
  for (std::size_t f = 0; f < series.files.size(); ++f)
  {
    const Scanned & file = *series.files[f];
    const DicomFileInfo & info = file.info;
    const std::string format = DicomVoxelDecoder::FormatFault(info);
    if (!format.empty())
    {
      vemoGenericExceptionMacro(<< file.file << ": " << format);
    }
    // Every file must store its voxels with the first file's bit layout, since all are decoded
    // into one buffer of one type.
    if (info.bitsAllocated != first.bitsAllocated || info.pixelRepresentation != first.pixelRepresentation ||
        info.bitsStored != first.bitsStored)
    {
      vemoGenericExceptionMacro(<< file.file << " stores its voxels in another format than "
                                << series.files.front()->file);
    }
    if (info.numberOfFrames > 1 && (!info.functionalGroups || info.frames.size() != info.numberOfFrames))
    {
      vemoGenericExceptionMacro(
        << file.file << " holds " << info.numberOfFrames
        << " frames without a position for each (single-frame slices or an enhanced multi-frame "
           "image expected)");
    }
    for (unsigned int k = 0; k < info.numberOfFrames; ++k)
    {
      DicomSliceGeometry::Slice slice;
      slice.frame = info.frames[k];
      slice.tilt = info.tilt;
      slice.name = info.numberOfFrames > 1 ? file.file + ", frame " + std::to_string(k + 1) : file.file;
      slice.file = f;
      slice.index = k;
      // Set when any frame's slope or intercept differs from the first frame's; VoxelType then
      // takes it into account.
      rescaleVaries = rescaleVaries || slice.frame.slope != first.frames.front().slope ||
                      slice.frame.intercept != first.frames.front().intercept;
      plan.slices.push_back(slice);
    }
  }
  // Any exception thrown in PlanSeries makes Read move on to the next candidate series.
  plan.geometry.Place(plan.slices);
  plan.type = DicomVoxelDecoder::VoxelType(first, rescaleVaries);
  plan.bytes = plan.type.GetSize();
  // Voxel size times columns, rows and slices; once the product passes the limit it is multiplied
  // no further. Example: 2-byte voxels, 512 × 512 × 300 give 157286400 bytes.
  for (const std::uint64_t extent :
       { std::uint64_t(first.columns), std::uint64_t(first.rows), std::uint64_t(plan.slices.size()) })
  {
    plan.bytes = plan.bytes > ImageFileHeaderCheck::MaxVoxelBytes ? plan.bytes : plan.bytes * extent;
  }
  if (plan.bytes > ImageFileHeaderCheck::MaxVoxelBytes)
  {
    vemoGenericExceptionMacro(<< plan.bytes << " bytes of voxels are more than "
                              << ImageFileHeaderCheck::MaxVoxelBytes);
  }
  return plan;
}

void
DicomSeriesReader::ReadVoxels(const Series & series, const Plan & plan, const std::string & path)
{
  const DicomFileInfo & first = series.files.front()->info;
  const unsigned int dimensions[3] = { first.columns, first.rows, static_cast<unsigned int>(plan.slices.size()) };

  // Where each frame goes; then the voxels, decoded once, in child
  // processes, straight into the image's memory.
  const std::size_t sliceVoxels = std::size_t(first.columns) * first.rows;
  const std::size_t voxels = sliceVoxels * plan.slices.size();
  // sliceOfFrame maps each frame of a file to its slice in the volume: if plan.slices[0] is frame
  // 2 of file 1, targets[1].sliceOfFrame[2] is 0.
  std::vector<DicomVoxelDecoder::Target> targets(series.files.size());
  for (std::size_t f = 0; f < series.files.size(); ++f)
  {
    targets[f].sliceVoxels = sliceVoxels;
    targets[f].sliceOfFrame.assign(series.files[f]->info.numberOfFrames, 0);
  }
  for (std::size_t s = 0; s < plan.slices.size(); ++s)
  {
    targets[plan.slices[s].file].sliceOfFrame[plan.slices[s].index] = s;
  }
  // Uncompressed voxels are read by this class's own code, never by the
  // DICOM library: threads of this process read them into private memory.
  // All others are decoded by the library in child processes, into memory
  // shared with them.
  bool inProcess = true;
  // Threads are used only when every file has a raw pixel offset; a single file without one sends
  // the whole series to child processes.
  for (const Scanned * file : series.files)
  {
    inProcess = inProcess && file->info.rawPixelOffset > 0;
  }
  // Zero decoders means one per core; workers is then clamped to between one and the number of
  // files.
  const unsigned int decoders = m_NumberOfDecoders > 0 ? m_NumberOfDecoders : std::thread::hardware_concurrency();
  const auto workers =
    static_cast<unsigned int>(std::max<std::size_t>(1, std::min<std::size_t>(decoders, series.files.size())));
  auto decode = IsolatedScan::New();
  decode->SetNumberOfProcesses(workers);
  decode->SetAllowance(
    [&series, sliceVoxels](std::size_t f)
    {
      std::error_code error;
      const std::uint64_t size = std::filesystem::file_size(series.files[f]->file, error);
      // Example: a 1 MiB single-frame file of 512 × 512 is allowed 128 MiB + 4 MiB + 16 × 262144
      // bytes, that is 136 MiB.
      return (std::uint64_t{ 128 } << 20) + 4 * size + 16 * sliceVoxels * SliceCount(series.files[f]->info);
    });
  decode->SetProgress([](std::size_t ended, std::size_t count) { LoadingProgress::Report(0.1 + 0.9 * ended / count); });
  PixelType type = plan.type;
  ImageDataBuffer::Pointer buffer;
  // At most two passes: the second decodes again with the wider type found from the first pass's
  // range.
  for (int attempt = 0; attempt < 2; ++attempt)
  {
    buffer = nullptr; // a second attempt gives the first one's memory back first
    // Checked on each pass, since a wider type needs more bytes.
    if (type.GetSize() * voxels > ImageFileHeaderCheck::MaxVoxelBytes)
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << type.GetSize() * voxels
                         << " bytes of voxels are more than " << ImageFileHeaderCheck::MaxVoxelBytes);
    }
    // Threads write into private memory; child processes need shared memory for their writes to
    // reach this process.
    buffer =
      inProcess ? ImageDataBuffer::New(voxels * type.GetSize()) : ImageDataBuffer::NewShared(voxels * type.GetSize());
    for (auto & target : targets)
    {
      // All targets write into the one volume, each at the slices sliceOfFrame gives it.
      target.volume = buffer->GetPointer();
      target.type = type;
    }
    DicomLibrary::Get();
    const auto start = std::chrono::steady_clock::now();
    const auto decodeFile = [&](std::size_t f)
    { return DicomVoxelDecoder::Decode(series.files[f]->file, series.files[f]->info, targets[f]).Encode(); };
    const auto outcomes = inProcess
                            ? DecodeInThreads(series.files.size(), workers, decodeFile)
                            : decode->Run(series.files.size(),
                                          [&](std::size_t f, const IsolatedScan::Send & send) { send(decodeFile(f)); });
    ornlog_info << "DICOM: decoded " << series.files.size() << " files (" << voxels * type.GetSize() << " bytes of "
                << type.GetTypeAsString() << " voxels, " << workers << (inProcess ? " threads" : " child processes")
                << ") in " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s";
    // Collects the minimum and maximum rescaled values over all files.
    DicomVoxelDecoder::Range range;
    for (std::size_t f = 0; f < outcomes.size(); ++f)
    {
      DicomVoxelDecoder::Range fileRange;
      // Any file that fails to decode fails the whole read.
      if (!outcomes[f].Done() || outcomes[f].records.size() != 1 || !fileRange.Decode(outcomes[f].records.front()))
      {
        const std::string reason = WithoutErrorPrefix(outcomes[f].reason);
        vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << series.files[f]->file << ": "
                           << (outcomes[f].failure == IsolatedScan::Failure::Error
                                 ? reason
                                 : "the DICOM library fails on it while decoding (" +
                                     (reason.empty() ? std::string("no answer") : reason) + ")"));
      }
      range.Add(fileRange);
    }
    if (DicomVoxelDecoder::Holds(type, range))
    {
      break;
    }
    // The stored words hold values beyond the type chosen before they were
    // seen: decode once more into the type of their real range.
    const PixelType wider = DicomVoxelDecoder::TypeOfRange(range);
    ornlog_info << "DICOM: the rescaled values " << range.minimum << " to " << range.maximum << " do not fit "
                << type.GetTypeAsString() << " voxels; decoding again as " << wider.GetTypeAsString();
    type = wider;
  }
  auto image = Image::New();
  image->InitializeOnBuffer(type, 3, dimensions, buffer);
  Matrix3D matrix;
  Point3D origin;
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Column c of the index-to-world matrix is axis c scaled by spacing c; axes of the identity
      // with spacing (0.5, 0.5, 2) give diag(0.5, 0.5, 2).
      matrix[r][c] = plan.geometry.axes[c][r] * plan.geometry.spacing[c];
    }
    origin[r] = plan.geometry.origin[r];
  }
  image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  image->GetTimeGeometry()->InitializeEvenlyTimed(image->GetGeometry(0), 1);
  // The files in slice order, with consecutive repeats collapsed, so a multi-frame file stands
  // once for its run of slices.
  m_SliceFiles.clear();
  for (const auto & slice : plan.slices)
  {
    const std::string & file = series.files[slice.file]->file;
    if (m_SliceFiles.empty() || m_SliceFiles.back() != file)
    {
      m_SliceFiles.push_back(file);
    }
  }
  this->GetOutput()->Graft(image);
  // Who the series shows, for the views and pictures (see PatientInfo).
  itk::MetaDataDictionary & dictionary = this->GetOutput()->GetMetaDataDictionary();
  itk::EncapsulateMetaData<std::string>(dictionary, PatientInfo::NameKey, PatientInfo::ReadableName(first.patientName));
  itk::EncapsulateMetaData<std::string>(dictionary, PatientInfo::IdKey, first.patientId);
  // The tab-separated list, one line per skipped file, and its summary are written only when some
  // file was skipped.
  if (!m_SkippedFiles.empty())
  {
    std::string list;
    for (const SkippedFile & skipped : m_SkippedFiles)
    {
      list += skipped.file + "\t" + skipped.reason + "\n";
    }
    itk::EncapsulateMetaData<std::string>(dictionary, SkippedFilesSummaryKey, this->GetSkippedFilesSummary());
    itk::EncapsulateMetaData<std::string>(dictionary, SkippedFilesKey, list);
  }
}

void
DicomSeriesReader::GenerateData()
{
  const std::string & path = this->GetFileName();
  if (path.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  // Clearing here keeps a second read from adding to the results of the first.
  m_SeriesUIDs.clear();
  m_SliceFiles.clear();
  m_SkippedFiles.clear();
  std::error_code error;
  const bool isFolder = std::filesystem::is_directory(path, error);
  if (!isFolder && !std::filesystem::is_regular_file(path, error))
  {
    vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": no such file or folder");
  }
  // A named file still has its whole folder scanned, so the other files of its series are found.
  std::string folder = isFolder ? path : std::filesystem::path(path).parent_path().string();
  if (folder.empty())
  {
    folder = ".";
  }
  // The DICOM library reports what it does not like on the standard streams.
  const StandardStreamCapture capture("DICOM image IO");
  try
  {
    this->Read(path, folder, isFolder);
  }
  catch (const itk::ExceptionObject & exception)
  {
    const std::string description = exception.GetDescription();
    // Messages that already name the path pass through unchanged; others get the same prefix once.
    if (description.find(path) != std::string::npos)
    {
      throw;
    }
    const auto error = description.find("itk::ERROR: ");
    vemoExceptionMacro(<< "cannot read DICOM series \"" << path
                       << "\": " << (error == std::string::npos ? description : description.substr(error + 12)));
  }
}

void
DicomSeriesReader::Read(const std::string & path, const std::string & folder, bool isFolder)
{

  // The folder is scanned even when a single file is named; the named file is picked out of the
  // scan afterwards.
  std::vector<Scanned> scanned = this->ScanFiles(FilesOf(folder));
  std::string named = isFolder ? std::string() : path;
  // A DICOMDIR stands for the files it references: when it is named, or
  // when the folder holds no image besides it.
  const Scanned * directory = nullptr;
  bool hasImage = false;
  for (const Scanned & file : scanned)
  {
    hasImage = hasImage || (file.scanned && IsImageStorage(file.info));
    // Takes the first DICOMDIR found, replaced by the one that is the named file when that
    // appears.
    if (file.scanned && file.info.isDirectory &&
        (directory == nullptr || (!isFolder && Canonical(file.file) == Canonical(path))))
    {
      directory = &file;
    }
  }
  const bool namedDirectory = directory != nullptr && !isFolder && Canonical(directory->file) == Canonical(path);
  // A DICOMDIR is followed when it is the named file, or when a named folder holds no image
  // besides it.
  if (directory != nullptr && (namedDirectory || (isFolder && !hasImage)))
  {
    // A copy, since scanned is replaced below and directory points into it.
    const Scanned entry = *directory;
    const std::vector<std::string> referenced = this->ReferencedFiles(entry);
    if (referenced.empty())
    {
      vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": the DICOMDIR " << entry.file
                         << " references no file inside its folder");
    }
    scanned = this->ScanFiles(referenced);
    // The referenced files replace the folder's listing, so no single file is singled out any
    // more.
    named.clear();
  }
  const std::vector<Series> candidates = this->CandidateSeries(scanned, named, path);
  if (candidates.empty())
  {
    // An empty series as the chosen one gives every file a skip reason for the message below.
    this->SkipOthers(scanned, Series(), path);
    const std::string skipped = this->GetSkippedFilesSummary();
    vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": the folder holds no DICOM series"
                       << (skipped.empty() ? std::string() : " (" + skipped + ")"));
  }
  // The first series that can be placed in space as one volume; a damaged
  // file of it is an error, not a reason to read another series.
  std::string firstFault;
  for (const Series & series : candidates)
  {
    this->CheckPixelData(series, path);
    Plan plan;
    try
    {
      plan = this->PlanSeries(series);
    }
    catch (const itk::ExceptionObject & exception)
    {
      const std::string fault = WithoutErrorPrefix(exception.GetDescription());
      if (firstFault.empty())
      {
        firstFault = fault;
      }
      // The log line is written only when another candidate follows.
      if (&series != &candidates.back())
      {
        ornlog_info << "DICOM: series " << series.uid << " (" << series.slices << " slices) in \"" << path
                    << "\" is no volume (" << fault << "); trying the next";
      }
      continue;
    }
    this->SkipOthers(scanned, series, path);
    this->ReadVoxels(series, plan, path);
    return;
  }
  // No candidate could be placed; the files are recorded as skipped against the best-ranked one,
  // and its first fault is reported.
  this->SkipOthers(scanned, candidates.front(), path);
  vemoExceptionMacro(<< "cannot read DICOM series \"" << path << "\": " << firstFault);
}

void
DicomSeriesReader::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  // Only counts of the slice files and skipped files are printed, not the lists.
  os << indent << "FileName: " << this->GetFileName() << "\n";
  os << indent << "SeriesUID: " << m_SeriesUID << "\n";
  os << indent << "NumberOfDecoders: " << m_NumberOfDecoders << "\n";
  os << indent << "Slices: " << m_SliceFiles.size() << "\n";
  os << indent << "SkippedFiles: " << m_SkippedFiles.size() << "\n";
}
} // namespace vemo
