/*
 * Turns a mask name as users write it, possibly "file#segment", into an image. FilePart splits off
 * the file, and Read reconciles the embedded segment name with the one passed in. Read then either
 * loads a plain image whole or picks one segment of a segmentation. A segmentation given no name
 * must hold exactly one segment; otherwise the error lists the names it holds.
 */
#include "vemoMaskFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "vemoHXFileIOFactory.h"
#include "vemoIOUtil.h"
#include "vemoSegmentationFile.h"

namespace vemo
{
namespace
{
const std::string NrrdSegmentationExtension = ".seg.nrrd";
} // namespace

std::string
MaskFile::FilePart(const std::string & fileName)
{
  std::error_code error;
  // An existing path wins even when it holds '#', so a file really named "a#b" is never split.
  if (std::filesystem::exists(fileName, error))
  {
    return fileName;
  }
  // A segment is named after the first '#' that follows an existing file
  // (segment names may hold '#' themselves).
  for (std::size_t hash = fileName.find('#'); hash != std::string::npos; hash = fileName.find('#', hash + 1))
  {
    if (hash > 0 && std::filesystem::is_regular_file(fileName.substr(0, hash), error))
    {
      return fileName.substr(0, hash);
    }
  }
  // A missing ".seg.nrrd" still names its segment, so that the error names the file.
  std::string lower = fileName;
  std::transform(
    lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The search runs on the lowercased copy so that ".SEG.NRRD#x" matches too, but the cut is made
  // in the original so case is kept. For "Case.SEG.nrrd#Liver", found is 4 and the file part is
  // "Case.SEG.nrrd". The rfind takes the last occurrence.
  const std::size_t found = lower.rfind(NrrdSegmentationExtension + "#");
  return found == std::string::npos ? fileName : fileName.substr(0, found + NrrdSegmentationExtension.size());
}

Image::Pointer
MaskFile::Read(const std::string & fileName, const std::string & segment)
{
  RegisterHXFileIOFactories();
  const std::string file = FilePart(fileName);
  std::string name = segment;
  if (file.size() != fileName.size())
  {
    // The name differs from its file part only by "#SEGMENT", so the segment name starts one
    // character past the '#'.
    const std::string named = fileName.substr(file.size() + 1);
    if (!name.empty() && name != named)
    {
      throw std::runtime_error(fileName + ": names segment \"" + named + "\" but segment \"" + name +
                               "\" was asked for");
    }
    name = named;
  }
  if (!SegmentationFile::IsSegmentation(file))
  {
    if (!name.empty())
    {
      throw std::runtime_error(file +
                               ": only a segmentation (.seg.nrrd or DICOM segmentation) has segments to choose from");
    }
    return IOUtil::ReadImage(file);
  }
  if (name.empty())
  {
    const auto segments = SegmentationFile::ReadSegmentList(file);
    if (segments.size() != 1)
    {
      std::string known;
      for (const auto & s : segments)
      {
        known += (known.empty() ? "\"" : ", \"") + s.name + "\"";
      }
      throw std::runtime_error(file + ": holds " + std::to_string(segments.size()) + " segments; choose one by name (" +
                               known + ")");
    }
    name = segments.front().name;
  }
  return SegmentationFile::ReadSegment(file, name);
}
} // namespace vemo
