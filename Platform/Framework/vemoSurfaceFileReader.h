#ifndef vemoSurfaceFileReader_h
#define vemoSurfaceFileReader_h

#include "vemoFileReader.h"
#include "vemoSurfaceSource.h"

namespace vemo
{
/** Reads a surface through VTK: XML poly data (".vtp"), legacy VTK poly data
 * (".vtk"; other legacy data sets are refused), STL (".stl") and Wavefront
 * OBJ (".obj"). The poly data becomes time step 0 of the output.
 *
 * Reading and its refusals are PolyDataFileReading's: a missing file, a file
 * of the wrong kind, sizes the file cannot hold, cells naming missing points,
 * non-finite coordinates and every error VTK reports while reading throw
 * itk::ExceptionObject naming the file. */
class SurfaceFileReader
  : public SurfaceSource
  , public FileReader
{
public:
  vemoClassMacro(SurfaceFileReader, SurfaceSource);
  vemoNewMacro(Self);

  /** True for names ending in one of the extensions above (any case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  SurfaceFileReader() = default;
  ~SurfaceFileReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
