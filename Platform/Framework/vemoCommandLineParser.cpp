/*
 * Parses the command line once, in the constructor. Each argument is either kept as a positional
 * one or matched to a declared option, whose values come inline or from the following arguments
 * and are checked and collected by name. The accessors read that map. The static To* helpers turn
 * a value's text into a number, several numbers or a choice index, throwing a UsageError with a
 * readable message.
 */
#include "vemoCommandLineParser.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vemo
{
CommandLineParser::CommandLineParser(const std::vector<std::string> & arguments, const std::vector<Option> & options)
  : CommandLineParser(arguments, options, Syntax())
{
}

CommandLineParser::CommandLineParser(const std::vector<std::string> & arguments,
                                     const std::vector<Option> & options,
                                     const Syntax & syntax)
{
  for (std::size_t i = 0; i < arguments.size(); ++i)
  {
    std::string argument = arguments[i];
    // By default "--" and "-x" are positional. With singleDash, any argument starting with '-' is
    // an option, including "-" and negative numbers such as "-5", which must then be declared.
    const bool isOption = syntax.singleDash ? !argument.empty() && argument[0] == '-'
                                            : argument.size() >= 3 && argument.compare(0, 2, "--") == 0;
    if (!isOption)
    {
      m_Positional.push_back(argument);
      continue;
    }
    std::string inlineValue;
    bool hasInlineValue = false;
    // Splits at the first '=': "--out=a=b" gives the name "--out" and the value "a=b". Without
    // inlineValues the whole text is looked up as the name.
    const auto equals = syntax.inlineValues ? argument.find('=') : std::string::npos;
    if (equals != std::string::npos)
    {
      inlineValue = argument.substr(equals + 1);
      argument.erase(equals);
      hasInlineValue = true;
    }
    const Option * option = nullptr;
    for (const auto & candidate : options)
    {
      if (candidate.name == argument)
      {
        option = &candidate;
      }
    }
    if (!option)
    {
      throw UsageError("unknown option '" + argument + "'", UsageError::Kind::UnknownOption, argument);
    }
    // The map has an entry only for options already seen, so this catches the second occurrence.
    if (m_Values.count(argument) && !option->repeatable && !syntax.lastWins)
    {
      throw UsageError("option '" + argument + "' given twice", UsageError::Kind::RepeatedOption, argument);
    }
    std::vector<std::string> values;
    if (hasInlineValue)
    {
      if (option->values != 1)
      {
        throw UsageError("option '" + argument + "' does not take '=value'", UsageError::Kind::InlineValue, argument);
      }
      values.push_back(inlineValue);
    }
    else
    {
      // Following arguments are taken verbatim even when they look like options, so "--out --json"
      // gives --out the value "--json". Advancing i keeps them from being parsed again.
      for (unsigned int v = 0; v < option->values; ++v)
      {
        if (i + 1 >= arguments.size())
        {
          throw UsageError("option '" + argument + "' needs " + std::to_string(option->values) + " value" +
                             (option->values == 1 ? "" : "s"),
                           UsageError::Kind::MissingValue,
                           argument);
        }
        values.push_back(arguments[++i]);
      }
    }
    if (option->check)
    {
      option->check(values);
    }
    // operator[] creates the entry even for a zero-value flag, and that entry is what Has tests.
    auto & collected = m_Values[argument];
    if (syntax.lastWins && !option->repeatable)
    {
      collected.clear();
    }
    collected.insert(collected.end(), values.begin(), values.end());
    if (option->ends)
    {
      break;
    }
  }
}

bool
CommandLineParser::Has(const std::string & name) const
{
  return m_Values.count(name) > 0;
}

const std::vector<std::string> &
CommandLineParser::Values(const std::string & name) const
{
  static const std::vector<std::string> none;
  const auto found = m_Values.find(name);
  return found == m_Values.end() ? none : found->second;
}

std::string
CommandLineParser::Get(const std::string & name, const std::string & fallback) const
{
  const auto & values = this->Values(name);
  // A flag given without values, or an absent option, gives the fallback. Repeated or multi-value
  // options give their first value.
  return values.empty() ? fallback : values.front();
}

std::string
CommandLineParser::Require(const std::string & name) const
{
  if (!this->Has(name))
  {
    throw UsageError("missing option '" + name + "'");
  }
  return this->Get(name);
}

long long
CommandLineParser::ToInteger(const std::string & name, const std::string & text, long long minimum, long long maximum)
{
  // strtoll sets errno only on failure, so it is cleared first. Leading white space and a sign are
  // accepted; "12x" and "" are not.
  errno = 0;
  char * end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < minimum || value > maximum)
  {
    throw UsageError("option '" + name + "' needs a whole number from " + std::to_string(minimum) + " to " +
                     std::to_string(maximum) + ", not '" + text + "'");
  }
  return value;
}

double
CommandLineParser::ToReal(const std::string & name, const std::string & text)
{
  errno = 0;
  char * end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod parses "inf" and "nan", and isfinite refuses them, as it refuses an overflow such as
  // "1e999".
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
  {
    throw UsageError("option '" + name + "' needs a number, not '" + text + "'");
  }
  return value;
}

namespace
{
/** Lower case, with '-' and '_' as spaces. */
std::string
Normalized(const std::string & text)
{
  std::string result = text;
  for (char & c : result)
  {
    c = (c == '-' || c == '_') ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return result;
}
} // namespace

int
CommandLineParser::ToChoice(const std::string & name, const std::string & text, const std::vector<std::string> & names)
{
  const std::string wanted = Normalized(text);
  std::vector<int> byWords;
  for (std::size_t value = 0; value < names.size(); ++value)
  {
    const std::string candidate = Normalized(names[value]);
    // The number must match the text exactly, so "02" is not 2. An exact match returns at once,
    // even over earlier prefix matches: with the names "Portal vein" and "Portal", the text
    // "portal" gives 1.
    if (text == std::to_string(value) || wanted == candidate)
    {
      return static_cast<int>(value);
    }
    // A prefix counts only if it ends at a word boundary: "portal" fits "portal vein", but "port"
    // does not.
    if (!wanted.empty() && candidate.compare(0, wanted.size(), wanted) == 0 && candidate[wanted.size()] == ' ')
    {
      byWords.push_back(static_cast<int>(value));
    }
  }
  // Two or more prefix matches are ambiguous and fall through to the error.
  if (byWords.size() == 1)
  {
    return byWords.front();
  }
  std::string possible;
  for (std::size_t value = 0; value < names.size(); ++value)
  {
    possible += (possible.empty() ? "" : ", ") + std::to_string(value) + " '" + names[value] + "'";
  }
  throw UsageError("option '" + name + "' needs one of " + possible + ", not '" + text + "'");
}

std::vector<double>
CommandLineParser::ToReals(const std::string & name, const std::string & text, std::size_t count)
{
  std::string spaced = text;
  for (char & c : spaced)
  {
    // Commas become spaces, so "1,2,3", "1 2 3" and "1, 2,,3" each give three numbers.
    c = c == ',' ? ' ' : c;
  }
  std::istringstream in(spaced);
  std::vector<double> numbers;
  std::string word;
  while (in >> word)
  {
    numbers.push_back(ToReal(name, word));
  }
  if (numbers.size() != count)
  {
    throw UsageError("option '" + name + "' needs " + std::to_string(count) + " numbers, not '" + text + "'");
  }
  return numbers;
}

void
CommandLineParser::ExpectPositional(std::size_t count, const std::string & names) const
{
  if (m_Positional.size() != count)
  {
    throw UsageError("expected " + names);
  }
}
} // namespace vemo
