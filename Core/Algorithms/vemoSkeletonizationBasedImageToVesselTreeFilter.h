#ifndef vemoSkeletonizationBasedImageToVesselTreeFilter_h
#define vemoSkeletonizationBasedImageToVesselTreeFilter_h

#include <itkFixedArray.h>

#include "vemoImageToVesselTreeFilter.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** Builds vessel trees from vessel segmentation masks, one tree per input.
 *
 * Takes 3D images of unsigned 8-bit voxels (non-zero = vessel). Each image is
 * handed, as a Pic descriptor clone, to the vessel library's
 * CleaningSelleSkeletonizer (thinning to a curve skeleton with the exact
 * distance map for the diameters); a BreadthFirstTreeExtractor turns the
 * skeleton into a tree breadth first from `Startpoint`, and a
 * TransformVesselTreeFilter moves the tree from index units scaled by
 * `Spacing` into world coordinates with the image's index-to-world transform.
 *
 * `Spacing` must be the image's voxel size for the world positions and
 * diameters to be right (the host sets it from the image; it stays (1, 1, 1)
 * otherwise). `Startpoint` is a voxel index; each coordinate reaches the
 * extractor as a signed 16-bit value, so an index above 32767 counts as lying
 * outside the image and gives an empty tree. With `AutomaticStartpoint` on,
 * the extraction starts at the skeleton's entry point (the thickest free end
 * of its largest component) instead.
 *
 * Gives output i as a VesselTreeData holding the tree of input i at time
 * step 0, disconnected from the pipeline. Refuses with a warning, and stops
 * processing the remaining inputs, a missing input ("'th input image is null!")
 * and an image that is not 3D unsigned 8-bit ("Strange: pic file has wrong
 * type..."). `DefaultBloodVesselType` is only stored; the extraction leaves
 * the vessels' types unset. */
class SkeletonizationBasedImageToVesselTreeFilter : public ImageToVesselTreeFilter
{
public:
  vemoClassMacro(SkeletonizationBasedImageToVesselTreeFilter, ImageToVesselTreeFilter);
  vemoNewMacro(Self);

  using StartpointType = itk::FixedArray<unsigned int, 3>;
  using SpacingType = itk::FixedArray<float, 3>;

  itkSetMacro(Startpoint, StartpointType);
  itkGetConstMacro(Startpoint, StartpointType);
  itkSetMacro(Spacing, SpacingType);
  itkGetConstMacro(Spacing, SpacingType);
  itkSetMacro(EndpointSuppression, bool);
  itkGetConstMacro(EndpointSuppression, bool);
  itkBooleanMacro(EndpointSuppression);
  itkSetMacro(NumberOfCleanedIterations, unsigned int);
  itkGetConstMacro(NumberOfCleanedIterations, unsigned int);
  itkSetMacro(DefaultBloodVesselType, VesselTreeData::BloodVesselType);
  itkGetConstMacro(DefaultBloodVesselType, VesselTreeData::BloodVesselType);
  itkSetMacro(AutomaticStartpoint, bool);
  itkGetConstMacro(AutomaticStartpoint, bool);
  itkBooleanMacro(AutomaticStartpoint);

protected:
  SkeletonizationBasedImageToVesselTreeFilter();
  ~SkeletonizationBasedImageToVesselTreeFilter() override = default;

  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  StartpointType m_Startpoint;
  SpacingType m_Spacing;
  bool m_EndpointSuppression = true;
  unsigned int m_NumberOfCleanedIterations = 0;
  VesselTreeData::BloodVesselType m_DefaultBloodVesselType = VesselTreeData::VT_PortalVein;
  bool m_AutomaticStartpoint = false;
};
} // namespace vemo

#endif
