// libFuzzer target for the vessel tree file formats other than the tree
// stream (which has its own target): each input is written to a scratch file
// with the extension VEMO_FUZZ_EXTENSION (".vtp" or ".swc") and read through
// the module's file loading. Reading either gives a tree or stops with a
// std::runtime_error; it never crashes, hangs or leaks. A tree that was read
// is written in the same format (or refused with an error) and read again;
// a second write must then give the same bytes as the first.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <vtkObject.h>

#include "vemoVesselTreeFiles.h"

#ifndef VEMO_FUZZ_EXTENSION
#error "VEMO_FUZZ_EXTENSION must name the file extension, e.g. \".vtp\""
#endif

namespace
{
std::string
ScratchPath(const char * role)
{
  return (std::filesystem::temp_directory_path() /
          ("vemo-fuzz-" + std::to_string(::getpid()) + "-" + role + VEMO_FUZZ_EXTENSION))
    .string();
}

std::string
Bytes(const std::string & path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
  // Readers report through exceptions; VTK's warnings would only slow the run.
  vtkObject::GlobalWarningDisplayOff();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  static const std::string input = ScratchPath("in");
  static const std::string first = ScratchPath("first");
  static const std::string second = ScratchPath("second");
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  vemo::VesselTreeHandle tree;
  try
  {
    tree = vemo::VesselTreeFiles::Read(input);
  }
  catch (const std::runtime_error &)
  {
    return 0;
  }
  if (!tree)
  {
    std::abort(); // a read that succeeds gives a tree
  }
  try
  {
    vemo::VesselTreeFiles::Write(tree, first);
  }
  catch (const std::runtime_error &)
  {
    return 0; // refused: the format cannot hold this tree
  }
  // What was written reads back (throws, and so fails the run, otherwise) and
  // writes again to the same bytes.
  vemo::VesselTreeFiles::Write(vemo::VesselTreeFiles::Read(first), second);
  if (Bytes(first) != Bytes(second))
  {
    std::abort();
  }
  return 0;
}
