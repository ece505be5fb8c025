/*
 * Reads an SWC text file into a vessel tree in two passes. ReadSamples parses each line into a
 * Sample, turns parent sample numbers into indices into the sample vector, records children, and
 * throws Refusal for input that is malformed or not a single tree. TreeOf then walks the samples
 * depth first and cuts a vessel at each sample that does not have exactly one child. It passes the
 * vessels and the indices of their parents to VesselTreeTools::FromParentIndices. GenerateData
 * opens the file and turns any std::exception from these steps into an itk::ExceptionObject that
 * names the file.
 */
#include "vemoVesselTreeSwcReader.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
// The message of a Refusal is appended by GenerateData after the file name.
struct Refusal : std::runtime_error
{
  using std::runtime_error::runtime_error;
};

struct Sample
{
  float x, y, z, radius;
  int type;
  // A parent always has a smaller index than its child, because the parent must appear earlier in
  // the file.
  long parent; // index into the samples, -1 for the root
  // The indices of the samples that name this one as their parent, in file order; TreeOf's vessel
  // order depends on this order.
  std::vector<long> children;
};

std::vector<Sample>
ReadSamples(std::istream & in)
{
  std::vector<Sample> samples;
  // Maps each sample number in the file to its position in samples, so the numbers need not be
  // consecutive or start at 1.
  std::unordered_map<long, long> indexOfNumber;
  std::string line;
  long lineNumber = 0;
  while (std::getline(in, line))
  {
    ++lineNumber;
    // A line that is blank or whose first non-blank character is '#' is skipped, although it still
    // counts toward the line numbers in messages.
    const auto start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#')
    {
      continue;
    }
    std::istringstream fields(line);
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    fields.imbue(std::locale::classic());
    long number = 0;
    long parentNumber = 0;
    int type = 0;
    double x = 0, y = 0, z = 0, radius = 0;
    std::string rest;
    // Reading one more word must fail: "1 1 0 0 0 1 -1 x" has eight fields and is refused, and so
    // does a line of six.
    if (!(fields >> number >> type >> x >> y >> z >> radius >> parentNumber) || (fields >> rest))
    {
      throw Refusal("line " + std::to_string(lineNumber) + " does not hold seven numbers");
    }
    for (const double value : { x, y, z, radius })
    {
      // The check is made after narrowing: 1e39 is finite as a double but becomes infinity as a
      // float, so it is refused.
      if (!std::isfinite(static_cast<float>(value)))
      {
        throw Refusal("line " + std::to_string(lineNumber) + ": a number lies outside the range of a float");
      }
    }
    long parent = -1;
    // Only -1 marks a root. Any other parent must already be known, which also rules out cycles
    // and a sample that names itself, since a sample's own number is entered only below.
    if (parentNumber != -1)
    {
      const auto found = indexOfNumber.find(parentNumber);
      if (found == indexOfNumber.end())
      {
        throw Refusal("line " + std::to_string(lineNumber) + ": parent sample " + std::to_string(parentNumber) +
                      " does not come before it");
      }
      parent = found->second;
    }
    const long index = static_cast<long>(samples.size());
    if (!indexOfNumber.emplace(number, index).second)
    {
      throw Refusal("line " + std::to_string(lineNumber) + ": sample " + std::to_string(number) + " appears twice");
    }
    // The first sample can only be a root, because no parent precedes it; a second root is
    // refused.
    if (parent < 0 && !samples.empty())
    {
      throw Refusal("line " + std::to_string(lineNumber) + ": a second root; the file holds more than one tree");
    }
    samples.push_back(Sample{ static_cast<float>(x),
                              static_cast<float>(y),
                              static_cast<float>(z),
                              static_cast<float>(radius),
                              type,
                              parent,
                              {} });
    if (parent >= 0)
    {
      samples[parent].children.push_back(index);
    }
  }
  // bad() reports a failed read; reaching the end of the file sets only eof and fail, which end
  // the loop normally.
  if (in.bad())
  {
    throw Refusal("reading failed");
  }
  if (samples.empty())
  {
    throw Refusal("the file holds no sample");
  }
  return samples;
}

VesselElement
ElementOf(const Sample & sample)
{
  // The SWC radius becomes a diameter of twice the radius; the element's last field is 0 for every
  // sample.
  return VesselElement{ sample.x, sample.y, sample.z, sample.radius * 2.0f, 0u };
}

VesselTreeHandle
TreeOf(const std::vector<Sample> & samples)
{
  std::vector<VesselHandle> vessels;
  std::vector<long> parents;
  struct Pending
  {
    long firstSample;
    long parentVessel;
  };
  // Only the first sample can be the root: a sample's parent comes before it.
  std::vector<Pending> stack{ { 0, -1 } };
  // Each popped entry starts a new vessel. The children are pushed in reverse, so the first child
  // is popped next and the vessels come out in preorder.
  while (!stack.empty())
  {
    const Pending pending = stack.back();
    stack.pop_back();
    const Sample & first = samples[pending.firstSample];
    // Ids follow the order of creation from 1, so the root vessel is 1.
    VesselHandle vessel(new Vessel(static_cast<int>(vessels.size()) + 1));
    // The type comes from the vessel's first own sample, not from the shared branch point added
    // just after.
    vessel->getProperties().setBloodVesselType(first.type);
    if (first.parent >= 0)
    {
      // A child vessel starts at its parent's branch point.
      vessel->getElementsList().add(ElementOf(samples[first.parent]));
    }
    long current = pending.firstSample;
    while (true)
    {
      const Sample & s = samples[current];
      vessel->getElementsList().add(ElementOf(s));
      // A vessel continues through samples that have exactly one child. For the chain 1→2→3, where
      // 3 has children 4 and 5, the vessels are [1,2,3], [3,4] and [3,5].
      if (s.children.size() != 1)
      {
        break;
      }
      current = s.children.front();
    }
    const long vesselIndex = static_cast<long>(vessels.size());
    vessels.push_back(vessel);
    // The parent's position in vessels, or -1 for the root, is the form FromParentIndices takes.
    parents.push_back(pending.parentVessel);
    const auto & children = samples[current].children;
    for (auto child = children.rbegin(); child != children.rend(); ++child)
    {
      stack.push_back(Pending{ *child, vesselIndex });
    }
  }
  return VesselTreeTools::FromParentIndices(vessels, parents);
}
} // namespace

bool
VesselTreeSwcReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  // The decision rests on the name alone; the content is not examined.
  return HasExtension(fileName, ".swc", true);
}

void
VesselTreeSwcReader::GenerateData()
{
  const std::string & fileName = this->GetFileName();
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }
  std::error_code error;
  std::ifstream in;
  // The stream is opened only for a regular file, so a directory or a missing path leaves it
  // closed and fails the check below.
  if (std::filesystem::is_regular_file(fileName, error))
  {
    in.open(fileName);
  }
  if (!in)
  {
    vemoExceptionMacro(<< "cannot read vessel tree \"" << fileName
                       << "\": the file does not exist, is no regular file or cannot be opened");
  }
  try
  {
    this->GetOutput()->SetVesselTreeData(TreeOf(ReadSamples(in)), 0);
  }
  catch (const std::exception & refusal)
  {
    vemoExceptionMacro(<< "cannot read vessel tree \"" << fileName << "\": " << refusal.what());
  }
}
} // namespace vemo
