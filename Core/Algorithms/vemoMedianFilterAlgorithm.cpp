/*
 * Runs a radius-1 median filter over a 3D image in a worker thread. On success it adds the result
 * as a hidden node below the group node. ThreadedUpdateFunction stores its result in
 * m_ResultImage, and ThreadedUpdateSuccessful reads that member afterwards to build the node, so
 * it relies on running second.
 */
#include "vemoMedianFilterAlgorithm.h"

#include <itkMedianImageFilter.h>

#include "vemoCoreObjectFactory.h"
#include "vemoImageAccess.h"

namespace vemo
{
bool
MedianFilterAlgorithm::ReadyToRun()
{
  return this->GetPointerParameter<Image>("Input").IsNotNull() && this->GetGroupNode().IsNotNull();
}

Image::Pointer
MedianFilterAlgorithm::Smooth(const Image * image)
{
  Image::Pointer result;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(image,
                                              [&result](auto * itkImage)
                                              {
                                                using ItkImageType = std::remove_pointer_t<decltype(itkImage)>;
                                                auto median = itk::MedianImageFilter<ItkImageType, ItkImageType>::New();
                                                median->SetInput(itkImage);
                                                // Radius 1 on every axis gives the 3x3x3
                                                // neighbourhood of 27 voxels.
                                                median->SetRadius(1);
                                                median->UpdateLargestPossibleRegion();
                                                result = ImportItkImage(median->GetOutput());
                                              });
  return result;
}

bool
MedianFilterAlgorithm::ThreadedUpdateFunction()
{
  Image::Pointer input = this->GetPointerParameter<Image>("Input");
  if (input.IsNotNull())
  {
    // Brings the input up to date so the filter reads its current voxels.
    input->Update();
  }
  m_ResultImage = Smooth(input);
  return true;
}

void
MedianFilterAlgorithm::ThreadedUpdateSuccessful()
{
  const DataNode::Pointer groupNode = this->GetGroupNode();
  if (groupNode.IsNotNull())
  {
    std::string name;
    // A group node without a name still gives a readable node name.
    if (!groupNode->GetStringProperty("name", name))
    {
      name = "some image";
    }
    auto node = DataNode::New();
    node->SetData(m_ResultImage);
    CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
    node->SetName(name + " median");
    node->SetVisibility(false);
    // Each property is carried over only when the group node has it.
    for (const char * shared : { "segmentation", "binary" })
    {
      if (BaseProperty * property = groupNode->GetProperty(shared))
      {
        node->ReplaceProperty(shared, property);
      }
    }
    this->InsertBelowGroupNode(node);
  }
  Superclass::ThreadedUpdateSuccessful();
}
} // namespace vemo
