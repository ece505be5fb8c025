#ifndef vemoVesselTreeFileWriter_h
#define vemoVesselTreeFileWriter_h

#include "vemoFileWriterWithInformation.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** Writes time step 0 of a vessel tree data object as a vessel tree file: one
 * tree stream (".ves"; ".uvg" and ".dvg" hold the same content).
 *
 * The file is opened with truncation. Missing input, file name or tree are
 * warnings and write nothing; a file that cannot be opened or written throws
 * itk::ExceptionObject. GetSuccess() is true only after a complete write. */
class VesselTreeFileWriter : public FileWriterWithInformation
{
public:
  vemoClassMacro(VesselTreeFileWriter, FileWriterWithInformation);
  vemoNewMacro(Self);

  using InputType = VesselTreeData;

  void
  SetInputVesselTree(InputType * tree);
  /** Input 0 as vessel tree data, null when there is none. */
  InputType *
  GetInput();

  /** "VesselTree.ves" */
  std::string
  GetDefaultFilename() override;
  /** "VEMO VesselTree (*.ves)" */
  std::string
  GetFileDialogPattern() override;
  /** ".ves" */
  std::string
  GetDefaultExtension() override;
  /** ".ves", ".uvg", ".dvg" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;
  /** True for a VesselTreeData. */
  bool
  CanWriteBaseDataType(BaseData * data) override;
  void
  DoWrite(BaseData * data) override;

protected:
  VesselTreeFileWriter() = default;
  ~VesselTreeFileWriter() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
