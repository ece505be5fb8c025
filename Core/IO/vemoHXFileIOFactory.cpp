/*
 * Builds an IO factory that registers the module's vessel tree and segmentation readers and
 * writers, and a function that registers it together with the framework's factories and the vessel
 * tree file factory. Registering this factory with INSERT_AT_FRONT puts it ahead of the others in
 * ITK's list, so its readers are asked first about a file.
 */
#include "vemoHXFileIOFactory.h"

#include "vemoDicomSegmentationReader.h"
#include "vemoDicomSegmentationWriter.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoSegmentationNrrdReader.h"
#include "vemoSegmentationNrrdWriter.h"
#include "vemoVesselTreeFileIOFactory.h"
#include "vemoVesselTreeFileWriter.h"
#include "vemoVesselTreeSwcReader.h"
#include "vemoVesselTreeSwcWriter.h"
#include "vemoVesselTreeTreReader.h"
#include "vemoVesselTreeTreWriter.h"
#include "vemoVesselTreeVtpReader.h"
#include "vemoVesselTreeVtpWriter.h"

namespace vemo
{
HXFileIOFactory::HXFileIOFactory()
  : IOFactory("HX file IO factory, allows loading and saving vessel trees in further formats and segmentations")
{
  // Before the framework's DICOM series reader, which also accepts these files.
  RegisterReader<DicomSegmentationReader>("vemoDicomSegmentationReader", "vemo DICOM segmentation IO");
  // Vessel tree readers for ".vtp", ".swc" and ".tre", then the reader of ".seg.nrrd"
  // segmentations, each registered under the name given as its first argument.
  RegisterReader<VesselTreeVtpReader>("vemoVesselTreeVtpReader", "vemo vessel tree poly data IO");
  RegisterReader<VesselTreeSwcReader>("vemoVesselTreeSwcReader", "vemo vessel tree SWC IO");
  RegisterReader<VesselTreeTreReader>("vemoVesselTreeTreReader", "vemo vessel tree MetaIO tube IO");
  RegisterReader<SegmentationNrrdReader>("vemoSegmentationNrrdReader", "vemo segmentation NRRD IO");
  // Writers are registered under the names given here, one for each vessel tree format and one for
  // each segmentation format.
  RegisterWriter<VesselTreeFileWriter>("vemoVesselTreeFileWriter", "vemo vessel tree file writer");
  RegisterWriter<VesselTreeVtpWriter>("vemoVesselTreeVtpWriter", "vemo vessel tree poly data writer");
  RegisterWriter<VesselTreeSwcWriter>("vemoVesselTreeSwcWriter", "vemo vessel tree SWC writer");
  RegisterWriter<VesselTreeTreWriter>("vemoVesselTreeTreWriter", "vemo vessel tree MetaIO tube writer");
  RegisterWriter<SegmentationNrrdWriter>("vemoSegmentationNrrdWriter", "vemo segmentation NRRD writer");
  RegisterWriter<DicomSegmentationWriter>("vemoDicomSegmentationWriter", "vemo DICOM segmentation writer");
}

void
RegisterHXFileIOFactories()
{
  // The framework's factories are registered first, so the two factories below join a list that
  // already holds them. The vessel tree file factory is passed no position. This factory is
  // inserted at the front, before the framework's readers that would also accept its files.
  RegisterFrameworkIOFactories();
  RegisterIOFactoryOnce(VesselTreeFileIOFactory::New());
  RegisterIOFactoryOnce(HXFileIOFactory::New(), itk::ObjectFactoryBase::INSERT_AT_FRONT);
}
} // namespace vemo
