#ifndef vemoVesselTreeClassificationOperation_h
#define vemoVesselTreeClassificationOperation_h

#include <cstdint>
#include <vector>

#include "vemoVesselTreeOperation.h"

namespace vemo
{
/** Puts the classification (blood vessel type, segment, resection status) of
 * the listed vessels and the selection of a vessel tree data object as they
 * were, on time step 0. A host that classifies the selection records the
 * state before and after as the undo and redo operations of that action:
 * classifying deactivates the selection, so undo brings back both the codes
 * and the selected vessels. The operation's vessel id is the picked vessel
 * (ErrorId for none). Ids the tree does not hold are skipped. */
class VesselTreeClassificationOperation : public VesselTreeOperation
{
public:
  static constexpr OperationType OpRestoreClassification = 707;

  struct Entry
  {
    int id = 0;
    std::int32_t type = 0;
    std::int32_t segment = 0;
    std::int32_t status = 0;
  };

  VesselTreeClassificationOperation(std::vector<Entry> entries, int pickedVesselId, std::vector<int> activeVesselIds)
    : VesselTreeOperation(OpRestoreClassification, pickedVesselId)
    , m_Entries(std::move(entries))
    , m_ActiveVesselIds(std::move(activeVesselIds))
  {
  }

  const std::vector<Entry> &
  GetEntries() const
  {
    return m_Entries;
  }
  const std::vector<int> &
  GetActiveVesselIds() const
  {
    return m_ActiveVesselIds;
  }

private:
  std::vector<Entry> m_Entries;
  std::vector<int> m_ActiveVesselIds;
};
} // namespace vemo

#endif
