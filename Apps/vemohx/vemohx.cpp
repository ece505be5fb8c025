// vemohx: runs the liver planning from a shell or a batch script.
//
// Exit status: 0 on success, 2 on a usage error, 1 on any other failure, with
// one line "vemohx: error: ..." on standard error.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "vemoHXVersion.h"

namespace
{
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

void
PrintUsage(std::ostream & out)
{
  out << "Usage: vemohx <command> [options]\n"
         "\n"
         "Commands:\n"
         "  version     print the module version\n"
         "\n"
         "Run 'vemohx <command> --help' for the options of a command.\n";
}

int
UsageError(const std::string & message)
{
  std::cerr << "vemohx: error: " << message << "\n";
  PrintUsage(std::cerr);
  return ExitUsage;
}
} // namespace

int
main(int argc, char * argv[])
{
  try
  {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
    {
      return UsageError("no command given");
    }
    const std::string & command = args[0];
    if (command == "--help" || command == "-h" || command == "help")
    {
      PrintUsage(std::cout);
      return ExitOk;
    }
    if (command == "version")
    {
      std::cout << vemo::GetHXVersion() << "\n";
      return ExitOk;
    }
    return UsageError("unknown command '" + command + "'");
  }
  catch (const std::exception & e)
  {
    std::cerr << "vemohx: error: " << e.what() << "\n";
    return ExitFailure;
  }
  catch (...)
  {
    std::cerr << "vemohx: error: unexpected failure\n";
    return ExitFailure;
  }
}
