#ifndef vemoPointSetWriter_h
#define vemoPointSetWriter_h

#include "vemoFileWriterWithInformation.h"
#include "vemoPointSet.h"

namespace vemo
{
/** Writes a point set file (".mps", XML; layout in PointSetReader).
 *
 * Every time step becomes one "time_series" (empty ones too, so that the
 * number of time steps survives), its points in id order with
 * the point-kind element (PointSetReader::PointKindElement) 0. Coordinates are written in the shortest "C" number form
 * that reads back to the same double, so a written file reads back exactly.
 * Selection states are not stored.
 *
 * The file is written under a temporary name and renamed when complete
 * (AtomicOutput). Failures (no input, no file name, a file that cannot be
 * opened or written completely) throw itk::ExceptionObject with the reason,
 * leave GetSuccess() false, leave no partly written file and an existing
 * file unchanged. */
class PointSetWriter : public FileWriterWithInformation
{
public:
  vemoClassMacro(PointSetWriter, FileWriterWithInformation);
  vemoNewMacro(Self);

  void
  SetInput(const PointSet * pointSet);
  const PointSet *
  GetInput();

  /** "PointSet.mps" */
  std::string
  GetDefaultFilename() override;
  /** "Point sets (*.mps)" */
  std::string
  GetFileDialogPattern() override;
  /** ".mps" */
  std::string
  GetDefaultExtension() override;
  /** ".mps" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;
  bool
  CanWriteBaseDataType(BaseData * data) override;
  void
  DoWrite(BaseData * data) override;

protected:
  PointSetWriter() = default;
  ~PointSetWriter() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
