#ifndef vemoHXFileIOFactory_h
#define vemoHXFileIOFactory_h

#include "vemoIOFactory.h"

namespace vemo
{
/** Makes the module's further file formats known to file loading and saving
 * (the ".ves" reader has its own VesselTreeFileIOFactory).
 *
 * Readers, as overrides of "vemoIOAdapter": VesselTreeVtpReader (a ".vtp"
 * holding a vessel tree), VesselTreeSwcReader (".swc"), VesselTreeTreReader
 * (".tre"), SegmentationNrrdReader (".seg.nrrd", before the framework's NRRD reader) and
 * DicomSegmentationReader (DICOM segmentation files, before the framework's DICOM series
 * reader). Writers, as
 * overrides of FileWriterRegistry::OverrideName: VesselTreeFileWriter (".ves"),
 * VesselTreeVtpWriter, VesselTreeSwcWriter, VesselTreeTreWriter, SegmentationNrrdWriter
 * (".seg.nrrd") and DicomSegmentationWriter (label images as ".dcm").
 *
 * RegisterHXFileIOFactories() registers it at the front of ITK's factory
 * list, so that a vessel tree ".vtp" is read as a vessel tree before the
 * framework's surface reader is asked; a ".vtp" without the vessel arrays is
 * left to the surface reader. */
class HXFileIOFactory : public IOFactory
{
public:
  vemoClassMacro(HXFileIOFactory, IOFactory);
  itkFactorylessNewMacro(Self);

protected:
  HXFileIOFactory();
  ~HXFileIOFactory() override = default;
};

/** Registers, once per process, the framework's IO factories, the
 * VesselTreeFileIOFactory (at the back of ITK's list) and the
 * HXFileIOFactory (at the front). Reading or writing the module's files
 * through the framework (DataNodeFactory, FileWriterRegistry) needs this
 * first; the module's start-up and VesselTreeFiles call it. */
void
RegisterHXFileIOFactories();
} // namespace vemo

#endif
