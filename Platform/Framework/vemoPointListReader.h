#ifndef vemoPointListReader_h
#define vemoPointListReader_h

#include <string>
#include <vector>

#include "vemoFileReader.h"
#include "vemoPointSetSource.h"

namespace vemo
{
/** Reads point lists that other programs write into time step 0 of a point
 * set, ids 0, 1, ... in file order; positions in world millimetres with the
 * axes of the framework (x to the patient's left, y to the back, z up: LPS).
 *
 * - Markups JSON (".mrk.json"): every control point of every entry of
 *   "markups" that has a "position" of three numbers. The entry's
 *   "coordinateSystem" says how the file's axes run: "LPS" (also when the
 *   field is absent) as the framework's, "RAS" with x and y negated. Control
 *   points whose "positionStatus" is "undefined" or "missing" have no
 *   position and are passed over.
 * - CSV (".csv"): one point per line. A first line without numbers is a
 *   header; when it names columns "x", "y" and "z" (any case), those columns
 *   are read, else a line must hold exactly three numbers. Fields are
 *   separated by commas, semicolons or tabs; empty lines and lines starting
 *   with '#' are skipped.
 *
 * Refuses, with an itk::ExceptionObject naming the file (and for CSV the
 * line): files above MaxFileBytes, JSON that does not parse or lacks
 * "markups", an unknown coordinate system, a position that is not three
 * finite numbers, a CSV line of other fields, and non-finite numbers. */
class PointListReader
  : public PointSetSource
  , public FileReader
{
public:
  vemoClassMacro(PointListReader, PointSetSource);
  vemoNewMacro(Self);

  /** 64 MiB: millions of points; a larger list is not a landmark list. */
  static constexpr std::uintmax_t MaxFileBytes = std::uintmax_t{ 64 } << 20;

  /** True for names ending in ".mrk.json" or ".csv" (any case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

  /** The points of a CSV text (the format above); throws std::runtime_error
   * naming the line. Other hosts' plain point files use it too. */
  static std::vector<Point3D>
  ParseCsv(std::istream & in);

protected:
  PointListReader() = default;
  ~PointListReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
