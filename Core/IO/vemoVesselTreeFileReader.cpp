/*
 * Reads a .ves text file into a VesselTreeHandle, keeps it as a cache with a timestamp, and hands
 * it to the output. GenerateData reads the file again through GenerateOutputInformation only when
 * the cache is empty or older than the reader's last modification. Every failure surfaces as
 * itk::ImageFileReaderException.
 */
#include "vemoVesselTreeFileReader.h"

#include <fstream>
#include <locale>
#include <vector>

#include <itkImageFileReaderException.h>

namespace vemo
{
namespace
{
[[noreturn]] void
ThrowReaderError(const std::string & sourcePath, unsigned int line, const std::string & message)
{
  throw itk::ImageFileReaderException(sourcePath, line, message.c_str(), "Unknown");
}
} // namespace

bool
VesselTreeFileReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  if (fileName.empty())
  {
    return false;
  }
  // Only these two exact spellings are accepted; ".Ves" is refused.
  return HasExtension(fileName, ".ves") || HasExtension(fileName, ".VES");
}

void
VesselTreeFileReader::GenerateOutputInformation()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    ThrowReaderError(VEMO_SOURCE_PATH, __LINE__, "Sorry, the filename of the vessel tree to be read is empty!");
  }
  // A large buffer: the text is read in few system calls.
  std::vector<char> buffer(1 << 20);
  std::ifstream stream;
  // The buffer is declared before the stream, so it is destroyed after it and stays valid while
  // the stream uses it.
  stream.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  stream.open(fileName.c_str());
  if (!stream.is_open())
  {
    ThrowReaderError(VEMO_SOURCE_PATH, __LINE__, "Sorry, the requested vessel tree file could not be opened!");
  }
  // The classic locale keeps number parsing independent of the user's locale, for example the
  // decimal point.
  stream.imbue(std::locale::classic());
  try
  {
    VesselTreeHandle tree;
    stream >> tree;
    if (VesselTreeData * output = this->GetOutput())
    {
      output->initialize(tree);
    }
    // The cache and its time change only after a successful parse; a failed read leaves the
    // previous cache in place.
    m_TreeCache = tree;
    m_CacheTime.Modified();
  }
  catch (const std::exception & exception)
  {
    ThrowReaderError(VEMO_SOURCE_PATH, __LINE__, exception.what());
  }
  catch (...)
  {
    ThrowReaderError(
      VEMO_SOURCE_PATH, __LINE__, "Sorry, an error occurred while reading the requested vessel tree file!");
  }
}

void
VesselTreeFileReader::GenerateData()
{
  // A reader changed after the last read (for example, given a new file name) is newer than the
  // cache and reads the file again.
  if (!m_TreeCache || this->GetMTime() > m_CacheTime.GetMTime())
  {
    this->GenerateOutputInformation();
    vemoWarningMacro(<< "Cache regenerated!");
  }
  if (!m_TreeCache)
  {
    vemoWarningMacro(<< "Tree cache is empty!");
  }
  // The output and the cache share the tree.
  if (VesselTreeData * output = this->GetOutput())
  {
    output->SetVesselTreeData(m_TreeCache, 0);
  }
}

void
VesselTreeFileReader::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << this->GetFileName() << "\n";
  os << indent << "FilePrefix: " << this->GetFilePrefix() << "\n";
  os << indent << "FilePattern: " << this->GetFilePattern() << "\n";
  os << indent << "Tree cache: " << (m_TreeCache ? "filled" : "empty") << ", time " << m_CacheTime.GetMTime() << "\n";
}
} // namespace vemo
