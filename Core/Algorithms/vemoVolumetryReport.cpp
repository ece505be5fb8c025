/*
 * Builds a per-resection-type summary from a ResectionVolumetry and its descriptor. Of sums the
 * label volumes into the organ volume and makes one row per distinct type from the volumetry's
 * figures. Find looks a row up by type. CheckRemnant compares the remaining part's row with
 * thresholds. ToText and ToJson render the same rows as a table and as JSON.
 */
#include "vemoVolumetryReport.h"

#include <cstdio>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vemo
{
VolumetryReport
VolumetryReport::Of(const ResectionVolumetry & volumetry)
{
  const auto * descriptor = volumetry.GetRPDescriptor();
  if (!descriptor)
  {
    throw std::logic_error("volumetry without a resection proposal descriptor");
  }
  VolumetryReport report;
  report.proposalName = descriptor->GetResectionProposalName();
  // The set removes repeated types and orders them ascending, so the rows come in type order
  // whatever the order of the labels.
  std::set<int> types;
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    // The organ volume is the sum of the descriptor's label volumes, while each row's volume comes
    // from the volumetry. Example: labels of 30, 10 and 20 ml give 60 ml, so a type whose volume
    // is 20 ml gets a share of 33.3 %.
    report.organVolume += d.volume;
    types.insert(d.resectionType);
  }
  for (const int type : types)
  {
    const auto t = static_cast<ResectionProposalDescriptorProperty::ResectionType>(type);
    Row row;
    row.resectionType = type;
    row.name = ResectionProposalDescriptorProperty::GetResectionTypeName(type);
    row.volume = volumetry.GetVolume(t);
    // An organ volume of zero or less gives a share of 0 instead of a division by zero.
    row.sharePercent = report.organVolume > 0.0 ? row.volume / report.organVolume * 100.0 : 0.0;
    row.correctedVolume1 = volumetry.GetCorrectedVolume1(t);
    row.correctedVolume2 = volumetry.GetCorrectedVolume2(t);
    row.maxBodyWeight = volumetry.GetMaxBodyWeight(t);
    row.maxBodyWeightCorrected1 = volumetry.GetMaxBodyWeightCorrected1(t);
    row.maxBodyWeightCorrected2 = volumetry.GetMaxBodyWeightCorrected2(t);
    report.rows.push_back(row);
  }
  return report;
}

const VolumetryReport::Row *
VolumetryReport::Find(int resectionType) const
{
  // Linear search that returns the first row with the type. The pointer points into rows, so it is
  // valid only while rows is unchanged.
  for (const auto & row : rows)
  {
    if (row.resectionType == resectionType)
    {
      return &row;
    }
  }
  return nullptr;
}

VolumetryReport::RemnantCheck
VolumetryReport::CheckRemnant(double liverDensity, double bodyWeight, const RemnantThresholds & thresholds) const
{
  RemnantCheck check;
  const Row * remnant = this->Find(ResectionProposalDescriptorProperty::RemainingPart);
  // Without a remaining-part row the volume and share stay 0, so shareBelow is true for any
  // positive threshold.
  check.volume = remnant ? remnant->volume : 0.0;
  check.sharePercent = remnant ? remnant->sharePercent : 0.0;
  check.shareBelow = check.sharePercent < thresholds.minimumRemnantPercent;
  check.hasBodyWeight = bodyWeight > 0.0;
  if (check.hasBodyWeight)
  {
    // Millilitres times g/ml gives grams, divided by 1000 gives kg. Example: 600 ml at 1.05 g/ml
    // is 0.63 kg; with a body weight of 70 kg that is 0.9 %, which is above the default 0.5.
    check.kilograms = check.volume * liverDensity / 1000.0;
    check.bodyWeightPercent = check.kilograms / bodyWeight * 100.0;
    check.bodyWeightBelow = check.bodyWeightPercent < thresholds.minimumRemnantBodyWeightPercent;
  }
  return check;
}

std::string
VolumetryReport::ToText() const
{
  std::string text = "proposal: " + proposalName + "\n";
  // Every line is formatted into this 256-byte buffer; snprintf cuts off anything longer, such as
  // a very long type name.
  char line[256];
  std::snprintf(line, sizeof(line), "organ volume: %.1f ml\n", organVolume);
  text += line;
  std::snprintf(line,
                sizeof(line),
                "%-16s %10s %8s %10s %10s %10s %10s %10s\n",
                "resection type",
                "volume",
                "share",
                "corr. 1",
                "corr. 2",
                "max BW",
                "max BW c1",
                "max BW c2");
  text += line;
  std::snprintf(line,
                sizeof(line),
                "%-16s %10s %8s %10s %10s %10s %10s %10s\n",
                "",
                "[ml]",
                "[%]",
                "[ml]",
                "[ml]",
                "[kg]",
                "[kg]",
                "[kg]");
  text += line;
  // The row format matches the heading widths: the name is left-aligned in 16 columns, and the
  // numbers are right-aligned with one decimal.
  for (const auto & r : rows)
  {
    std::snprintf(line,
                  sizeof(line),
                  "%-16s %10.1f %8.1f %10.1f %10.1f %10.1f %10.1f %10.1f\n",
                  r.name.c_str(),
                  r.volume,
                  r.sharePercent,
                  r.correctedVolume1,
                  r.correctedVolume2,
                  r.maxBodyWeight,
                  r.maxBodyWeightCorrected1,
                  r.maxBodyWeightCorrected2);
    text += line;
  }
  return text;
}

std::string
VolumetryReport::ToJson() const
{
  nlohmann::json types = nlohmann::json::array();
  for (const auto & r : rows)
  {
    types.push_back({ { "resectionType", r.resectionType },
                      { "name", r.name },
                      { "volume", r.volume },
                      { "sharePercent", r.sharePercent },
                      { "correctedVolume1", r.correctedVolume1 },
                      { "correctedVolume2", r.correctedVolume2 },
                      { "maxBodyWeight", r.maxBodyWeight },
                      { "maxBodyWeightCorrected1", r.maxBodyWeightCorrected1 },
                      { "maxBodyWeightCorrected2", r.maxBodyWeightCorrected2 } });
  }
  const nlohmann::json document = { { "proposal", proposalName },
                                    { "organVolume", organVolume },
                                    { "resectionTypes", types } };
  // dump(2) indents two spaces per level; the trailing newline matches the line ending of ToText.
  return document.dump(2) + "\n";
}
} // namespace vemo
