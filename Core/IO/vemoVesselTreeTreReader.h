#ifndef vemoVesselTreeTreReader_h
#define vemoVesselTreeTreReader_h

#include "vemoFileReader.h"
#include "vemoVesselTreeSource.h"

namespace vemo
{
/** Reads a vessel tree from a MetaIO tube file (".tre") as tube-tracking
 * tools write it: a scene of tube objects, each with an "ID", a "ParentID"
 * (-1 or absent for none), a transform to its parent ("TransformMatrix" and
 * "Offset": parent = matrix * object + offset) and a list of points with a
 * radius. The tree becomes time step 0 of the output.
 *
 * Every tube becomes one vessel, numbered in preorder from 1, its samples
 * the tube's points in order with diameter = 2 * radius, positions in world
 * coordinates through the transforms of the object and of every ancestor.
 * A tube hangs under its nearest ancestor that is a tube; tubes without one
 * are roots (several roots hang under an empty root node). Points and
 * radii in object space come from ITK's spatial-object reader, which keeps
 * neither the parent links nor the offsets, so those come from the header
 * check below.
 *
 * Before ITK's reader sees the file, its text is checked, and these are
 * refused with an itk::ExceptionObject naming the file and the fault: a file
 * above MaxFileBytes, objects other than scenes, groups and tubes (no data
 * file is ever opened), binary point data, a tube without ID, PointDim or
 * NPoints, dimensions other than 3, more than MaxObjects objects, a field
 * name longer than MaxFieldNameLength, a header value longer than
 * MaxFieldValueLength or a point field name longer than
 * MaxPointFieldNameLength characters (ITK's reader would overrun its
 * buffers), point field names separated by a tab or by more than two spaces
 * (which ITK's reader miscounts), control characters other than tab and
 * line ends, a point
 * count the file cannot hold, a number that does not parse or is not finite
 * (points, transforms, spacing), two objects with one ID, a parent ID that
 * names no object, cycles of parent IDs, and a file without tubes. */
class VesselTreeTreReader
  : public VesselTreeSource
  , public FileReader
{
public:
  vemoClassMacro(VesselTreeTreReader, VesselTreeSource);
  vemoNewMacro(Self);

  static constexpr std::uintmax_t MaxFileBytes = std::uintmax_t{ 512 } << 20;
  static constexpr std::size_t MaxObjects = 100000;
  static constexpr std::size_t MaxFieldNameLength = 64;
  static constexpr std::size_t MaxFieldValueLength = 200;
  static constexpr std::size_t MaxPointFieldNameLength = 32;

  /** True for a name ending in ".tre" (any case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  VesselTreeTreReader() = default;
  ~VesselTreeTreReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
