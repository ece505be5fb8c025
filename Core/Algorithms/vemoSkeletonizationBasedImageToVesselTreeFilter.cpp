#include "vemoSkeletonizationBasedImageToVesselTreeFilter.h"

#include <cstdint>
#include <memory>

#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkTransform.h>

#include "vemoBreadthFirstTreeExtractor.h"
#include "vemoCleaningSelleSkeletonizer.h"
#include "vemoIpPic.h"
#include "vemoPoint3D.h"
#include "vemoTransformVesselTreeFilter.h"

namespace vemo
{
namespace
{
struct PicDeleter
{
  void
  operator()(vemoIpPicDescriptor * pic) const
  {
    vemoIpPicFree(pic);
  }
};
using PicPointer = std::unique_ptr<vemoIpPicDescriptor, PicDeleter>;
} // namespace

SkeletonizationBasedImageToVesselTreeFilter::SkeletonizationBasedImageToVesselTreeFilter()
{
  m_Startpoint.Fill(0);
  m_Spacing.Fill(1.f);
}

void
SkeletonizationBasedImageToVesselTreeFilter::GenerateData()
{
  const unsigned int numberOfInputs = this->GetNumberOfIndexedInputs();
  this->ResizeOutputs(numberOfInputs);

  for (unsigned int i = 0; i < numberOfInputs; ++i)
  {
    Image * image = this->GetInput(i);
    VesselTreeData::Pointer output = dynamic_cast<VesselTreeData *>(this->MakeOutput(i).GetPointer());
    this->SetNthOutput(i, output);
    if (image == nullptr)
    {
      vemoWarningMacro(<< i << "'th input image is null!");
      return;
    }

    PicPointer pic(vemoIpPicNew());
    CastToIpPicDescriptor(image, pic.get());
    if (pic->type != vemoIpPicUInt || pic->bpe != 8 || pic->dim != 3)
    {
      vemoWarningMacro(<< "Strange: pic file has wrong type...");
      return;
    }

    // The skeletonizer thins the clone in place and frees it itself unless it
    // is handed back (getThinnedImage below).
    auto skeletonizer = std::make_unique<CleaningSelleSkeletonizer>(
      vemoIpPicClone(pic.get()), !m_EndpointSuppression, m_NumberOfCleanedIterations, true);
    pic.reset();
    skeletonizer->setXSpacing(m_Spacing[0]);
    skeletonizer->setYSpacing(m_Spacing[1]);
    skeletonizer->setZSpacing(m_Spacing[2]);
    skeletonizer->skeletonize();
    vemoIpPicFree(skeletonizer->getLabelledSkeleton());
    const SkeletonData * skeleton = skeletonizer->getSkeletonData();
    const std::vector<float> * radii = skeletonizer->getSkeletonRadii();

    auto extractor = std::make_unique<BreadthFirstTreeExtractor>();
    const ductra::Point3D start = m_AutomaticStartpoint && !skeleton->voxels.empty()
                                    ? BreadthFirstTreeExtractor::findEntryPoint(skeleton, radii)
                                    : ductra::Point3D(static_cast<std::int16_t>(m_Startpoint[0]),
                                                      static_cast<std::int16_t>(m_Startpoint[1]),
                                                      static_cast<std::int16_t>(m_Startpoint[2]));
    output->SetVesselTreeData(extractor->extractTree(skeleton, radii, start));

    // Positions come in index units scaled by Spacing; the image's
    // index-to-world matrix with its spacing taken out maps them to world.
    const Geometry3D * geometry = image->GetGeometry(0);
    vtkNew<vtkMatrix4x4> indexToWorld;
    geometry->GetVtkMatrix(indexToWorld);
    vtkNew<vtkTransform> transform;
    transform->SetMatrix(indexToWorld);

    auto toWorld = TransformVesselTreeFilter::New();
    toWorld->SetInput(output);
    toWorld->InPlaceOn();
    toWorld->SetVtkTransform(transform);
    toWorld->DeductSpacingFromTransform(geometry->GetSpacing());
    toWorld->Update();

    // The in-place transform adopted the output as its own; disconnecting it
    // ends that, and the output is connected to this filter again so that the
    // filter runs anew when its settings or inputs change.
    // (The slot still holds the object, so it is emptied first: setting the
    // same object again would not reconnect it.)
    output->DisconnectPipeline();
    this->SetNthOutput(i, nullptr);
    this->SetNthOutput(i, output);
    vemoIpPicFree(skeletonizer->getThinnedImage());
  }
}

void
SkeletonizationBasedImageToVesselTreeFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Startpoint: " << m_Startpoint << "\n";
  os << indent << "Spacing: " << m_Spacing << "\n";
  os << indent << "EndpointSuppression: " << m_EndpointSuppression << "\n";
  os << indent << "NumberOfCleanedIterations: " << m_NumberOfCleanedIterations << "\n";
  os << indent << "DefaultBloodVesselType: " << m_DefaultBloodVesselType << "\n";
  os << indent << "AutomaticStartpoint: " << m_AutomaticStartpoint << "\n";
}
} // namespace vemo
