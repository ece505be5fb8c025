#include "vemoIOUtil.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "vemoDataNodeFactory.h"
#include "vemoImageWriter.h"

namespace vemo
{
namespace
{
bool
EndsWith(const std::string & text, const std::string & suffix)
{
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

bool
IOUtil::IsImageFileName(const std::string & fileName)
{
  for (const char * extension : { ".nii", ".nii.gz", ".nrrd", ".mhd", ".pic", ".pic.gz" })
  {
    if (EndsWith(fileName, extension))
    {
      return true;
    }
  }
  return false;
}

Image::Pointer
IOUtil::ReadImage(const std::string & fileName)
{
  if (!IsImageFileName(fileName))
  {
    throw std::runtime_error(fileName + ": unknown image format (use .nii, .nii.gz, .nrrd, .mhd or .pic)");
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error))
  {
    throw std::runtime_error(fileName + ": no such file");
  }
  auto factory = DataNodeFactory::New();
  factory->SetFileName(fileName);
  try
  {
    factory->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(fileName + ": " + DescribeError(e));
  }
  auto * node = factory->GetNumberOfOutputs() > 0 ? factory->GetOutput(0) : nullptr;
  auto * image = node ? dynamic_cast<Image *>(node->GetData()) : nullptr;
  if (!image || !image->IsInitialized())
  {
    throw std::runtime_error(fileName + ": holds no image");
  }
  return image;
}

void
IOUtil::WriteImage(const Image * image, const std::string & fileName)
{
  if (!IsImageFileName(fileName))
  {
    throw std::runtime_error(fileName + ": unknown image format (use .nii, .nii.gz, .nrrd, .mhd or .pic)");
  }
  auto writer = ImageWriter::New();
  writer->SetInput(image);
  writer->SetFileName(fileName);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(fileName + ": " + DescribeError(e));
  }
  if (!writer->GetSuccess())
  {
    throw std::runtime_error(fileName + ": writing failed");
  }
}

void
IOUtil::MakeDirectory(const std::string & directory)
{
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory))
  {
    throw std::runtime_error(directory + ": cannot create the folder" + (error ? ": " + error.message() : ""));
  }
}

std::string
IOUtil::DescribeError(const itk::ExceptionObject & error)
{
  std::string text = error.GetDescription();
  for (const char * prefix : { "itk::ERROR: ", "ITK ERROR: " })
  {
    if (text.rfind(prefix, 0) == 0)
    {
      const auto end = text.find("): ");
      text = end == std::string::npos ? text.substr(std::string(prefix).size()) : text.substr(end + 3);
    }
  }
  return text;
}

void
IOUtil::WriteText(const std::string & fileName, const std::string & text)
{
  std::ofstream out(fileName, std::ios::trunc | std::ios::binary);
  out << text;
  out.flush();
  if (!out)
  {
    throw std::runtime_error(fileName + ": writing failed");
  }
}
} // namespace vemo
