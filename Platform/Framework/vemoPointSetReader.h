#ifndef vemoPointSetReader_h
#define vemoPointSetReader_h

#include "vemoFileReader.h"
#include "vemoPointSetSource.h"

namespace vemo
{
/** Reads a point set file (".mps", XML).
 *
 * Layout: the root "point_set_file" holds "file_version" and one
 * "point_set"; that holds one "time_series" per time step, each with
 * "time_series_id" (the time step) and "point" elements. A point has "id"
 * (non-negative integer), the point-kind element PointKindElement (read and
 * ignored) and "x", "y",
 * "z" (reals, read in the "C" number format whatever the locale). Points
 * directly under "point_set" belong to time step 0. The output has as many
 * time steps as the largest time series id plus one.
 *
 * Malformed XML, missing or unparsable elements, duplicate point ids,
 * non-finite coordinates and time series ids of MaxTimeSeriesId or more
 * throw itk::ExceptionObject naming the file and the fault. */
class PointSetReader
  : public PointSetSource
  , public FileReader
{
public:
  vemoClassMacro(PointSetReader, PointSetSource);
  vemoNewMacro(Self);

  /** The name of a point's kind element, as the point set files spell it. */
  static const char * const PointKindElement;

  /** Time series ids at or above this bound are refused as hostile. */
  static constexpr unsigned int MaxTimeSeriesId = 65536;

  /** True for names ending in ".mps" (any case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  PointSetReader() = default;
  ~PointSetReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
