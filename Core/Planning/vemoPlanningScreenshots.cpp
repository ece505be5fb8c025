/*
 * Holds the helpers that the series shares: file words from proposal names, the patient for the
 * corner text, and Write, which runs a PlanningScreenshotSeries to the end in one call.
 */
#include "vemoPlanningScreenshots.h"

#include <algorithm>
#include <stdexcept>

#include "vemoPlanningScreenshotSeries.h"
#include "vemoSafeFileName.h"
#include "vemoUtf8Text.h"

namespace vemo
{
std::string
PlanningScreenshots::FileWordOf(const std::string & proposalName)
{
  std::string word = MakeSafeFileName(proposalName);
  std::replace(word.begin(), word.end(), ' ', '_');
  // A name that MakeSafeFileName reduces to nothing still gets a file word.
  return word.empty() ? std::string("proposal") : word;
}

PatientInfo
PlanningScreenshots::PatientOf(const DataStorage * storage)
{
  PatientInfo patient = PatientInfo::Of(storage);
  patient.name = Utf8Text::OneLine(patient.name);
  patient.id = Utf8Text::OneLine(patient.id);
  return patient;
}

std::vector<std::string>
PlanningScreenshots::Write(DataStorage * storage,
                           const PlanningSceneParts & parts,
                           const std::string & folder,
                           const std::vector<std::string> & proposalNames,
                           const Options & options)
{
  auto series = PlanningScreenshotSeries::New();
  series->Prepare(storage, parts, folder, proposalNames, options);
  // Errors from Prepare or WriteNext leave this loop by exception, so no partial file list is
  // returned.
  while (!series->IsComplete())
  {
    series->WriteNext();
  }
  return series->GetWrittenFiles();
}
} // namespace vemo
