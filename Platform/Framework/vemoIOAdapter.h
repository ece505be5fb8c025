#ifndef vemoIOAdapter_h
#define vemoIOAdapter_h

#include <string>

#include "vemoBaseDataSource.h"
#include "vemoMacros.h"

namespace vemo
{
/** Makes a file reader known to the framework's file loading.
 *
 * IO factories register adapters as overrides of the class name
 * "vemoIOAdapter"; the loading asks every registered adapter whether it can
 * read a file and lets the first that can create a reader (a pipeline source
 * whose output is the file's data). */
class IOAdapterBase : public itk::Object
{
public:
  vemoClassMacro(IOAdapterBase, itk::Object);

  /** True when the adapter's reader accepts the file. */
  virtual bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern) = 0;

  /** A new reader set to the file name, prefix and pattern. */
  virtual BaseDataSource::Pointer
  CreateIOProcessObject(const std::string & fileName,
                        const std::string & filePrefix,
                        const std::string & filePattern) = 0;

protected:
  IOAdapterBase() = default;
  ~IOAdapterBase() override = default;
};

/** The adapter of one reader class `T`: `T::CanReadFile(name, prefix, pattern)`
 * (static) decides, and `T::New()` with `SetFileName`, `SetFilePrefix` and
 * `SetFilePattern` makes the reader. */
template<typename T>
class IOAdapter : public IOAdapterBase
{
public:
  vemoClassMacro(IOAdapter, IOAdapterBase);
  itkFactorylessNewMacro(Self);

  bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern) override
  {
    return T::CanReadFile(fileName, filePrefix, filePattern);
  }

  BaseDataSource::Pointer
  CreateIOProcessObject(const std::string & fileName,
                        const std::string & filePrefix,
                        const std::string & filePattern) override
  {
    auto reader = T::New();
    reader->SetFileName(fileName);
    reader->SetFilePrefix(filePrefix);
    reader->SetFilePattern(filePattern);
    return reader.GetPointer();
  }

protected:
  IOAdapter() = default;
  ~IOAdapter() override = default;
};
} // namespace vemo

#endif
