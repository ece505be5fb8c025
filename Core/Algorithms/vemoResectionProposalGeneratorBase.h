#ifndef vemoResectionProposalGeneratorBase_h
#define vemoResectionProposalGeneratorBase_h

#include <functional>

#include "vemoResectionProposalSource.h"

namespace vemo
{
/** Base of the resection proposal generators. Inputs: 0 the organ
 * segmentation, 1 the safety margin (both images; subclasses may add more and
 * change the number of required inputs, 2 here).
 *
 * Generators publish their label image with PublishResectionProposal(), or,
 * when they need to do work between copying the label image and making the
 * surfaces, with CopyToResectionImage() followed by
 * PublishSurfacesAndDescriptor(). */
class ResectionProposalGeneratorBase : public ResectionProposalSource
{
public:
  vemoClassMacro(ResectionProposalGeneratorBase, ResectionProposalSource);

  using LabelDescriptor = ResectionProposalDescriptorProperty::LabelDescriptor;

  /** The descriptor of the last run; null before the first. */
  ResectionProposalDescriptorProperty *
  GetRPDescriptor() override;

  virtual void
  SetInput(const BaseData * data);
  virtual void
  SetInput(unsigned int index, const BaseData * data);
  /** Input 0, null when there is none. */
  virtual BaseData *
  GetInput();
  /** Input `index`, null when there is none. */
  virtual BaseData *
  GetInput(unsigned int index);
  virtual void
  SetOrganSegmentation(const Image * image);
  /** Input 0 as image; null when absent or no image. */
  virtual Image *
  GetOrganSegmentation();
  virtual void
  SetSafetyMargin(const Image * image);
  /** Input 1 as image; null when absent or no image. */
  virtual Image *
  GetSafetyMargin();

protected:
  ResectionProposalGeneratorBase();
  ~ResectionProposalGeneratorBase() override = default;

  /** Fills name, resection type and colour of a label's descriptor; label,
   * volume and surface index are set before it is called. */
  using LabelDescriberType = std::function<void(LabelDescriptor &)>;

  /** CopyToResectionImage() and PublishSurfacesAndDescriptor(). */
  void
  PublishResectionProposal(const Image * labelImage, const LabelDescriberType & describe);
  /** Output 0 becomes a copy of the label image's first volume (extents,
   * pixel type and geometry of the label image). */
  void
  CopyToResectionImage(const Image * labelImage);
  /** A new descriptor and one surface per label of the label image (smoothed
   * and decimated) at outputs 1 to n, surface i with the descriptor of its
   * label. Surfaces left at higher outputs by an earlier run are emptied:
   * they no longer belong to the proposal. */
  void
  PublishSurfacesAndDescriptor(const Image * labelImage, const LabelDescriberType & describe);
  /** Empties every output (a new empty image at 0, empty surfaces after it)
   * and drops the descriptor, so that results of an earlier run cannot be
   * taken for the result of a run that could not be done. */
  void
  ClearResectionProposal();

private:
  ResectionProposalDescriptorProperty::Pointer m_RPDescriptor;
};
} // namespace vemo

#endif
