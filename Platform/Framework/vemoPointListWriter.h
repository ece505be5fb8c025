#ifndef vemoPointListWriter_h
#define vemoPointListWriter_h

#include "vemoFileWriterWithInformation.h"
#include "vemoPointSet.h"

namespace vemo
{
/** Writes time step 0 of a point set as a point list that other programs
 * read, chosen by the file name (layouts in PointListReader):
 * - ".mrk.json": one markups entry of type "Fiducial" in the "LPS"
 *   coordinate system, millimetres, one control point per point ("id" and
 *   "label" from the point's id, "position", "positionStatus" "defined");
 * - ".csv": the header "x,y,z", then one line per point.
 * Points go in id order; numbers in the shortest form that reads back to the
 * same double. Other time steps are not written.
 *
 * The file is written under a temporary name and renamed when complete.
 * Failures (no input, no file name, another extension, a write error) throw
 * itk::ExceptionObject with the reason and leave GetSuccess() false. */
class PointListWriter : public FileWriterWithInformation
{
public:
  vemoClassMacro(PointListWriter, FileWriterWithInformation);
  vemoNewMacro(Self);

  void
  SetInput(const PointSet * pointSet);
  const PointSet *
  GetInput();

  /** "Points.mrk.json" */
  std::string
  GetDefaultFilename() override;
  /** "Point lists (*.mrk.json *.csv)" */
  std::string
  GetFileDialogPattern() override;
  /** ".mrk.json" */
  std::string
  GetDefaultExtension() override;
  /** ".mrk.json", ".csv" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;
  bool
  CanWriteBaseDataType(BaseData * data) override;
  void
  DoWrite(BaseData * data) override;

protected:
  PointListWriter() = default;
  ~PointListWriter() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
