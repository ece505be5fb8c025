#ifndef vemoVesselTreeVtpReader_h
#define vemoVesselTreeVtpReader_h

#include "vemoFileReader.h"
#include "vemoVesselTreeSource.h"

namespace vemo
{
/** Reads a vessel tree from VTK XML poly data (".vtp") in the layout that
 * VesselTreeVtpWriter writes; the tree becomes time step 0 of the output.
 *
 * Needs the point data "diameters" and the cell data "vesselIds",
 * "parentIds", "bloodVesselType", "segment", "resectionStatus" and "visible";
 * the element tags, "active" and the reduced elements are read when present
 * (files from elsewhere may lack them). Cells must be polylines, in an order
 * where every parent comes before its children; a polyline of one point id
 * written twice is a vessel with one sample.
 *
 * Refuses, with itk::ExceptionObject naming the file: what
 * PolyDataFileReading refuses (an unreadable file, declared sizes the file
 * cannot hold, cells naming missing points, non-finite coordinates), missing
 * or mis-sized arrays, non-finite diameters, cells that are not polylines,
 * repeated vessel ids, a parent that does not come before its child, more
 * than one root and a file without vessels. */
class VesselTreeVtpReader
  : public VesselTreeSource
  , public FileReader
{
public:
  vemoClassMacro(VesselTreeVtpReader, VesselTreeSource);
  vemoNewMacro(Self);

  /** True for a name ending in ".vtp" (any case) whose file is VTK XML poly
   * data with the cell data "vesselIds" and "parentIds": a vessel tree rather
   * than a surface. Reads the file's header only. */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  VesselTreeVtpReader() = default;
  ~VesselTreeVtpReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
