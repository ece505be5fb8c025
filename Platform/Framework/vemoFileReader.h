#ifndef vemoFileReader_h
#define vemoFileReader_h

#include <string>

namespace vemo
{
/** Interface of file readers, mixed into a pipeline source of any output type.
 *
 * A reader class derives from a `BaseDataSource` subclass and from
 * `FileReader`. It keeps the file name, prefix and pattern here and provides
 * a static `CanReadFile(fileName, filePrefix, filePattern)` that the reader's
 * `IOAdapter` asks before the reader is made.
 *
 * Setting a different value, or a null text (which stores the empty string),
 * marks the reader modified so that the next `Update()` reads again; setting
 * the same value changes nothing. */
class FileReader
{
public:
  virtual ~FileReader() = default;

  void
  SetFileName(const char * fileName);
  void
  SetFileName(const std::string & fileName);
  const std::string &
  GetFileName() const
  {
    return m_FileName;
  }

  /** Prefix and pattern describe series of files; readers of single files
   * store and return them only. */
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

  /** True when `fileName` ends with `extension`; with `ignoreCase` the
   * comparison ignores ASCII case. */
  static bool
  HasExtension(const std::string & fileName, const std::string & extension, bool ignoreCase = false);

protected:
  FileReader() = default;
  FileReader(const FileReader &) = delete;
  FileReader &
  operator=(const FileReader &) = delete;

  /** Called after one of the three settings changed. By default marks the
   * reader modified when it is an itk::Object (the usual case: a pipeline
   * source). */
  virtual void
  FileSettingChanged();

private:
  void
  SetSetting(std::string & member, const std::string & value);

  std::string m_FileName;
  std::string m_FilePrefix;
  std::string m_FilePattern;
};
} // namespace vemo

#endif
