/*
 * Chooses file writers by asking ITK's object factories for every instance registered under
 * FileWriterRegistry::OverrideName, keeping those that accept the data, and ranking them by the
 * length of the extension that ends the file name. GetWriter, GetExtensions and Write each build a
 * fresh list, so writers registered between calls are seen. Write wraps the chosen writer's
 * failures in exceptions naming the file.
 */
#include "vemoFileWriterRegistry.h"

#include <algorithm>

#include <itkObjectFactoryBase.h>

#include "vemoFrameworkIOFactory.h"

namespace vemo
{
namespace
{
/** A new instance of every registered writer, in factory order. */
std::vector<FileWriterWithInformation::Pointer>
RegisteredWriters()
{
  // Each lookup registers the framework factories first, so the framework's writers are found even
  // when no caller registered them.
  RegisterFrameworkIOFactories();
  std::vector<FileWriterWithInformation::Pointer> writers;
  for (const itk::LightObject::Pointer & instance :
       itk::ObjectFactoryBase::CreateAllInstance(FileWriterRegistry::OverrideName))
  {
    // Instances of other types registered under the same name are skipped.
    if (auto * writer = dynamic_cast<FileWriterWithInformation *>(instance.GetPointer()))
    {
      writers.emplace_back(writer);
    }
  }
  return writers;
}

/** The longest of `extensions` that ends `fileName` (case-sensitive), or "". */
std::string
MatchingExtension(const std::string & fileName, const std::vector<std::string> & extensions)
{
  std::string found;
  for (const std::string & extension : extensions)
  {
    // Only a strictly longer match replaces the current one, so of equal lengths the first listed
    // wins; with ".nrrd" and ".seg.nrrd" and the name "a.seg.nrrd" the result is ".seg.nrrd".
    if (extension.size() > found.size() && fileName.size() >= extension.size() &&
        fileName.compare(fileName.size() - extension.size(), extension.size(), extension) == 0)
    {
      found = extension;
    }
  }
  return found;
}
} // namespace

FileWriterWithInformation::Pointer
FileWriterRegistry::GetWriter(BaseData * data, const std::string & fileName)
{
  if (data == nullptr)
  {
    return nullptr;
  }
  FileWriterWithInformation::Pointer best;
  std::size_t bestLength = 0;
  for (const FileWriterWithInformation::Pointer & writer : RegisteredWriters())
  {
    if (!writer->CanWriteBaseDataType(data))
    {
      continue;
    }
    const std::size_t length = MatchingExtension(fileName, writer->GetPossibleFileExtensions()).size();
    // Strictly greater, with bestLength starting at 0: a writer none of whose extensions ends the
    // name never wins, and a tie keeps the earlier writer in factory order.
    if (length > bestLength)
    {
      best = writer;
      bestLength = length;
    }
  }
  if (best.IsNotNull())
  {
    best->SetFileName(fileName);
  }
  return best;
}

std::vector<std::string>
FileWriterRegistry::GetExtensions(BaseData * data)
{
  std::vector<std::string> extensions;
  if (data == nullptr)
  {
    return extensions;
  }
  for (const FileWriterWithInformation::Pointer & writer : RegisteredWriters())
  {
    if (!writer->CanWriteBaseDataType(data))
    {
      continue;
    }
    for (const std::string & extension : writer->GetPossibleFileExtensions())
    {
      // Keeps each extension's first occurrence, in factory order.
      if (std::find(extensions.begin(), extensions.end(), extension) == extensions.end())
      {
        extensions.push_back(extension);
      }
    }
  }
  return extensions;
}

void
FileWriterRegistry::Write(BaseData * data, const std::string & fileName)
{
  if (data == nullptr)
  {
    vemoGenericExceptionMacro(<< "cannot write \"" << fileName << "\": no data given");
  }
  const FileWriterWithInformation::Pointer writer = GetWriter(data, fileName);
  if (writer.IsNull())
  {
    std::string possible;
    for (const std::string & extension : GetExtensions(data))
    {
      possible += (possible.empty() ? "" : ", ") + extension;
    }
    vemoGenericExceptionMacro(<< "cannot write \"" << fileName << "\": no writer for " << data->GetNameOfClass()
                              << " files of this type (possible: " << possible << ")");
  }
  try
  {
    writer->DoWrite(data);
  }
  catch (const itk::ExceptionObject & exception)
  {
    const std::string description = exception.GetDescription();
    // An error that already names the file is rethrown unchanged; any other is thrown anew with
    // the file name in front.
    if (description.find(fileName) != std::string::npos)
    {
      throw;
    }
    vemoGenericExceptionMacro(<< "cannot write \"" << fileName << "\": " << description);
  }
  // Returning without throwing is not enough: a writer that did not set success is reported as
  // failed.
  if (!writer->GetSuccess())
  {
    vemoGenericExceptionMacro(<< "cannot write \"" << fileName << "\": the writer did not complete");
  }
}
} // namespace vemo
