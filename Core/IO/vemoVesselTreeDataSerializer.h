#ifndef vemoVesselTreeDataSerializer_h
#define vemoVesselTreeDataSerializer_h

#include "vemoBaseDataSerializer.h"

namespace vemo
{
/** Writes a vessel tree data object of a framework scene as a vessel tree
 * file (time step 0) into the working directory.
 *
 * The file is named "<unique id>_<file name hint>.ves"; path separators and
 * ".." in the hint are replaced so the file stays in the working directory.
 * Failures (data of another kind, a writer that fails or throws) are logged
 * as errors and give the empty file name. */
class VesselTreeDataSerializer : public BaseDataSerializer
{
public:
  vemoClassMacro(VesselTreeDataSerializer, BaseDataSerializer);
  vemoNewMacro(Self);

  /** The written file name (without directory), or the empty string. */
  std::string
  Serialize() override;

protected:
  VesselTreeDataSerializer() = default;
  ~VesselTreeDataSerializer() override = default;
};
} // namespace vemo

#endif
