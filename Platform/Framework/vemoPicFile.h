#ifndef vemoPicFile_h
#define vemoPicFile_h

#include <cstddef>
#include <string>

#include "vemoImage.h"

namespace vemo
{
/** The framework's own image file (".pic", gzip-compressed ".pic.gz").
 *
 * A fixed little-endian header of PicFileHeaderSize bytes (magic, version,
 * pixel type code, dimension, extents, time steps, time bounds, origin,
 * spacing, direction) followed by the raw voxels, x fastest, one time step
 * after another. docs/pic-image-format.md describes the layout byte by byte.
 * Every time step shares the geometry of time step 0. */
constexpr std::size_t PicFileHeaderSize = 172;

/** Reads a Pic image file. Files are read through zlib, so a compressed and
 * an uncompressed file are both accepted whatever the name. Every header
 * field is checked (magic, version, pixel type, dimension, extents, sizes,
 * geometry); a malformed, truncated or oversized file throws
 * itk::ExceptionObject naming the file and the fault. */
Image::Pointer
ReadPicFile(const std::string & fileName);

/** Writes the image (all time steps) to a Pic file, gzip-compressed when the
 * name ends in ".gz". Throws itk::ExceptionObject when the image has no
 * voxels or the file cannot be opened, written or closed completely; a
 * partly written file is removed. */
void
WritePicFile(const Image * image, const std::string & fileName);
} // namespace vemo

#endif
