#ifndef vemoRunVemohx_h
#define vemoRunVemohx_h

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace vemo
{
/** What a run of the vemohx executable gave. */
struct VemohxOutcome
{
  int exitStatus = -1; ///< -1 when the process ended by a signal
  std::string out;
  std::string err;
};

/** Test helper: runs the vemohx executable (VEMOHX_EXECUTABLE) with the
 * arguments in the given folder, with `environment` ("NAME=value ...") put
 * before the command; standard output and error are kept in the folder. */
inline VemohxOutcome
RunVemohx(const std::vector<std::string> & arguments,
          const std::filesystem::path & folder,
          const std::string & environment = "")
{
  auto quote = [](const std::string & text)
  {
    std::string quoted = "'";
    for (char c : text)
    {
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
  };
  std::string command = "cd " + quote(folder.string()) + " && " + environment + " " + quote(VEMOHX_EXECUTABLE);
  for (const std::string & argument : arguments)
  {
    command += " " + quote(argument);
  }
  command += " >" + quote((folder / "stdout.txt").string()) + " 2>" + quote((folder / "stderr.txt").string());
  const int status = std::system(command.c_str());
  auto read = [](const std::filesystem::path & path)
  {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  VemohxOutcome outcome;
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = read(folder / "stdout.txt");
  outcome.err = read(folder / "stderr.txt");
  return outcome;
}
} // namespace vemo

#endif
