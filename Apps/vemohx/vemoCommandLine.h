#ifndef vemoCommandLine_h
#define vemoCommandLine_h

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "vemoImage.h"

namespace vemo
{
/** A wrong command line: the host prints the message and exits with 2. */
class UsageError : public std::runtime_error
{
public:
  using std::runtime_error::runtime_error;
};

/** Options and positional arguments of one command.
 *
 * Every option is declared with the number of values it takes ("--out" 1,
 * "--json" 0, "--size" 2 ...). Options may stand anywhere among the
 * positional arguments; "--name=value" is accepted for one-value options.
 * Unknown options, missing values and repeated options (unless declared
 * repeatable: their values are collected in order) are usage errors. */
class CommandLine
{
public:
  struct Option
  {
    std::string name;
    unsigned int values;
    bool repeatable = false;
  };

  CommandLine(const std::vector<std::string> & arguments, const std::vector<Option> & options);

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

  /** The value of a required option naming an image file to write; a usage
   * error when no registered writer writes images to that name. */
  std::string
  RequireImageOutput(const std::string & name) const;
  /** The same for a vessel tree file (VesselTreeFiles' writers). */
  std::string
  RequireTreeOutput(const std::string & name) const;

  /** The option of every command that reads masks: the segment to use of a
   * segmentation (".seg.nrrd") given as a mask without "#NAME". */
  static const Option SegmentOption;
  /** Lines for a command's help about how masks are named. */
  static const char * const MaskHelp;

  /** The mask named by a required option (MaskFile: "FILE.seg.nrrd#NAME", a
   * segmentation with --segment NAME, or any image file). */
  Image::Pointer
  RequireMask(const std::string & name) const;
  /** The same for an optional mask option; null when it is absent. */
  Image::Pointer
  GetMask(const std::string & name) const;
  /** Every mask of a repeatable one-value option, in the order given. */
  std::vector<Image::Pointer>
  GetMasks(const std::string & name) const;

  /** Exactly `count` positional arguments, else a usage error naming them. */
  void
  ExpectPositional(std::size_t count, const std::string & names) const;

private:
  std::vector<std::string> m_Positional;
  std::map<std::string, std::vector<std::string>> m_Values;
};
} // namespace vemo

#endif
