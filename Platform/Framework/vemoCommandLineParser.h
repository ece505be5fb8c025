#ifndef vemoCommandLineParser_h
#define vemoCommandLineParser_h

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vemoUsageError.h"

namespace vemo
{
/** Options and positional arguments of a program's command line, shared by
 * the command-line host and the workbench program.
 *
 * Takes the arguments and the options the program declares, each with the
 * number of values it takes ("--out" 1, "--json" 0, "--size" 2 ...).
 * Options may stand anywhere among the positional arguments. Gives the
 * positional arguments in order and each option's values.
 *
 * Refuses with a UsageError (whose kind names the mistake): an unknown
 * option, an option without all its values, an option given twice (unless
 * declared repeatable: its values are collected in order), and a value that
 * the option's own check refuses (checked as the option is read, so that
 * the first mistake on the line is the one reported).
 *
 * The Syntax says what an option looks like; by default an argument of at
 * least three characters starting with "--" is one, "--name=value" is
 * accepted for one-value options, and repeating an option is a mistake. */
class CommandLineParser
{
public:
  struct Option
  {
    std::string name;
    unsigned int values;
    bool repeatable = false;
    /** Parsing ends after this option ("--help"): later arguments are not
     * looked at. */
    bool ends = false;
    /** Called with the option's values as it is read; throws a UsageError
     * for a value that does not fit. */
    std::function<void(const std::vector<std::string> & values)> check = nullptr;
  };

  struct Syntax
  {
    /** Every argument starting with '-' is an option ("-h", "-"), not only
     * those starting with "--". */
    bool singleDash = false;
    /** "--name=value" gives a one-value option its value. */
    bool inlineValues = true;
    /** An option given again replaces its earlier values. */
    bool lastWins = false;
  };

  CommandLineParser(const std::vector<std::string> & arguments, const std::vector<Option> & options);
  CommandLineParser(const std::vector<std::string> & arguments,
                    const std::vector<Option> & options,
                    const Syntax & syntax);

  const std::vector<std::string> &
  Positional() const
  {
    return m_Positional;
  }

  bool
  Has(const std::string & name) const;

  /** The values of an option (empty when it is absent). */
  const std::vector<std::string> &
  Values(const std::string & name) const;

  /** The single value of an option, or the fallback when it is absent. */
  std::string
  Get(const std::string & name, const std::string & fallback = std::string()) const;

  /** The value of a required option; a usage error when it is absent. */
  std::string
  Require(const std::string & name) const;

  /** Exactly `count` positional arguments, else a usage error naming them. */
  void
  ExpectPositional(std::size_t count, const std::string & names) const;

  /** Whole numbers and reals, refusing trailing garbage and out-of-range values. */
  static long long
  ToInteger(const std::string & name, const std::string & text, long long minimum, long long maximum);
  static double
  ToReal(const std::string & name, const std::string & text);
  /** One of a list of names whose values are their positions: the value as
   * a number, or the name in any case with spaces, '-' and '_' alike ("to be
   * resected", "To-Be-Resected"), or its first words when no other name
   * starts with them ("portal" for "Portal vein"). */
  static int
  ToChoice(const std::string & name, const std::string & text, const std::vector<std::string> & names);
  /** Exactly `count` numbers separated by commas or white space. */
  static std::vector<double>
  ToReals(const std::string & name, const std::string & text, std::size_t count);

private:
  std::vector<std::string> m_Positional;
  std::map<std::string, std::vector<std::string>> m_Values;
};
} // namespace vemo

#endif
