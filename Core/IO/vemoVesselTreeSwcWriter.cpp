/*
 * Writes the tree as SWC text that is built entirely in memory before any file is touched.
 * VesselTreeTools::ForEachVessel passes each vessel with its parent vessel. For each vessel,
 * lastSampleOf keeps the number and element of the last sample written. A child's first sample
 * takes that number as its parent, and a child's first element that repeats the branch point is
 * skipped; this relies on a parent being visited before its children. The number of samples
 * written without a parent decides whether the text forms one tree. Only then is the text written
 * atomically and success set.
 */
#include "vemoVesselTreeSwcWriter.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <unordered_map>

#include "vemoAtomicOutput.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
std::string
NumberText(double value)
{
  char buffer[64];
  // to_chars without a format gives the shortest decimal text that reads back to the same double,
  // and it does not depend on the locale; 64 characters hold any such text.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

bool
SameSample(const VesselElement & a, const VesselElement & b)
{
  // The comparison is exact. The element's last field is not compared, so a branch point that
  // differs only there is still skipped.
  return a.x == b.x && a.y == b.y && a.z == b.z && a.diameter == b.diameter;
}
} // namespace

std::string
VesselTreeSwcWriter::GetDefaultFilename()
{
  return "VesselTree.swc";
}

std::string
VesselTreeSwcWriter::GetFileDialogPattern()
{
  return "SWC vessel tree (*.swc)";
}

std::string
VesselTreeSwcWriter::GetDefaultExtension()
{
  return ".swc";
}

std::vector<std::string>
VesselTreeSwcWriter::GetPossibleFileExtensions()
{
  return { ".swc" };
}

void
VesselTreeSwcWriter::GenerateData()
{
  // Success is cleared first, so an early return or an exception leaves GetSuccess() false.
  this->SetSuccess(false);
  const VesselTreeHandle tree = this->GetTreeToWrite();
  if (!tree)
  {
    return;
  }
  const std::string & fileName = this->GetFileName();

  std::string text =
    "# vessel tree: sample type x y z radius parent (type = blood vessel type, radius = diameter / 2)\n";
  struct LastSample
  {
    long number;
    const VesselElement * element;
  };
  // The last sample written for a vessel (its parent's, when it has none of its own).
  std::unordered_map<const Vessel *, LastSample> lastSampleOf;
  // SWC sample numbers start at 1 and increase by one for each line written.
  long next = 1;
  long roots = 0;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel * parentVessel)
                                 {
                                   // A number of -1 means there is no parent sample, so the next
                                   // sample written becomes a root.
                                   LastSample last{ -1, nullptr };
                                   if (parentVessel)
                                   {
                                     const auto found = lastSampleOf.find(parentVessel);
                                     if (found != lastSampleOf.end())
                                     {
                                       last = found->second;
                                     }
                                   }
                                   const std::string type = std::to_string(vessel.getProperties().getBloodVesselType());
                                   for (auto it = vessel.elementsBegin(); it != vessel.elementsEnd(); ++it)
                                   {
                                     // Only the vessel's first element is compared, and only with
                                     // the last sample written for its parent.
                                     if (it == vessel.elementsBegin() && last.element && SameSample(*it, *last.element))
                                     {
                                       continue; // the parent's branch point, written with the parent
                                     }
                                     // Each sample written with parent -1 counts as a root. A root
                                     // vessel without samples passes -1 to its children, so two
                                     // such children give 2 roots.
                                     roots += last.number < 0 ? 1 : 0;
                                     text += std::to_string(next) + ' ' + type + ' ' + NumberText(it->x) + ' ' +
                                             NumberText(it->y) + ' ' + NumberText(it->z) + ' ' +
                                             NumberText(std::fabs(it->diameter) / 2.0) + ' ' +
                                             std::to_string(last.number) + '\n';
                                     last = LastSample{ next++, &*it };
                                   }
                                   lastSampleOf[&vessel] = last;
                                 });
  // Zero roots means nothing was written at all; more than one root means the samples would form
  // several trees.
  if (roots != 1)
  {
    vemoExceptionMacro(<< "cannot write vessel tree \"" << fileName << "\": "
                       << (roots == 0 ? "the tree has no sample"
                                      : "the root vessel has no sample, so its children would become separate trees"));
  }

  // The whole text goes to a temporary name and is renamed at the end, so a failed write leaves
  // any existing file unchanged.
  this->WriteAtomically(fileName, CannotWrite("vessel tree", fileName), text);
  this->SetSuccess(true);
}
} // namespace vemo
