#ifndef vemoPluginManifest_h
#define vemoPluginManifest_h

#include <map>
#include <string>
#include <vector>

#include "vemoMacros.h"

namespace vemo
{
/** The manifest of a plug-in (META-INF/MANIFEST.MF): "Name: value" header
 * lines up to the first empty line; a line starting with one space continues
 * the previous value. Lines end in LF or CRLF.
 *
 * Takes the manifest text; gives the headers, the plug-in's symbolic name,
 * name, vendor, version and the symbolic names it requires (Require-Plugin,
 * comma-separated; ";" attributes after a name are ignored). Refuses, with an
 * itk::ExceptionObject naming the line, text longer than 64 KiB, a line that is
 * not a header, an empty or repeated header name, a continuation without a
 * header before it, a missing Plugin-SymbolicName and a symbolic name (own or
 * required) that is not made of letters, digits, '.', '_' and '-' (the name
 * becomes part of resource paths and registered type names). */
class PluginManifest : public itk::Object
{
public:
  vemoClassMacro(PluginManifest, itk::Object);
  vemoNewMacro(Self);

  /** Replaces the content by the parsed text; on error the manifest is left empty. */
  void
  Parse(const std::string & text);

  /** The header's value, or an empty string. */
  std::string
  GetHeader(const std::string & name) const;
  bool
  HasHeader(const std::string & name) const;
  const std::map<std::string, std::string> &
  GetHeaders() const
  {
    return m_Headers;
  }

  std::string
  GetSymbolicName() const
  {
    return this->GetHeader("Plugin-SymbolicName");
  }
  std::string
  GetPluginName() const
  {
    return this->GetHeader("Plugin-Name");
  }
  std::string
  GetVendor() const
  {
    return this->GetHeader("Plugin-Vendor");
  }
  std::string
  GetVersion() const
  {
    return this->GetHeader("Plugin-Version");
  }
  const std::vector<std::string> &
  GetRequiredPlugins() const
  {
    return m_RequiredPlugins;
  }

  /** True for a non-empty name of letters, digits, '.', '_' and '-' that
   * neither starts nor ends with '.' and has no "..". */
  static bool
  IsValidSymbolicName(const std::string & name);

  static constexpr std::size_t MaximumSize = 64 * 1024;

protected:
  PluginManifest() = default;
  ~PluginManifest() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  std::map<std::string, std::string> m_Headers;
  std::vector<std::string> m_RequiredPlugins;
};
} // namespace vemo

#endif
