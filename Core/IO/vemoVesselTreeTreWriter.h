#ifndef vemoVesselTreeTreWriter_h
#define vemoVesselTreeTreWriter_h

#include "vemoVesselTreeFileWriter.h"

namespace vemo
{
/** Writes time step 0 of a vessel tree data object as a MetaIO tube file
 * (".tre") with ITK's spatial-object writer: one tube per vessel, IDs 0, 1,
 * ... in preorder, each tube a child of its parent vessel's tube (so the
 * file carries "ParentID"), points at the vessel's samples in world
 * coordinates (identity transforms), radius = |diameter| / 2. Numbers are
 * written as text with six significant digits, as the writer does. Vessel
 * ids, classification and tags are not stored; an empty root node (several
 * root vessels) leaves its children as separate root tubes.
 *
 * Refuses (itk::ExceptionObject naming the file, nothing written) what
 * VesselTreeFileWriter refuses. The file is written under a temporary name
 * and renamed when complete; VesselTreeTreReader reads it back. */
class VesselTreeTreWriter : public VesselTreeFileWriter
{
public:
  vemoClassMacro(VesselTreeTreWriter, VesselTreeFileWriter);
  vemoNewMacro(Self);

  /** "VesselTree.tre" */
  std::string
  GetDefaultFilename() override;
  /** "MetaIO tube tree (*.tre)" */
  std::string
  GetFileDialogPattern() override;
  /** ".tre" */
  std::string
  GetDefaultExtension() override;
  /** ".tre" */
  std::vector<std::string>
  GetPossibleFileExtensions() override;

protected:
  VesselTreeTreWriter() = default;
  ~VesselTreeTreWriter() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
