/*
 * Static helpers that read and write a bare vessel tree by file name, so a host needs no data
 * node. Each one first calls RegisterHXFileIOFactories(). Read finds a reader through
 * DataNodeFactory and takes time step 0 of its VesselTreeData output. Write and CanWrite wrap the
 * tree in a new VesselTreeData so that FileWriterRegistry can choose a writer by data type and
 * file name. An itk::ExceptionObject from a reader or writer is rethrown as std::runtime_error
 * whose text names the file.
 */
#include "vemoVesselTreeFiles.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "vemoDataNodeFactory.h"
#include "vemoExceptionText.h"
#include "vemoFileWriterRegistry.h"
#include "vemoHXFileIOFactory.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
std::string
ExtensionList()
{
  std::string list;
  for (const std::string & extension : VesselTreeFiles::GetWritableExtensions())
  {
    // Joins with ", " and puts no separator before the first entry: {".ves", ".swc"} gives ".ves,
    // .swc".
    list += (list.empty() ? "" : ", ") + extension;
  }
  return list;
}
} // namespace

VesselTreeHandle
VesselTreeFiles::Read(const std::string & fileName)
{
  RegisterHXFileIOFactories();
  std::error_code error;
  // The error_code overload does not throw, so a path that cannot be examined also counts as not a
  // regular file and is refused before any reader is tried.
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    throw std::runtime_error(fileName + ": no such file, or not a regular file");
  }
  const BaseDataSource::Pointer reader = DataNodeFactory::CreateReader(fileName);
  if (reader.IsNull())
  {
    throw std::runtime_error(fileName + ": unknown vessel tree format (possible: " + ExtensionList() + ")");
  }
  try
  {
    reader->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    throw std::runtime_error(ExceptionTextNamingFile(exception, fileName));
  }
  // A reader with no output, or whose output is another data class, leaves data null, so tree
  // stays empty and is refused below.
  auto * data = reader->GetNumberOfOutputs() > 0 ? dynamic_cast<VesselTreeData *>(reader->GetOutput(0)) : nullptr;
  const VesselTreeHandle tree = data ? data->GetVesselTreeData(0) : VesselTreeHandle();
  if (!tree)
  {
    // When there is an output, the message names its class, so a surface file read by mistake says
    // what it held.
    const BaseData * output = reader->GetNumberOfOutputs() > 0 ? reader->GetOutput(0) : nullptr;
    throw std::runtime_error(fileName + ": holds no vessel tree" +
                             (output ? std::string(" but a ") + output->GetNameOfClass() : std::string()));
  }
  return tree;
}

void
VesselTreeFiles::Write(const VesselTreeHandle & tree, const std::string & fileName)
{
  RegisterHXFileIOFactories();
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  // Looking up the writer first lets an unsupported extension be refused with the list of writable
  // extensions.
  if (FileWriterRegistry::GetWriter(data, fileName).IsNull())
  {
    throw std::runtime_error(fileName + ": unknown vessel tree format (possible: " + ExtensionList() + ")");
  }
  try
  {
    FileWriterRegistry::Write(data, fileName);
  }
  catch (const itk::ExceptionObject & exception)
  {
    throw std::runtime_error(ExceptionTextNamingFile(exception, fileName));
  }
}

bool
VesselTreeFiles::CanWrite(const std::string & fileName)
{
  RegisterHXFileIOFactories();
  // The lookup needs only a data object of the vessel tree type; its tree stays empty.
  auto data = VesselTreeData::New();
  return FileWriterRegistry::GetWriter(data, fileName).IsNotNull();
}

std::vector<std::string>
VesselTreeFiles::GetWritableExtensions()
{
  RegisterHXFileIOFactories();
  auto data = VesselTreeData::New();
  return FileWriterRegistry::GetExtensions(data);
}
} // namespace vemo
