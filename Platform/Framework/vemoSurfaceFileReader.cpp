/*
 * Accepts files by extension alone. GenerateData refuses an empty file name, then reads the named
 * file through PolyDataFileReading and stores the result as time step 0 of the output.
 */
#include "vemoSurfaceFileReader.h"

#include "vemoPolyDataFileReading.h"

namespace vemo
{
bool
SurfaceFileReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  for (const char * extension : { ".vtp", ".vtk", ".stl", ".obj" })
  {
    if (HasExtension(fileName, extension, true))
    {
      return true;
    }
  }
  return false;
}

void
SurfaceFileReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  this->GetOutput()->SetVtkPolyData(PolyDataFileReading::Read(fileName, "surface"), 0);
}
} // namespace vemo
