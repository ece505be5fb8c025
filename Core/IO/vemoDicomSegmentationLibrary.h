#ifndef vemoDicomSegmentationLibrary_h
#define vemoDicomSegmentationLibrary_h

#include <string>
#include <vector>

#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** The DICOM segmentation reader's and writer's calls into the DICOM
 * library, kept in a library of their own (libVemoHXDicom.so) that is opened
 * on the first segmentation read or written, so that a program that handles
 * no DICOM file does not load the DICOM library.
 *
 * Get gives the calls, opening the library the first time beside the
 * framework's libraries (see DicomLibrary::Open); refuses, with an
 * itk::ExceptionObject of one line, a missing library. The same sources
 * build both sides: the library's part is compiled with
 * VEMO_DICOM_LIBRARY_PART defined. */
class DicomSegmentationLibrary
{
public:
  struct Functions
  {
    /** Parses a segmentation file; gives its description as the reader's
     * encoded bytes. Throws std::exception (with the fault's words). */
    std::string (*parse)(const std::string & fileName, const std::string & segmentName, bool withFrames);
    /** Encodes the segmentation file of the inputs (labels, or masks);
     * on a fault of the inputs or the reference series gives no bytes and
     * the fault's words in `fault`. */
    std::string (*encode)(const std::vector<const Image *> & inputs,
                          const ResectionProposalDescriptorProperty * descriptor,
                          const std::string & referenceSeries,
                          std::string & fault);
  };

  static const Functions &
  Get();

  // The library's side of the calls (defined only in the library).
  static std::string
  ParseFile(const std::string & fileName, const std::string & segmentName, bool withFrames);
  static std::string
  EncodeFile(const std::vector<const Image *> & inputs,
             const ResectionProposalDescriptorProperty * descriptor,
             const std::string & referenceSeries,
             std::string & fault);
};
} // namespace vemo

#endif
