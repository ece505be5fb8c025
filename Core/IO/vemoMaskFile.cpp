#include "vemoMaskFile.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "vemoHXFileIOFactory.h"
#include "vemoIOUtil.h"
#include "vemoSegmentationNrrdReader.h"

namespace vemo
{
namespace
{
const std::string SegmentationExtension = ".seg.nrrd";

/** The position just after ".seg.nrrd" when it is followed by '#', else npos. */
std::size_t
FragmentStart(const std::string & fileName)
{
  std::string lower = fileName;
  std::transform(
    lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t found = lower.rfind(SegmentationExtension + "#");
  return found == std::string::npos ? std::string::npos : found + SegmentationExtension.size();
}
} // namespace

std::string
MaskFile::FilePart(const std::string & fileName)
{
  const std::size_t fragment = FragmentStart(fileName);
  return fragment == std::string::npos ? fileName : fileName.substr(0, fragment);
}

Image::Pointer
MaskFile::Read(const std::string & fileName, const std::string & segment)
{
  RegisterHXFileIOFactories();
  const std::string file = FilePart(fileName);
  std::string name = segment;
  if (file.size() != fileName.size())
  {
    const std::string named = fileName.substr(file.size() + 1);
    if (!name.empty() && name != named)
    {
      throw std::runtime_error(fileName + ": names segment \"" + named + "\" but segment \"" + name +
                               "\" was asked for");
    }
    name = named;
  }
  if (!SegmentationNrrdReader::CanReadFile(file, "", ""))
  {
    if (!name.empty())
    {
      throw std::runtime_error(file + ": only a segmentation (.seg.nrrd) has segments to choose from");
    }
    return IOUtil::ReadImage(file);
  }
  if (name.empty())
  {
    const auto segments = SegmentationNrrdReader::ReadSegmentList(file);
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
  return SegmentationNrrdReader::ReadSegment(file, name);
}
} // namespace vemo
