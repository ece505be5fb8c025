#ifndef vemoFileWriterWithInformation_h
#define vemoFileWriterWithInformation_h

#include <functional>
#include <string>
#include <vector>

#include <itkProcessObject.h>

#include "vemoAtomicOutput.h"
#include "vemoBaseData.h"
#include "vemoMacros.h"

namespace vemo
{
/** Base of file writers that describe themselves to file dialogs and to
 * generic saving.
 *
 * A writer has one required input, the data to write, and no outputs.
 * `Update()` calls `Write()`, which refuses a writer without input and
 * otherwise runs the pipeline (output information, largest possible region
 * of the input, propagation, output data), ending in the subclass's
 * `GenerateData()`.
 *
 * `GetSuccess()` is true only after a write that completed: subclasses set
 * it false when they start and true at the very end. Failures to open or to
 * write a file are thrown as itk::ExceptionObject and leave it false.
 *
 * Subclasses write their file through WriteAtomically(): under a temporary
 * name beside the target, renamed into place when complete (AtomicOutput),
 * so that a failed write leaves neither a partial file nor a companion
 * behind and a file it was to replace keeps its old content. */
class FileWriterWithInformation : public itk::ProcessObject
{
public:
  vemoClassMacro(FileWriterWithInformation, itk::ProcessObject);

  /** Setting a different value (a null text stores the empty string) marks
   * the writer modified; the same value changes nothing. */
  void
  SetFileName(const char * fileName);
  void
  SetFileName(const std::string & fileName);
  const std::string &
  GetFileName() const
  {
    return m_FileName;
  }
  void
  SetFilePrefix(const char * filePrefix);
  void
  SetFilePrefix(const std::string & filePrefix);
  const std::string &
  GetFilePrefix() const
  {
    return m_FilePrefix;
  }
  void
  SetFilePattern(const char * filePattern);
  void
  SetFilePattern(const std::string & filePattern);
  const std::string &
  GetFilePattern() const
  {
    return m_FilePattern;
  }

  /** True once a write has completed. */
  bool
  GetSuccess() const
  {
    return m_Success;
  }

  /** A file name to offer when the user has given none ("Image.pic"). */
  virtual std::string
  GetDefaultFilename() = 0;
  /** The file dialog filter, e.g. "Point sets (*.mps)". */
  virtual std::string
  GetFileDialogPattern() = 0;
  /** The extension used when the user gives none, with its dot. */
  virtual std::string
  GetDefaultExtension() = 0;
  /** Every extension the writer can write, default first, with dots. */
  virtual std::vector<std::string>
  GetPossibleFileExtensions() = 0;
  /** True when the writer can write this data object. */
  virtual bool
  CanWriteBaseDataType(BaseData * data) = 0;
  /** Sets the data as input and writes it, when CanWriteBaseDataType holds. */
  virtual void
  DoWrite(BaseData * data) = 0;

  /** Without an input: throws "Write:Please specify an input!". */
  virtual void
  Write();
  /** Same as Write(). */
  void
  Update() override;

protected:
  FileWriterWithInformation();
  ~FileWriterWithInformation() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  void
  SetSuccess(bool success)
  {
    m_Success = success;
  }

  /** Describes a failure of the output itself (its reason, and at which
   * stage) as the text of the writer's error. */
  using FailureText = std::function<std::string(const std::string & problem, AtomicOutput::Stage stage)>;

  /** The usual failure text: `cannot write <what> "<path>": <reason>`. */
  static FailureText
  CannotWrite(const std::string & what, const std::string & path);

  /** Writes `path` atomically (AtomicOutput::WriteFile): `write` writes the
   * file at the temporary path it is given and throws on failure; an
   * itk::ExceptionObject it throws passes on in terms of `path`. A failure
   * of the output (a folder that cannot take the temporary, a target that is
   * not a regular file, a failed rename) is thrown as itk::ExceptionObject
   * "itk::ERROR: <class>(<this>): " followed by `failure`'s text. */
  void
  WriteAtomically(const std::string & path, const FailureText & failure, const AtomicOutput::WriteFunction & write);
  /** Same for a file built in memory: its bytes are written with every step
   * checked, so that a full disk fails the write. */
  void
  WriteAtomically(const std::string & path, const FailureText & failure, const std::string & bytes);

  /** The written file name ends with one of `extensions` (longest match
   * first, case-sensitive); returns that extension or the empty string. */
  static std::string
  FindExtension(const std::string & fileName, const std::vector<std::string> & extensions);

private:
  void
  SetSetting(std::string & member, const char * value);

  std::string m_FileName;
  std::string m_FilePrefix;
  std::string m_FilePattern;
  bool m_Success = false;
};
} // namespace vemo

#endif
