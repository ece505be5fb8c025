/*
 * Adds the host's file handling to the framework's parser. An output option is rejected when no
 * registered writer accepts its name, and the message lists the known extensions. Every mask
 * option is read through MaskFile with the one shared --segment value.
 */
#include "vemoCommandLine.h"

#include "vemoIOUtil.h"
#include "vemoMaskFile.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
std::string
CommandLine::RequireImageOutput(const std::string & name) const
{
  const std::string fileName = this->Require(name);
  if (!IOUtil::CanWriteImage(fileName))
  {
    std::string possible;
    for (const auto & extension : IOUtil::GetImageExtensions())
    {
      // The extensions are joined with ", ", so a, b and c give "a, b, c".
      possible += (possible.empty() ? "" : ", ") + extension;
    }
    throw UsageError("unknown image format of '" + fileName + "' (use " + possible + ")");
  }
  return fileName;
}

std::string
CommandLine::RequireTreeOutput(const std::string & name) const
{
  const std::string fileName = this->Require(name);
  if (!VesselTreeFiles::CanWrite(fileName))
  {
    std::string possible;
    for (const auto & extension : VesselTreeFiles::GetWritableExtensions())
    {
      possible += (possible.empty() ? "" : ", ") + extension;
    }
    throw UsageError("unknown vessel tree format of '" + fileName + "' (use " + possible + ")");
  }
  return fileName;
}

const CommandLine::Option CommandLine::SegmentOption = { "--segment", 1 };

const char * const CommandLine::MaskHelp =
  "A mask is an image whose voxels above 0 are inside, or one segment of a\n"
  "segmentation (.seg.nrrd or DICOM SEG): FILE.seg.nrrd#NAME, SEG.dcm#NAME, or the\n"
  "file with --segment NAME (for every such mask without #NAME; a segmentation of\n"
  "one segment needs no name).\n";

Image::Pointer
CommandLine::RequireMask(const std::string & name) const
{
  return MaskFile::Read(this->Require(name), this->Get(SegmentOption.name));
}

Image::Pointer
CommandLine::GetMask(const std::string & name) const
{
  // Has is checked first, so an absent option gives null instead of Require's usage error.
  return this->Has(name) ? this->RequireMask(name) : nullptr;
}

std::vector<Image::Pointer>
CommandLine::GetMasks(const std::string & name) const
{
  std::vector<Image::Pointer> masks;
  // Each file is read in the order given, and all of them use the same --segment value.
  for (const std::string & file : this->Values(name))
  {
    masks.push_back(MaskFile::Read(file, this->Get(SegmentOption.name)));
  }
  return masks;
}

} // namespace vemo
