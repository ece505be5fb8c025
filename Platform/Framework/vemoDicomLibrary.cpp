/*
 * Loads the DICOM support library at run time and caches its table of calls. Open looks first
 * beside the shared library that holds this code, then on the loader's search path, and takes the
 * table from the exported entry function. Get does this once, under a mutex.
 */
#include "vemoDicomLibrary.h"

#include <filesystem>
#include <mutex>

#include <dlfcn.h>

#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** The folder of the shared library that holds this function. */
std::string
OwnFolder()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&OwnFolder), &info) == 0 || info.dli_fname == nullptr)
  {
    return std::string();
  }
  return std::filesystem::path(info.dli_fname).parent_path().string();
}
} // namespace

const void *
DicomLibrary::Open(const std::string & fileName)
{
  const std::string folder = OwnFolder();
  std::string reason;
  void * handle = nullptr;
  if (!folder.empty())
  {
    const std::string beside = (std::filesystem::path(folder) / fileName).string();
    std::error_code error;
    if (std::filesystem::exists(beside, error))
    {
      // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails
      // here and not at a later call.
      handle = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
      // When the file exists beside this library but fails to load, reason is set and the
      // search-path attempt is skipped, so the error names that failure.
      reason = handle ? std::string() : std::string(dlerror());
    }
  }
  if (!handle && reason.empty())
  {
    handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    reason = handle ? std::string() : std::string(dlerror());
  }
  if (!handle)
  {
    vemoGenericExceptionMacro(<< "cannot load the DICOM support library " << fileName << ": " << reason);
  }
  using Entry = const void * (*)();
  const auto entry = reinterpret_cast<Entry>(dlsym(handle, EntryName));
  const void * functions = entry ? entry() : nullptr;
  if (!functions)
  {
    vemoGenericExceptionMacro(<< "cannot load the DICOM support library " << fileName << ": it has no " << EntryName);
  }
  return functions;
}

const DicomLibrary::Functions &
DicomLibrary::Get()
{
  // Opened once; a failed opening is tried again on the next call, and
  // each caller gets the one-line error.
  static std::mutex mutex;
  static const Functions * functions = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (!functions)
  {
    // On failure Open throws before this assignment, which leaves functions null so the next call
    // tries again.
    functions = static_cast<const Functions *>(Open("libvemoFrameworkDicom.so"));
  }
  return *functions;
}
} // namespace vemo
