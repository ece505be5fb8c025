#ifndef vemoSegmentationNrrdWriter_h
#define vemoSegmentationNrrdWriter_h

#include <string>

#include "vemoFileWriterWithInformation.h"
#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** Writes a 3D unsigned 8-bit label image as NRRD (".seg.nrrd") with one
 * segment description per label in the key/value fields that segmentation
 * editors read: for segment N (0, 1, ... in label order) "Segment<N>_ID",
 * "Segment<N>_Name", "Segment<N>_LabelValue", "Segment<N>_Layer" (0),
 * "Segment<N>_Color" ("r g b", 0 to 1) and "Segment<N>_Extent" ("i0 i1 j0 j1
 * k0 k1", the voxel index box of the label; "0 -1 0 -1 0 -1" for a label
 * without voxels). The voxels are gzip-compressed.
 *
 * The labels are those of the descriptor (SetDescriptor), with their names
 * and colours. Without a descriptor every label value other than 0 that
 * occurs in the image becomes a segment named "Label <value>", grey.
 *
 * Refuses other images (itk::ExceptionObject naming the file); the file is
 * written under a temporary name and renamed when complete. */
class SegmentationNrrdWriter : public FileWriterWithInformation
{
public:
  vemoClassMacro(SegmentationNrrdWriter, FileWriterWithInformation);
  vemoNewMacro(Self);

  void
  SetInput(const Image * labels);
  const Image *
  GetInput();

  itkSetObjectMacro(Descriptor, ResectionProposalDescriptorProperty);
  itkGetModifiableObjectMacro(Descriptor, ResectionProposalDescriptorProperty);

  /** "Segmentation.seg.nrrd" */
  std::string
  GetDefaultFilename() override;
  /** "Segmentations (*.seg.nrrd)" */
  std::string
  GetFileDialogPattern() override;
  /** ".seg.nrrd" */
  std::string
  GetDefaultExtension() override;
  /** ".seg.nrrd" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;
  /** True for a 3D image of unsigned 8-bit voxels. */
  bool
  CanWriteBaseDataType(BaseData * data) override;
  void
  DoWrite(BaseData * data) override;

  /** Writes the labels with the descriptor; throws std::runtime_error naming
   * the file on failure. */
  static void
  Write(const Image * labels, const ResectionProposalDescriptorProperty & descriptor, const std::string & fileName);

protected:
  SegmentationNrrdWriter() = default;
  ~SegmentationNrrdWriter() override = default;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  ResectionProposalDescriptorProperty::Pointer m_Descriptor;
};
} // namespace vemo

#endif
