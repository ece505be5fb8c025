#ifndef vemoBaseDataSerializer_h
#define vemoBaseDataSerializer_h

#include <string>

#include "vemoBaseData.h"

namespace vemo
{
/** Writes one data object as a file into a scene's working directory.
 *
 * The serializer of a data class is found by name: the class name followed
 * by "Serializer", created through ITK's object factory. */
class BaseDataSerializer : public itk::Object
{
public:
  vemoClassMacro(BaseDataSerializer, itk::Object);

  void
  SetData(const BaseData * data)
  {
    m_Data = data;
  }
  const BaseData *
  GetData() const
  {
    return m_Data;
  }
  /** A word to put into the file name (usually the node's name). */
  void
  SetFilenameHint(const std::string & hint)
  {
    m_FilenameHint = hint;
  }
  const std::string &
  GetFilenameHint() const
  {
    return m_FilenameHint;
  }
  void
  SetWorkingDirectory(const std::string & directory)
  {
    m_WorkingDirectory = directory;
  }
  const std::string &
  GetWorkingDirectory() const
  {
    return m_WorkingDirectory;
  }

  /** Writes the data; returns the file name (without directory), or the
   * empty string on failure. */
  virtual std::string
  Serialize() = 0;

  /** The registered serializer of a data class, or null. */
  static Pointer
  CreateSerializer(const std::string & dataClassName);

protected:
  BaseDataSerializer() = default;
  ~BaseDataSerializer() override = default;

  /** A fresh identifier to start a file name with, unique in the process. */
  static std::string
  GetUniqueFilename();
  /** The working directory joined with a file name (with one separator;
   * the empty directory is the current directory). */
  std::string
  GetFullPath(const std::string & fileName) const;

  BaseData::ConstPointer m_Data;
  std::string m_FilenameHint;
  std::string m_WorkingDirectory;
};
} // namespace vemo

#endif
