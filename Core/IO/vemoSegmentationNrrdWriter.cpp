/*
 * Writes a 3D unsigned 8-bit label image as a segmentation NRRD file, with one segment description
 * per label. The caller sets the input, optionally a descriptor, and a file name, then calls
 * Update(), which runs GenerateData(). GenerateData() checks the input, casts it to an ITK image
 * and computes each label's voxel box with LabelBoxes. It then takes the segments from the
 * descriptor or from the labels present, and writes them as "Segment<N>_" fields in that ITK
 * image's meta-data dictionary. The file is written through WriteAtomically. The static Write()
 * wraps one such run and turns ITK exceptions into std::runtime_error.
 */
#include "vemoSegmentationNrrdWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>

#include "vemoDataNodeFactory.h"
#include "vemoExceptionText.h"
#include "vemoAtomicOutput.h"
#include "vemoImageCast.h"

namespace vemo
{
namespace
{
using LabelImage = itk::Image<unsigned char, 3>;

// An inclusive voxel index box per axis. The default (low 0, high -1, empty) is what the Extent
// field prints for a label without voxels: "0 -1 0 -1 0 -1".
struct Box
{
  std::array<long, 3> low{ { 0, 0, 0 } };
  std::array<long, 3> high{ { -1, -1, -1 } };
  bool empty = true;
};

// Returns a box only for label values that occur, background 0 included, keyed in ascending order.
// It reads the buffer as contiguous x-rows of the largest possible region, stepping one row of nx
// voxels per j.
std::map<int, Box>
LabelBoxes(const LabelImage * image)
{
  // Each row's first and last voxel of every label in it, then the rows into
  // the boxes: one comparison per voxel instead of a look-up and six min/max.
  std::array<Box, 256> all;
  const auto size = image->GetLargestPossibleRegion().GetSize();
  const long nx = static_cast<long>(size[0]);
  const unsigned char * voxel = image->GetBufferPointer();
  // first and last are not initialised. They are read only for labels flagged in inRow for the
  // current row, and those entries are set when the flag is raised.
  std::array<long, 256> first;
  std::array<long, 256> last;
  // Zero at every row start, because each flag raised in a row is cleared again when that row's
  // labels are merged.
  std::array<unsigned char, 256> inRow{};
  std::vector<unsigned char> labels;
  for (long k = 0; k < static_cast<long>(size[2]); ++k)
  {
    for (long j = 0; j < static_cast<long>(size[1]); ++j, voxel += nx)
    {
      labels.clear();
      long i = 0;
      // Run-length scan. For the row 0 0 5 5 0 7 the runs are 0 at 0..1, 5 at 2..3, 0 at 4 and 7
      // at 5. This gives first/last 0/4 for label 0, 2/3 for label 5 and 5/5 for label 7, and
      // labels holds 0, 5, 7 in order of first appearance.
      while (i < nx)
      {
        const unsigned char label = voxel[i];
        const long runStart = i;
        while (i < nx && voxel[i] == label)
        {
          ++i;
        }
        if (!inRow[label])
        {
          inRow[label] = 1;
          first[label] = runStart;
          labels.push_back(label);
        }
        // Updated on every run, so it ends at the label's last run in the row.
        last[label] = i - 1;
      }
      for (const unsigned char label : labels)
      {
        inRow[label] = 0;
        Box & box = all[label];
        // The row's span for this label; j and k are fixed for the whole row, so y and z
        // contribute a single index each.
        const long low[3] = { first[label], j, k };
        const long high[3] = { last[label], j, k };
        for (int axis = 0; axis < 3; ++axis)
        {
          // The first row with the label sets the box; later rows widen it with min/max.
          box.low[axis] = box.empty ? low[axis] : std::min(box.low[axis], low[axis]);
          box.high[axis] = box.empty ? high[axis] : std::max(box.high[axis], high[axis]);
        }
        box.empty = false;
      }
    }
  }
  std::map<int, Box> boxes;
  for (int label = 0; label < 256; ++label)
  {
    if (!all[label].empty)
    {
      boxes[label] = all[label];
    }
  }
  return boxes;
}
} // namespace

void
SegmentationNrrdWriter::SetInput(const Image * labels)
{
  // The process object stores non-const inputs; this writer only reads the image.
  this->SetNthInput(0, const_cast<Image *>(labels));
}

const Image *
SegmentationNrrdWriter::GetInput()
{
  // Null when no input is set or input 0 is not an Image.
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(0));
}

std::string
SegmentationNrrdWriter::GetDefaultFilename()
{
  return "Segmentation.seg.nrrd";
}

std::string
SegmentationNrrdWriter::GetFileDialogPattern()
{
  return "Segmentations (*.seg.nrrd)";
}

std::string
SegmentationNrrdWriter::GetDefaultExtension()
{
  return ".seg.nrrd";
}

std::vector<std::string>
SegmentationNrrdWriter::GetPossibleFileExtensions()
{
  return { ".seg.nrrd" };
}

bool
SegmentationNrrdWriter::CanWriteBaseDataType(BaseData * data)
{
  const auto * image = dynamic_cast<const Image *>(data);
  // The same type test GenerateData makes, minus the IsInitialized check.
  return image != nullptr && image->GetDimension() == 3 && image->GetPixelType().GetComponentType() == PixelType::UChar;
}

void
SegmentationNrrdWriter::DoWrite(BaseData * data)
{
  // Data of another type is skipped without an error.
  if (this->CanWriteBaseDataType(data))
  {
    this->SetInput(static_cast<Image *>(data));
    this->Update();
  }
}

void
SegmentationNrrdWriter::Write(const Image * labels,
                              const ResectionProposalDescriptorProperty & descriptor,
                              const std::string & fileName)
{
  // A fresh writer per call, so no descriptor or success state carries over between calls.
  auto writer = SegmentationNrrdWriter::New();
  writer->SetInput(labels);
  // The writer only reads the descriptor.
  writer->SetDescriptor(const_cast<ResectionProposalDescriptorProperty *>(&descriptor));
  writer->SetFileName(fileName);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionText(e));
  }
}

void
SegmentationNrrdWriter::GenerateData()
{
  // Stays false on every throw below; it is set true only after the file is written.
  this->SetSuccess(false);
  const Image * labels = this->GetInput();
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  if (!labels || labels->GetDimension() != 3 || labels->GetPixelType().GetComponentType() != PixelType::UChar ||
      !labels->IsInitialized())
  {
    vemoExceptionMacro(<< "cannot write segmentation \"" << fileName
                       << "\": the labels must be a 3D unsigned 8-bit image");
  }
  LabelImage::Pointer image;
  CastToItkImage(labels, image);
  // Computed before the segments, because both the descriptor-less naming and the Extent fields
  // need the boxes.
  const auto boxes = LabelBoxes(image);

  ResectionProposalDescriptorProperty::LabelDescriptorSet segments;
  if (m_Descriptor)
  {
    // The descriptor may name labels that have no voxels; they still become segments, with an
    // empty box.
    segments = m_Descriptor->GetLabelDesriptorSet();
  }
  else
  {
    // A mask read from a segment (one label) keeps that segment's name and
    // colour; other labels are named by their value.
    std::size_t labelCount = 0;
    for (const auto & entry : boxes)
    {
      labelCount += entry.first != 0 ? 1 : 0;
    }
    const itk::MetaDataDictionary & carried = labels->GetMetaDataDictionary();
    std::string carriedName;
    std::array<double, 3> carriedColor{ { 0.5, 0.5, 0.5 } };
    // A carried name is used only when exactly one non-zero label exists and the name is not
    // empty. A 0/1 mask named "Liver" gives one segment "Liver" with the carried colour. With
    // labels 1 and 2 the segments are "Label 1" and "Label 2" in grey 0.5, since the colour is
    // read only when named.
    const bool named = labelCount == 1 &&
                       itk::ExposeMetaData<std::string>(carried, DataNodeFactory::NodeNameKey, carriedName) &&
                       !carriedName.empty();
    if (named)
    {
      itk::ExposeMetaData<std::array<double, 3>>(carried, DataNodeFactory::NodeColorKey, carriedColor);
    }
    for (const auto & [label, box] : boxes)
    {
      if (label != 0)
      {
        ResectionProposalDescriptorProperty::LabelDescriptor d;
        d.label = label;
        d.name = named ? carriedName : "Label " + std::to_string(label);
        d.r = static_cast<float>(carriedColor[0]);
        d.g = static_cast<float>(carriedColor[1]);
        d.b = static_cast<float>(carriedColor[2]);
        segments.insert(d);
      }
    }
  }

  auto & dictionary = image->GetMetaDataDictionary();
  // N counts in the set's order, not by label value: labels 3 and 7 become Segment0 and Segment1.
  int segment = 0;
  char text[128];
  for (const auto & d : segments)
  {
    const std::string prefix = "Segment" + std::to_string(segment++) + "_";
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "ID", "Segment_" + std::to_string(d.label));
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Name", d.name);
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "LabelValue", std::to_string(d.label));
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Layer", "0");
    // Six significant digits per channel, e.g. grey gives "0.5 0.5 0.5".
    std::snprintf(text, sizeof(text), "%.6g %.6g %.6g", d.r, d.g, d.b);
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Color", text);
    const auto found = boxes.find(d.label);
    // A label absent from the image gets the default Box.
    Box box = found == boxes.end() ? Box() : found->second;
    // Axis pairs in i, j, k order: a box from (2,3,4) to (10,11,12) prints "2 10 3 11 4 12".
    std::snprintf(text,
                  sizeof(text),
                  "%ld %ld %ld %ld %ld %ld",
                  box.low[0],
                  box.high[0],
                  box.low[1],
                  box.high[1],
                  box.low[2],
                  box.high[2]);
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Extent", text);
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "NameAutoGenerated", "0");
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "ColorAutoGenerated", "0");
    itk::EncapsulateMetaData<std::string>(dictionary, prefix + "Tags", "|");
  }
  // File-wide fields, written once after all segments.
  itk::EncapsulateMetaData<std::string>(dictionary, "Segmentation_MasterRepresentation", "Binary labelmap");
  itk::EncapsulateMetaData<std::string>(dictionary, "Segmentation_ContainedRepresentationNames", "Binary labelmap|");
  // The labels cover the whole image, so they start at its first voxel.
  itk::EncapsulateMetaData<std::string>(dictionary, "Segmentation_ReferenceImageExtentOffset", "0 0 0");

  // The lambda writes the NRRD file to the temporary path; an ITK failure there is rethrown as an
  // exception that names the final file name.
  this->WriteAtomically(fileName,
                        CannotWrite("segmentation", fileName),
                        [&](const std::string & temporaryPath)
                        {
                          auto writer = itk::ImageFileWriter<LabelImage>::New();
                          writer->SetImageIO(itk::NrrdImageIO::New());
                          writer->SetFileName(temporaryPath);
                          writer->SetInput(image);
                          writer->UseCompressionOn();
                          try
                          {
                            writer->Update();
                          }
                          catch (const itk::ExceptionObject & e)
                          {
                            vemoExceptionMacro(<< "cannot write segmentation \"" << fileName
                                               << "\": " << ExceptionText(e));
                          }
                        });
  // Reached only when WriteAtomically returned without throwing.
  this->SetSuccess(true);
}

void
SegmentationNrrdWriter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  // Prints only whether a descriptor is set, not its contents.
  os << indent << "Descriptor: " << (m_Descriptor ? "set" : "none") << "\n";
}
} // namespace vemo
