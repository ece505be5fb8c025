#ifndef vemoResectionProposalGeneratorRegistry_h
#define vemoResectionProposalGeneratorRegistry_h

#include <functional>
#include <string>
#include <vector>

#include "vemoSupplyAreaBasedRPG.h"

namespace vemo
{
/** The resection proposal generators that hosts offer, by name.
 *
 * Every host (the command line, the workbench) lists and creates proposal
 * generators through this one table, so a generator registered here is
 * offered everywhere. The module's own are registered on first use:
 * "couinaud" (CouinaudBasedRPG: Couinaud segments of the portal vein
 * branches, needs a safety margin) and "status" (ResectionStatusRPG: the
 * resection status of the hepatic vein branches).
 *
 * Takes entries with a non-empty name and a creator; registering a name again
 * replaces its entry. Refuses a name that is not registered (Require and
 * Create throw std::runtime_error naming the known generators). Used from one
 * thread at a time, like the rest of the planning. */
class ResectionProposalGeneratorRegistry
{
public:
  struct Entry
  {
    /** Key used by hosts, e.g. "couinaud". */
    std::string name;
    /** Name given to a proposal whose generator names none, e.g. "Couinaud segments". */
    std::string proposalName;
    /** One line for menus and help texts. */
    std::string description;
    /** The generator needs the safety margin around the tumour as input 1. */
    bool needsSafetyMargin = false;
    std::function<SupplyAreaBasedRPG::Pointer()> create;
  };

  /** Adds or replaces an entry; throws std::invalid_argument without name or creator. */
  static void
  Register(const Entry & entry);

  /** Removes an entry; unknown names change nothing. */
  static void
  Unregister(const std::string & name);

  /** The entry of a name, null when none is registered. */
  static const Entry *
  Find(const std::string & name);

  /** Every entry, in the order of registration. */
  static const std::vector<Entry> &
  GetEntries();

  /** The entry of a name; throws when none is registered. */
  static const Entry &
  Require(const std::string & name);

  /** A new generator of the named kind; throws when none is registered. */
  static SupplyAreaBasedRPG::Pointer
  Create(const std::string & name);
};
} // namespace vemo

#endif
