#ifndef vemoPolyDataFileReading_h
#define vemoPolyDataFileReading_h

#include <cstdint>
#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace vemo
{
/** Reads poly data from VTK XML (".vtp"), legacy VTK (".vtk"), STL (".stl")
 * and Wavefront OBJ (".obj") files through VTK, for every reader of surfaces
 * and trees.
 *
 * VTK allocates what a file declares before it reads the data. So, before
 * VTK reads, the sizes a file declares are compared with what the file can
 * hold: XML piece counts and array sizes against the array data, the block
 * headers of binary and appended data (32- or 64-bit, with or without
 * compression; a block expands at most by its compressor's largest ratio)
 * against the bytes that follow them, the counts of legacy files and the
 * triangle count of binary STL against the file's size; and no file may
 * declare more than MaximumDeclaredBytes of array data. Structure that VTK
 * uses unchecked is refused too: arrays (every element in FieldData counts
 * as one) of unknown type or with a component count that is no count, and
 * point coordinates without three components. After reading, cells
 * must name existing points and point coordinates must be finite.
 *
 * Every refusal, and every error VTK reports while reading, throws
 * itk::ExceptionObject reading "cannot read <what> "<file>": unreadable:
 * <reason>". */
class PolyDataFileReading
{
public:
  /** The array data one file may declare in all: 2 GiB. */
  static constexpr std::uint64_t MaximumDeclaredBytes = std::uint64_t(1) << 31;

  /** Elements nested deeper in a ".vtp" file are refused before the XML is
   * parsed (VTK's parser and its elements recurse per level); VTK's poly
   * data nest six levels deep. */
  static constexpr int MaximumXmlNesting = 32;

  /** The reason the XML of a ".vtp" file cannot be parsed safely (nesting
   * beyond MaximumXmlNesting), or "". Reads the XML part only. */
  static std::string
  XmlNestingProblem(const std::string & fileName);

  /** Reads `fileName`, chosen by extension (any case); `what` names the data
   * in errors ("surface", "vessel tree"). */
  static vtkSmartPointer<vtkPolyData>
  Read(const std::string & fileName, const std::string & what);

  /** The reason a file's declared sizes are refused, or "" when they are
   * plausible; reads headers only, never the whole data. Files of other
   * extensions give "". */
  static std::string
  DeclaredSizeProblem(const std::string & fileName);

  /** The reason read poly data is refused (a cell naming a missing point,
   * inconsistent cell offsets, a non-finite point coordinate), or "". */
  static std::string
  ContentProblem(vtkPolyData * polyData);
};
} // namespace vemo

#endif
