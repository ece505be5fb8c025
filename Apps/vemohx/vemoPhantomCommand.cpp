#include "vemoPhantomCommand.h"

#include <ostream>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
const char *
PhantomCommand::Summary()
{
  return "write a synthetic liver case (masks, vessel trees)";
}

void
PhantomCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx phantom --out DIR [--seed N] [--size small|medium|large]\n"
         "\n"
         "Writes liver.nii.gz and tumor.nii.gz (unsigned 8-bit, 0/1), portal.ves (portal\n"
         "vein tree, vessels with their Couinaud segment), hepatic.ves (hepatic vein tree\n"
         "with HS_ territories and resection status), portal_mask.nii.gz and\n"
         "hepatic_mask.nii.gz (the trees as tubes, clipped to the liver except where the\n"
         "roots enter it) and case.json into DIR.\n"
         "The same seed gives the same case; sizes: small (64^3 voxels, default), medium\n"
         "(256x256x160) and large (512x512x256 at 0.7x0.7x1.0 mm).\n";
}

int
PhantomCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--out", 1 }, { "--seed", 1 }, { "--size", 1 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string directory = line.Require("--out");
  const PhantomCase phantom = LiverPhantom::Generate(ParametersFrom(line));
  WriteCase(phantom, directory);
  out << "phantom (seed " << phantom.seed << ", " << LiverPhantom::GetSizeName(phantom.size) << ") written to "
      << directory << "\n";
  return 0;
}

PhantomParameters
PhantomCommand::ParametersFrom(const CommandLine & line)
{
  PhantomParameters parameters;
  if (line.Has("--seed"))
  {
    parameters.seed = static_cast<std::uint32_t>(CommandLine::ToInteger("--seed", line.Get("--seed"), 0, 4294967295LL));
  }
  if (line.Has("--size") && !LiverPhantom::ParseSize(line.Get("--size"), parameters.size))
  {
    throw UsageError("option '--size' needs small, medium or large, not '" + line.Get("--size") + "'");
  }
  return parameters;
}

void
PhantomCommand::WriteCase(const PhantomCase & phantom, const std::string & directory)
{
  IOUtil::MakeDirectory(directory);
  const std::string base = directory + "/";
  IOUtil::WriteImage(PhantomData::ToImage(phantom.volume, phantom.volume.liver), base + "liver.nii.gz");
  IOUtil::WriteImage(PhantomData::ToImage(phantom.volume, phantom.volume.tumor), base + "tumor.nii.gz");
  IOUtil::WriteImage(PhantomData::ToImage(phantom.volume, phantom.volume.portalMask), base + "portal_mask.nii.gz");
  IOUtil::WriteImage(PhantomData::ToImage(phantom.volume, phantom.volume.hepaticMask), base + "hepatic_mask.nii.gz");
  VesselTreeFiles::Write(PhantomData::ToVesselTree(phantom.portal), base + "portal.ves");
  VesselTreeFiles::Write(PhantomData::ToVesselTree(phantom.hepatic), base + "hepatic.ves");
  IOUtil::WriteText(base + "case.json", LiverPhantom::DescribeAsJson(phantom));
}
} // namespace vemo
