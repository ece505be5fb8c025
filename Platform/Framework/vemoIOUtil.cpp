/*
 * Wraps DataNodeFactory and FileWriterRegistry in static calls that turn ITK exceptions and
 * file-system failures into std::runtime_error messages naming the file. ReadAll checks the path,
 * runs the factory and gathers each output node's data; ReadImage and ReadPointSet take the first
 * item and check its type.
 */
#include "vemoIOUtil.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "vemoDataNodeFactory.h"
#include "vemoExceptionText.h"
#include "vemoAtomicOutput.h"
#include "vemoFileWriterRegistry.h"

namespace vemo
{
bool
IOUtil::CanWriteImage(const std::string & fileName)
{
  // The writer lookup is given an image without voxels, so the probe allocates nothing.
  auto probe = Image::New();
  return FileWriterRegistry::GetWriter(probe, fileName).IsNotNull();
}

std::vector<std::string>
IOUtil::GetImageExtensions()
{
  auto probe = Image::New();
  return FileWriterRegistry::GetExtensions(probe);
}

namespace
{
/** The data of the first node the registered readers make of the file. */
BaseData::Pointer
ReadData(const std::string & fileName)
{
  // Null when the reader made nothing; the dynamic_cast in ReadImage or ReadPointSet then yields
  // null and throws the type error.
  const std::vector<BaseData::Pointer> data = IOUtil::ReadAll(fileName);
  return data.empty() ? nullptr : data.front();
}
} // namespace

std::vector<BaseData::Pointer>
IOUtil::ReadAll(const std::string & fileName)
{
  // With the error_code overloads, a failed status query counts as neither file nor folder instead
  // of throwing.
  std::error_code error;
  // A folder is data too: a DICOM series.
  if (!std::filesystem::is_regular_file(fileName, error) && !std::filesystem::is_directory(fileName, error))
  {
    throw std::runtime_error(fileName + ": no such file or folder");
  }
  auto factory = DataNodeFactory::New();
  factory->SetFileName(fileName);
  try
  {
    factory->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionTextNamingFile(e, fileName));
  }
  std::vector<BaseData::Pointer> data;
  for (unsigned int i = 0; i < factory->GetNumberOfOutputs(); ++i)
  {
    // Missing nodes and nodes without data are skipped, so the result can be shorter than the
    // number of outputs, or empty.
    if (DataNode * node = factory->GetOutput(i); node && node->GetData())
    {
      data.push_back(node->GetData());
    }
  }
  return data;
}

Image::Pointer
IOUtil::ReadImage(const std::string & fileName)
{
  const BaseData::Pointer data = ReadData(fileName);
  auto * image = dynamic_cast<Image *>(data.GetPointer());
  // An Image object that was never initialised has no voxels and is refused like non-image data.
  if (!image || !image->IsInitialized())
  {
    throw std::runtime_error(fileName + ": holds no image");
  }
  return image;
}

PointSet::Pointer
IOUtil::ReadPointSet(const std::string & fileName)
{
  const BaseData::Pointer data = ReadData(fileName);
  auto * pointSet = dynamic_cast<PointSet *>(data.GetPointer());
  if (!pointSet)
  {
    throw std::runtime_error(fileName + ": holds no point set");
  }
  return pointSet;
}

void
IOUtil::WriteImage(const Image * image, const std::string & fileName)
{
  try
  {
    FileWriterRegistry::Write(const_cast<Image *>(image), fileName);
  }
  catch (const itk::ExceptionObject & e)
  {
    // Only ITK exceptions are converted; other exceptions pass through unchanged.
    throw std::runtime_error(ExceptionText(e));
  }
}

void
IOUtil::MakeDirectory(const std::string & directory)
{
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // An existing folder gives no error, so the is_directory check decides; a path that exists but
  // is not a folder is refused.
  if (error || !std::filesystem::is_directory(directory))
  {
    throw std::runtime_error(directory + ": cannot create the folder" + (error ? ": " + error.message() : ""));
  }
}

void
IOUtil::WriteText(const std::string & fileName, const std::string & text)
{
  // The callback throws for every failure stage and ignores the stage, appending AtomicOutput's
  // problem text.
  AtomicOutput::WriteFile(fileName,
                          text,
                          [&fileName](const std::string & problem, AtomicOutput::Stage)
                          { throw std::runtime_error(fileName + ": cannot be written: " + problem); });
}
} // namespace vemo
