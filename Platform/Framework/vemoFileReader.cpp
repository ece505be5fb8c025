/*
 * Keeps a reader's file name, prefix and pattern, sending every setter through SetSetting, so that
 * only a real change calls FileSettingChanged and, for itk::Object readers, Modified().
 */
#include "vemoFileReader.h"

#include <algorithm>
#include <cctype>

#include <itkObject.h>

namespace vemo
{
void
FileReader::SetFileName(const char * fileName)
{
  this->SetSetting(m_FileName, fileName != nullptr ? fileName : "");
}

void
FileReader::SetFileName(const std::string & fileName)
{
  this->SetSetting(m_FileName, fileName);
}

void
FileReader::SetFilePrefix(const char * filePrefix)
{
  this->SetSetting(m_FilePrefix, filePrefix != nullptr ? filePrefix : "");
}

void
FileReader::SetFilePrefix(const std::string & filePrefix)
{
  this->SetSetting(m_FilePrefix, filePrefix);
}

void
FileReader::SetFilePattern(const char * filePattern)
{
  this->SetSetting(m_FilePattern, filePattern != nullptr ? filePattern : "");
}

void
FileReader::SetFilePattern(const std::string & filePattern)
{
  this->SetSetting(m_FilePattern, filePattern);
}

bool
FileReader::HasExtension(const std::string & fileName, const std::string & extension, bool ignoreCase)
{
  // An extension longer than the name cannot match, and this keeps the tail iterator from going
  // before begin().
  if (fileName.size() < extension.size())
  {
    return false;
  }
  const auto tail = fileName.end() - static_cast<std::ptrdiff_t>(extension.size());
  if (!ignoreCase)
  {
    return std::equal(tail, fileName.end(), extension.begin());
  }
  return std::equal(tail,
                    fileName.end(),
                    extension.begin(),
                    [](char a, char b) {
                      // Bytes go through unsigned char so that values above 127 are valid
                      // arguments to std::tolower.
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

void
FileReader::FileSettingChanged()
{
  // The cross-cast reaches the itk::Object part of the concrete reader; a FileReader not mixed
  // into one gets no Modified() call.
  if (const auto * object = dynamic_cast<const itk::Object *>(this))
  {
    object->Modified();
  }
}

void
FileReader::SetSetting(std::string & member, const std::string & value)
{
  // Comparing first keeps an unchanged value from marking the reader modified and forcing a
  // re-read.
  if (member == value)
  {
    return;
  }
  member = value;
  this->FileSettingChanged();
}
} // namespace vemo
