/*
 * Converts one input file into the format its output name selects, choosing registered writers by
 * asking the registry about small probe objects of each data kind. Convert sends segmentation
 * files to ConvertSegmentation, images to ConvertImage and every other kind straight to Write.
 * Segments either go as one mask each to a writer that takes masks (the DICOM segmentation writer)
 * or are merged into one unsigned 8-bit label image with a descriptor of names, values and
 * colours. Write hands the DICOM and NRRD segmentation writers their extras and rethrows itk
 * exceptions as std::runtime_error naming the output. Each conversion returns the kind written and
 * a note when numbers, names or colours were changed or lost.
 */
#include "vemoFileConversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <itkMetaDataObject.h>

#include "vemoDataNodeFactory.h"
#include "vemoExceptionText.h"
#include "vemoFileWriterRegistry.h"
#include "vemoGeometry3D.h"
#include "vemoHXFileIOFactory.h"
#include "vemoIOUtil.h"
#include "vemoImage.h"
#include "vemoMaskFile.h"
#include "vemoPointSet.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoDicomSegmentationWriter.h"
#include "vemoSegmentationFile.h"
#include "vemoSegmentationNrrdWriter.h"
#include "vemoSurface.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
Image::Pointer
OneVoxelImage(const PixelType & type)
{
  // A 1×1×1 3D image of the given pixel type, used as a probe when asking the registry which
  // writer an output name has for that pixel type.
  auto image = Image::New();
  const unsigned int extent[3] = { 1, 1, 1 };
  image->Initialize(type, 3, extent);
  return image;
}

/** One data object of each kind, for asking the writers what they write. */
std::vector<std::pair<std::string, BaseData::Pointer>>
Probes()
{
  return { { "image", OneVoxelImage(PixelType(PixelType::UChar)).GetPointer() },
           { "surface", Surface::New().GetPointer() },
           { "point set", PointSet::New().GetPointer() },
           { "vessel tree", VesselTreeData::New().GetPointer() } };
}

std::string
KindOf(const BaseData * data)
{
  // Checks run in this order and the first match wins; the returned words match the keys of
  // Probes, so options.kind and RefuseKind compare against the same names. Null gives "nothing",
  // an unknown class its class name.
  if (dynamic_cast<const Image *>(data))
  {
    return "image";
  }
  if (dynamic_cast<const Surface *>(data))
  {
    return "surface";
  }
  if (dynamic_cast<const PointSet *>(data))
  {
    return "point set";
  }
  if (dynamic_cast<const VesselTreeData *>(data))
  {
    return "vessel tree";
  }
  return data ? data->GetNameOfClass() : "nothing";
}

std::string
WithArticle(const std::string & kind)
{
  // Only "image" takes "an"; every other kind passed here ("surface", "point set", "vessel tree",
  // "segmentation") takes "a".
  return (kind == "image" ? "an " : "a ") + kind;
}

std::string
Joined(const std::vector<std::string> & words, const std::string & last)
{
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i)
  {
    // Example: {"a", "b", "c"} with " or " gives "a, b or c"; one word gives just that word; no
    // words give "".
    text += (i == 0 ? "" : i + 1 == words.size() ? last : ", ") + words[i];
  }
  return text;
}

/** Refuses data of this kind for the output, saying what the output's format holds. */
[[noreturn]] void
RefuseKind(const std::string & input, const std::string & kind, const std::string & output)
{
  // Example message: "cannot convert in.vtk into out.nrrd: the format of out.nrrd holds images,
  // not a surface". Convert has already refused outputs with no kinds, so the list is not empty
  // there.
  std::vector<std::string> plurals;
  for (const std::string & k : FileConversion::KindsWrittenTo(output))
  {
    plurals.push_back(k + "s");
  }
  throw std::runtime_error("cannot convert " + input + " into " + output + ": the format of " + output + " holds " +
                           Joined(plurals, " or ") + ", not " + WithArticle(kind));
}

/** Every data object file loading makes of the file; refuses a file that
 * holds none. */
std::vector<BaseData::Pointer>
ReadAll(const std::string & fileName)
{
  // Turns an empty result into an error, so callers may use front() without checking.
  std::vector<BaseData::Pointer> data = IOUtil::ReadAll(fileName);
  if (data.empty())
  {
    throw std::runtime_error(fileName + ": holds no data");
  }
  return data;
}

/** What a writer of segmentations is given besides the labels. */
struct SegmentationExtras
{
  /** Names and colours of the labels; null: none. */
  const ResectionProposalDescriptorProperty * descriptor = nullptr;
  /** One mask per segment instead of the labels, for a writer that keeps
   * overlapping segments apart; empty: the labels. */
  std::vector<const Image *> masks;
  std::string referenceSeries;
};

/** Writes the data with the registered writer of the output name, giving a
 * writer of segmentations the segments' descriptor, their masks and the
 * reference series where it takes them. */
void
Write(BaseData * data, const std::string & output, const SegmentationExtras & extras = SegmentationExtras())
{
  // The writer is chosen by the data and the output name; the DICOM and NRRD casts decide whether
  // extras can be handed over.
  const FileWriterWithInformation::Pointer writer = FileWriterRegistry::GetWriter(data, output);
  auto * dicom = dynamic_cast<DicomSegmentationWriter *>(writer.GetPointer());
  auto * nrrd = dynamic_cast<SegmentationNrrdWriter *>(writer.GetPointer());
  // Refused before anything is written, so a stray --reference never leaves a partial file.
  if (!extras.referenceSeries.empty() && !dicom)
  {
    throw std::invalid_argument("--reference is for an output that refers to a DICOM series (a DICOM "
                                "segmentation), not for " +
                                output);
  }
  try
  {
    if (dicom)
    {
      dicom->SetReferenceSeries(extras.referenceSeries);
      // The setter takes a non-const pointer; a null descriptor clears any earlier one, so the
      // writer falls back to its labels-from-voxels behaviour.
      dicom->SetDescriptor(const_cast<ResectionProposalDescriptorProperty *>(extras.descriptor));
      // With masks the labels are not set as input: masks go to inputs 0 to n-1 and data only
      // served to choose the writer.
      if (extras.masks.empty())
      {
        dicom->SetInput(static_cast<const Image *>(data));
      }
      for (unsigned int k = 0; k < extras.masks.size(); ++k)
      {
        dicom->SetInput(k, extras.masks[k]);
      }
      dicom->Update();
      return;
    }
    // The NRRD segmentation writer is driven directly only when there are names and colours to
    // give; without a descriptor the registry's own write is used.
    if (nrrd && extras.descriptor)
    {
      nrrd->SetDescriptor(const_cast<ResectionProposalDescriptorProperty *>(extras.descriptor));
      nrrd->DoWrite(data);
      return;
    }
    FileWriterRegistry::Write(data, output);
  }
  catch (const itk::ExceptionObject & e)
  {
    // itk errors become std::runtime_error with the output file named, the error type the callers
    // of Convert handle.
    throw std::runtime_error(ExceptionTextNamingFile(e, output));
  }
}

/** Whether the output's format keeps overlapping segments apart (its writer takes one mask per segment). */
bool
HoldsOverlappingSegments(const std::string & output)
{
  // Asked with an unsigned 8-bit probe, since the DICOM segmentation writer is the writer the
  // registry returns for label images of a matching name.
  return dynamic_cast<DicomSegmentationWriter *>(
           FileWriterRegistry::GetWriter(OneVoxelImage(PixelType(PixelType::UChar)), output).GetPointer()) != nullptr;
}

/** Whether the output's format holds segment names: its writer of labels is
 * not the one that writes any image there. */
bool
HoldsSegmentNames(const std::string & output)
{
  const auto labelWriter = FileWriterRegistry::GetWriter(OneVoxelImage(PixelType(PixelType::UChar)), output);
  const auto greyWriter = FileWriterRegistry::GetWriter(OneVoxelImage(PixelType(PixelType::Float)), output);
  // Example: for a ".seg.nrrd" name the label writer is a segmentation writer and the float writer
  // differs or is absent, so names are kept; for ".nrrd" both probes get the same image writer
  // class, so they are not.
  return labelWriter && (!greyWriter || std::string(labelWriter->GetNameOfClass()) != greyWriter->GetNameOfClass());
}

std::uint64_t
VoxelCount(const Image * image)
{
  // Product of the extents; for a 128×128×64 image 1048576. Kept in 64 bits so large volumes do
  // not wrap.
  std::uint64_t count = 1;
  for (unsigned int d = 0; d < image->GetDimension(); ++d)
  {
    count *= image->GetDimension(d);
  }
  return count;
}

/** The image as unsigned 8-bit labels; null when a value is not a whole number from 0 to 255. */
Image::Pointer
AsLabels(const Image * image)
{
  // The copy keeps the extents and a clone of the time geometry, so it lies on the same grid as
  // the source.
  const std::uint64_t count = VoxelCount(image);
  auto labels = Image::New();
  labels->Initialize(PixelType(PixelType::UChar), image->GetDimension(), image->GetDimensions());
  labels->SetTimeGeometry(image->GetTimeGeometry()->Clone());
  auto * out = static_cast<unsigned char *>(labels->GetData());
  // The lambda is called with a zero of the voxel type so T names that type; its result tells
  // whether every voxel fitted.
  const bool fits = DispatchPixelType(image->GetPixelType(),
                                      [&](auto zero)
                                      {
                                        using T = decltype(zero);
                                        const T * in = static_cast<const T *>(image->GetData());
                                        for (std::uint64_t i = 0; i < count; ++i)
                                        {
                                          const double value = static_cast<double>(in[i]);
                                          // NaN fails the range test. Examples: 3.0 becomes 3;
                                          // 2.5, -1 and 256 stop the scan, and the partly filled
                                          // copy is dropped.
                                          if (!(value >= 0.0 && value <= 255.0) || value != std::floor(value))
                                          {
                                            return false;
                                          }
                                          out[i] = static_cast<unsigned char>(value);
                                        }
                                        return true;
                                      });
  return fits ? labels : nullptr;
}

FileConversion::Result
ConvertImage(const std::string & input, Image * image, const std::string & output, const std::string & reference)
{
  SegmentationExtras extras;
  extras.referenceSeries = reference;
  // A name that a writer of labels takes over the writer of this image (a
  // segmentation ".seg.nrrd" rather than a ".nrrd") asks for labels: an
  // image of whole numbers from 0 to 255 is such a label image.
  const auto imageWriter = FileWriterRegistry::GetWriter(image, output);
  const auto labelWriter = FileWriterRegistry::GetWriter(OneVoxelImage(PixelType(PixelType::UChar)), output);
  // Same test as HoldsSegmentNames: a label writer of another class than this image's writer means
  // the output asks for a label image.
  const bool labelsWanted =
    labelWriter && (!imageWriter || std::string(labelWriter->GetNameOfClass()) != imageWriter->GetNameOfClass());
  // The image's own writer serves this name and no separate label writer competes, so the image is
  // written as it is.
  if (imageWriter && !labelsWanted)
  {
    Write(image, output, extras);
    return { "image", "" };
  }
  // Neither the image's writer nor a label writer exists for this name.
  if (!labelsWanted)
  {
    RefuseKind(input, "image", output);
  }
  // Only 3D images are turned into labels; other dimensions count as not labels.
  const Image::Pointer labels = image->GetDimension() == 3 ? AsLabels(image) : nullptr;
  // Even a fitting label image can be refused by the registry, which is reported with the same
  // message as a failed conversion.
  if (!labels || !FileWriterRegistry::GetWriter(labels, output))
  {
    throw std::runtime_error("cannot convert " + input + " into " + output + ": the format of " + output +
                             " holds 3D labels of whole numbers from 0 to 255, and " + input + " is a " +
                             std::to_string(image->GetDimension()) + "D image of " +
                             image->GetPixelType().GetTypeAsString() + " voxels that are not all such labels");
  }
  Write(labels, output, extras);
  return { "image", "" };
}

bool
SameGrid(const Image * a, const Image * b)
{
  // Two images share a grid when extents, origin and index-to-world matrix of time step 0 agree.
  // The tolerance is 1e-6 relative to the first value, and 1e-6 absolute for values below 1.
  if (a->GetDimension() != b->GetDimension())
  {
    return false;
  }
  for (unsigned int d = 0; d < a->GetDimension(); ++d)
  {
    if (a->GetDimension(d) != b->GetDimension(d))
    {
      return false;
    }
  }
  const auto * ga = a->GetGeometry(0);
  const auto * gb = b->GetGeometry(0);
  const auto close = [](double x, double y) { return std::abs(x - y) <= 1e-6 * std::max(1.0, std::abs(x)); };
  for (unsigned int r = 0; r < 3; ++r)
  {
    if (!close(ga->GetOrigin()[r], gb->GetOrigin()[r]))
    {
      return false;
    }
    for (unsigned int c = 0; c < 3; ++c)
    {
      if (!close(ga->GetIndexToWorldTransform()->GetMatrix()[r][c], gb->GetIndexToWorldTransform()->GetMatrix()[r][c]))
      {
        return false;
      }
    }
  }
  return true;
}

// One segment to convert: its name, the label value read from the file (1 for a single mask), its
// RGB colour and its mask.
struct SegmentMask
{
  std::string name;
  long long labelValue;
  std::array<double, 3> color;
  Image::Pointer mask;
};

std::string
Counted(std::size_t count)
{
  return std::to_string(count) + (count == 1 ? " segment" : " segments");
}

/** Segments into a format that keeps each one's mask (overlaps included):
 * they are numbered 1, 2, ... in file order. */
FileConversion::Result
ConvertSegmentMasks(const std::vector<SegmentMask> & segments,
                    const std::string & output,
                    const std::string & reference)
{
  // The masks' dictionaries are changed in place: each gets its segment's name and colour as node
  // keys, which the writer reads. Needs at least one segment, as front() is used below.
  SegmentationExtras extras;
  extras.referenceSeries = reference;
  std::string listed;
  bool renumbered = false;
  for (std::size_t k = 0; k < segments.size(); ++k)
  {
    // The writer names and colours each mask by the node name and colour it carries.
    itk::MetaDataDictionary & dictionary = segments[k].mask->GetMetaDataDictionary();
    itk::EncapsulateMetaData<std::string>(dictionary, DataNodeFactory::NodeNameKey, segments[k].name);
    itk::EncapsulateMetaData<std::array<double, 3>>(dictionary, DataNodeFactory::NodeColorKey, segments[k].color);
    extras.masks.push_back(segments[k].mask);
    // Example: label values 2 and 5 become segment numbers 1 and 2, so a note lists the new
    // numbers; values 1, 2, 3 in that order need no note.
    renumbered = renumbered || segments[k].labelValue != static_cast<long long>(k + 1);
    listed += (k == 0 ? "" : ", ") + std::to_string(k + 1) + " \"" + segments[k].name + "\"";
  }
  // The first mask only picks the writer; the extras' masks are what it writes.
  Write(segments.front().mask, output, extras);
  FileConversion::Result result{ "segmentation", "" };
  if (renumbered)
  {
    result.note = Counted(segments.size()) + " written to " + output + " with the segment numbers " + listed +
                  ": the format numbers segments from 1 and keeps no label values";
  }
  return result;
}

FileConversion::Result
ConvertSegments(const std::string & input,
                const std::vector<SegmentMask> & segments,
                const std::string & output,
                const std::string & reference)
{
  if (HoldsOverlappingSegments(output))
  {
    return ConvertSegmentMasks(segments, output, reference);
  }
  const bool named = HoldsSegmentNames(output);
  // Label 0 is background, which leaves 255 values for segments.
  if (segments.size() > 255)
  {
    throw std::runtime_error("cannot convert " + input + " into " + output + ": " + Counted(segments.size()) +
                             " are more than one label image of 8 bits holds");
  }
  for (const SegmentMask & s : segments)
  {
    // Every segment is compared with the first, which sets the grid of the merged image.
    if (!SameGrid(segments.front().mask, s.mask))
    {
      throw std::runtime_error("cannot convert " + input + " into " + output + ": segments \"" + segments.front().name +
                               "\" and \"" + s.name +
                               "\" lie on different grids, and one label image has one grid; convert them one at "
                               "a time with --segment NAME");
    }
  }
  // Label values: the segments' own when distinct and from 1 to 255.
  std::vector<unsigned char> values;
  for (const SegmentMask & s : segments)
  {
    // A segment keeps its value only if it lies in 1 to 255 and no earlier segment took it; one
    // failure renumbers all of them. Example: values 3, 3 become 1, 2; values 7, 4 stay.
    const bool own = s.labelValue >= 1 && s.labelValue <= 255 &&
                     std::none_of(values.begin(), values.end(), [&](unsigned char v) { return v == s.labelValue; });
    if (!own)
    {
      values.clear();
      break;
    }
    values.push_back(static_cast<unsigned char>(s.labelValue));
  }
  const bool renumbered = values.empty();
  if (renumbered)
  {
    for (std::size_t i = 0; i < segments.size(); ++i)
    {
      values.push_back(static_cast<unsigned char>(i + 1));
    }
  }

  const Image * first = segments.front().mask;
  auto labels = Image::New();
  labels->Initialize(PixelType(PixelType::UChar), first->GetDimension(), first->GetDimensions());
  labels->SetTimeGeometry(first->GetTimeGeometry()->Clone());
  auto * out = static_cast<unsigned char *>(labels->GetData());
  const std::uint64_t count = VoxelCount(first);
  // Maps a label value to the index of the segment that wrote it, so an overlap can name the
  // earlier segment.
  std::vector<std::size_t> owner(256, 0);
  for (std::size_t k = 0; k < segments.size(); ++k)
  {
    owner[values[k]] = k;
    const auto * in = static_cast<const unsigned char *>(segments[k].mask->GetData());
    std::uint64_t overlap = 0;
    std::size_t other = 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
      // Any nonzero mask value counts as inside.
      if (in[i] == 0)
      {
        continue;
      }
      // The earlier segment keeps the voxel; the first overlapping voxel's owner is remembered and
      // the whole mask is scanned to count all overlapping voxels.
      if (out[i] != 0)
      {
        other = overlap == 0 ? owner[out[i]] : other;
        ++overlap;
        continue;
      }
      out[i] = values[k];
    }
    // Any overlap at all refuses the merge, since one label image cannot keep both segments on a
    // voxel.
    if (overlap > 0)
    {
      throw std::runtime_error("cannot convert " + input + " into " + output + ": segments \"" + segments[other].name +
                               "\" and \"" + segments[k].name + "\" overlap in " + std::to_string(overlap) +
                               " voxels, and one label image holds one label per voxel; convert them one at a time "
                               "with --segment NAME");
    }
  }

  // The descriptor records each segment's final value, name and colour (cast to float), in segment
  // order; listed feeds the note.
  auto descriptor = ResectionProposalDescriptorProperty::New();
  std::string listed;
  for (std::size_t k = 0; k < segments.size(); ++k)
  {
    ResectionProposalDescriptorProperty::LabelDescriptor d;
    d.label = values[k];
    d.name = segments[k].name;
    d.r = static_cast<float>(segments[k].color[0]);
    d.g = static_cast<float>(segments[k].color[1]);
    d.b = static_cast<float>(segments[k].color[2]);
    descriptor->AddLabelDescriptor(d);
    listed += (k == 0 ? "" : ", ") + std::to_string(values[k]) + " \"" + segments[k].name + "\"";
  }
  // The registry may refuse the merged label image for this name even though a segmentation was
  // asked for.
  if (!FileWriterRegistry::GetWriter(labels, output))
  {
    RefuseKind(input, "segmentation", output);
  }
  SegmentationExtras extras;
  extras.descriptor = descriptor;
  extras.referenceSeries = reference;
  Write(labels, output, extras);

  FileConversion::Result result{ "segmentation", "" };
  // The lost names and colours outrank renumbering: when the format keeps no names only that note
  // is given.
  if (!named)
  {
    result.note = Counted(segments.size()) + " written to " + output + " as label values only (" + listed +
                  "): the format keeps no names and colours";
  }
  else if (renumbered)
  {
    result.note = Counted(segments.size()) + " written to " + output + " with new label values (" + listed +
                  "): their own were not distinct values from 1 to 255";
  }
  return result;
}

FileConversion::Result
ConvertSegmentation(const std::string & input, const std::string & output, const FileConversion::Options & options)
{
  // When the input differs from its file part, the input names one segment of the file; that, or
  // --segment, reads one mask.
  const std::string file = MaskFile::FilePart(input);
  std::vector<SegmentMask> segments;
  if (!options.segment.empty() || file != input)
  {
    // One segment, as every command reads a mask.
    const Image::Pointer mask = MaskFile::Read(input, options.segment);
    std::string name;
    itk::ExposeMetaData<std::string>(mask->GetMetaDataDictionary(), DataNodeFactory::NodeNameKey, name);
    // Defaults when the mask lacks the keys: an empty name and mid grey.
    std::array<double, 3> color{ { 0.5, 0.5, 0.5 } };
    itk::ExposeMetaData<std::array<double, 3>>(mask->GetMetaDataDictionary(), DataNodeFactory::NodeColorKey, color);
    // Value 1 keeps a single segment from being reported as renumbered.
    segments.push_back({ name, 1, color, mask });
  }
  else
  {
    const auto listed = SegmentationFile::ReadSegmentList(file);
    const std::vector<BaseData::Pointer> data = ReadAll(file);
    // The segment list from the file and the objects read from it must pair one to one by index.
    if (data.size() != listed.size())
    {
      throw std::runtime_error(file + ": " + std::to_string(data.size()) + " segments read of " +
                               std::to_string(listed.size()) + " described");
    }
    for (std::size_t k = 0; k < data.size(); ++k)
    {
      auto * mask = dynamic_cast<Image *>(data[k].GetPointer());
      // Every segment must be an image of unsigned 8-bit components, which the label merge reads
      // byte by byte.
      if (!mask || mask->GetPixelType().GetComponentType() != PixelType::UChar)
      {
        throw std::runtime_error(file + ": segment \"" + listed[k].name + "\" is no mask");
      }
      segments.push_back({ listed[k].name, listed[k].labelValue, listed[k].color, mask });
    }
  }
  return ConvertSegments(input, segments, output, options.referenceSeries);
}
} // namespace

std::vector<std::string>
FileConversion::KindsWrittenTo(const std::string & output)
{
  // The factories are registered before any writer lookup so the registry knows their formats.
  RegisterHXFileIOFactories();
  std::vector<std::string> kinds;
  for (const auto & [kind, probe] : Probes())
  {
    if (FileWriterRegistry::GetWriter(probe, output))
    {
      kinds.push_back(kind);
    }
  }
  return kinds;
}

FileConversion::Result
FileConversion::Convert(const std::string & input, const std::string & output, const Options & options)
{
  RegisterHXFileIOFactories();
  // No probe kind has a writer for this name; the message lists every extension of every probe
  // kind, each once.
  if (KindsWrittenTo(output).empty())
  {
    std::vector<std::string> extensions;
    for (const auto & [kind, probe] : Probes())
    {
      for (const std::string & extension : FileWriterRegistry::GetExtensions(probe))
      {
        if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
        {
          extensions.push_back(extension);
        }
      }
    }
    throw std::invalid_argument("unknown output format of '" + output + "' (possible: " + Joined(extensions, ", ") +
                                ")");
  }
  const std::string file = MaskFile::FilePart(input);
  const bool segmentation = SegmentationFile::IsSegmentation(file);
  // --segment is checked before any reading, on the file part of the input.
  if (!options.segment.empty() && !segmentation)
  {
    throw std::invalid_argument("--segment needs a segmentation, and " + input + " is none");
  }
  if (segmentation)
  {
    // An explicit kind other than "segmentation" contradicts what the file holds.
    if (!options.kind.empty() && options.kind != "segmentation")
    {
      throw std::runtime_error(input + ": holds a segmentation, not " + WithArticle(options.kind));
    }
    return ConvertSegmentation(input, output, options);
  }

  const std::vector<BaseData::Pointer> data = ReadAll(input);
  // Only single-object files convert here; files that hold several objects are segmentations,
  // handled above.
  if (data.size() != 1)
  {
    throw std::runtime_error(input + ": holds " + std::to_string(data.size()) + " data objects, and " + output +
                             " takes one");
  }
  BaseData * read = data.front();
  const std::string kind = KindOf(read);
  if (!options.kind.empty() && options.kind != kind)
  {
    throw std::runtime_error(input + ": holds " + WithArticle(kind) + ", not " + WithArticle(options.kind));
  }
  // Images take their own path, which may turn them into labels and handles --reference through
  // Write.
  if (auto * image = dynamic_cast<Image *>(read))
  {
    return ConvertImage(input, image, output, options.referenceSeries);
  }
  // An unsupported kind is refused before --reference is checked, so that error names the format's
  // kinds.
  if (!FileWriterRegistry::GetWriter(read, output))
  {
    RefuseKind(input, kind, output);
  }
  if (!options.referenceSeries.empty())
  {
    throw std::invalid_argument("--reference is for a segmentation or label image, not for " + WithArticle(kind));
  }
  // No extras: non-image kinds get no descriptor, masks or reference series.
  Write(read, output);
  return { kind, "" };
}
} // namespace vemo
