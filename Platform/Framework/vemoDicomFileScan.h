#ifndef vemoDicomFileScan_h
#define vemoDicomFileScan_h

#include <cstdint>
#include <string>

#include "vemoDicomFileInfo.h"

namespace vemo
{
/** Scans one DICOM file: its header, read by the DICOM library up to the
 * pixel data (which is skipped, not read), and the layout of the pixel data
 * element, checked against the file with this class's own parsing.
 *
 * Takes a file name; gives a DicomFileInfo: identifiers, image size and
 * voxel format, per-frame position, orientation, spacing and rescale (from
 * the functional groups of an enhanced multi-frame file), the Referenced
 * File IDs of a DICOMDIR, and `pixelDataFault` when the pixel data cannot
 * hold what the header declares: raw data must hold every byte of its
 * element within the file and enough bytes for its rows, columns, frames
 * and bits; encapsulated data must hold its items (offset table, at least
 * one fragment per frame, the closing delimiter), each inside the file.
 * Deflated files, whose elements lie in compressed bytes, are read whole and
 * checked in memory.
 *
 * Refuses, with an itk::ExceptionObject, a file the DICOM library cannot
 * read as DICOM. The library may also stop the process on a damaged file:
 * run Scan in a child process (IsolatedScan). */
class DicomFileScan
{
public:
  static DicomFileInfo
  Scan(const std::string & fileName);

  /** Bytes the raw pixel data of `info` needs (rows x columns x frames x
   * samples x bits allocated, in whole bytes); 0 when that overflows. */
  static std::uint64_t
  RawPixelBytes(const DicomFileInfo & info);
};
} // namespace vemo

#endif
