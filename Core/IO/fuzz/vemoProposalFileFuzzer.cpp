// libFuzzer target of the proposal description "proposal.json": each input is
// written to a scratch file and read. Reading gives a descriptor or stops with
// std::runtime_error; it never crashes, hangs or leaks. A descriptor that was
// read is written again and must read back equal, and that text must be
// stable: writing what was read back gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "vemoProposalFile.h"

namespace
{
std::string
ScratchPath(const char * role)
{
  return (std::filesystem::temp_directory_path() /
          ("vemo-fuzz-proposal-" + std::to_string(::getpid()) + "-" + role + ".json"))
    .string();
}

void
WriteFile(const std::string & path, const char * data, std::size_t size)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
}
} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  static const std::string input = ScratchPath("in");
  static const std::string again = ScratchPath("again");
  WriteFile(input, reinterpret_cast<const char *>(data), size);
  vemo::ResectionProposalDescriptorProperty::Pointer read;
  try
  {
    read = vemo::ProposalFile::Read(input);
  }
  catch (const std::runtime_error &)
  {
    return 0;
  }
  const std::string first = vemo::ProposalFile::ToJson(*read);
  WriteFile(again, first.data(), first.size());
  const auto back = vemo::ProposalFile::Read(again);
  if (back->GetResectionProposalName() != read->GetResectionProposalName() ||
      !(back->GetLabelDesriptorSet() == read->GetLabelDesriptorSet()) || vemo::ProposalFile::ToJson(*back) != first)
  {
    std::abort();
  }
  return 0;
}
