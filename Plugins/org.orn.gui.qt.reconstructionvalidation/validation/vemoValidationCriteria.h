#ifndef vemoValidationCriteria_h
#define vemoValidationCriteria_h

#include <string>
#include <vector>

namespace vemo
{
/** The acquisition conditions of a criterion, used to split its overall
 * statistics. A single-condition criterion has an empty second word. */
struct CriterionConditions
{
  std::string firstWord;
  std::string secondWord;
  /** Datasets with an ID up to this value belong to the first condition. */
  int firstConditionMaxId = 0;
};

/** True for the six criterion folder names ("Stereo_SD_d_all", ...), case-sensitive. */
bool
IsCriterionName(const std::string & name);

/** Conditions of a criterion; any other name gives one block with an empty word. */
CriterionConditions
ConditionsOfCriterion(const std::string & criterion);

/** The criteria found below a chosen reference folder. */
struct CriteriaDiscovery
{
  /** The folder that holds the criterion folders (the parent when a criterion
   * folder itself was chosen). */
  std::string referencePath;
  /** Criterion names in listing order. */
  std::vector<std::string> criteria;
  /** Number of dataset folders in all criteria (the progress steps of the run). */
  unsigned int steps = 0;
};

/** Lists the criteria of a reference folder: the folder itself when its last
 * component is a criterion name, otherwise its sub-folders named like one.
 * Only real directories count (no symbolic links). An unreadable or missing
 * folder gives no criteria. */
CriteriaDiscovery
FindCriteria(const std::string & referencePath);
} // namespace vemo

#endif
