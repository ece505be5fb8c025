/*
 * All logger state lives in one function-local static guarded by a mutex, so the static members
 * work from any thread. Write hands each record to every sink in handle order, then prints it on
 * standard error when console output is on and the level passes; during holds the formatted lines
 * queue and flush when the last hold ends. Stream builds one record and writes it from its
 * destructor.
 */
#include "vemoLogger.h"

#include <iostream>
#include <map>
#include <mutex>
#include <vector>

namespace vemo
{
namespace
{
struct LoggerState
{
  std::mutex mutex;
  std::map<int, Logger::Sink> sinks;
  int nextHandle = 1;
  bool console = true;
  Logger::Level consoleLevel = Logger::Level::Info;
  int consoleHolds = 0;
  std::vector<std::string> heldLines;
};

LoggerState &
State()
{
  static LoggerState state;
  return state;
}
} // namespace

int
Logger::AddSink(Sink sink)
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Handles start at 1 and are never reused, so removing a stale handle erases nothing.
  const int handle = state.nextHandle++;
  state.sinks.emplace(handle, std::move(sink));
  return handle;
}

void
Logger::RemoveSink(int handle)
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.sinks.erase(handle);
}

void
Logger::SetConsoleOutput(bool enabled)
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.console = enabled;
}

bool
Logger::GetConsoleOutput()
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.console;
}

void
Logger::SetConsoleLevel(Level level)
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.consoleLevel = level;
}

const char *
Logger::LevelName(Level level)
{
  switch (level)
  {
    case Level::Info:
      return "info";
    case Level::Warning:
      return "warning";
    case Level::Error:
      return "error";
  }
  // Reached only for a value outside the three enumerators, such as a cast integer.
  return "unknown";
}

std::string
Logger::Format(const Record & record)
{
  std::ostringstream out;
  out << "[" << LevelName(record.level) << "] " << record.sourcePath << ":" << record.line << " " << record.function
      << ": " << record.message;
  return out.str();
}

void
Logger::Write(const Record & record)
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Sinks run with the mutex held; they must not call back into Logger, whose mutex is not
  // recursive.
  for (const auto & entry : state.sinks)
  {
    entry.second(record);
  }
  // Relies on the enumerator order Info < Warning < Error.
  if (state.console && static_cast<int>(record.level) >= static_cast<int>(state.consoleLevel))
  {
    if (state.consoleHolds > 0)
    {
      state.heldLines.push_back(Format(record));
    }
    else
    {
      std::cerr << Format(record) << std::endl;
    }
  }
}

void
Logger::HoldConsole()
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  ++state.consoleHolds;
}

void
Logger::ReleaseConsole()
{
  auto & state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // A release without a matching hold is ignored instead of driving the count negative.
  if (state.consoleHolds > 0 && --state.consoleHolds == 0)
  {
    for (const std::string & line : state.heldLines)
    {
      std::cerr << line << "\n";
    }
    std::cerr << std::flush;
    state.heldLines.clear();
  }
}

Logger::Stream::Stream(Level level, std::string sourcePath, int line, std::string function)
{
  m_Record.level = level;
  m_Record.sourcePath = std::move(sourcePath);
  m_Record.line = line;
  m_Record.function = std::move(function);
}

Logger::Stream::~Stream()
{
  // Runs when the temporary from the ornlog macros dies at the end of its full statement, so one
  // statement gives one record.
  m_Record.message = m_Message.str();
  Logger::Write(m_Record);
}
} // namespace vemo
