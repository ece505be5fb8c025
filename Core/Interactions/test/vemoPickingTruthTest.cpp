#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "vemoLiverPhantom.h"
#include "vemoLogCapture.h"
#include "vemoPhantomData.h"
#include "vemoVesselTreePickingView.h"

// Picking against independent truth: a phantom tree of thousands of vessels
// drawn off screen; the middle sample of every vessel is projected into the
// picture, and where the depth buffer shows that vessel's own surface there
// (no other vessel in front at the pixel or beside it), a pick at that pixel
// must name it. Vessels of one or two samples are left out: their middle
// sample is a branch point that other vessels share. Needs an X display
// (xvfb-run).
namespace vemo
{
namespace
{
struct Figures
{
  /** Vessels with a middle sample of their own (three samples or more) inside the picture. */
  int candidates = 0;
  /** Of these: behind another vessel at the pixel or beside it, and too thin to cover the pixel centre. */
  int occluded = 0;
  int uncovered = 0;
  int tested = 0;
  int cell = 0;
  int ray = 0;
  int world = 0;
};

/** True when the point lies on the surface of the vessel's tube or end
 * sphere: within its radius (and a little) of its centre line. */
bool
OnVessel(const Vessel & vessel, const double p[3])
{
  for (int k = 0; k < vessel.getSize(); ++k)
  {
    const VesselElement a = vessel.getElement(k);
    const VesselElement b = vessel.getElement(std::min(k + 1, vessel.getSize() - 1));
    const double ab[3] = { b.x - a.x, b.y - a.y, b.z - a.z };
    const double ap[3] = { p[0] - a.x, p[1] - a.y, p[2] - a.z };
    const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double t =
      length2 > 0 ? std::clamp((ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length2, 0.0, 1.0) : 0.0;
    const double d[3] = { ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2] };
    const double radius = 0.5 * std::max(std::fabs(a.diameter), std::fabs(b.diameter));
    if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) <= 1.05 * radius + 0.1)
    {
      return true;
    }
  }
  return false;
}

Figures
PickEveryVessel(const VesselTreeHandle & tree, CameraController::StandardView view, int size)
{
  auto picking = VesselTreePickingView::New();
  ScenePngWriter::Options options;
  options.width = size;
  options.height = size;
  options.view = view;
  picking->Draw(tree, "phantom.ves", options);
  vtkRenderer * renderer = picking->GetRenderer()->GetVtkRenderer();
  vtkCamera * camera = renderer->GetActiveCamera();
  double eye[3];
  double direction[3];
  camera->GetPosition(eye);
  camera->GetDirectionOfProjection(direction);
  const auto depthOf = [&](const double p[3])
  { return (p[0] - eye[0]) * direction[0] + (p[1] - eye[1]) * direction[1] + (p[2] - eye[2]) * direction[2]; };

  Figures figures;
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    const int n = vessel->getSize();
    if (n < 3 || !vessel->getProperties().isVisible())
    {
      continue;
    }
    const VesselElement sample = vessel->getElement(n / 2);
    const double middle[3] = { sample.x, sample.y, sample.z };
    const double radius = 0.5 * std::fabs(sample.diameter);
    renderer->SetWorldPoint(middle[0], middle[1], middle[2], 1.0);
    renderer->WorldToDisplay();
    const int column = static_cast<int>(std::floor(renderer->GetDisplayPoint()[0]));
    const int row = static_cast<int>(std::floor(renderer->GetDisplayPoint()[1]));
    if (column < 0 || row < 0 || column >= size || row >= size)
    {
      continue;
    }
    // What the depth buffer holds around the pixel, back in world space: the
    // vessel's own surface lies within a radius of the centre line's depth
    // (plus a little for the tube's polygons). Anything nearer at the pixel or
    // beside it (the cell picker's tolerance is about a pixel) is another
    // vessel in front; anything farther at the pixel means the vessel is too
    // thin to cover the pixel centre.
    const double margin = 1.05 * radius + 0.1;
    const auto drawnAt = [&](int c, int r, double drawn[3])
    {
      renderer->SetDisplayPoint(c + 0.5, r + 0.5, renderer->GetZ(c, r));
      renderer->DisplayToWorld();
      double world[4];
      renderer->GetWorldPoint(world);
      for (int i = 0; i < 3; ++i)
      {
        drawn[i] = world[i] / world[3];
      }
    };
    ++figures.candidates;
    double drawn[3];
    drawnAt(column, row, drawn);
    if (depthOf(drawn) - depthOf(middle) > margin)
    {
      ++figures.uncovered;
      continue;
    }
    bool inFront = false;
    for (int dr = -1; dr <= 1; ++dr)
    {
      for (int dc = -1; dc <= 1; ++dc)
      {
        drawnAt(std::clamp(column + dc, 0, size - 1), std::clamp(row + dr, 0, size - 1), drawn);
        inFront |= depthOf(drawn) < depthOf(middle) - margin && !OnVessel(*vessel, drawn);
      }
    }
    if (inFront)
    {
      ++figures.occluded;
      continue;
    }
    Point2D display;
    display[0] = column + 0.5;
    display[1] = row + 0.5;
    ++figures.tested;
    const int id = vessel->getId();
    const int cellId = picking->PickAt(display, VesselTreePicker::CellPickingMode);
    figures.cell += cellId == id ? 1 : 0;
    const int rayId = picking->PickAt(display, VesselTreePicker::ViewingRayMode);
    figures.ray += rayId == id ? 1 : 0;
    figures.world += picking->PickAt(display, VesselTreePicker::WorldPositionMode) == id ? 1 : 0;
  }
  return figures;
}

TEST(PickingTruth, CellAndRayPicksNameTheVisibleVesselUnderItsProjectedMiddle)
{
  if (!BaseRenderer::IsDisplayAvailable())
  {
    GTEST_SKIP() << "no X display; run under xvfb-run";
  }
  PhantomParameters parameters;
  parameters.seed = 3;
  const PhantomCase phantom = LiverPhantom::Generate(parameters);
  const VesselTreeHandle tree = PhantomData::ToVesselTree(phantom.portal);
  const long vessels = tree->count();
  ASSERT_GT(vessels, 2000);

  LogCapture log;
  for (auto view : { CameraController::Anterior, CameraController::Cranial })
  {
    const Figures f = PickEveryVessel(tree, view, 800);
    const double cell = 100.0 * f.cell / f.tested;
    const double ray = 100.0 * f.ray / f.tested;
    const double world = 100.0 * f.world / f.tested;
    std::cout << CameraController::GetStandardViewName(view) << " view: " << vessels << " vessels, " << f.candidates
              << " with a middle sample of their own in the picture, " << f.occluded << " hidden there, " << f.uncovered
              << " thinner than the pixel there, " << f.tested << " picked: cell " << cell << " %, ray " << ray
              << " %, world " << world << " %\n";
    // Hundreds of vessels show their middle from either side.
    EXPECT_GT(f.tested, 500);
    EXPECT_GE(cell, 99.0);
    EXPECT_GE(ray, 99.0);
  }
  EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}
} // namespace
} // namespace vemo
