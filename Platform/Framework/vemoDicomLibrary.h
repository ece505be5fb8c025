#ifndef vemoDicomLibrary_h
#define vemoDicomLibrary_h

#include <cstddef>
#include <functional>
#include <string>

#include "vemoDicomFileInfo.h"

namespace vemo
{
/** The framework's calls into the DICOM library, kept in a library of their
 * own (libvemoFrameworkDicom.so) that is opened on the first DICOM file read,
 * so that a program that reads no DICOM file does not load the DICOM library
 * (it loads some fifteen libraries and builds its data dictionary when it is
 * loaded).
 *
 * Get gives the calls, opening the library the first time: from the folder
 * of the library that holds this class (the build's or the install's lib
 * folder), else by the loader's search path. Refuses, with an
 * itk::ExceptionObject of one line naming the library and the loader's
 * reason, when the library is missing or is not this framework's. Open is
 * the same search for any library beside this one (the module's DICOM calls
 * use it). */
class DicomLibrary
{
public:
  /** The stored format of the values a decode gave. */
  struct DecodedFormat
  {
    unsigned int bitsAllocated = 0;
    unsigned int bitsStored = 0;
    unsigned int highBit = 0;
    bool isSigned = false;
  };

  /** Where values of a given size (bytes) go: room for every frame. */
  using Destination = std::function<char *(unsigned int bytes)>;

  struct Functions
  {
    /** DicomFileScan::Scan. */
    DicomFileInfo (*scan)(const std::string & fileName);
    /** Decodes the pixel data of a compressed or deflated file into the
     * destination, after checking the decoded image against `info` and
     * `sliceVoxels`; gives the format of the values. */
    DecodedFormat (*decode)(const std::string & fileName,
                            const DicomFileInfo & info,
                            std::size_t sliceVoxels,
                            const Destination & destination);
  };

  /** The name of the C function each such library exports: it gives a
   * pointer to the library's table of calls. */
  static constexpr const char * EntryName = "vemoDicomLibraryFunctions";

  static const Functions &
  Get();

  /** Opens `fileName` (beside this library, else on the search path) and
   * gives what its EntryName function returns; throws as Get does. */
  static const void *
  Open(const std::string & fileName);
};
} // namespace vemo

#endif
