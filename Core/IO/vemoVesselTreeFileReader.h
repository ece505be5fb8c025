#ifndef vemoVesselTreeFileReader_h
#define vemoVesselTreeFileReader_h

#include <itkTimeStamp.h>

#include "vemoFileReader.h"
#include "vemoVesselTreeSource.h"

namespace vemo
{
/** Reads a vessel tree file (".ves"): one tree stream, which becomes time
 * step 0 of the output.
 *
 * The reader keeps the tree it read in a cache: Update() on an unchanged
 * reader hands the cached tree on without reading the file again (so changes
 * made to the tree through the output are seen by the next consumer of the
 * reader); a new file name reads the new file.
 *
 * Failures (no file name, a file that cannot be opened, a malformed tree
 * stream) throw itk::ImageFileReaderException. */
class VesselTreeFileReader
  : public VesselTreeSource
  , public FileReader
{
public:
  vemoClassMacro(VesselTreeFileReader, VesselTreeSource);
  vemoNewMacro(Self);

  /** True for names ending in ".ves" or ".VES" (exact case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

protected:
  VesselTreeFileReader() = default;
  ~VesselTreeFileReader() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  /** Reads the file into the cache and initialises the output with the tree. */
  void
  GenerateOutputInformation() override;
  /** Hands the cached tree to the output as time step 0 (reading the file
   * again first when the cache is empty or older than the reader's settings). */
  void
  GenerateData() override;

private:
  VesselTreeHandle m_TreeCache;
  itk::TimeStamp m_CacheTime;
};
} // namespace vemo

#endif
