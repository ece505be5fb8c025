#ifndef vemoDicomSliceGeometry_h
#define vemoDicomSliceGeometry_h

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "vemoDicomFileInfo.h"

namespace vemo
{
/** Places the slices of a DICOM series (single-frame files, or the frames
 * of multi-frame files) in space as one volume.
 *
 * Takes the slices: what each frame says of its place, the gantry tilt of
 * its file and a name for messages ("FILE" or "FILE, frame N"). Orders them
 * by position along the normal of their orientation and gives the volume's
 * geometry: origin (the first slice's position), unit axes (row, column,
 * slice normal) and spacing (columns, rows, the mean distance of the
 * slices).
 *
 * Refuses, with an itk::ExceptionObject whose text names the slice at fault
 * (without the series' path): slices without a valid position or orientation
 * (a single slice may lack both), orientations whose axes are not
 * orthogonal, slices of another orientation or pixel spacing than the first,
 * two slices at one position, a gantry tilt (a tilt angle in the files, or
 * positions that do not run along the normal), non-uniform slice spacing and
 * spacing that is not a positive finite number. */
class DicomSliceGeometry
{
public:
  using Vector = std::array<double, 3>;

  struct Slice
  {
    DicomFrameInfo frame;
    std::string tilt;
    std::string name;
    std::size_t file = 0;   ///< index of the file among the series' files
    unsigned int index = 0; ///< frame in that file
  };

  /** Slices whose spacing differs from the mean by more than this share of
   * it (or by more than MinimumSpacingTolerance mm) make a series non-uniform. */
  static constexpr double RelativeSpacingTolerance = 0.01;
  static constexpr double MinimumSpacingTolerance = 0.01;

  /** Orders `slices` (in place) and computes the geometry; throws as described. */
  void
  Place(std::vector<Slice> & slices);

  Vector origin{ { 0, 0, 0 } };
  std::array<Vector, 3> axes{ { Vector{ { 1, 0, 0 } }, Vector{ { 0, 1, 0 } }, Vector{ { 0, 0, 1 } } } };
  Vector spacing{ { 1, 1, 1 } };
};
} // namespace vemo

#endif
