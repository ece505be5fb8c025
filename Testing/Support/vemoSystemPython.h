#ifndef vemoSystemPython_h
#define vemoSystemPython_h

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace vemo
{
/** Test helper: runs Debian's own python3 (from the system's bin folder:
 * another python3 may come first on PATH), for tests that check files with an
 * independent reader such as pydicom. */
namespace SystemPython
{
constexpr const char * Interpreter = "/usr/bin/python3";

/** The text in single quotes for the shell. */
inline std::string
Quoted(const std::string & text)
{
  std::string quoted = "'";
  for (const char c : text)
  {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

/** Runs the interpreter with the arguments; gives its standard output
 * (standard error passes through to the test's) and returns its exit status
 * (-1 when it could not be run). */
inline int
Run(const std::vector<std::string> & arguments, std::string & output)
{
  std::string command = Interpreter;
  for (const std::string & argument : arguments)
  {
    command += " " + Quoted(argument);
  }
  output.clear();
  FILE * pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
  {
    return -1;
  }
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
  {
    output.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/** True when the interpreter is there and imports the modules ("pydicom, numpy"). */
inline bool
Has(const std::string & modules)
{
  if (access(Interpreter, X_OK) != 0)
  {
    return false;
  }
  std::string output;
  return Run({ "-c", "import " + modules }, output) == 0;
}
} // namespace SystemPython
} // namespace vemo

#endif
