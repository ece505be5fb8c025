/*
 * Keeps the table of proposal generators in one function-local vector, which is filled with the
 * two built-in entries on its first use. Lookups, registration and removal therefore all see the
 * built-ins without any setup call. Every public call goes through Locate, a linear search by
 * exact name, and Require adds an error that lists the known names.
 */
#include "vemoResectionProposalGeneratorRegistry.h"

#include <algorithm>
#include <stdexcept>

#include "vemoCouinaudBasedRPG.h"
#include "vemoResectionStatusRPG.h"

namespace vemo
{
namespace
{
std::vector<ResectionProposalGeneratorRegistry::Entry> &
Entries()
{
  // Each creator wraps the New() result in a SupplyAreaBasedRPG::Pointer, which takes its own
  // reference before the temporary is released.
  static std::vector<ResectionProposalGeneratorRegistry::Entry> entries = {
    { "couinaud",
      "Couinaud segments",
      "labels the organ by the Couinaud segments of the portal vein branches that supply it; "
      "every segment the safety margin touches is resected",
      true,
      [] { return SupplyAreaBasedRPG::Pointer(CouinaudBasedRPG::New().GetPointer()); } },
    { "status",
      "Resection status",
      "labels the organ by the resection status of the hepatic vein branches that drain it "
      "(a status set on a branch holds for its whole subtree)",
      false,
      [] { return SupplyAreaBasedRPG::Pointer(ResectionStatusRPG::New().GetPointer()); } },
  };
  return entries;
}

std::vector<ResectionProposalGeneratorRegistry::Entry>::iterator
Locate(const std::string & name)
{
  auto & entries = Entries();
  return std::find_if(entries.begin(), entries.end(), [&name](const auto & e) { return e.name == name; });
}
} // namespace

void
ResectionProposalGeneratorRegistry::Register(const Entry & entry)
{
  if (entry.name.empty() || !entry.create)
  {
    throw std::invalid_argument("a proposal generator needs a name and a creator");
  }
  // A known name is replaced in place, so it keeps its position in GetEntries(); a new name is
  // appended at the end.
  const auto found = Locate(entry.name);
  if (found != Entries().end())
  {
    *found = entry;
  }
  else
  {
    Entries().push_back(entry);
  }
}

void
ResectionProposalGeneratorRegistry::Unregister(const std::string & name)
{
  const auto found = Locate(name);
  if (found != Entries().end())
  {
    Entries().erase(found);
  }
}

const ResectionProposalGeneratorRegistry::Entry *
ResectionProposalGeneratorRegistry::Find(const std::string & name)
{
  const auto found = Locate(name);
  // The pointer points into the vector, so it stays valid only until a later Register appends an
  // entry or an Unregister erases one.
  return found == Entries().end() ? nullptr : &*found;
}

const std::vector<ResectionProposalGeneratorRegistry::Entry> &
ResectionProposalGeneratorRegistry::GetEntries()
{
  return Entries();
}

const ResectionProposalGeneratorRegistry::Entry &
ResectionProposalGeneratorRegistry::Require(const std::string & name)
{
  const Entry * entry = Find(name);
  if (!entry)
  {
    std::string known;
    for (const auto & e : Entries())
    {
      // With the built-ins this gives "couinaud, status"; when every entry has been removed, the
      // list is empty.
      known += (known.empty() ? "" : ", ") + e.name;
    }
    throw std::runtime_error("unknown proposal generator '" + name + "' (known: " + known + ")");
  }
  return *entry;
}

SupplyAreaBasedRPG::Pointer
ResectionProposalGeneratorRegistry::Create(const std::string & name)
{
  return Require(name).create();
}
} // namespace vemo
