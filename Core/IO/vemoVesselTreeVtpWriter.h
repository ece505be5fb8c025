#ifndef vemoVesselTreeVtpWriter_h
#define vemoVesselTreeVtpWriter_h

#include "vemoVesselTreeFileWriter.h"

namespace vemo
{
/** Writes time step 0 of a vessel tree data object as VTK XML poly data
 * (".vtp", binary): one polyline cell per vessel in preorder, its elements in
 * order, so that siblings keep the order of their cells.
 *
 * Point data: "diameters" (float), "vesselIds" (int) and "tags" (unsigned
 * int, the element's opaque word). Cell data (int): "vesselIds", "parentIds" (-1 for
 * the root), "bloodVesselType", "segment", "resectionStatus", "visible",
 * "active" and "reducedElementCounts"; field data: the reduced elements of all
 * vessels in cell order, "reducedElements" (float, x y z diameter) and
 * "reducedElementTags" (unsigned int). VesselTreeVtpReader reads all of it
 * back, so ".ves" to ".vtp" and back loses nothing.
 *
 * A vessel with one sample is a polyline of that one point id written twice:
 * VTK refuses lines of fewer than two points.
 *
 * Refuses (itk::ExceptionObject naming the file, nothing written) what would
 * not read back or what VTK cannot hold: a tree without vessels, a vessel id
 * that appears twice, the vessel id -1 (the root's parent mark) and a vessel
 * without samples. The file is
 * written under a temporary name and renamed when complete. */
class VesselTreeVtpWriter : public VesselTreeFileWriter
{
public:
  vemoClassMacro(VesselTreeVtpWriter, VesselTreeFileWriter);
  vemoNewMacro(Self);

  /** "VesselTree.vtp" */
  std::string
  GetDefaultFilename() override;
  /** "Vessel tree poly data (*.vtp)" */
  std::string
  GetFileDialogPattern() override;
  /** ".vtp" */
  std::string
  GetDefaultExtension() override;
  /** ".vtp" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;

protected:
  VesselTreeVtpWriter() = default;
  ~VesselTreeVtpWriter() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
