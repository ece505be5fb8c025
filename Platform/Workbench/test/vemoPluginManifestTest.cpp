/*
 * Tests manifest parsing. "Name: value" lines up to the first empty line form the main section,
 * and a line starting with a space continues the previous header's value. Require-Plugin is split
 * at commas, with ";..." parameters dropped. Every malformed input throws itk::ExceptionObject and
 * leaves the manifest empty, even when it held earlier content. The symbolic name rule is also
 * tested on its own.
 */
#include <gtest/gtest.h>

#include "vemoPluginManifest.h"

namespace vemo
{
namespace
{
TEST(PluginManifest, ReadsHeadersUpToTheEmptyLine)
{
  // CRLF line ends are accepted. " Makers" continues Plugin-Vendor and is joined without its
  // leading space into "ExampleMakers". The "Name" line after the empty line is not read, so five
  // headers remain.
  const std::string text = "Plugin-SymbolicName: org.example.views\r\n"
                           "Plugin-Name: Example Views\r\n"
                           "Require-Plugin: org.example.base, org.example.common;version=1.0\r\n"
                           "Plugin-Vendor: Example\r\n"
                           " Makers\r\n"
                           "Plugin-Version: 0.1\r\n"
                           "\r\n"
                           "Name: not part of the main section\r\n";
  auto manifest = PluginManifest::New();
  manifest->Parse(text);

  EXPECT_EQ(manifest->GetSymbolicName(), "org.example.views");
  EXPECT_EQ(manifest->GetPluginName(), "Example Views");
  EXPECT_EQ(manifest->GetVendor(), "ExampleMakers");
  EXPECT_EQ(manifest->GetVersion(), "0.1");
  // ";version=1.0" is dropped, and the space after the comma does not become part of the name.
  EXPECT_EQ(manifest->GetRequiredPlugins(), (std::vector<std::string>{ "org.example.base", "org.example.common" }));
  EXPECT_EQ(manifest->GetHeaders().size(), 5u);
  EXPECT_FALSE(manifest->HasHeader("Name"));
  // An unknown header reads as an empty string.
  EXPECT_EQ(manifest->GetHeader("Unknown"), "");
}

TEST(PluginManifest, WithoutRequirePluginRequiresNothing)
{
  auto manifest = PluginManifest::New();
  // An empty Require-Plugin value gives no requirements, yet the header counts as present.
  manifest->Parse("Plugin-SymbolicName: org.example.base\nRequire-Plugin:\n");
  EXPECT_EQ(manifest->GetSymbolicName(), "org.example.base");
  EXPECT_TRUE(manifest->GetRequiredPlugins().empty());
  EXPECT_TRUE(manifest->HasHeader("Require-Plugin"));
}

TEST(PluginManifest, RefusesMalformedTextAndLeavesTheManifestEmpty)
{
  struct Case
  {
    const char * what;
    std::string text;
    const char * message;
  };
  // Each message fragment must appear in the exception's description. An empty first line ends the
  // section at once, so a header after it gives no symbolic name. The oversized value alone has
  // MaximumSize characters, so the whole text exceeds the limit.
  const std::vector<Case> cases = {
    { "no symbolic name", "Plugin-Name: x\n", "no Plugin-SymbolicName" },
    { "empty symbolic name", "Plugin-SymbolicName:   \n", "no Plugin-SymbolicName" },
    { "empty text", "", "no Plugin-SymbolicName" },
    { "header after the section", "\nPlugin-SymbolicName: a.b\n", "no Plugin-SymbolicName" },
    { "line without colon", "Plugin-SymbolicName: a.b\nthis is not a header\n", "line 2 is not" },
    { "continuation first", " continued\nPlugin-SymbolicName: a.b\n", "line 1 continues" },
    { "repeated header", "Plugin-SymbolicName: a.b\nPlugin-SymbolicName: a.c\n", "repeats the header" },
    { "empty header name", "Plugin-SymbolicName: a.b\n: value\n", "empty header name" },
    { "space in header name", "Plugin Name: x\nPlugin-SymbolicName: a.b\n", "invalid header name" },
    { "path in symbolic name", "Plugin-SymbolicName: ../escape\n", "not a valid symbolic name" },
    { "slash in symbolic name", "Plugin-SymbolicName: a/b\n", "not a valid symbolic name" },
    { "empty requirement", "Plugin-SymbolicName: a.b\nRequire-Plugin: a.c,,a.d\n", "empty entry" },
    { "bad requirement", "Plugin-SymbolicName: a.b\nRequire-Plugin: a c\n", "not a valid symbolic name" },
    { "NUL character", std::string("Plugin-SymbolicName: a.b\nX: ") + std::string(1, '\0') + "\n", "NUL" },
    { "oversized",
      "Plugin-SymbolicName: a.b\nX: " + std::string(PluginManifest::MaximumSize, 'x') + "\n",
      "more than" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto manifest = PluginManifest::New();
    // Valid content is parsed first, so each case shows that a failed Parse clears it rather than
    // keeping it.
    manifest->Parse("Plugin-SymbolicName: previous.content\n");
    try
    {
      manifest->Parse(c.text);
      ADD_FAILURE() << "accepted";
    }
    catch (const itk::ExceptionObject & error)
    {
      EXPECT_NE(std::string(error.GetDescription()).find(c.message), std::string::npos) << error.GetDescription();
    }
    EXPECT_TRUE(manifest->GetHeaders().empty());
    EXPECT_EQ(manifest->GetSymbolicName(), "");
  }
}

TEST(PluginManifest, SymbolicNames)
{
  for (const char * name : { "org.orn.gui.qt.reconstructionvalidation", "a", "a_b-c.d9" })
  {
    EXPECT_TRUE(PluginManifest::IsValidSymbolicName(name)) << name;
  }
  // Refused: empty names, a leading or trailing dot, an empty part between dots, slashes,
  // backslashes, spaces and colons. Accepted: letters, digits, underscores and hyphens in
  // dot-separated parts.
  for (const char * name : { "", ".a", "a.", "a..b", "a/b", "a b", "a\\b", ":a" })
  {
    EXPECT_FALSE(PluginManifest::IsValidSymbolicName(name)) << name;
  }
}
} // namespace
} // namespace vemo
