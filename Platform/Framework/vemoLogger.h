#ifndef vemoLogger_h
#define vemoLogger_h

#include <functional>
#include <sstream>
#include <string>

#include "vemoSourcePath.h"

namespace vemo
{
/** The framework log (used through the ornlog macros below).
 *
 * Every record carries its level, the project-relative source path, the line
 * and the function name. Records go to every registered sink; while console
 * output is enabled (the default) they are also printed on standard error.
 * Thread-safe: worker threads of non-blocking algorithms log too. */
class Logger
{
public:
  enum class Level
  {
    Info,
    Warning,
    Error
  };

  struct Record
  {
    Level level = Level::Info;
    std::string sourcePath;
    int line = 0;
    std::string function;
    std::string message;
  };

  using Sink = std::function<void(const Record &)>;

  /** Registers a sink; returns a handle for RemoveSink. */
  static int
  AddSink(Sink sink);
  static void
  RemoveSink(int handle);

  /** Console output on standard error, for records at or above the given level. */
  static void
  SetConsoleOutput(bool enabled);
  static bool
  GetConsoleOutput();
  static void
  SetConsoleLevel(Level level);

  static void
  Write(const Record & record);

  /** While held (calls nest), console lines are kept back and printed when
   * the last hold is released; sinks get records at once. For code that
   * redirects the process's standard error for a moment. */
  static void
  HoldConsole();
  static void
  ReleaseConsole();

  /** "[info] Core/IO/vemoX:52 Function: message" */
  static std::string
  Format(const Record & record);
  static const char *
  LevelName(Level level);

  /** Collects one message with operator<< and writes it when destroyed. */
  class Stream
  {
  public:
    Stream(Level level, std::string sourcePath, int line, std::string function);
    Stream(const Stream &) = delete;
    Stream &
    operator=(const Stream &) = delete;
    ~Stream();

    template<typename T>
    Stream &
    operator<<(const T & value)
    {
      m_Message << value;
      return *this;
    }

  private:
    Record m_Record;
    std::ostringstream m_Message;
  };
};
} // namespace vemo

#define ornlog_at(level, sourcePath, line, function) ::vemo::Logger::Stream((level), (sourcePath), (line), (function))
#define ornlog_info ornlog_at(::vemo::Logger::Level::Info, ::vemo::SourcePath(__FILE__), __LINE__, __func__)
#define ornlog_error ornlog_at(::vemo::Logger::Level::Error, ::vemo::SourcePath(__FILE__), __LINE__, __func__)

#endif
