#ifndef vemoVesselTreeFileWriter_h
#define vemoVesselTreeFileWriter_h

#include "vemoFileWriterWithInformation.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** Writes time step 0 of a vessel tree data object as a vessel tree file: one
 * tree stream (".ves"; ".uvg" and ".dvg" hold the same content).
 *
 * The file is written under a temporary name beside it and renamed when
 * complete (AtomicOutput), so an existing file is replaced only by a complete
 * one. Missing input, file name or tree are warnings and write nothing; a tree without vessels (which no reader would
 * take back) and a file that cannot be opened or written throw
 * itk::ExceptionObject. GetSuccess() is true only after a complete write.
 *
 * Writers of the other vessel tree formats derive from this class for its
 * input handling. */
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

  /** The tree of time step 0 of the input. Without input, file name or tree:
   * the warning of the missing one and null. A tree without vessels throws
   * itk::ExceptionObject naming the file: no vessel tree file can hold it. */
  VesselTreeHandle
  GetTreeToWrite();
};
} // namespace vemo

#endif
