#ifndef vemoRealLiverCase_h
#define vemoRealLiverCase_h

#include <fstream>
#include <string>

#include "vemoIOUtil.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
/** The real liver case of the shared example data (real-liver/README.md):
 * its vessel masks and the portal vein reference tree. Tests call Has() first
 * and skip when the file is absent; the readers are the project's own (images
 * by extension, portal.vtp through the vessel tree readers), so tests that use
 * them link the planning module. */
namespace RealLiverCase
{
/** The path of a file of the case. */
inline std::string
Path(const std::string & name)
{
  return std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/" + name;
}

/** True when the file exists and can be opened. */
inline bool
Has(const std::string & name)
{
  return std::ifstream(Path(name)).good();
}

/** A mask such as "portal_mask.nii.gz" or "portal_mask_05.nii.gz". */
inline Image::Pointer
ReadImage(const std::string & name)
{
  return IOUtil::ReadImage(Path(name));
}

/** The portal vein tree (66 vessels, 1391 centre-line samples, world mm) that
 * was made from the case's centre-line graph: the reference for trees rebuilt
 * from portal_mask*.nii.gz. */
inline VesselTreeHandle
ReadPortalTree()
{
  return VesselTreeFiles::Read(Path("portal.vtp"));
}
} // namespace RealLiverCase
} // namespace vemo

#endif
