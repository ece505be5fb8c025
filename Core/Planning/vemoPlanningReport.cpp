/*
 * Writes a resection planning report as one self-contained XHTML page. Write draws one picture per
 * view for the anatomy and for each proposal into a scratch folder (or takes given anatomy
 * pictures and draws only the proposals). It then takes the patient from the storage and hands the
 * files to Compose. Compose embeds each picture as a base64 data URI and writes, per proposal, the
 * tumour left in the remnant, the cut's feedback, the volumetry tables, the remnant checks and the
 * functional remnant, followed by a comparison of all proposals and the inputs. Check runs at the
 * start of each entry point, so bad options or an unwritable file fail before anything is drawn.
 */
#include "vemoPlanningReport.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <vtkBase64Utilities.h>

#include "vemoAtomicOutput.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoHXVersion.h"
#include "vemoImage.h"
#include "vemoPlanningSteps.h"
#include "vemoPointSet.h"
#include "vemoRemnantStep.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoResectionScreenshotGenerator.h"
#include "vemoUtf8Text.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeSummary.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
namespace
{
/** A fresh folder for the pictures, removed with everything in it. */
class ScratchFolder
{
public:
  // mkdtemp replaces the trailing XXXXXX in place and creates a new folder, which is why the
  // pattern is a writable std::string. When it fails, no folder exists and nothing needs removing.
  ScratchFolder()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "vemo-report-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
    {
      throw std::runtime_error("cannot make a folder for the report's pictures in " +
                               std::filesystem::temp_directory_path().string());
    }
    m_Path = pattern;
  }
  // Errors during removal are ignored, because a destructor must not throw and by then the page
  // has been written or its failure already thrown.
  ~ScratchFolder()
  {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &
  operator=(const ScratchFolder &) = delete;
  const std::string &
  Path() const
  {
    return m_Path;
  }

private:
  std::string m_Path;
};

/** The text for XHTML (Utf8Text::EscapeMarkup). */
std::string
Escape(const std::string & text)
{
  return Utf8Text::EscapeMarkup(text);
}

std::string
Fixed(double value, int decimals)
{
  char text[64];
  // %.*f takes the number of decimals from the argument; for example, Fixed(12.345, 1) gives
  // "12.3".
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  return text;
}

std::string
Full(double value)
{
  char text[64];
  // %.17g prints enough significant digits to read the same double back, so "data-value" keeps the
  // unrounded figure.
  std::snprintf(text, sizeof(text), "%.17g", value);
  return text;
}

std::string
Short(double value)
{
  char text[64];
  // %g uses at most six significant digits and drops trailing zeros, so 0.80 prints as "0.8".
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

/** A table cell with the rounded figure shown and the full one in "data-value". */
std::string
Cell(double value, int decimals)
{
  // For example, Cell(1234.56, 1) gives <td data-value="1234.5599999999999">1234.6</td>: the exact
  // binary value in the attribute and the rounded one in the text.
  return "<td data-value=\"" + Full(value) + "\">" + Fixed(value, decimals) + "</td>";
}

std::string
PngDataUri(const std::string & file)
{
  // The bytes are read through the stream buffer. A stream that has failed without reaching its
  // end, as for a file that cannot be opened, throws.
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof())
  {
    throw std::runtime_error("cannot read the picture " + file);
  }
  // The buffer is sized from the byte count and then cut to the length Encode reports. Base64
  // turns every 3 bytes into 4 characters, so 300 bytes give 400.
  std::string encoded(bytes.size() / 3 * 4 + 8, '\0');
  const unsigned long length = vtkBase64Utilities::Encode(reinterpret_cast<const unsigned char *>(bytes.data()),
                                                          static_cast<unsigned long>(bytes.size()),
                                                          reinterpret_cast<unsigned char *>(encoded.data()));
  encoded.resize(length);
  return "data:image/png;base64," + encoded;
}

/** Six pictures, one per view, from `first` on. */
std::string
Views(const std::vector<std::string> & files, std::size_t first, const std::string & title)
{
  std::string html = "<div class=\"views\">\n";
  // The files are grouped in series, one picture per view name in this order, so the series
  // starting at `first` runs through first + names.size() - 1. at() throws when the list is too
  // short.
  const auto & names = ResectionScreenshotGenerator::GetViewNames();
  for (std::size_t i = 0; i < names.size(); ++i)
  {
    html += "<figure><img alt=\"" + Escape(title + ", " + names[i] + " view") + "\" src=\"" +
            PngDataUri(files.at(first + i)) + "\"/><figcaption>" + names[i] + "</figcaption></figure>\n";
  }
  return html + "</div>\n";
}

std::string
Threshold(const char * what,
          const char * cssClass,
          double value,
          bool below,
          double minimum,
          const std::string & detail)
{
  // The class gains " below" when the value is under the threshold, and the line then names the
  // threshold in bold after a dash. For example, 22.5 against 25 shows "22.50 %" and "below the
  // threshold of 25.00 %"; otherwise it shows " (threshold 25.00 %)".
  return std::string("<p class=\"") + cssClass + (below ? " below" : "") + "\" data-value=\"" + Full(value) +
         "\" data-threshold=\"" + Full(minimum) + "\">" + what + ": <strong>" + Fixed(value, 2) + " %</strong>" +
         detail + (below ? " &#8212; <strong>below the threshold of " : " (threshold ") + Fixed(minimum, 2) +
         (below ? " %</strong>" : " %)") + "</p>\n";
}

/** Whether the volumetry is the one RemnantStep uses when given none: the
 * defaults at the thresholds' minimal liver mass. */
bool
IsDefaultVolumetry(const ResectionVolumetry & volumetry, const VolumetryReport::RemnantThresholds & thresholds)
{
  // A new ResectionVolumetry carries the defaults, and only its minimal liver mass is set, from
  // the thresholds. Each factor must match exactly, so any volumetry the user changed makes the
  // report compute afresh.
  auto defaults = ResectionVolumetry::New();
  defaults->SetMinimumLivermass(thresholds.MinimumLivermass());
  return volumetry.GetMinimumLivermass() == defaults->GetMinimumLivermass() &&
         volumetry.GetLiverDensity() == defaults->GetLiverDensity() &&
         volumetry.GetCorrectionFactor() == defaults->GetCorrectionFactor() &&
         volumetry.GetRegressionFactor() == defaults->GetRegressionFactor() &&
         volumetry.GetRegressionIncercept() == defaults->GetRegressionIncercept();
}

/** The functional remnant beside the geometric one: its share of the organ
 * and, with a body weight, its weight as a share of it, each marked below its
 * threshold, and what loses inflow and outflow; nothing without a portal or
 * hepatic tree, a note when it cannot be computed. */
std::string
FunctionalRemnantLines(const PlanningSceneParts & parts,
                       const PlanningSceneParts::Proposal & proposal,
                       const ResectionProposalDescriptorProperty & descriptor,
                       const ResectionVolumetry & volumetry,
                       const PlanningReport::Options & options,
                       const std::vector<std::pair<std::string, RemnantStep::Result>> & computed)
{
  // A node whose data is not a VesselTreeData, or a missing node, gives an empty handle; otherwise
  // the handle is time step 0.
  const auto treeOf = [](const DataNode::Pointer & node)
  {
    const auto * data = node ? dynamic_cast<const VesselTreeData *>(node->GetData()) : nullptr;
    return data ? data->GetVesselTreeData(0) : VesselTreeHandle();
  };
  const VesselTreeHandle portal = treeOf(parts.portalVeinTree);
  const VesselTreeHandle hepatic = treeOf(parts.venousTree);
  const auto * labels = dynamic_cast<const Image *>(proposal.node->GetData());
  // The functional remnant needs at least one of the two trees and a label image as the proposal's
  // data; otherwise the part is left out silently.
  if ((!portal && !hepatic) || labels == nullptr)
  {
    return std::string();
  }
  std::vector<Point3D> cutPoints;
  // The cut points are the positions of the proposal's landmark point set, when it has one;
  // otherwise the list stays empty.
  if (proposal.landmarks)
  {
    if (const auto * points = dynamic_cast<const PointSet *>(proposal.landmarks->GetData()))
    {
      cutPoints = points->GetPositions();
    }
  }
  const VolumetryReport::RemnantThresholds thresholds{ options.minimumRemnantPercent,
                                                       options.minimumRemnantBodyWeightPercent };
  RemnantStep::Result result;
  // One computed before counts when its thresholds are these and its
  // volumetry the default one at their minimal liver mass, as here.
  const auto given =
    std::find_if(computed.begin(),
                 computed.end(),
                 [&](const auto & named)
                 {
                   // An earlier result is reused only for the same proposal name, a non-empty
                   // remnant and exactly equal thresholds; for example, 25 and 0.5 against 25 and
                   // 0.5.
                   const auto & t = named.second.thresholds;
                   return named.first == proposal.name && named.second.remnant &&
                          t.minimumRemnantPercent == thresholds.minimumRemnantPercent &&
                          t.minimumRemnantBodyWeightPercent == thresholds.minimumRemnantBodyWeightPercent &&
                          IsDefaultVolumetry(volumetry, thresholds);
                 });
  try
  {
    // Only a fresh computation can throw into the note below; a reused result is taken as it is.
    result = given != computed.end()
               ? given->second
               : RemnantStep::Compute(labels, &descriptor, cutPoints, portal, hepatic, thresholds, &volumetry);
  }
  catch (const std::exception & e)
  {
    // The escaped reason replaces the whole functional part, so no figures from a failed
    // computation appear.
    return "<p class=\"note functional-remnant\">The functional remnant could not be computed: " + Escape(e.what()) +
           "</p>\n";
  }
  const auto & f = result.Figures();
  std::string html = Threshold("Functional remnant share of the organ",
                               "functional-remnant-share",
                               f.Percent(f.functionalMl),
                               result.FunctionalBelow(),
                               options.minimumRemnantPercent,
                               " (" + Fixed(f.functionalMl, 1) + " ml keep their inflow and outflow)");
  // A body weight of 0 leaves out the ratio line, while the share line always appears.
  if (options.bodyWeight > 0.0)
  {
    // Millilitres times the density in g/ml give grams, and dividing by 1000 gives kilograms. For
    // example, 600 ml at 1.05 g/ml is 0.63 kg, which is 0.9 % of 70 kg.
    const double kilograms = f.functionalMl * volumetry.GetLiverDensity() / 1000.0;
    const double percent = kilograms / options.bodyWeight * 100.0;
    html += Threshold("Functional remnant weight in relation to the body weight",
                      "functional-remnant-ratio",
                      percent,
                      percent < options.minimumRemnantBodyWeightPercent,
                      options.minimumRemnantBodyWeightPercent,
                      " (" + Fixed(kilograms, 3) + " kg of " + Fixed(options.bodyWeight, 1) + " kg)");
  }
  html += "<p class=\"functional-remnant-losses\" data-no-inflow=\"" + Full(f.noInflowMl) + "\" data-no-outflow=\"" +
          Full(f.noOutflowMl) + "\">Of the remnant, " + Fixed(f.noInflowMl, 1) + " ml lose their portal inflow" +
          (f.hasPortal ? "" : " (no portal tree)") + " and " + Fixed(f.noOutflowMl, 1) + " ml their hepatic outflow" +
          (f.hasHepatic ? "" : " (no hepatic tree)") + "; the largest body weight the functional remnant supports is " +
          Fixed(result.functionalMaxBodyWeightCorrected1, 1) + " kg (corrected 1) and " +
          Fixed(result.functionalMaxBodyWeightCorrected2, 1) + " kg (corrected 2).</p>\n";
  if (!f.byVessel.empty())
  {
    html +=
      "<table class=\"severed-vessels\">\n<tr><th>severed vessel</th><th>tree</th><th>remnant lost [ml]</th></tr>\n";
    // At most five severed vessels are listed, the first five in the order f.byVessel holds them.
    for (std::size_t i = 0; i < f.byVessel.size() && i < 5; ++i)
    {
      const auto & v = f.byVessel[i];
      html += "<tr><td>" + std::to_string(v.vesselId) + "</td><td class=\"text\">" +
              FunctionalRemnant::TreeName(v.tree) + "</td>" + Cell(v.millilitres, 1) + "</tr>\n";
    }
    html += "</table>\n";
  }
  return html;
}

/** The line about the tumour a proposal leaves in the remnant: measured
 * against the scene's tumour mask when there is one, else the figure the
 * proposal carries; nothing when neither is known. */
std::string
TumourInRemnant(const PlanningSceneParts & parts,
                const PlanningSceneParts::Proposal & proposal,
                const ResectionProposalDescriptorProperty & descriptor)
{
  // -1 stands for no known figure. A value measured against the scene's tumour mask replaces the
  // figure the proposal carries.
  double millilitres = descriptor.HasTumourInRemnant() ? descriptor.GetTumourInRemnantMl() : -1.0;
  const auto * labels = dynamic_cast<const Image *>(proposal.node->GetData());
  const auto * tumour = parts.tumorMask ? dynamic_cast<const Image *>(parts.tumorMask->GetData()) : nullptr;
  if (labels != nullptr && tumour != nullptr)
  {
    try
    {
      millilitres = PlanningSteps::TumourInRemnantMl(labels, descriptor, { tumour });
    }
    catch (const std::runtime_error &)
    {
      // A proposal without a label image keeps the figure it carries.
    }
  }
  // A negative value means unknown and gives no line.
  if (millilitres < 0.0)
  {
    return std::string();
  }
  // Any positive volume, however small, is a warning; only exactly 0 says that no tumour lies in
  // the remaining part.
  if (millilitres > 0.0)
  {
    return "<p class=\"tumour-in-remnant below\" data-value=\"" + Full(millilitres) +
           "\">Warning: this proposal leaves <strong>" + Fixed(millilitres, 1) +
           " ml of tumour</strong> in the remaining part.</p>\n";
  }
  return "<p class=\"tumour-in-remnant\" data-value=\"0\">No tumour lies in the remaining part.</p>\n";
}

/** The cut's smallest distance to the tumour, marked below the margin, and
 * the table of the vessels it crosses; nothing for a proposal without a cut. */
std::string
CutFeedback(const ResectionProposalDescriptorProperty & descriptor, double marginMm)
{
  std::string html;
  if (descriptor.HasTumourDistance())
  {
    const double d = descriptor.GetTumourDistanceMm();
    // A distance equal to the margin counts as enough. For example, with a 10 mm margin, 4.2 mm is
    // below it, 12.0 mm is at least the margin, and a negative distance means the cut runs through
    // the tumour.
    const bool below = d < marginMm;
    html += "<p class=\"tumour-distance" + std::string(below ? " below" : "") + "\" data-value=\"" + Full(d) +
            "\">Smallest distance of the cut from the tumour: <strong>" + Fixed(d, 1) + " mm</strong>" +
            (below ? (d < 0.0 ? ", the cut runs through the tumour"
                              : ", below the safety margin of " + Fixed(marginMm, 1) + " mm")
                   : ", at least the safety margin of " + Fixed(marginMm, 1) + " mm") +
            ".</p>\n";
  }
  // A recorded but empty list says the cut crosses no vessel; a proposal with nothing recorded
  // gets no vessel heading at all.
  if (descriptor.HasCutVessels())
  {
    html += "<h3>Vessels the cut crosses</h3>\n";
    if (descriptor.GetCutVessels().empty())
    {
      html += "<p class=\"cut-vessels\">The cut crosses no vessel.</p>\n";
    }
    else
    {
      html += "<table class=\"cut-vessels\">\n<tr><th>vessel</th><th>type</th><th>diameter [mm]</th>"
              "<th>x [mm]</th><th>y [mm]</th><th>z [mm]</th></tr>\n";
      for (const auto & v : descriptor.GetCutVessels())
      {
        html += "<tr><td>" + std::to_string(v.vessel) + "</td><td class=\"text\">" +
                Escape(CutFeedbackSteps::VesselTypeName(v.type)) + "</td>" + Cell(v.diameterMm, 1) +
                Cell(v.point[0], 1) + Cell(v.point[1], 1) + Cell(v.point[2], 1) + "</tr>\n";
      }
      html += "</table>\n<p class=\"note\">Largest first: the vessels to ligate along the cut.</p>\n";
    }
  }
  return html;
}

// The print rules start each proposal on a new page and ask the printer not to split a proposal
// across pages.
const char * Style = R"(
body { font-family: sans-serif; margin: 1.5em; color: #111; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; margin-top: 1.5em; }
.views { display: flex; flex-wrap: wrap; gap: 0.5em; }
figure { margin: 0; width: 32%; } figure img { width: 100%; height: auto; border: 1px solid #ccc; }
figcaption { text-align: center; font-size: 0.9em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #999; padding: 0.2em 0.5em; } td { text-align: right; }
td.text { text-align: left; }
.below { color: #b00000; font-weight: bold; }
.note { font-size: 0.9em; color: #444; }
.swatch { display: inline-block; width: 0.9em; height: 0.9em; border: 1px solid #666; }
@media print {
  body { margin: 0; }
  section.proposal { page-break-before: always; break-before: page; page-break-inside: avoid; }
  figure { width: 32%; }
}
)";
} // namespace

void
PlanningReport::Check(const std::string & fileName, const Options & options)
{
  // The test is written as !(x >= 0) so that NaN fails too, and isfinite refuses infinity. A
  // weight of 0 passes, and the body-weight ratios are then left out.
  if (!(options.bodyWeight >= 0.0) || !std::isfinite(options.bodyWeight))
  {
    throw std::runtime_error("the body weight must be a positive number of kg");
  }
  // Each threshold must lie above 0 and at most 100; NaN fails each comparison and is refused.
  if (!(options.minimumRemnantPercent > 0.0) || !(options.minimumRemnantPercent <= 100.0) ||
      !(options.minimumRemnantBodyWeightPercent > 0.0) || !(options.minimumRemnantBodyWeightPercent <= 100.0))
  {
    throw std::runtime_error("the remnant thresholds must be percentages above 0");
  }
  if (!(options.marginMm >= 0.0) || !std::isfinite(options.marginMm))
  {
    throw std::runtime_error("the safety margin must be 0 or more millimetres");
  }
  // Making an AtomicOutput and asking for its problem tests the target before any picture is
  // drawn.
  AtomicOutput output(fileName);
  if (!output.GetProblem().empty())
  {
    throw std::runtime_error("cannot write " + fileName + ": " + output.GetProblem());
  }
}

// One picture series per proposal, named after it, in the order of parts.proposals. Compose reads
// the pictures in that same order.
std::vector<std::string>
PlanningReport::PictureSeriesOf(const PlanningSceneParts & parts)
{
  std::vector<std::string> names;
  for (const auto & proposal : parts.proposals)
  {
    names.push_back(proposal.name);
  }
  return names;
}

void
PlanningReport::Write(DataStorage * storage,
                      const PlanningSceneParts & parts,
                      const Inputs & inputs,
                      const std::string & fileName,
                      const Options & options)
{
  // Checked before drawing: an output that cannot be written fails at once.
  Check(fileName, options);
  // The pictures last only until Write returns, and Compose has embedded them in the page before
  // the folder is removed.
  ScratchFolder pictures;
  const auto files =
    PlanningScreenshots::Write(storage, parts, pictures.Path(), PictureSeriesOf(parts), options.pictures);
  // The patient taken from the storage replaces whatever inputs.patient held.
  Inputs withPatient = inputs;
  withPatient.patient = PlanningScreenshots::PatientOf(storage);
  Compose(parts, withPatient, files, fileName, options);
}

void
PlanningReport::Write(DataStorage * storage,
                      const PlanningSceneParts & parts,
                      const Inputs & inputs,
                      const std::string & fileName,
                      const Options & options,
                      const std::vector<std::string> & anatomyPictures)
{
  Check(fileName, options);
  // The given anatomy pictures must be one per view. They come first in the file list, followed by
  // the proposals' series, which are drawn with anatomy turned off.
  if (anatomyPictures.size() != ResectionScreenshotGenerator::GetViewNames().size())
  {
    throw std::runtime_error("the report needs " + std::to_string(ResectionScreenshotGenerator::GetViewNames().size()) +
                             " anatomical pictures, not " + std::to_string(anatomyPictures.size()));
  }
  ScratchFolder pictures;
  PlanningScreenshots::Options proposalsOnly = options.pictures;
  proposalsOnly.anatomy = false;
  std::vector<std::string> files = anatomyPictures;
  const auto drawn = PlanningScreenshots::Write(storage, parts, pictures.Path(), PictureSeriesOf(parts), proposalsOnly);
  files.insert(files.end(), drawn.begin(), drawn.end());
  Inputs withPatient = inputs;
  withPatient.patient = PlanningScreenshots::PatientOf(storage);
  Compose(parts, withPatient, files, fileName, options);
}

void
PlanningReport::Compose(const PlanningSceneParts & parts,
                        const Inputs & inputs,
                        const std::vector<std::string> & files,
                        const std::string & fileName,
                        const Options & options)
{
  // Compose checks again, because it can also be called on its own with ready pictures.
  Check(fileName, options);
  // The list needs one series for the anatomy plus one per proposal; for example, 2 proposals and
  // 6 views need (2 + 1) * 6 = 18 files.
  if (files.size() != (parts.proposals.size() + 1) * ResectionScreenshotGenerator::GetViewNames().size())
  {
    throw std::runtime_error("the report needs six pictures of the anatomy and six of each proposal, not " +
                             std::to_string(files.size()) + " pictures");
  }
  // Only the file name, without folders, titles the page; the full path appears among the inputs.
  const std::string sceneName = std::filesystem::path(inputs.sceneFile).filename().string();
  std::string html = "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
                     "<meta charset=\"utf-8\"/>\n<title>Resection planning report: " +
                     Escape(sceneName) + "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n";
  html += "<h1>Resection planning report</h1>\n";
  // Who the plan is for, as the DICOM data named the patient; nothing when
  // the data name nobody.
  const PatientInfo & patient = inputs.patient;
  if (!patient.IsEmpty())
  {
    html += "<p class=\"patient\">";
    if (!patient.name.empty())
    {
      html += "Patient <strong class=\"patient-name\">" + Escape(patient.name) + "</strong>";
    }
    if (!patient.id.empty())
    {
      // The comma appears only when a name came before the ID.
      html += std::string(patient.name.empty() ? "" : ", ") + "ID <strong class=\"patient-id\">" + Escape(patient.id) +
              "</strong>";
    }
    html += "</p>\n";
  }
  html += "<p>Scene <strong>" + Escape(sceneName) + "</strong></p>\n";
  html += "<section class=\"anatomy\">\n<h2>Anatomy</h2>\n"
          "<p class=\"note\">Liver half transparent, tumour, safety margin and vessel trees; the anterior view "
          "shows the patient's right on the left.</p>\n" +
          Views(files, 0, "anatomy") + "</section>\n";

  html += "<p class=\"note thresholds\">The thresholds below are set by the clinician: remnant share of the "
          "organ at least " +
          Fixed(options.minimumRemnantPercent, 2) + " %, remnant weight at least " +
          Fixed(options.minimumRemnantBodyWeightPercent, 2) +
          " % of the body weight. Figures below a threshold are marked.</p>\n";

  auto volumetry = ResectionVolumetry::New();
  // The largest body weight is the one at which the remnant still makes the
  // clinician's threshold of the body weight.
  volumetry->SetMinimumLivermass(options.minimumRemnantBodyWeightPercent / 100.0);
  for (std::size_t p = 0; p < parts.proposals.size(); ++p)
  {
    const auto & proposal = parts.proposals[p];
    // Each proposal's figures come from the descriptor property on its node, and the one volumetry
    // is pointed at each proposal in turn.
    auto * descriptor =
      dynamic_cast<ResectionProposalDescriptorProperty *>(proposal.node->GetProperty("ResectionProposalDescriptor"));
    volumetry->SetRPDescriptor(descriptor);
    const VolumetryReport report = VolumetryReport::Of(*volumetry);
    html += "<section class=\"proposal\" data-proposal=\"" + Escape(proposal.name) + "\">\n<h2>" +
            Escape(proposal.name) + "</h2>\n";
    // A proposal's pictures follow the anatomy's: with six views, proposal 0 starts at file 6 and
    // proposal 1 at file 12.
    html += Views(files, ResectionScreenshotGenerator::GetViewNames().size() * (p + 1), proposal.name);
    html += TumourInRemnant(parts, proposal, *descriptor);
    html += CutFeedback(*descriptor, options.marginMm);

    html += "<h3>Volumetry</h3>\n<table class=\"volumetry\">\n<tr><th>resection type</th><th>volume [ml]</th>"
            "<th>share [%]</th><th>corrected volume 1 [ml]</th><th>corrected volume 2 [ml]</th>"
            "<th>largest body weight [kg]</th><th>corrected 1 [kg]</th><th>corrected 2 [kg]</th></tr>\n";
    for (const auto & row : report.rows)
    {
      html += "<tr data-type=\"" + std::to_string(row.resectionType) + "\"><td class=\"text\">" + Escape(row.name) +
              "</td>" + Cell(row.volume, 1) + Cell(row.sharePercent, 1) + Cell(row.correctedVolume1, 1) +
              Cell(row.correctedVolume2, 1) + Cell(row.maxBodyWeight, 1) + Cell(row.maxBodyWeightCorrected1, 1) +
              Cell(row.maxBodyWeightCorrected2, 1) + "</tr>\n";
    }
    html += "<tr data-type=\"organ\"><td class=\"text\">whole organ</td>" + Cell(report.organVolume, 1) +
            "<td></td><td></td><td></td><td></td><td></td><td></td></tr>\n</table>\n";
    // The note prints the volumetry's own factors, so the page states the formulas its corrected
    // columns used.
    html += "<p class=\"note\">Corrected volume 1 is the volume times " + Short(volumetry->GetCorrectionFactor()) +
            ", corrected volume 2 the volume times " + Short(volumetry->GetRegressionFactor()) + " plus " +
            Short(volumetry->GetRegressionIncercept()) +
            " ml; the largest body weight is the one at which the part still makes " +
            Fixed(volumetry->GetMinimumLivermass() * 100.0, 2) + " % of the body weight (liver density " +
            Short(volumetry->GetLiverDensity()) + " g/ml).</p>\n";

    html += "<h3>Volume per label</h3>\n<table class=\"labels\">\n<tr><th>label</th><th>name</th>"
            "<th>resection type</th><th>volume [ml]</th></tr>\n";
    for (const auto & d : descriptor->GetLabelDesriptorSet())
    {
      // Colour components from 0 to 1 are rounded to bytes; for example, r 1.0, g 0.5 and b 0 give
      // #ff8000.
      char colour[16];
      std::snprintf(colour,
                    sizeof(colour),
                    "#%02x%02x%02x",
                    static_cast<int>(std::lround(d.r * 255)),
                    static_cast<int>(std::lround(d.g * 255)),
                    static_cast<int>(std::lround(d.b * 255)));
      html += "<tr data-label=\"" + std::to_string(d.label) + "\"><td>" + std::to_string(d.label) +
              "</td><td class=\"text\"><span class=\"swatch\" style=\"background: " + colour + "\"></span> " +
              Escape(d.name) + "</td><td class=\"text\">" +
              ResectionProposalDescriptorProperty::GetResectionTypeName(d.resectionType) + "</td>" + Cell(d.volume, 1) +
              "</tr>\n";
    }
    html += "</table>\n<h3>Remnant</h3>\n";
    // The geometric remnant is checked against the same thresholds as the functional one, using
    // the volumetry's density to turn millilitres into kilograms.
    const VolumetryReport::RemnantCheck remnant =
      report.CheckRemnant(volumetry->GetLiverDensity(),
                          options.bodyWeight,
                          { options.minimumRemnantPercent, options.minimumRemnantBodyWeightPercent });
    html += Threshold("Remnant share of the organ",
                      "remnant-share",
                      remnant.sharePercent,
                      remnant.shareBelow,
                      options.minimumRemnantPercent,
                      " (" + Fixed(remnant.volume, 1) + " ml of " + Fixed(report.organVolume, 1) + " ml)");
    if (remnant.hasBodyWeight)
    {
      html += Threshold("Remnant weight in relation to the body weight",
                        "remnant-ratio",
                        remnant.bodyWeightPercent,
                        remnant.bodyWeightBelow,
                        options.minimumRemnantBodyWeightPercent,
                        " (" + Fixed(remnant.kilograms, 3) + " kg of " + Fixed(options.bodyWeight, 1) + " kg)");
    }
    else
    {
      html += "<p class=\"note\">No body weight given: the remnant-to-body-weight ratio is not shown.</p>\n";
    }
    // The functional remnant reuses a result from inputs.functionalRemnants when its thresholds
    // and volumetry match; otherwise it is computed here.
    html += FunctionalRemnantLines(parts, proposal, *descriptor, *volumetry, options, inputs.functionalRemnants);
    html += "</section>\n";
  }
  if (parts.proposals.empty())
  {
    html += "<p class=\"note\">The scene holds no resection proposal.</p>\n";
  }
  else
  {
    // Every proposal side by side, so that the plans can be compared at a glance.
    html += "<section class=\"comparison\">\n<h2>All proposals</h2>\n<table class=\"comparison\">\n"
            "<tr><th>proposal</th><th>resected [ml]</th><th>remnant [ml]</th><th>remnant share [%]</th>"
            "<th>tumour in remnant [ml]</th><th>distance to tumour [mm]</th><th>cut vessels</th></tr>\n";
    for (const auto & proposal : parts.proposals)
    {
      auto * descriptor =
        dynamic_cast<ResectionProposalDescriptorProperty *>(proposal.node->GetProperty("ResectionProposalDescriptor"));
      volumetry->SetRPDescriptor(descriptor);
      const VolumetryReport report = VolumetryReport::Of(*volumetry);
      double resected = 0.0;
      double remnant = 0.0;
      // The comparison rebuilds the volumes from the labels: RemainingPart labels add to the
      // remnant and every other label to the resected volume. For example, 400 ml remaining plus
      // 150 and 50 ml resected give 200 ml resected and 400 ml remnant.
      for (const auto & d : descriptor->GetLabelDesriptorSet())
      {
        (d.resectionType == ResectionProposalDescriptorProperty::RemainingPart ? remnant : resected) += d.volume;
      }
      // An organ volume of 0 gives a share of 0, which is always marked, since Check keeps
      // thresholds above 0.
      const double share = report.organVolume > 0.0 ? 100.0 * remnant / report.organVolume : 0.0;
      const bool shareBelow = share < options.minimumRemnantPercent;
      html += "<tr data-proposal=\"" + Escape(proposal.name) + "\"><td class=\"text\">" + Escape(proposal.name) +
              "</td>" + Cell(resected, 1) + Cell(remnant, 1) +
              (shareBelow ? "<td class=\"below\" data-value=\"" + Full(share) + "\">" + Fixed(share, 1) + "</td>"
                          : Cell(share, 1)) +
              (descriptor->HasTumourInRemnant() ? Cell(descriptor->GetTumourInRemnantMl(), 1) : "<td></td>");
      if (descriptor->HasTumourDistance())
      {
        const double d = descriptor->GetTumourDistanceMm();
        // As in CutFeedback, a distance below the margin is marked, and one equal to it is not.
        html += d < options.marginMm ? "<td class=\"below\" data-value=\"" + Full(d) + "\">" + Fixed(d, 1) + "</td>"
                                     : Cell(d, 1);
      }
      else
      {
        html += "<td></td>";
      }
      // Shows the number of crossed vessels, 0 when the list is empty, and an empty cell when
      // nothing was recorded.
      html += descriptor->HasCutVessels() ? "<td>" + std::to_string(descriptor->GetCutVessels().size()) + "</td>"
                                          : "<td></td>";
      html += "</tr>\n";
    }
    html += "</table>\n<p class=\"note\">Distances below the safety margin of " + Fixed(options.marginMm, 1) +
            " mm and remnant shares below the threshold are marked.</p>\n</section>\n";
  }

  html += "<section class=\"inputs\">\n<h2>Inputs</h2>\n<table class=\"inputs\">\n";
  html += "<tr><th>scene file</th><td class=\"text\">" + Escape(inputs.sceneFile) + "</td></tr>\n";
  for (const auto & file : inputs.dataFiles)
  {
    // Objects without data have an empty file name and get no row.
    if (!file.empty())
    {
      html += "<tr><th>data file</th><td class=\"text data-file\">" + Escape(file) + "</td></tr>\n";
    }
  }
  if (parts.liverMask)
  {
    if (const auto * image = dynamic_cast<const Image *>(parts.liverMask->GetData()))
    {
      // The voxel size is the liver mask's spacing along x, y and z.
      const auto spacing = image->GetGeometry()->GetSpacing();
      html += "<tr><th>voxel size [mm]</th><td class=\"text voxel-size\">" + Short(spacing[0]) + " x " +
              Short(spacing[1]) + " x " + Short(spacing[2]) + "</td></tr>\n";
    }
  }
  for (const auto & node : parts.trees)
  {
    std::string name;
    node->GetStringProperty("name", name);
    // The static_cast requires every node in parts.trees to hold VesselTreeData; time step 0 is
    // the one summarised.
    const auto * tree = static_cast<const VesselTreeData *>(node->GetData());
    const auto summary = VesselTreeSummary::Of(tree->GetVesselTreeData(0));
    html += "<tr><th>vessel tree</th><td class=\"text tree\" data-vessels=\"" + std::to_string(summary.vessels) +
            "\">" + Escape(name) + ": " + std::to_string(summary.vessels) + " vessels, " +
            std::to_string(summary.elements) + " points</td></tr>\n";
  }
  html += std::string("<tr><th>program</th><td class=\"text version\">libVemoHX ") + GetHXVersion() +
          "</td></tr>\n</table>\n</section>\n</body>\n</html>\n";

  // The callback turns a problem at any stage of writing into a std::runtime_error that names the
  // file.
  AtomicOutput::WriteFile(fileName,
                          html,
                          [&fileName](const std::string & problem, AtomicOutput::Stage)
                          { throw std::runtime_error("cannot write " + fileName + ": " + problem); });
}
} // namespace vemo
