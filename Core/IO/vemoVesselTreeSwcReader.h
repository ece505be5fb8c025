#ifndef vemoVesselTreeSwcReader_h
#define vemoVesselTreeSwcReader_h

#include "vemoFileReader.h"
#include "vemoVesselTreeSource.h"

namespace vemo
{
/** Reads a vessel tree from an SWC file (".swc"): lines of seven numbers
 * (sample, type, x, y, z, radius, parent; -1 marks the root), blank lines and
 * lines starting with "#" are skipped. The tree becomes time step 0 of the
 * output.
 *
 * The sample tree is split into vessels at branch points: a vessel runs from
 * the root, or from a branching sample, to the next branching sample or leaf.
 * A child vessel starts with its parent's branching sample, so the tubes of
 * parent and child join. Vessels are numbered in preorder from 1; the blood
 * vessel type is the type column of a vessel's first sample of its own
 * (the root's for the root), diameter = 2 * radius, tags are 0.
 *
 * Refuses, with itk::ExceptionObject naming the file and the line: a line
 * that does not hold exactly seven numbers, a coordinate or radius beyond the
 * float range, a sample number that appears
 * twice, a parent that does not come before its sample, more than one root
 * and a file without samples. */
class VesselTreeSwcReader
  : public VesselTreeSource
  , public FileReader
{
public:
  vemoClassMacro(VesselTreeSwcReader, VesselTreeSource);
  vemoNewMacro(Self);

  /** True for a name ending in ".swc" (any case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  VesselTreeSwcReader() = default;
  ~VesselTreeSwcReader() override = default;
  void
  GenerateData() override;
};
} // namespace vemo

#endif
