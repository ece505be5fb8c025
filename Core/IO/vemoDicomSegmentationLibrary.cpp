/*
 * Gives the DICOM segmentation calls as a table of function pointers. Inside the library, the
 * table is exported under a C name. In the program, Get opens the library under a mutex and caches
 * the table.
 */
#include "vemoDicomSegmentationLibrary.h"

#include <mutex>

#include "vemoDicomLibrary.h"

namespace vemo
{
#ifdef VEMO_DICOM_LIBRARY_PART
namespace
{
const DicomSegmentationLibrary::Functions Functions{ &DicomSegmentationLibrary::ParseFile,
                                                     &DicomSegmentationLibrary::EncodeFile };
} // namespace
#else
const DicomSegmentationLibrary::Functions &
DicomSegmentationLibrary::Get()
{
  // Opened once; a failed opening is tried again on the next call.
  static std::mutex mutex;
  static const Functions * functions = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!functions)
  {
    // The library's opaque pointer is taken as the table it exports.
    functions = static_cast<const Functions *>(DicomLibrary::Open("libVemoHXDicom.so"));
  }
  return *functions;
}
#endif
} // namespace vemo

#ifdef VEMO_DICOM_LIBRARY_PART
// extern "C" keeps the name unmangled and default visibility exports it.
extern "C" __attribute__((visibility("default"))) const void *
vemoDicomLibraryFunctions()
{
  return &vemo::Functions;
}
#endif
