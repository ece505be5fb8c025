// libFuzzer target for the DICOM series reader's own logic, run in this
// process: the file loading targets (vemoDicomFuzzer and
// vemoDicomSegmentationFuzzer) reach the reader through its child processes,
// where a fault only makes one file fail and the sanitizers report nothing to
// this process.
//
// An input is a series as the children describe it: records of a 32-bit
// little-endian length followed by that many bytes of DicomFileInfo::Encode.
// Every record is decoded (DicomFileInfo::Decode refuses incomplete or
// inconsistent bytes); the frames of the decoded files are placed as one
// volume (DicomSliceGeometry::Place), which either gives a geometry or
// throws; and the raw pixel size of each file is computed. Nothing may crash,
// hang or allocate without bound.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <itkMacro.h>

#include "vemoDicomFileInfo.h"
#include "vemoDicomFileScan.h"
#include "vemoDicomSliceGeometry.h"

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  std::vector<vemo::DicomFileInfo> files;
  std::size_t at = 0;
  while (size - at >= 4)
  {
    std::uint32_t length = 0;
    std::memcpy(&length, data + at, 4);
    at += 4;
    if (length > size - at)
    {
      return 0;
    }
    vemo::DicomFileInfo info;
    if (!info.Decode(std::string(reinterpret_cast<const char *>(data + at), length)))
    {
      return 0;
    }
    at += length;
    // What decodes encodes to the same bytes.
    if (info.Encode() != std::string(reinterpret_cast<const char *>(data + at - length), length))
    {
      __builtin_trap();
    }
    files.push_back(std::move(info));
  }
  std::vector<vemo::DicomSliceGeometry::Slice> slices;
  for (std::size_t f = 0; f < files.size(); ++f)
  {
    vemo::DicomFileScan::RawPixelBytes(files[f]);
    for (std::size_t i = 0; i < files[f].frames.size() && slices.size() < 4096; ++i)
    {
      vemo::DicomSliceGeometry::Slice slice;
      slice.frame = files[f].frames[i];
      slice.tilt = files[f].tilt;
      slice.name = "file " + std::to_string(f) + ", frame " + std::to_string(i);
      slice.file = f;
      slice.index = static_cast<unsigned int>(i);
      slices.push_back(slice);
    }
  }
  if (slices.empty())
  {
    return 0;
  }
  try
  {
    vemo::DicomSliceGeometry geometry;
    geometry.Place(slices);
  }
  catch (const itk::ExceptionObject &)
  {
  }
  return 0;
}
