/*
 * Tests CommandLineParser under two syntaxes. DashSyntax allows single-dash options, takes no
 * inline "=value", and lets the last of a repeated option win. The default syntax accepts
 * "--opt=value" and, as the Twice case shows, refuses an option given twice. Options() builds the
 * option table every test shares. A parameterised suite checks that each bad command line throws a
 * UsageError with the expected kind, argument and message.
 */
#include <gtest/gtest.h>

#include "vemoCommandLineParser.h"

namespace vemo
{
namespace
{
/** The workbench program's syntax: single-dash options, no "=value", the
 * last of a repeated option wins. */
CommandLineParser::Syntax
DashSyntax()
{
  CommandLineParser::Syntax syntax;
  syntax.singleDash = true;
  syntax.inlineValues = false;
  syntax.lastWins = true;
  return syntax;
}

std::vector<CommandLineParser::Option>
Options()
{
  // Check run on each value of --size; ToInteger throws for text that is not a whole number from
  // 64 to 100000, as the '10' case shows.
  const auto atLeast64 = [](const std::vector<std::string> & values)
  {
    for (const std::string & value : values)
    {
      CommandLineParser::ToInteger("--size", value, 64, 100000);
    }
  };
  // As the first test shows, --tag, the one with a true third field, collects repeats, and -h, the
  // one with a true fourth field, ends the parse.
  return { { "--out", 1 }, { "--size", 2, false, false, atLeast64 }, { "-h", 0, false, true }, { "--tag", 1, true } };
}

TEST(CommandLineParser, DashSyntaxTakesTheLastOfARepeatedOptionAndEndsAtHelp)
{
  // The second "--out" replaces "x.png", and parsing stops at "-h", so "--bogus" and "b.nii" are
  // never looked at.
  const CommandLineParser line({ "a.nii",
                                 "--out",
                                 "x.png",
                                 "--size",
                                 "100",
                                 "200",
                                 "--out",
                                 "y.png",
                                 "--tag",
                                 "1",
                                 "--tag",
                                 "2",
                                 "-h",
                                 "--bogus",
                                 "b.nii" },
                               Options(),
                               DashSyntax());
  EXPECT_EQ(line.Get("--out"), "y.png");
  // --size takes its two values in one go.
  EXPECT_EQ(line.Values("--size"), (std::vector<std::string>{ "100", "200" }));
  // Repeatable options still collect every value.
  EXPECT_EQ(line.Values("--tag"), (std::vector<std::string>{ "1", "2" }));
  EXPECT_TRUE(line.Has("-h"));
  // Nothing after the ending option is looked at: no error for "--bogus".
  EXPECT_EQ(line.Positional(), std::vector<std::string>{ "a.nii" });
}

TEST(CommandLineParser, DefaultSyntaxLeavesShortDashArgumentsPositional)
{
  // Without singleDash, "-" and "-h" are plain positionals; "--out=a=b" splits at the first '=',
  // so the value is "a=b".
  const CommandLineParser line({ "-", "-h", "--out=a=b" }, Options());
  EXPECT_EQ(line.Positional(), (std::vector<std::string>{ "-", "-h" }));
  EXPECT_EQ(line.Get("--out"), "a=b");
}

struct BadLine
{
  const char * name;
  std::vector<std::string> arguments;
  bool dashSyntax;
  UsageError::Kind kind;
  const char * argument;
  const char * message;
};

class CommandLineParserErrors : public testing::TestWithParam<BadLine>
{
};

TEST_P(CommandLineParserErrors, NameTheirKindAndArgument)
{
  const BadLine & bad = GetParam();
  try
  {
    if (bad.dashSyntax)
    {
      // Built only to see whether it throws; the temporary is discarded.
      CommandLineParser(bad.arguments, Options(), DashSyntax());
    }
    else
    {
      CommandLineParser(bad.arguments, Options());
    }
    // Reached only when construction threw nothing.
    FAIL() << "accepted";
  }
  catch (const UsageError & e)
  {
    EXPECT_EQ(e.GetKind(), bad.kind);
    EXPECT_EQ(e.GetArgument(), bad.argument);
    EXPECT_EQ(std::string(e.what()), bad.message);
  }
}

// Under DashSyntax "--out=a.png" is an unknown option, not an inline value. The default syntax
// reports InlineValue for "--size", which takes two values. A failed value check has kind Other
// and an empty argument. The lambda names each case by its name field.
INSTANTIATE_TEST_SUITE_P(
  Lines,
  CommandLineParserErrors,
  testing::Values(
    BadLine{ "SingleDashUnknown", { "-x" }, true, UsageError::Kind::UnknownOption, "-x", "unknown option '-x'" },
    BadLine{ "LoneDash", { "-" }, true, UsageError::Kind::UnknownOption, "-", "unknown option '-'" },
    BadLine{ "NoInlineValue",
             { "--out=a.png" },
             true,
             UsageError::Kind::UnknownOption,
             "--out=a.png",
             "unknown option '--out=a.png'" },
    BadLine{ "MissingSecondValue",
             { "--size", "100" },
             true,
             UsageError::Kind::MissingValue,
             "--size",
             "option '--size' needs 2 values" },
    // The value check runs as the option is read: its error comes before a
    // later unknown option's.
    BadLine{ "CheckBeforeLaterMistake",
             { "--size", "10", "100", "--bogus" },
             true,
             UsageError::Kind::Other,
             "",
             "option '--size' needs a whole number from 64 to 100000, not '10'" },
    BadLine{ "Twice",
             { "--out", "a", "--out", "b" },
             false,
             UsageError::Kind::RepeatedOption,
             "--out",
             "option '--out' given twice" },
    BadLine{ "InlineOnTwoValues",
             { "--size=1" },
             false,
             UsageError::Kind::InlineValue,
             "--size",
             "option '--size' does not take '=value'" }),
  [](const testing::TestParamInfo<BadLine> & info) { return std::string(info.param.name); });
} // namespace
} // namespace vemo
