// libFuzzer target for one file format, the format chosen at build time by
// its extension (VEMO_FUZZ_EXTENSION, see cmake/VemoFuzz.cmake).
//
// Each input is written to a scratch file "input<extension>" and loaded as a
// host loads a file: through the framework's file loading (DataNodeFactory),
// with the module started so that its readers are registered too. Loading
// either gives nodes or stops with an exception; it never crashes, hangs,
// leaks or allocates without bound (libFuzzer's limits catch that). Every
// voxel of an image that was read is touched, so that a buffer smaller than
// the image's extents shows up under the address sanitizer.
//
// With VEMO_FUZZ_SIDE_FILE, the bytes after the first line
// "VEMO-FUZZ-SIDE-FILE" go into a second file of that name beside the first
// (the data file a header or a scene names); an input without that line
// leaves the side file empty.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include <unistd.h>

#include <itkObject.h>
#include <vtkObject.h>

#include "vemoDataNodeFactory.h"
#include "vemoHXCoreObjectFactory.h"
#include "vemoImage.h"
#include "vemoLogger.h"

namespace
{
const std::string SideFileMarker = "VEMO-FUZZ-SIDE-FILE\n";

/** A folder of its own for this process, made on first use. */
const std::string &
ScratchFolder()
{
  static const std::string folder = []
  {
    const char * tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vemo-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
    {
      std::abort();
    }
    return pattern;
  }();
  return folder;
}

void
WriteFile(const std::string & path, const char * data, std::size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  if (!out)
  {
    std::abort();
  }
}

/** Reads every byte of an image's voxels and keeps the sum from being optimised away. */
void
TouchVoxels(const vemo::Image * image)
{
  const auto * bytes = static_cast<const unsigned char *>(image->GetData());
  unsigned int sum = 0;
  for (std::size_t i = 0, n = image->GetSizeInBytes(); i < n; ++i)
  {
    sum += bytes[i];
  }
  volatile unsigned int sink = sum;
  (void)sink;
}
} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
  // Library diagnostics are not what is being tested; they would flood the run.
  vemo::Logger::SetConsoleOutput(false);
  itk::Object::GlobalWarningDisplayOff();
  vtkObject::GlobalWarningDisplayOff();
  RegisterHXCoreObjectFactory();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char *>(data), size);
  const std::string sideFile = VEMO_FUZZ_SIDE_FILE;
  const std::string fileName = ScratchFolder() + "/input" + VEMO_FUZZ_EXTENSION;
  std::size_t mainSize = input.size();
  if (!sideFile.empty())
  {
    const std::size_t marker = input.find(SideFileMarker);
    const std::size_t sideStart = marker == std::string::npos ? input.size() : marker + SideFileMarker.size();
    mainSize = marker == std::string::npos ? input.size() : marker;
    WriteFile(ScratchFolder() + "/" + sideFile, input.data() + sideStart, input.size() - sideStart);
  }
  WriteFile(fileName, input.data(), mainSize);

  auto factory = vemo::DataNodeFactory::New();
  factory->SetFileName(fileName);
  try
  {
    factory->Update();
  }
  catch (const std::exception &)
  {
    return 0; // a refused file: what a reader must do with bad input
  }
  for (unsigned int i = 0; i < factory->GetNumberOfOutputs(); ++i)
  {
    if (const auto * image = dynamic_cast<const vemo::Image *>(factory->GetOutput(i)->GetData()))
    {
      TouchVoxels(image);
    }
  }
  return 0;
}
