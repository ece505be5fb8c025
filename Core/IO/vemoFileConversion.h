#ifndef vemoFileConversion_h
#define vemoFileConversion_h

#include <string>
#include <vector>

namespace vemo
{
/** Converts a file into another format, for every host: the input is read
 * by the framework's file loading (any image, DICOM series, segmentation,
 * vessel tree, surface or point set a registered reader reads), the output
 * is written by the registered writer of its file name (FileWriterRegistry,
 * the longest matching extension), so the formats are those of the readers
 * and writers; no list of formats is kept here. Writers put their file in
 * place under a temporary name and rename it (AtomicOutput).
 *
 * A segmentation (SegmentationFile: ".seg.nrrd", DICOM SEG) is converted
 * segment by segment. A writer that keeps each segment's mask apart (DICOM
 * SEG: overlaps allowed) gets the masks with names and colours, numbered 1,
 * 2, ... in file order, and the reference series (Options::referenceSeries).
 * Any other target gets one label image of unsigned 8-bit voxels on the
 * segments' common grid: each segment keeps its label value when those are
 * distinct and from 1 to 255, otherwise the segments are numbered 1, 2, ...
 * in file order; a writer of segmentations gets the names and colours as
 * its descriptor, and a format that holds any image (one whose writer also
 * takes a float image) keeps only the label values, which the conversion
 * does and says in its note (as it says a renumbering). Options::segment
 * (or "FILE#NAME") converts one segment as a mask of 0 and 1 that carries
 * its name and colour.
 *
 * An image that no writer of the output name takes as it is, while one
 * writes labels there, is written as unsigned 8-bit labels when its values
 * are whole numbers from 0 to 255.
 *
 * Refuses:
 * - with std::invalid_argument (a usage error): an output name that no
 *   registered writer writes (the message lists the possible extensions),
 *   Options::segment for an input that is no segmentation, and
 *   Options::referenceSeries for an output that refers to no series;
 * - with std::runtime_error naming the file: what file loading refuses;
 *   data the output format cannot hold (a vessel tree into an image format,
 *   a 3D image into a 2D format, an image that is no label image into a
 *   segmentation format, segments on different grids or overlapping
 *   segments into one label image: the message names the segments); a
 *   writer's failure. */
class FileConversion
{
public:
  struct Options
  {
    /** One segment of a segmentation; empty: all of them. */
    std::string segment;
    /** When not empty, the input must be of this kind (see Result::kind). */
    std::string kind;
    /** A DICOM series (folder or file) that a DICOM segmentation output
     * refers to and lies on; empty: none. Refused for other outputs. */
    std::string referenceSeries;
  };

  struct Result
  {
    /** "image", "segmentation", "vessel tree", "surface" or "point set". */
    std::string kind;
    /** One line saying what the output does not keep; empty when it keeps everything. */
    std::string note;
  };

  static Result
  Convert(const std::string & input, const std::string & output, const Options & options = Options());

  /** The kinds of data (as in Result::kind, without "segmentation") some
   * registered writer writes to this file name. */
  static std::vector<std::string>
  KindsWrittenTo(const std::string & output);
};
} // namespace vemo

#endif
