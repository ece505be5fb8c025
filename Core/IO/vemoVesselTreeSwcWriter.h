#ifndef vemoVesselTreeSwcWriter_h
#define vemoVesselTreeSwcWriter_h

#include "vemoVesselTreeFileWriter.h"

namespace vemo
{
/** Writes time step 0 of a vessel tree data object as an SWC file (".swc"):
 * a comment line, then one line "sample type x y z radius parent" per
 * sample, vessels in preorder and their samples in order, numbered from 1;
 * type = the vessel's blood vessel type, radius = |diameter| / 2, numbers in
 * the shortest "C" form that reads back to the same value.
 *
 * A vessel's first sample hangs on the last sample of its parent vessel. When
 * that first sample equals the parent's last sample (position and diameter),
 * it is the shared branch point and is not written again, so a file read by
 * VesselTreeSwcReader and written again keeps every sample once. Vessel ids,
 * classification other than the type, tags and reduced elements are not
 * stored.
 *
 * Refuses (itk::ExceptionObject naming the file, nothing written) a tree
 * whose samples would not form one tree: no sample at all, or a root vessel
 * without samples whose children would become several roots. The file is
 * written under a temporary name and renamed when complete. */
class VesselTreeSwcWriter : public VesselTreeFileWriter
{
public:
  vemoClassMacro(VesselTreeSwcWriter, VesselTreeFileWriter);
  vemoNewMacro(Self);

  /** "VesselTree.swc" */
  std::string
  GetDefaultFilename() override;
  /** "SWC vessel tree (*.swc)" */
  std::string
  GetFileDialogPattern() override;
  /** ".swc" */
  std::string
  GetDefaultExtension() override;
  /** ".swc" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;

protected:
  VesselTreeSwcWriter() = default;
  ~VesselTreeSwcWriter() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
