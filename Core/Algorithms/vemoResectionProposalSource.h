#ifndef vemoResectionProposalSource_h
#define vemoResectionProposalSource_h

#include "vemoBaseDataSource.h"
#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSurface.h"

namespace vemo
{
/** Source of a resection proposal: a label image at output 0 and one surface
 * per label at outputs 1 to n, described by a
 * ResectionProposalDescriptorProperty. A new source holds an empty image and
 * one empty surface. */
class ResectionProposalSource : public BaseDataSource
{
public:
  vemoClassMacro(ResectionProposalSource, BaseDataSource);

  /** The descriptor of the labels of the last run. */
  virtual ResectionProposalDescriptorProperty *
  GetRPDescriptor() = 0;

  /** Sets the number of outputs to n; new indices get MakeOutput(index). */
  virtual void
  ResizeOutputs(const unsigned int & n);

  /** Output 0 (the label image), null when the source has no outputs. */
  Image *
  GetOutput();
  /** Output i as framework data. */
  BaseData *
  GetOutput(DataObjectPointerArraySizeType i);
  /** Sets output 0. */
  void
  SetOutput(Image * image);

  /** Output 0 takes the requested region and then the information of `data`;
   * nothing happens when either is missing. */
  void
  GraftOutput(BaseData * data) override;

  Image *
  GetResectionImage();
  /** Output i + 1, null when there is no surface there. */
  Surface *
  GetResectionSurface(unsigned int i);
  unsigned int
  GetNumberOfResectionSurfaces() const;

  /** Index 0: a new empty image; any other index: a new empty surface. */
  itk::DataObject::Pointer
  MakeOutput(DataObjectPointerArraySizeType index) override;
  using Superclass::MakeOutput;

protected:
  ResectionProposalSource();
  ~ResectionProposalSource() override = default;

  /** Every output is produced whole. */
  void
  GenerateOutputRequestedRegion(itk::DataObject * output) override;
};
} // namespace vemo

#endif
