// vemohx: runs the liver planning from a shell or a batch script.
//
// Exit status: 0 on success, 2 on a usage error, 1 on any other failure, with
// one line "vemohx: error: ..." on standard error.
//
// This file builds two programs. vemohx itself links only the libraries that
// draw nothing, so the commands that only compute start without loading
// OpenGL, X or VTK's rendering; for a command that draws (and for the list of
// all commands) it runs vemohx-draw from its own folder with the same command
// line. vemohx-draw (VEMOHX_WITH_DRAWING) holds every command.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "vemoClassifyCommand.h"
#include "vemoCombineCommand.h"
#include "vemoCommandLine.h"
#include "vemoConvertCommand.h"
#include "vemoExceptionText.h"
#include "vemoHXVersion.h"
#include "vemoIOUtil.h"
#include "vemoLogger.h"
#include "vemoInfoCommand.h"
#include "vemoMarginCommand.h"
#include "vemoPhantomCommand.h"
#include "vemoProgressBar.h"
#include "vemoProposeCommand.h"
#include "vemoRemnantCommand.h"
#include "vemoSceneCommand.h"
#include "vemoSkeletonizeCommand.h"
#include "vemoSmoothCommand.h"
#include "vemoSupplyCommand.h"
#include "vemoTreeCommand.h"
#include "vemoVolumetryCommand.h"
#ifdef VEMOHX_WITH_DRAWING
#include "vemoCohortCommand.h"
#include "vemoDemoCommand.h"
#include "vemoPickCommand.h"
#include "vemoRenderCommand.h"
#include "vemoReportCommand.h"
#include "vemoScreenshotsCommand.h"
#include "vemoValidateCommand.h"
#endif

namespace
{
// Exit statuses that main returns. ExitUsage is kept for UsageError, so scripts can tell a bad
// command line from a failed run.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// One row of the command table: a name matched exactly against the first argument, plus plain
// function pointers. Free functions and the static members of the command classes both fit these.
struct Command
{
  const char * name;
  // Returns the one-line text that PrintUsage lists next to the name.
  const char * (*summary)();
  // main calls this instead of run whenever --help or -h appears anywhere after the command name.
  void (*help)(std::ostream &);
  // Receives the arguments after the command name and returns the exit status that main passes on.
  int (*run)(const std::vector<std::string> &, std::ostream &);
};

const char *
VersionSummary()
{
  return "print the module version";
}
void
VersionHelp(std::ostream & out)
{
  out << "Usage: vemohx version\n";
}
int
RunVersion(const std::vector<std::string> & arguments, std::ostream & out)
{
  vemo::CommandLine(arguments, {}).ExpectPositional(0, "no arguments");
  out << vemo::GetHXVersion() << "\n";
  return ExitOk;
}

// A function-local static builds the table once, on first use, so the returned reference stays
// valid for the rest of the program.
const std::vector<Command> &
Commands()
{
  // The rows are in alphabetical order, which is the order PrintUsage lists them in. The rows
  // under VEMOHX_WITH_DRAWING exist only in vemohx-draw, so IsDrawingCommand has to name exactly
  // those.
  static const std::vector<Command> commands = {
    { "classify", vemo::ClassifyCommand::Summary, vemo::ClassifyCommand::PrintHelp, vemo::ClassifyCommand::Run },
#ifdef VEMOHX_WITH_DRAWING
    { "cohort", vemo::CohortCommand::Summary, vemo::CohortCommand::PrintHelp, vemo::CohortCommand::Run },
#endif
    { "combine", vemo::CombineCommand::Summary, vemo::CombineCommand::PrintHelp, vemo::CombineCommand::Run },
    { "convert", vemo::ConvertCommand::Summary, vemo::ConvertCommand::PrintHelp, vemo::ConvertCommand::Run },
#ifdef VEMOHX_WITH_DRAWING
    { "demo", vemo::DemoCommand::Summary, vemo::DemoCommand::PrintHelp, vemo::DemoCommand::Run },
#endif
    { "info", vemo::InfoCommand::Summary, vemo::InfoCommand::PrintHelp, vemo::InfoCommand::Run },
    { "margin", vemo::MarginCommand::Summary, vemo::MarginCommand::PrintHelp, vemo::MarginCommand::Run },
    { "phantom", vemo::PhantomCommand::Summary, vemo::PhantomCommand::PrintHelp, vemo::PhantomCommand::Run },
#ifdef VEMOHX_WITH_DRAWING
    { "pick", vemo::PickCommand::Summary, vemo::PickCommand::PrintHelp, vemo::PickCommand::Run },
#endif
    { "propose", vemo::ProposeCommand::Summary, vemo::ProposeCommand::PrintHelp, vemo::ProposeCommand::Run },
    { "remnant", vemo::RemnantCommand::Summary, vemo::RemnantCommand::PrintHelp, vemo::RemnantCommand::Run },
#ifdef VEMOHX_WITH_DRAWING
    { "render", vemo::RenderCommand::Summary, vemo::RenderCommand::PrintHelp, vemo::RenderCommand::Run },
#endif
#ifdef VEMOHX_WITH_DRAWING
    { "report", vemo::ReportCommand::Summary, vemo::ReportCommand::PrintHelp, vemo::ReportCommand::Run },
#endif
    { "scene", vemo::SceneCommand::Summary, vemo::SceneCommand::PrintHelp, vemo::SceneCommand::Run },
#ifdef VEMOHX_WITH_DRAWING
    { "screenshots",
      vemo::ScreenshotsCommand::Summary,
      vemo::ScreenshotsCommand::PrintHelp,
      vemo::ScreenshotsCommand::Run },
#endif
    { "skeletonize",
      vemo::SkeletonizeCommand::Summary,
      vemo::SkeletonizeCommand::PrintHelp,
      vemo::SkeletonizeCommand::Run },
    { "smooth", vemo::SmoothCommand::Summary, vemo::SmoothCommand::PrintHelp, vemo::SmoothCommand::Run },
    { "supply", vemo::SupplyCommand::Summary, vemo::SupplyCommand::PrintHelp, vemo::SupplyCommand::Run },
    { "tree", vemo::TreeCommand::Summary, vemo::TreeCommand::PrintHelp, vemo::TreeCommand::Run },
#ifdef VEMOHX_WITH_DRAWING
    { "validate", vemo::ValidateCommand::Summary, vemo::ValidateCommand::PrintHelp, vemo::ValidateCommand::Run },
#endif
    { "version", VersionSummary, VersionHelp, RunVersion },
    { "volumetry", vemo::VolumetryCommand::Summary, vemo::VolumetryCommand::PrintHelp, vemo::VolumetryCommand::Run },
  };
  return commands;
}

void
PrintUsage(std::ostream & out)
{
  out << "Usage: vemohx <command> [options]\n"
         "\n"
         "Commands:\n";
  for (const auto & command : Commands())
  {
    std::string name = command.name;
    // resize pads or cuts the name to 12 characters so the summaries line up. 'skeletonize' (11
    // characters) keeps one space; a name of 12 or more characters would be cut and run into its
    // summary.
    name.resize(12, ' ');
    out << "  " << name << command.summary() << "\n";
  }
  out << "\nRun 'vemohx <command> --help' for the options of a command.\n";
}

/** Shows the framework's progress on standard error while it is a terminal. */
void
ShowProgressOnTerminal()
{
  // Progress goes only to an interactive standard error, so redirected logs do not collect
  // carriage-return updates.
  if (!isatty(STDERR_FILENO))
  {
    return;
  }
  vemo::ProgressBar::GetInstance()->AddObserver(
    [](unsigned int done, unsigned int total)
    {
      // A total of 0 blanks the line with spaces and returns the cursor to the line's start.
      // Handling it here also avoids a division by zero.
      if (total == 0)
      {
        std::cerr << "\r            \r" << std::flush;
        return;
      }
      // The product is computed in unsigned long long, so 100 * done cannot overflow unsigned int.
      // For example, done 3 and total 8 prints '37 %'. The trailing spaces cover digits left over
      // from a longer earlier value.
      std::cerr << "\r" << (100ull * done / total) << " %   " << std::flush;
    });
}

#ifndef VEMOHX_WITH_DRAWING
/** The commands that draw, or need the drawing libraries: vemohx-draw runs them. */
bool
IsDrawingCommand(const std::string & name)
{
  // This list must match the drawing rows of Commands(). A drawing name missing here would be
  // rejected by vemohx as an unknown command.
  static const std::vector<std::string> drawing = { "cohort", "demo",        "pick",    "render",
                                                    "report", "screenshots", "validate" };
  return std::find(drawing.begin(), drawing.end(), name) != drawing.end();
}

/** The folder of this program (empty when unknown), with a trailing '/'. */
std::string
OwnFolder()
{
  // readlink writes no terminating null. The zero-filled buffer and the one byte held back keep
  // the data terminated; the string is built from the returned length anyway.
  std::vector<char> selfPath(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", selfPath.data(), selfPath.size() - 1);
  // On failure the folder is empty, so execv gets the bare name 'vemohx-draw' and resolves it
  // against the current directory, not PATH.
  if (length <= 0)
  {
    return "";
  }
  const std::string path(selfPath.data(), static_cast<size_t>(length));
  const auto slash = path.rfind('/');
  // For example, '/opt/bin/vemohx' gives '/opt/bin/'.
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

/** Replaces this process by vemohx-draw from the same folder, with the same
 * command line; returns only when that fails. */
int
RunDrawingProgram(char * argv[])
{
  const std::string program = OwnFolder() + "vemohx-draw";
  // Output still buffered in std::cout would be lost when execv replaces the process image, so it
  // is flushed first.
  std::cout.flush();
  // argv is passed unchanged, so vemohx-draw gets argv[0] and every argument exactly as given. On
  // success execv does not return.
  execv(program.c_str(), argv);
  // errno is saved at once, because the stream output below may change it.
  const int error = errno;
  if (error == ENOENT)
  {
    std::cerr << "vemohx: error: the commands that draw need " << program << ", which is missing\n";
  }
  else
  {
    std::cerr << "vemohx: error: cannot run " << program << ": " << std::strerror(error) << "\n";
  }
  return ExitFailure;
}
#endif

#ifdef VEMOHX_WITH_DRAWING
/** Runs this command line again under xvfb-run, for drawing without a display. */
int
RunUnderVirtualDisplay(int argc, char * argv[])
{
  // Sets the variable named by RenderCommand to 1; the process started under xvfb-run inherits it.
  setenv(vemo::RenderCommand::VirtualDisplayEnvironment(), "1", 1);
  // '-a' lets xvfb-run pick a free server number, and '-s' passes the screen size and depth to the
  // X server.
  std::vector<char *> command = { const_cast<char *>("xvfb-run"),
                                  const_cast<char *>("-a"),
                                  const_cast<char *>("-s"),
                                  const_cast<char *>("-screen 0 1280x1024x24") };
  // The executable's full path is preferred over argv[0], which may be a bare name. The pointer
  // into selfPath stays valid up to execvp, and the zero fill terminates the path.
  std::vector<char> selfPath(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", selfPath.data(), selfPath.size() - 1);
  command.push_back(length > 0 ? selfPath.data() : argv[0]);
  for (int i = 1; i < argc; ++i)
  {
    command.push_back(argv[i]);
  }
  // The argument array passed to execvp must end with a null pointer.
  command.push_back(nullptr);
  std::cout.flush();
  // execvp searches PATH for xvfb-run. Reaching the next line means it failed.
  execvp("xvfb-run", command.data());
  std::cerr << "vemohx: error: no X display, and xvfb-run could not be started\n";
  return ExitFailure;
}
#endif

/** An error message on one line: line breaks that a library put into it become spaces. */
std::string
OneLine(std::string message)
{
  // Trailing line breaks are dropped first so they do not turn into trailing spaces. Inner breaks
  // become spaces, so "a\nb\n" gives "a b".
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
  {
    message.pop_back();
  }
  std::replace(message.begin(), message.end(), '\n', ' ');
  std::replace(message.begin(), message.end(), '\r', ' ');
  return message;
}

// An argument counts at any position, so 'vemohx tree x --help' shows help. An option value
// spelled '-h' also counts as a help request.
bool
WantsHelp(const std::vector<std::string> & arguments)
{
  for (const auto & argument : arguments)
  {
    if (argument == "--help" || argument == "-h")
    {
      return true;
    }
  }
  return false;
}
} // namespace

int
main(int argc, char * argv[])
{
  // argv[0] is left out, so args[0] is the command name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // This stays null until a command is found, so the UsageError handler adds a hint to the
  // command's help only once a command is known.
  const Command * command = nullptr;
  // The framework's log is for diagnosis; VEMOHX_LOG=1 shows it.
  vemo::Logger::SetConsoleOutput(std::getenv("VEMOHX_LOG") != nullptr);
  // Set up before the try block, so progress shows for every command.
  ShowProgressOnTerminal();
  try
  {
    if (args.empty())
    {
      throw vemo::UsageError("no command given; run 'vemohx --help'");
    }
#ifndef VEMOHX_WITH_DRAWING
    // In vemohx, the general help is also handed to vemohx-draw, because only that build's table
    // lists every command.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help" || IsDrawingCommand(args[0]))
    {
      return RunDrawingProgram(argv);
    }
#endif
    // In vemohx this is reached only for the non-help names, since help requests were handed off
    // above. In vemohx-draw it prints the full list.
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
      PrintUsage(std::cout);
      return ExitOk;
    }
    // The loop does not stop at a match. The names in the table are distinct, so at most one row
    // matches.
    for (const auto & candidate : Commands())
    {
      if (args[0] == candidate.name)
      {
        command = &candidate;
      }
    }
    if (!command)
    {
      throw vemo::UsageError("unknown command '" + args[0] + "'; run 'vemohx --help'");
    }
    // The command sees only its own arguments, without its name.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (WantsHelp(rest))
    {
      command->help(std::cout);
      return ExitOk;
    }
    // The command's return value becomes the exit status. Failures arrive as exceptions and are
    // caught below.
    return command->run(rest, std::cout);
  }
#ifdef VEMOHX_WITH_DRAWING
  catch (const vemo::RenderCommand::VirtualDisplayNeeded &)
  {
    // When a command signals that it needs a virtual display, the whole command line runs again
    // under xvfb-run, which replaces this process on success.
    return RunUnderVirtualDisplay(argc, argv);
  }
#endif
  catch (const vemo::UsageError & e)
  {
    // UsageError text is printed as it is, without OneLine. The hint to the command's help follows
    // only when a command was matched.
    std::cerr << "vemohx: error: " << e.what();
    if (command)
    {
      std::cerr << "; run 'vemohx " << command->name << " --help'";
    }
    std::cerr << "\n";
    return ExitUsage;
  }
  catch (const itk::ExceptionObject & e)
  {
    // ITK exceptions derive from std::exception, so this handler must stay before the generic one.
    // Otherwise ITK errors would be reported by what() instead of ExceptionText. Their multi-line
    // text is flattened to one line.
    std::cerr << "vemohx: error: " << OneLine(vemo::ExceptionText(e)) << "\n";
    return ExitFailure;
  }
  catch (const std::exception & e)
  {
    std::cerr << "vemohx: error: " << OneLine(e.what()) << "\n";
    return ExitFailure;
  }
  catch (...)
  {
    // Exceptions not derived from std::exception still end with one error line and status 1.
    std::cerr << "vemohx: error: unexpected failure\n";
    return ExitFailure;
  }
}
