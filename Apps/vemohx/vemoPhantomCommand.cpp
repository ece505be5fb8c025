/*
 * Implements the phantom subcommand and helpers the demo reuses: ParametersFrom reads the seed and
 * size options, WriteCase writes every file of a generated case into a folder, and
 * CuttingLandmarks derives five points of a curved cut from the liver mask and tumour. Run chains
 * them: options to parameters, LiverPhantom::Generate, then WriteCase.
 */
#include "vemoPhantomCommand.h"

#include <algorithm>
#include <array>
#include <cstdio>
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
         "roots enter it), landmarks.csv (five points of a curved cut 15 mm beyond the\n"
         "tumour, for a plane proposal) and case.json into DIR.\n"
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
    // The accepted range is the whole of std::uint32_t, so the cast never truncates.
    parameters.seed = static_cast<std::uint32_t>(CommandLine::ToInteger("--seed", line.Get("--seed"), 0, 4294967295LL));
  }
  // Without --size the default from PhantomParameters stays; an unknown size name is reported with
  // the value given.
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
  std::string landmarks = "x,y,z\n";
  for (const Point3D & p : CuttingLandmarks(phantom))
  {
    char row[128];
    // %.17g prints enough digits for each double to read back exactly.
    std::snprintf(row, sizeof(row), "%.17g,%.17g,%.17g\n", p[0], p[1], p[2]);
    landmarks += row;
  }
  IOUtil::WriteText(base + "landmarks.csv", landmarks);
  IOUtil::WriteText(base + "case.json", LiverPhantom::DescribeAsJson(phantom));
}

std::vector<Point3D>
PhantomCommand::CuttingLandmarks(const PhantomCase & phantom)
{
  const PhantomVolume & v = phantom.volume;
  std::array<double, 3> lower{ { 0.0, 0.0, 0.0 } };
  std::array<double, 3> upper{ { 0.0, 0.0, 0.0 } };
  double sumX = 0.0;
  std::size_t count = 0;
  // Gathers the bounding box and the mean x of the liver's voxel centres in millimetres, from
  // origin plus index times spacing.
  for (int k = 0; k < v.size[2]; ++k)
  {
    for (int j = 0; j < v.size[1]; ++j)
    {
      for (int i = 0; i < v.size[0]; ++i)
      {
        if (!v.liver[v.Index(i, j, k)])
        {
          continue;
        }
        const std::array<double, 3> p{
          { v.origin[0] + i * v.spacing[0], v.origin[1] + j * v.spacing[1], v.origin[2] + k * v.spacing[2] }
        };
        for (int a = 0; a < 3; ++a)
        {
          // The first liver voxel sets both bounds; every later one only widens them.
          lower[a] = count == 0 ? p[a] : std::min(lower[a], p[a]);
          upper[a] = count == 0 ? p[a] : std::max(upper[a], p[a]);
        }
        sumX += p[0];
        ++count;
      }
    }
  }
  // The cut goes to -x when the liver's mean x lies below the tumour centre, else to +x, also when
  // the liver is empty: a mean of 40, a centre of 60 and a radius of 10 give side -1 and x = 60 -
  // 25 = 35.
  const double side = count > 0 && sumX / count < phantom.tumorCenter[0] ? -1.0 : 1.0;
  const double x = phantom.tumorCenter[0] + side * (phantom.tumorRadius + 15.0);
  auto at = [](double px, double py, double pz)
  {
    Point3D p;
    p[0] = px;
    p[1] = py;
    p[2] = pz;
    return p;
  };
  // The y and z extents shrink by 15 % at each end, so y from 0 to 100 mm gives 15 and 85; with no
  // liver voxels every bound stays 0.
  const double y0 = lower[1] + 0.15 * (upper[1] - lower[1]);
  const double y1 = upper[1] - 0.15 * (upper[1] - lower[1]);
  const double z0 = lower[2] + 0.15 * (upper[2] - lower[2]);
  const double z1 = upper[2] - 0.15 * (upper[2] - lower[2]);
  // Four corners lie in the plane x, and the fifth, in the middle of the box, sits 6 mm further
  // along the chosen side.
  return {
    at(x, y0, z0), at(x, y1, z0), at(x, y0, z1), at(x, y1, z1), at(x + side * 6.0, 0.5 * (y0 + y1), 0.5 * (z0 + z1))
  };
}
} // namespace vemo
