/*
 * Turns a request for planning screenshots into one run of the resection screenshot generator.
 * Write checks the request, makes the folder, builds an off-screen renderer on the storage with a
 * PNG writer, and hands both to the generator with the scene's nodes. It takes the anatomical
 * series first, then one series per proposal in the given order, and joins all their files into
 * one list.
 */
#include "vemoPlanningScreenshots.h"

#include <algorithm>
#include <stdexcept>

#include <vtkNew.h>
#include <vtkPNGWriter.h>

#include "vemoIOUtil.h"
#include "vemoResectionScreenshotGenerator.h"
#include "vemoSafeFileName.h"
#include "vemoUtf8Text.h"
#include "vemoVtkPropRenderer.h"

namespace vemo
{
std::string
PlanningScreenshots::FileWordOf(const std::string & proposalName)
{
  std::string word = MakeSafeFileName(proposalName);
  std::replace(word.begin(), word.end(), ' ', '_');
  // When nothing is left of the name once it is made safe, the word falls back to "proposal", so
  // no file name starts with '_'.
  return word.empty() ? std::string("proposal") : word;
}

PatientInfo
PlanningScreenshots::PatientOf(const DataStorage * storage)
{
  PatientInfo patient = PatientInfo::Of(storage);
  // Both are cut to one line because the generator draws the corner text as a single line.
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
  if (options.width < 16 || options.height < 16 || options.width > 8192 || options.height > 8192)
  {
    throw std::runtime_error("picture size " + std::to_string(options.width) + " x " + std::to_string(options.height) +
                             " is out of range (16 to 8192)");
  }
  if (options.magnification < 1 || options.magnification > 16)
  {
    throw std::runtime_error("magnification " + std::to_string(options.magnification) + " is out of range (1 to 16)");
  }
  // Every name is checked before the folder is made, so an unknown name leaves the disk untouched.
  for (const auto & name : proposalNames)
  {
    if (!parts.FindProposal(name))
    {
      throw std::runtime_error("the scene holds no proposal named \"" + name + "\"");
    }
  }
  IOUtil::MakeDirectory(folder);

  auto renderer = VtkPropRenderer::New("PlanningScreenshots", DataNode::Standard3D);
  renderer->SetOffScreenRendering(true);
  renderer->SetSize(options.width, options.height);
  // The storage must reach the renderer before SetRenderer below, because the generator reads the
  // renderer's storage only at that moment.
  renderer->SetDataStorage(storage);
  vtkNew<vtkPNGWriter> writer;

  auto generator = ResectionScreenshotGenerator::New();
  generator->SetRenderer(renderer);
  generator->SetWriter(writer);
  generator->SetTargetPath(folder);
  generator->SetMagnificationFactor(options.magnification);
  generator->SetCornerText(PatientOf(storage).GetText());
  generator->SetLiverSurface(parts.liverSurface);
  generator->SetTumorSurface(parts.tumorSurface);
  generator->SetSafetyMarginSurface(parts.marginSurface);
  generator->SetArterialTree(parts.arterialTree);
  generator->SetVenousTree(parts.venousTree);
  generator->SetPortalVeinTree(parts.portalVeinTree);
  generator->SetBileDuctTree(parts.bileDuctTree);

  generator->GenerateAnatomicalScreenshots();
  std::vector<std::string> files = generator->GetWrittenFiles();
  for (const auto & name : proposalNames)
  {
    generator->GenerateResectionProposalScreenshots(name, FileWordOf(name));
    // GetWrittenFiles holds only the last series, so each series is appended as soon as it is
    // taken. A name listed twice is drawn twice into the same files.
    files.insert(files.end(), generator->GetWrittenFiles().begin(), generator->GetWrittenFiles().end());
  }
  return files;
}
} // namespace vemo
