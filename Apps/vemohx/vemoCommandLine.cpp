#include "vemoCommandLine.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "vemoIOUtil.h"
#include "vemoMaskFile.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
CommandLine::CommandLine(const std::vector<std::string> & arguments, const std::vector<Option> & options)
{
  for (std::size_t i = 0; i < arguments.size(); ++i)
  {
    std::string argument = arguments[i];
    if (argument.size() < 3 || argument.compare(0, 2, "--") != 0)
    {
      m_Positional.push_back(argument);
      continue;
    }
    std::string inlineValue;
    bool hasInlineValue = false;
    const auto equals = argument.find('=');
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
      throw UsageError("unknown option '" + argument + "'");
    }
    if (m_Values.count(argument) && !option->repeatable)
    {
      throw UsageError("option '" + argument + "' given twice");
    }
    std::vector<std::string> values;
    if (hasInlineValue)
    {
      if (option->values != 1)
      {
        throw UsageError("option '" + argument + "' does not take '=value'");
      }
      values.push_back(inlineValue);
    }
    else
    {
      for (unsigned int v = 0; v < option->values; ++v)
      {
        if (i + 1 >= arguments.size())
        {
          throw UsageError("option '" + argument + "' needs " + std::to_string(option->values) + " value" +
                           (option->values == 1 ? "" : "s"));
        }
        values.push_back(arguments[++i]);
      }
    }
    auto & collected = m_Values[argument];
    collected.insert(collected.end(), values.begin(), values.end());
  }
}

bool
CommandLine::Has(const std::string & name) const
{
  return m_Values.count(name) > 0;
}

const std::vector<std::string> &
CommandLine::Values(const std::string & name) const
{
  static const std::vector<std::string> none;
  const auto found = m_Values.find(name);
  return found == m_Values.end() ? none : found->second;
}

std::string
CommandLine::Get(const std::string & name, const std::string & fallback) const
{
  const auto & values = this->Values(name);
  return values.empty() ? fallback : values.front();
}

std::string
CommandLine::Require(const std::string & name) const
{
  if (!this->Has(name))
  {
    throw UsageError("missing option '" + name + "'");
  }
  return this->Get(name);
}

long long
CommandLine::ToInteger(const std::string & name, const std::string & text, long long minimum, long long maximum)
{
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
CommandLine::ToReal(const std::string & name, const std::string & text)
{
  errno = 0;
  char * end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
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
CommandLine::ToChoice(const std::string & name, const std::string & text, const std::vector<std::string> & names)
{
  const std::string wanted = Normalized(text);
  std::vector<int> byWords;
  for (std::size_t value = 0; value < names.size(); ++value)
  {
    const std::string candidate = Normalized(names[value]);
    if (text == std::to_string(value) || wanted == candidate)
    {
      return static_cast<int>(value);
    }
    if (!wanted.empty() && candidate.compare(0, wanted.size(), wanted) == 0 && candidate[wanted.size()] == ' ')
    {
      byWords.push_back(static_cast<int>(value));
    }
  }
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
CommandLine::ToReals(const std::string & name, const std::string & text, std::size_t count)
{
  std::string spaced = text;
  for (char & c : spaced)
  {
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

std::string
CommandLine::RequireImageOutput(const std::string & name) const
{
  const std::string fileName = this->Require(name);
  if (!IOUtil::CanWriteImage(fileName))
  {
    std::string possible;
    for (const auto & extension : IOUtil::GetImageExtensions())
    {
      possible += (possible.empty() ? "" : ", ") + extension;
    }
    throw UsageError("unknown image format of '" + fileName + "' (use " + possible + ")");
  }
  return fileName;
}

std::string
CommandLine::RequireTreeOutput(const std::string & name) const
{
  const std::string fileName = this->Require(name);
  if (!VesselTreeFiles::CanWrite(fileName))
  {
    std::string possible;
    for (const auto & extension : VesselTreeFiles::GetWritableExtensions())
    {
      possible += (possible.empty() ? "" : ", ") + extension;
    }
    throw UsageError("unknown vessel tree format of '" + fileName + "' (use " + possible + ")");
  }
  return fileName;
}

const CommandLine::Option CommandLine::SegmentOption = { "--segment", 1 };

const char * const CommandLine::MaskHelp =
  "A mask is an image whose voxels above 0 are inside, or one segment of a\n"
  "segmentation (.seg.nrrd or DICOM SEG): FILE.seg.nrrd#NAME, SEG.dcm#NAME, or the\n"
  "file with --segment NAME (for every such mask without #NAME; a segmentation of\n"
  "one segment needs no name).\n";

Image::Pointer
CommandLine::RequireMask(const std::string & name) const
{
  return MaskFile::Read(this->Require(name), this->Get(SegmentOption.name));
}

Image::Pointer
CommandLine::GetMask(const std::string & name) const
{
  return this->Has(name) ? this->RequireMask(name) : nullptr;
}

std::vector<Image::Pointer>
CommandLine::GetMasks(const std::string & name) const
{
  std::vector<Image::Pointer> masks;
  for (const std::string & file : this->Values(name))
  {
    masks.push_back(MaskFile::Read(file, this->Get(SegmentOption.name)));
  }
  return masks;
}

void
CommandLine::ExpectPositional(std::size_t count, const std::string & names) const
{
  if (m_Positional.size() != count)
  {
    throw UsageError("expected " + names);
  }
}
} // namespace vemo
