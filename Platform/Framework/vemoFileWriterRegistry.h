#ifndef vemoFileWriterRegistry_h
#define vemoFileWriterRegistry_h

#include <string>
#include <vector>

#include "vemoFileWriterWithInformation.h"

namespace vemo
{
/** Finds the file writer for a data object and a file name, the way file
 * loading finds readers.
 *
 * IO factories register writers as overrides of the class name
 * "vemoFileWriterWithInformation" (the framework's own writers for images,
 * surfaces and point sets through FrameworkIOFactory, modules through their
 * factories). A writer fits when CanWriteBaseDataType(data) holds and the file
 * name ends with one of its possible extensions (case-sensitive, as the
 * writers themselves compare). Among fitting writers the one with the longest
 * matching extension wins, so "labels.seg.nrrd" goes to a writer of
 * ".seg.nrrd" before one of ".nrrd"; equal lengths go by ITK's factory order.
 *
 * The framework's IO factories are registered first
 * (RegisterFrameworkIOFactories); writers of other modules are found once
 * their IO factories are registered. */
class FileWriterRegistry
{
public:
  /** A new writer for the data and the file name, with the file name set;
   * null when no registered writer fits (or `data` is null). */
  static FileWriterWithInformation::Pointer
  GetWriter(BaseData * data, const std::string & fileName);

  /** Every extension some registered writer offers for the data, each once,
   * in factory order. */
  static std::vector<std::string>
  GetExtensions(BaseData * data);

  /** Writes the data with the writer GetWriter finds. Throws
   * itk::ExceptionObject whose description names the file when no writer
   * fits ("... no writer for ... (possible: .a, .b)") or when the writer
   * fails or does not report success. */
  static void
  Write(BaseData * data, const std::string & fileName);

  /** The class name writers are registered under. */
  static constexpr const char * OverrideName = "vemoFileWriterWithInformation";
};
} // namespace vemo

#endif
