/*
 * Measures a fitted cutting surface and passes the results on. Measure meshes the surface against
 * the organ, then, when given, fills in the tumour distance and the vessel crossings of all trees.
 * Record copies those figures into a proposal descriptor, and Describe turns a descriptor back
 * into text for the user. WriteMesh saves the mesh, and AddToStorage shows it in a data storage. A
 * Feedback's measuredTumour and measuredVessels flags decide what the later calls touch.
 */
#include "vemoCutFeedbackSteps.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "vemoExceptionText.h"
#include "vemoHostScene.h"
#include "vemoPlanningRoles.h"
#include "vemoPointSet.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoVesselClassification.h"

namespace vemo
{
CutFeedbackSteps::Feedback
CutFeedbackSteps::Measure(const CuttingSurface * cut,
                          const Image * organ,
                          const std::vector<const Image *> & tumours,
                          const std::vector<VesselTreeHandle> & trees,
                          unsigned int resolution)
{
  if (cut == nullptr || !cut->IsFitted())
  {
    throw std::runtime_error("the cutting surface has not been fitted to points");
  }
  Feedback feedback;
  feedback.mesh = CuttingSurface::Mesh(cut->GetSurface(), organ, resolution);
  if (!tumours.empty())
  {
    // The map only needs to cover the mesh's box.
    double bounds[6];
    feedback.mesh->GetVtkPolyData()->GetBounds(bounds);
    auto map = TumourDistanceMap::New();
    // A mesh with no points leaves the bounds meaningless, so the distance map then gets no box.
    if (feedback.mesh->GetVtkPolyData()->GetNumberOfPoints() > 0)
    {
      map->SetTumours(tumours, bounds);
    }
    else
    {
      map->SetTumours(tumours);
    }
    feedback.tumourDistanceMm = map->Measure(feedback.mesh->GetVtkPolyData());
    feedback.measuredTumour = true;
  }
  if (!trees.empty())
  {
    feedback.measuredVessels = true;
    for (const VesselTreeHandle & tree : trees)
    {
      const auto found = VesselCrossings::Find(tree, cut, organ);
      feedback.crossings.insert(feedback.crossings.end(), found.begin(), found.end());
    }
    // Crossings of all trees are merged first and sorted once, so the largest comes first across
    // every tree.
    VesselCrossings::SortLargestFirst(feedback.crossings);
  }
  return feedback;
}

void
CutFeedbackSteps::Record(const Feedback & feedback, ResectionProposalDescriptorProperty * descriptor)
{
  if (descriptor == nullptr)
  {
    return;
  }
  // Only measured figures are written, so an unmeasured distance or vessel list already in the
  // descriptor is kept.
  if (feedback.measuredTumour)
  {
    descriptor->SetTumourDistanceMm(feedback.tumourDistanceMm);
  }
  if (feedback.measuredVessels)
  {
    std::vector<ResectionProposalDescriptorProperty::CutVessel> vessels;
    for (const auto & c : feedback.crossings)
    {
      ResectionProposalDescriptorProperty::CutVessel v;
      v.type = c.type;
      v.vessel = c.vessel;
      v.diameterMm = c.diameterMm;
      for (unsigned int a = 0; a < 3; ++a)
      {
        // Copied one coordinate at a time into the descriptor's own point type.
        v.point[a] = c.point[a];
      }
      vessels.push_back(v);
    }
    descriptor->SetCutVessels(vessels);
  }
}

std::string
CutFeedbackSteps::VesselTypeName(int type)
{
  switch (type)
  {
    case VesselClassification::VT_HepaticVein:
      return "hepatic vein";
    case VesselClassification::VT_PortalVein:
      return "portal vein";
    case VesselClassification::VT_Artery:
      return "artery";
    case VesselClassification::VT_BileDuct:
      return "bile duct";
    default:
      return "vessel";
  }
}

std::string
CutFeedbackSteps::Describe(const ResectionProposalDescriptorProperty & descriptor,
                           double marginMm,
                           std::size_t maxVessels)
{
  std::ostringstream text;
  char line[200];
  if (descriptor.HasTumourDistance())
  {
    const double d = descriptor.GetTumourDistanceMm();
    // For example, with a 10 mm margin, 4.2 mm reads "below", -1.0 mm reads "through the tumour,
    // below" and 12.0 mm reads "at least".
    std::snprintf(line,
                  sizeof(line),
                  "tumour distance: %.1f mm, %s the %g mm margin\n",
                  d,
                  d < marginMm ? (d < 0.0 ? "through the tumour, below" : "below") : "at least",
                  marginMm);
    text << line;
  }
  if (descriptor.HasCutVessels())
  {
    text << "cut vessels: " << descriptor.GetCutVessels().size() << "\n";
    std::size_t shown = 0;
    for (const auto & v : descriptor.GetCutVessels())
    {
      // With maxVessels = 2 and five vessels, the third pass prints "... and 3 more" and stops.
      // The default of the largest size_t is never reached, so all vessels are listed.
      if (shown++ == maxVessels)
      {
        text << "  ... and " << descriptor.GetCutVessels().size() - maxVessels << " more\n";
        break;
      }
      std::snprintf(line,
                    sizeof(line),
                    "  %s %d: %.1f mm at (%.1f, %.1f, %.1f)\n",
                    VesselTypeName(v.type).c_str(),
                    v.vessel,
                    v.diameterMm,
                    v.point[0],
                    v.point[1],
                    v.point[2]);
      text << line;
    }
  }
  return text.str();
}

void
CutFeedbackSteps::WriteMesh(const Feedback & feedback, const std::string & fileName)
{
  if (feedback.mesh.IsNull())
  {
    throw std::runtime_error(fileName + ": there is no cutting surface to write");
  }
  auto writer = SurfaceVtkWriter::New();
  writer->SetInput(feedback.mesh);
  writer->SetFileName(fileName);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(fileName + ": " + ExceptionText(e));
  }
}

void
CutFeedbackSteps::AddToStorage(DataStorage * storage,
                               DataNode * proposalNode,
                               const std::string & name,
                               const Feedback & feedback,
                               double marginMm)
{
  if (storage == nullptr || proposalNode == nullptr)
  {
    return;
  }
  if (feedback.measuredTumour && feedback.mesh.IsNotNull())
  {
    // Nothing is shown when no node "NAME cutting surface" exists. Colour writes into the shared
    // mesh's poly data, so the Feedback's mesh is coloured as well.
    if (DataNode * cutNode = storage->GetNamedNode(name + " cutting surface"))
    {
      TumourDistanceMap::Colour(feedback.mesh->GetVtkPolyData(), marginMm);
      cutNode->SetData(feedback.mesh);
      cutNode->SetBoolProperty("scalar visibility", true);
    }
  }
  if (feedback.measuredVessels && !feedback.crossings.empty())
  {
    auto points = PointSet::New();
    for (std::size_t i = 0; i < feedback.crossings.size(); ++i)
    {
      // Point ids follow the crossings' order, so id 0 is the largest vessel.
      points->SetPoint(static_cast<PointSet::PointIdentifier>(i), feedback.crossings[i].point);
    }
    auto fromProposal = DataStorage::SetOfObjects::New();
    fromProposal->push_back(proposalNode);
    // The new point set is added under the proposal node, coloured magenta and marked with the
    // Proposal role.
    auto crossings = HostScene::Add(storage, points, name + " cut vessels", fromProposal);
    crossings->SetColor(1.0f, 0.0f, 1.0f);
    PlanningRoles::Mark(crossings, PlanningRoles::Role::Proposal);
  }
}
} // namespace vemo
