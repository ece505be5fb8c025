#include "vemoProposeCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoCouinaudBasedRPG.h"
#include "vemoHostFiles.h"
#include "vemoProposalFile.h"
#include "vemoResectionStatusRPG.h"
#include "vemoResectionVolumetry.h"
#include "vemoSegmentationNrrdWriter.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFormats.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
const char *
ProposeCommand::Summary()
{
  return "resection proposal by Couinaud segments or by resection status";
}

void
ProposeCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx propose couinaud --organ IMG --tree FILE --margin IMG --out DIR\n"
         "       vemohx propose status --organ IMG --tree FILE --out DIR\n"
         "\n"
         "couinaud  labels the organ by the Couinaud segments of the portal vein branches\n"
         "          that supply it; every segment the safety margin touches is resected\n"
         "status    labels the organ by the resection status of the hepatic vein branches\n"
         "          that drain it (a status set on a branch holds for its whole subtree)\n"
         "\n"
         "DIR receives labels.nii.gz, labels.seg.nrrd (the labels with their names, values\n"
         "and colours), surface_<index>_<label>.vtp per label and proposal.json; the\n"
         "volumetry table goes to standard output.\n";
}

int
ProposeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--organ", 1 }, { "--tree", 1 }, { "--margin", 1 }, { "--out", 1 } });
  if (line.Positional().size() != 1 || (line.Positional()[0] != "couinaud" && line.Positional()[0] != "status"))
  {
    throw UsageError("expected 'propose couinaud' or 'propose status'");
  }
  const bool couinaud = line.Positional()[0] == "couinaud";
  const std::string organFile = line.Require("--organ");
  const std::string treeFile = line.Require("--tree");
  const std::string directory = line.Require("--out");
  if (couinaud && !line.Has("--margin"))
  {
    throw UsageError("'propose couinaud' needs '--margin IMG' (the safety margin around the tumour)");
  }
  if (!couinaud && line.Has("--margin"))
  {
    throw UsageError("'propose status' takes no '--margin'");
  }

  const auto organ = HostFiles::ReadImage(organFile);
  auto tree = VesselTreeData::New();
  tree->SetVesselTreeData(VesselTreeFormats::Read(treeFile), 0);
  SupplyAreaBasedRPG::Pointer generator;
  if (couinaud)
  {
    auto c = CouinaudBasedRPG::New();
    c->SetSafetyMargin(HostFiles::ReadImage(line.Get("--margin")));
    generator = c.GetPointer();
  }
  else
  {
    generator = ResectionStatusRPG::New().GetPointer();
  }
  generator->SetOrganSegmentation(organ);
  generator->SetVesselTree(tree);
  try
  {
    generator->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(organFile + ": " + HostFiles::DescribeError(e));
  }
  auto * descriptor = generator->GetRPDescriptor();
  auto * labels = generator->GetResectionImage();
  if (!descriptor || !labels || !labels->IsInitialized() || descriptor->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error(organFile + ": the proposal holds no labelled region");
  }
  if (descriptor->GetResectionProposalName().empty())
  {
    descriptor->SetResectionProposalName(couinaud ? "Couinaud segments" : "Resection status");
  }

  HostFiles::MakeDirectory(directory);
  const std::string base = directory + "/";
  HostFiles::WriteImage(labels, base + "labels.nii.gz");
  SegmentationNrrdWriter::Write(labels, *descriptor, base + "labels.seg.nrrd");
  for (unsigned int i = 0; i < generator->GetNumberOfResectionSurfaces(); ++i)
  {
    auto * surface = generator->GetResectionSurface(i);
    const int label = descriptor->GetLabelForSurfaceIndex(i);
    if (!surface || label < 0)
    {
      continue; // an output left over from an earlier run, described by no label
    }
    const std::string file = base + "surface_" + std::to_string(i) + "_" + std::to_string(label) + ".vtp";
    auto writer = SurfaceVtkWriter::New();
    writer->SetInput(surface);
    writer->SetFileName(file);
    try
    {
      writer->Update();
    }
    catch (const itk::ExceptionObject & e)
    {
      throw std::runtime_error(file + ": " + HostFiles::DescribeError(e));
    }
  }
  HostFiles::WriteText(base + "proposal.json", ProposalFile::ToJson(*descriptor));

  auto volumetry = ResectionVolumetry::New();
  volumetry->SetRPDescriptor(descriptor);
  out << VolumetryReport::Of(*volumetry).ToText();
  out << "proposal written to " << directory << "\n";
  return 0;
}
} // namespace vemo
