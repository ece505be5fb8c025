/*
 * Tests CommandLine against a fixed option table. Options with a declared value count are taken
 * from anywhere among the positionals, and an inline "=value" keeps everything after the first
 * '='. Malformed lines must throw UsageError with an exact message. The tests also cover Require,
 * ExpectPositional and the static parsers ToInteger and ToReal, which refuse trailing text, values
 * outside the bounds and non-finite reals.
 */
#include <gtest/gtest.h>

#include "vemoCommandLine.h"

namespace vemo
{
namespace
{
// Each entry pairs an option name with how many values follow it: --out takes one, --json none, so
// it is a flag, and --size takes two.
const std::vector<CommandLine::Option> Options = { { "--out", 1 }, { "--json", 0 }, { "--size", 2 } };

TEST(CommandLine, OptionsAnywhereAmongPositionals)
{
  CommandLine line({ "a", "--out", "dir", "b", "--json", "--size", "3", "4", "c" }, Options);
  EXPECT_EQ(line.Positional(), (std::vector<std::string>{ "a", "b", "c" }));
  EXPECT_EQ(line.Get("--out"), "dir");
  EXPECT_TRUE(line.Has("--json"));
  // --size takes "3" and "4" as its two values, so only "c" after them is left as a positional.
  EXPECT_EQ(line.Values("--size"), (std::vector<std::string>{ "3", "4" }));
  EXPECT_EQ(line.Get("--missing", "fallback"), "fallback");
}

TEST(CommandLine, InlineValue)
{
  CommandLine line({ "--out=a=b" }, Options);
  EXPECT_EQ(line.Get("--out"), "a=b");
}

struct BadLine
{
  std::vector<std::string> arguments;
  const char * message;
};

class CommandLineErrors : public ::testing::TestWithParam<BadLine>
{
};

TEST_P(CommandLineErrors, AreUsageErrors)
{
  try
  {
    CommandLine line(GetParam().arguments, Options);
    FAIL() << "accepted";
  }
  catch (const UsageError & e)
  {
    EXPECT_EQ(std::string(e.what()), GetParam().message);
  }
}

// Each message must equal e.what() exactly, so rewording a message in CommandLine breaks its case
// here.
INSTANTIATE_TEST_SUITE_P(CommandLine,
                         CommandLineErrors,
                         ::testing::Values(BadLine{ { "--bogus" }, "unknown option '--bogus'" },
                                           BadLine{ { "--out" }, "option '--out' needs 1 value" },
                                           BadLine{ { "--size", "1" }, "option '--size' needs 2 values" },
                                           BadLine{ { "--out", "a", "--out", "b" }, "option '--out' given twice" },
                                           BadLine{ { "--json=yes" }, "option '--json' does not take '=value'" }));

TEST(CommandLine, RequireAndPositionalCount)
{
  CommandLine line({ "x" }, Options);
  EXPECT_THROW(line.Require("--out"), UsageError);
  EXPECT_NO_THROW(line.ExpectPositional(1, "one"));
  EXPECT_THROW(line.ExpectPositional(2, "two"), UsageError);
}

TEST(CommandLine, NumbersRefuseGarbageAndRange)
{
  EXPECT_EQ(CommandLine::ToInteger("--seed", "42", 0, 100), 42);
  // "-1" and "101" lie just outside the bounds 0 and 100, and "99999999999999999999" also
  // overflows any 64-bit integer.
  for (const char * bad : { "", "4x", "101", "-1", "99999999999999999999" })
  {
    EXPECT_THROW(CommandLine::ToInteger("--seed", bad, 0, 100), UsageError) << bad;
  }
  EXPECT_DOUBLE_EQ(CommandLine::ToReal("--mm", "2.5"), 2.5);
  // "1e999" overflows double to infinity, so it must be refused like "inf".
  for (const char * bad : { "", "2.5mm", "nan", "inf", "1e999" })
  {
    EXPECT_THROW(CommandLine::ToReal("--mm", bad), UsageError) << bad;
  }
}
} // namespace
} // namespace vemo
