#include "vemoSegmentationNrrdWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>

#include "vemoImageCast.h"

namespace vemo
{
namespace
{
using LabelImage = itk::Image<unsigned char, 3>;

struct Box
{
  std::array<long, 3> low{ { 0, 0, 0 } };
  std::array<long, 3> high{ { -1, -1, -1 } };
  bool empty = true;
};

std::map<int, Box>
LabelBoxes(const LabelImage * image)
{
  std::map<int, Box> boxes;
  const auto size = image->GetLargestPossibleRegion().GetSize();
  const unsigned char * voxel = image->GetBufferPointer();
  for (long k = 0; k < static_cast<long>(size[2]); ++k)
  {
    for (long j = 0; j < static_cast<long>(size[1]); ++j)
    {
      for (long i = 0; i < static_cast<long>(size[0]); ++i, ++voxel)
      {
        Box & box = boxes[*voxel];
        const long index[3] = { i, j, k };
        for (int axis = 0; axis < 3; ++axis)
        {
          box.low[axis] = box.empty ? index[axis] : std::min(box.low[axis], index[axis]);
          box.high[axis] = box.empty ? index[axis] : std::max(box.high[axis], index[axis]);
        }
        box.empty = false;
      }
    }
  }
  return boxes;
}
} // namespace

void
SegmentationNrrdWriter::Write(const Image * labels,
                              const ResectionProposalDescriptorProperty & descriptor,
                              const std::string & fileName)
{
  if (!labels || labels->GetDimension() != 3 || labels->GetPixelType().GetComponentType() != PixelType::UChar)
  {
    throw std::runtime_error(fileName + ": the labels must be a 3D unsigned 8-bit image");
  }
  LabelImage::Pointer image;
  CastToItkImage(labels, image);
  const auto boxes = LabelBoxes(image);

  auto & dictionary = image->GetMetaDataDictionary();
  int segment = 0;
  char text[128];
  for (const auto & d : descriptor.GetLabelDesriptorSet())
  {
    const std::string prefix = "Segment" + std::to_string(segment++) + "_";
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "ID", "Segment_" + std::to_string(d.label));
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Name", d.name);
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "LabelValue", std::to_string(d.label));
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Layer", "0");
    std::snprintf(text, sizeof(text), "%.6g %.6g %.6g", d.r, d.g, d.b);
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Color", text);
    const auto found = boxes.find(d.label);
    Box box = found == boxes.end() ? Box() : found->second;
    std::snprintf(text, sizeof(text), "%ld %ld %ld %ld %ld %ld", box.low[0], box.high[0], box.low[1], box.high[1],
                  box.low[2], box.high[2]);
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Extent", text);
  }
  itk::EncapsulateMetaData<std::string>(dictionary, "Segmentation_MasterRepresentation", "Binary labelmap");
  itk::EncapsulateMetaData<std::string>(dictionary, "Segmentation_ContainedRepresentationNames", "Binary labelmap|");

  auto writer = itk::ImageFileWriter<LabelImage>::New();
  writer->SetImageIO(itk::NrrdImageIO::New());
  writer->SetFileName(fileName);
  writer->SetInput(image);
  writer->UseCompressionOn();
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(fileName + ": " + e.GetDescription());
  }
}
} // namespace vemo
