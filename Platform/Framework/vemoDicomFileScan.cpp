/*
 * Computes the raw pixel byte count that a header implies, and hands scanning to the separately
 * loaded DICOM library.
 */
#include "vemoDicomFileScan.h"

#include <algorithm>
#include <limits>

#include "vemoDicomLibrary.h"

namespace vemo
{
std::uint64_t
DicomFileScan::RawPixelBytes(const DicomFileInfo & info)
{
  std::uint64_t bits = std::max(1u, info.bitsAllocated);
  for (const std::uint64_t factor : { std::uint64_t(info.rows),
                                      std::uint64_t(info.columns),
                                      std::uint64_t(std::max(1u, info.numberOfFrames)),
                                      std::uint64_t(std::max(1u, info.samplesPerPixel)) })
  {
    // Checking against max/8 before each multiply keeps bits+7 from wrapping. For example, 512 x
    // 512 x 1 x 1 at 16 bits gives 4194304 bits, which is 524288 bytes. A zero row or column count
    // yields 0.
    if (factor != 0 && bits > std::numeric_limits<std::uint64_t>::max() / 8 / factor)
    {
      return 0;
    }
    bits *= factor;
  }
  return (bits + 7) / 8;
}

DicomFileInfo
DicomFileScan::Scan(const std::string & fileName)
{
  return DicomLibrary::Get().scan(fileName);
}
} // namespace vemo
