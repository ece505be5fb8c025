#ifndef vemoSurfaceVtkWriter_h
#define vemoSurfaceVtkWriter_h

#include "vemoFileWriterWithInformation.h"
#include "vemoSurface.h"

namespace vemo
{
/** Writes the poly data of a surface's time step 0 through VTK; the file
 * name's extension chooses the format: VTK XML poly data (".vtp", binary,
 * zlib-compressed; the default), legacy VTK poly data (".vtk", binary) or
 * STL (".stl", binary; polygons are triangulated, lines and vertices cannot
 * be stored). A surface with further non-empty time steps is written with a
 * warning that only time step 0 is stored.
 *
 * The file is written under a temporary name and renamed when complete
 * (AtomicOutput). Failures (no input, no poly data, an unknown extension, a
 * folder that cannot be written to, any error VTK reports while writing)
 * throw itk::ExceptionObject with the reason, leave GetSuccess() false,
 * leave no partly written file and an existing file unchanged. */
class SurfaceVtkWriter : public FileWriterWithInformation
{
public:
  vemoClassMacro(SurfaceVtkWriter, FileWriterWithInformation);
  vemoNewMacro(Self);

  void
  SetInput(const Surface * surface);
  const Surface *
  GetInput();

  /** "Surface.vtp" */
  std::string
  GetDefaultFilename() override;
  std::string
  GetFileDialogPattern() override;
  /** ".vtp" */
  std::string
  GetDefaultExtension() override;
  /** ".vtp", ".vtk", ".stl" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;
  bool
  CanWriteBaseDataType(BaseData * data) override;
  void
  DoWrite(BaseData * data) override;

protected:
  SurfaceVtkWriter() = default;
  ~SurfaceVtkWriter() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
