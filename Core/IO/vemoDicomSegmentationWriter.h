#ifndef vemoDicomSegmentationWriter_h
#define vemoDicomSegmentationWriter_h

#include <string>
#include <vector>

#include "vemoFileWriterWithInformation.h"
#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** Writes a 3D unsigned 8-bit label image as a binary DICOM segmentation
 * object (".dcm", SOP class 1.2.840.10008.5.1.4.1.1.66.4, explicit VR little
 * endian), which DicomSegmentationReader and other DICOM software read back.
 *
 * The segments are the labels of the descriptor (SetDescriptor), with their
 * names and colours, in label order. Without a descriptor every label value
 * other than 0 in the image is a segment named "Label <value>", grey; an
 * image of one such label that carries a node name and colour
 * (DataNodeFactory::NodeNameKey, NodeColorKey, as a segment read from a
 * segmentation file does) gives its segment that name and colour, also when
 * it holds no voxel of it (an empty segment). Segment
 * numbers run from 1 in that order (the label values themselves are not
 * kept); colours are stored as Recommended Display CIELab Values
 * (DicomLabColor). Given several inputs (SetInput(index, mask), WriteMasks),
 * each is one segment's mask instead (voxels above 0 inside; they may
 * overlap), named and coloured by its node name and colour ("Segment N"
 * without), all on one grid.
 *
 * One frame is written per segment and slice that holds a voxel of the
 * segment (a segment without voxels gets one empty frame on the first
 * slice), segment by segment, slices in index order, each with its segment
 * (Segment Identification), position (Plane Position) and dimension index
 * values (segment number, slice number); the image's axes and spacing are
 * shared (Plane Orientation, Pixel Measures with the slice spacing as Slice
 * Thickness and Spacing Between Slices). The frames' bits are packed least
 * significant bit first, continuously across frames.
 *
 * Without a reference series the object has new study, series and frame of
 * reference UIDs, and the patient of the image's PatientInfo keys (none:
 * empty). With SetReferenceSeries (a DICOM CT folder, or one file of it, read
 * as DicomSeriesReader reads it) the object copies the series' patient and
 * study, takes its frame of reference, names the series in the Referenced
 * Series Sequence with all its instances, and each frame names the CT slice
 * it lies on as its source image (Derivation Image Sequence; in a multi-frame
 * CT file, the file and the frame's number); the label image must lie on the
 * series' slices (positions, axes, pixel spacing and size). The folder's files
 * are read one by one in a child process (IsolatedScan): files that fail are
 * passed over.
 *
 * Refuses (itk::ExceptionObject naming the file): other images, a sheared
 * grid (axes that are not orthogonal), masks on different grids, more than
 * 65535 segments, labels without any segment, and a reference series that
 * cannot be read or on whose slices the labels do not lie. Label 0 is the
 * background, also in a descriptor. The file is written under a temporary
 * name and renamed when complete. */
class DicomSegmentationWriter : public FileWriterWithInformation
{
public:
  vemoClassMacro(DicomSegmentationWriter, FileWriterWithInformation);
  vemoNewMacro(Self);

  void
  SetInput(const Image * labels);
  /** The mask of segment `index` (several inputs: one segment each). */
  void
  SetInput(unsigned int index, const Image * mask);
  const Image *
  GetInput();

  itkSetObjectMacro(Descriptor, ResectionProposalDescriptorProperty);
  itkGetModifiableObjectMacro(Descriptor, ResectionProposalDescriptorProperty);

  /** A DICOM series folder (or a file of it) the labels were drawn on; empty: none. */
  itkSetMacro(ReferenceSeries, std::string);
  itkGetConstReferenceMacro(ReferenceSeries, std::string);

  /** "Segmentation.dcm" */
  std::string
  GetDefaultFilename() override;
  /** "DICOM segmentations (*.dcm)" */
  std::string
  GetFileDialogPattern() override;
  /** ".dcm" */
  std::string
  GetDefaultExtension() override;
  /** ".dcm" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;
  /** True for a 3D image of unsigned 8-bit voxels. */
  bool
  CanWriteBaseDataType(BaseData * data) override;
  void
  DoWrite(BaseData * data) override;

  /** Writes the labels with the descriptor (may be null) and the reference
   * series (may be empty); throws std::runtime_error naming the file on
   * failure. */
  static void
  Write(const Image * labels,
        const ResectionProposalDescriptorProperty * descriptor,
        const std::string & fileName,
        const std::string & referenceSeries = std::string());

  /** Writes one segment per mask (named and coloured by its node name and
   * colour), e.g. the outputs of a segmentation reader; throws
   * std::runtime_error naming the file on failure. */
  static void
  WriteMasks(const std::vector<const Image *> & masks,
             const std::string & fileName,
             const std::string & referenceSeries = std::string());

protected:
  DicomSegmentationWriter() = default;
  ~DicomSegmentationWriter() override = default;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  ResectionProposalDescriptorProperty::Pointer m_Descriptor;
  std::string m_ReferenceSeries;
};
} // namespace vemo

#endif
