/*
 * Checks that the vessel tree clipping filter splits each vessel where its elements change side of
 * a plane. New pieces get ids above the tree's largest id, in preorder, and pieces on the clipped
 * side get the above label, with the other side labelled only on request. Helpers build trees from
 * element heights and flatten a result into preorder Pieces, so a whole tree can be compared in
 * one expectation. The tests cover a small hand-built tree, a phantom portal tree cut by an
 * oblique plane, one plane per time step, missing or non-planar geometry, re-running after the
 * plane moves, running out of ids, and a chain 100000 vessels deep.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>

#include "vemoClipVesselTreeByGeometryFilter.h"
#include "vemoLiverPhantom.h"
#include "vemoLogCapture.h"
#include "vemoPhantomData.h"
#include "vemoPlaneGeometry.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
PlaneGeometry::Pointer
MakePlane(const std::array<double, 3> & origin, const std::array<double, 3> & normal)
{
  auto plane = PlaneGeometry::New();
  // The normal need not have unit length; one test passes (0, 0, 2).
  plane->InitializePlane(Point3D(origin.data()), Vector3D(normal.data()));
  return plane;
}

/** Elements at x = y = 0 with the given heights z. */
std::vector<std::array<float, 4>>
AtHeights(const std::vector<float> & heights)
{
  std::vector<std::array<float, 4>> elements;
  for (float z : heights)
  {
    elements.push_back({ 0, 0, z, 1 });
  }
  return elements;
}

/** Against the plane z = 5 (normal +z):
 *  1 (status 2): z 1 2 3 7 8, changes side between the third and fourth element
 *    2 (status 2): z 6 7, above
 *    3 (status 3): z 1 2, below
 *      4 (status 1): z 6 1 7, above, below, above
 *    5: no elements, a leaf
 *    6: no elements, with a child
 *      7 (status 1): z 9, above */
VesselTreeHandle
MakeTree()
{
  // The second field is the parent's position in this list, with -1 for the root: vessel 4 gives
  // 2, which is vessel 3, and vessel 7 gives 5, which is vessel 6. The fifth field is the status
  // listed above.
  return testtrees::MakeTree({ { 1, -1, 0, 1, 2, true, AtHeights({ 1, 2, 3, 7, 8 }) },
                               { 2, 0, 0, 1, 2, true, AtHeights({ 6, 7 }) },
                               { 3, 0, 0, 1, 3, true, AtHeights({ 1, 2 }) },
                               { 4, 2, 0, 1, 1, true, AtHeights({ 6, 1, 7 }) },
                               { 5, 0, 0, 1, 1, true, {} },
                               { 6, 0, 0, 1, 2, true, {} },
                               { 7, 5, 0, 1, 1, true, AtHeights({ 9 }) } });
}

/** One vessel of a result: id, parent id (0 for the root), status, heights. */
struct Piece
{
  int id;
  int parent;
  std::int32_t status;
  std::vector<float> heights;

  // Equality and the stream operator below let EXPECT_EQ compare and print whole lists of pieces.
  bool
  operator==(const Piece & o) const
  {
    return id == o.id && parent == o.parent && status == o.status && heights == o.heights;
  }
};

std::ostream &
operator<<(std::ostream & os, const Piece & p)
{
  os << "{" << p.id << " under " << p.parent << " status " << p.status << " z";
  for (float z : p.heights)
  {
    os << " " << z;
  }
  return os << "}";
}

std::vector<Piece>
PiecesOf(const VesselTreeHandle & tree)
{
  std::vector<Piece> pieces;
  VesselTreeTools::ForEachVessel(
    tree,
    [&pieces](const Vessel & vessel, const Vessel * parent)
    {
      // Roots get parent id 0.
      Piece piece{ vessel.getId(), parent ? parent->getId() : 0, vessel.getProperties().getResectionStatus(), {} };
      for (auto e = vessel.elementsBegin(); e != vessel.elementsEnd(); ++e)
      {
        piece.heights.push_back(e->z);
      }
      pieces.push_back(piece);
    });
  return pieces;
}

int
MaxId(const VesselTreeHandle & tree)
{
  // An empty tree gives INT_MIN.
  int max = INT_MIN;
  VesselTreeTools::ForEachVessel(tree, [&max](const Vessel & v, const Vessel *) { max = std::max(max, v.getId()); });
  return max;
}

std::size_t
Count(const VesselTreeHandle & tree)
{
  std::size_t n = 0;
  VesselTreeTools::ForEachVessel(tree, [&n](const Vessel &, const Vessel *) { ++n; });
  return n;
}

VesselTreeData::Pointer
InputOf(const VesselTreeHandle & tree)
{
  auto input = VesselTreeData::New();
  input->SetVesselTreeData(tree);
  return input;
}

TEST(ClipVesselTreeByGeometryFilter, SplitsVesselsWhereTheyCrossThePlaneAndLabelsThePieces)
{
  // The pieces in preorder with their side of z = 5 ('A' above, 'B' below,
  // '-' the stand-in for vessel 6) and the vessel's own status. New ids start
  // above the largest id 7, in preorder of the vessels.
  struct Expected
  {
    int id;
    int parent;
    char side;
    std::int32_t ownStatus;
    std::vector<float> heights;
  };
  // Vessel 1 changes side between z 3 and 7. It keeps 1 2 3 7, ending with the element where the
  // side changed, while new id 8 gets 7 8 and comes first among 1's children. Vessel 4 (6 1 7)
  // changes side twice: it keeps 6 1, then 9 gets 1 7 and 10 gets 7.
  const std::vector<Expected> expected = {
    { 1, 0, 'B', 2, { 1, 2, 3, 7 } }, { 8, 1, 'A', 2, { 7, 8 } }, { 2, 1, 'A', 2, { 6, 7 } },
    { 3, 1, 'B', 3, { 1, 2 } },       { 4, 3, 'A', 1, { 6, 1 } }, { 9, 4, 'B', 1, { 1, 7 } },
    { 10, 9, 'A', 1, { 7 } },         { 6, 1, '-', 2, {} },       { 7, 6, 'A', 1, { 9 } },
  };
  struct Case
  {
    bool clipAbove;
    bool bothSides;
  };
  for (const Case c : { Case{ true, false }, Case{ true, true }, Case{ false, false }, Case{ false, true } })
  {
    auto filter = ClipVesselTreeByGeometryFilter::New();
    // These are the default labels for the two sides.
    EXPECT_EQ(filter->GetAboveGeometryLabel(), VesselTreeData::RS_AreaAtRisk);
    EXPECT_EQ(filter->GetBelowGeometryLabel(), VesselTreeData::RS_Undefined);
    filter->SetClipPartAboveGeometry(c.clipAbove);
    filter->SetLabelBothSides(c.bothSides);
    // The below label only shows up in the output when both sides are labelled.
    filter->SetBelowGeometryLabel(VesselTreeData::RS_ToBeResected);
    filter->SetInput(InputOf(MakeTree()));
    filter->SetClippingGeometry(MakePlane({ 0, 0, 5 }, { 0, 0, 2 }));
    filter->Update();

    std::vector<Piece> want;
    for (const Expected & e : expected)
    {
      // The clipped side (above when clipAbove is set, below otherwise) always gets the above
      // label. Vessel 6, which has no elements, always keeps its own status.
      const bool labelled = e.side != '-' && (e.side == 'A') == c.clipAbove;
      const std::int32_t other = c.bothSides && e.side != '-' ? VesselTreeData::RS_ToBeResected : e.ownStatus;
      want.push_back({ e.id, e.parent, labelled ? VesselTreeData::RS_AreaAtRisk : other, e.heights });
    }
    EXPECT_EQ(PiecesOf(filter->GetOutput()->GetVesselTreeData(0)), want)
      << "clip above " << c.clipAbove << ", both sides " << c.bothSides;
  }
}

TEST(ClipVesselTreeByGeometryFilter, PiecesOfARealTreeLieOnOneSideEach)
{
  const PhantomCase phantom = LiverPhantom::Generate(PhantomParameters{});
  const VesselTreeHandle original = PhantomData::ToVesselTree(phantom.portal);
  const int largestId = MaxId(original);
  // An oblique plane through the middle of the liver.
  const std::array<double, 3> normal{ 0.3, -0.5, 0.8 };
  std::array<double, 3> centre{};
  for (int a = 0; a < 3; ++a)
  {
    // The plane passes through the middle of the phantom volume: origin plus half its size times
    // spacing.
    centre[a] = phantom.volume.origin[a] + 0.5 * phantom.volume.size[a] * phantom.volume.spacing[a];
  }
  // Only the sign is used, so the normal does not need to be normalised.
  auto signedDistance = [&](const VesselElement & e)
  { return (e.x - centre[0]) * normal[0] + (e.y - centre[1]) * normal[1] + (e.z - centre[2]) * normal[2]; };

  auto filter = ClipVesselTreeByGeometryFilter::New();
  filter->SetInput(InputOf(VesselTreeTools::Clone(original)));
  filter->SetClippingGeometry(MakePlane(centre, normal));
  filter->Update();
  const VesselTreeHandle result = filter->GetOutput()->GetVesselTreeData(0);

  // Walk the original vessels in preorder; each one's pieces follow in the
  // result as its node and the chain of only children below it.
  std::map<int, VesselHandle> pieceById;
  // Copies each result vessel by id and checks that no id appears twice.
  VesselTreeTools::ForEachVessel(result,
                                 [&](const Vessel & v, const Vessel *)
                                 {
                                   EXPECT_EQ(pieceById.count(v.getId()), 0u) << "id twice: " << v.getId();
                                   pieceById[v.getId()] = VesselHandle(new Vessel(v));
                                 });
  std::map<int, std::vector<int>> chainChildren;
  // New-id vessels are grouped under their parent. A vessel's further pieces are found among
  // these.
  VesselTreeTools::ForEachVessel(result,
                                 [&](const Vessel & v, const Vessel * parent)
                                 {
                                   if (parent && v.getId() > largestId)
                                   {
                                     chainChildren[parent->getId()].push_back(v.getId());
                                   }
                                 });
  int crossings = 0;
  // Walks the new ids in the same preorder in which the filter hands them out.
  int nextId = largestId;
  VesselTreeTools::ForEachVessel(
    original,
    [&](const Vessel & vessel, const Vessel *)
    {
      std::vector<VesselElement> joined;
      int id = vessel.getId();
      bool firstPiece = true;
      while (true)
      {
        ASSERT_EQ(pieceById.count(id), 1u) << id;
        const Vessel & piece = *pieceById[id];
        const auto & elements = piece.getElementsList();
        // A piece's side is taken from its first element.
        const bool above = signedDistance(elements[0]) > 0;
        // All but a piece's last element lie on the side of its first.
        for (std::size_t i = 0; i + 1 < elements.size(); ++i)
        {
          EXPECT_EQ(signedDistance(elements[i]) > 0, above) << "piece " << id;
        }
        EXPECT_EQ(piece.getProperties().getResectionStatus(),
                  above ? VesselTreeData::RS_AreaAtRisk : vessel.getProperties().getResectionStatus());
        // Every piece after the first begins by repeating the element where the side changed, so
        // that element is skipped when joining.
        joined.insert(joined.end(), elements.begin() + (firstPiece ? 0 : 1), elements.end());
        firstPiece = false;
        const auto chain = chainChildren.find(id);
        // The vessel continues only if the parent's first new-id child carries the next new id;
        // otherwise this vessel's pieces end here.
        if (chain == chainChildren.end() || chain->second.front() != nextId + 1)
        {
          break;
        }
        // The next piece begins with the element at which the side changed.
        EXPECT_NE(signedDistance(elements[elements.size() - 1]) > 0, above) << "piece " << id;
        id = ++nextId;
        ++crossings;
      }
      // Joined back together, the pieces must give the original vessel's elements.
      EXPECT_TRUE(joined == std::vector<VesselElement>(vessel.elementsBegin(), vessel.elementsEnd()))
        << "vessel " << vessel.getId();
    });
  EXPECT_GT(crossings, 2);
  // Each side change adds exactly one vessel to the tree.
  EXPECT_EQ(pieceById.size(), Count(original) + static_cast<std::size_t>(crossings));
}
TEST(ClipVesselTreeByGeometryFilter, ATimeGeometryCutsEachStepWithItsOwnPlane)
{
  auto input = InputOf(testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, AtHeights({ 1, 9 }) } }));
  input->SetVesselTreeData(testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, AtHeights({ 1, 9 }) } }), 1);
  input->SetVesselTreeData(testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, AtHeights({ 1, 9 }) } }), 2);

  // Planes for time steps 0 and 1 only: z = 5 and z = 0 (below everything).
  auto planes = TimeGeometry::New();
  // Two evenly timed steps, both cut at z = 5, after which step 1's plane is replaced by z = 0.
  planes->InitializeEvenlyTimed(MakePlane({ 0, 0, 5 }, { 0, 0, 1 }), 2);
  planes->SetGeometry3D(MakePlane({ 0, 0, 0 }, { 0, 0, 1 }), 1);
  auto filter = ClipVesselTreeByGeometryFilter::New();
  filter->SetInput(input);
  filter->SetClippingTimeGeometry(planes);
  // The single clipping geometry reads back as the time geometry's first step.
  EXPECT_EQ(filter->GetClippingGeometry(), planes->GetGeometry3D(0));
  filter->Update();

  VesselTreeData * output = filter->GetOutput();
  ASSERT_EQ(output->GetTimeSteps(), 3u);
  // In step 0 the vessel is split at z = 5: id 1 keeps 1 9 with status 1, and the new vessel 2
  // holds 9 with status 4. In step 1 the plane z = 0 lies below both elements, so the vessel is
  // not split and carries status 4 as a whole.
  EXPECT_EQ(PiecesOf(output->GetVesselTreeData(0)), (std::vector<Piece>{ { 1, 0, 1, { 1, 9 } }, { 2, 1, 4, { 9 } } }));
  EXPECT_EQ(PiecesOf(output->GetVesselTreeData(1)), (std::vector<Piece>{ { 1, 0, 4, { 1, 9 } } }));
  // No plane for step 2: the step stays as the output information left it.
  EXPECT_FALSE(output->GetVesselTreeData(2));
}

TEST(ClipVesselTreeByGeometryFilter, RefusesMissingOrUnusableGeometry)
{
  LogCapture log;
  auto filter = ClipVesselTreeByGeometryFilter::New();
  filter->SetInput(InputOf(MakeTree()));
  // Without a clipping geometry, Update warns and the first time step of the output stays empty.
  filter->Update();
  EXPECT_TRUE(log.HasWarning("input object is null!"));
  EXPECT_FALSE(filter->GetOutput()->GetVesselTreeData(0));

  // A geometry that is no 2D geometry has no sides: the output stays as it is.
  log.Clear();
  // Here there is no warning, and the output still has no tree.
  filter->SetClippingGeometry(Geometry3D::New());
  filter->Update();
  EXPECT_TRUE(log.Warnings().empty());
  EXPECT_FALSE(filter->GetOutput()->GetVesselTreeData(0));
}

TEST(ClipVesselTreeByGeometryFilter, MovingThePlaneCutsAgain)
{
  auto plane = MakePlane({ 0, 0, 5 }, { 0, 0, 1 });
  auto filter = ClipVesselTreeByGeometryFilter::New();
  filter->SetInput(InputOf(testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, AtHeights({ 1, 9 }) } })));
  filter->SetClippingGeometry(plane);
  filter->Update();
  EXPECT_EQ(Count(filter->GetOutput()->GetVesselTreeData(0)), 2u);
  // Moving the plane to z = 15 puts it above both elements. The next Update cuts the tree again,
  // so the vessel stays whole and keeps status 1.
  plane->Translate(Vector3D(std::array<double, 3>{ 0, 0, 10 }.data()));
  filter->Update();
  EXPECT_EQ(PiecesOf(filter->GetOutput()->GetVesselTreeData(0)), (std::vector<Piece>{ { 1, 0, 1, { 1, 9 } } }));
}

TEST(ClipVesselTreeByGeometryFilter, RefusesToNumberPiecesBeyondTheLargestId)
{
  // The largest usable id is one below ErrorId.
  const int largest = VesselTreeData::ErrorId - 1;
  struct Case
  {
    int id;
    bool fits;
  };
  // With id largest - 1 the new piece gets exactly the largest id. With id largest no id is left,
  // and Update throws.
  for (const Case c : { Case{ largest - 1, true }, Case{ largest, false } })
  {
    auto filter = ClipVesselTreeByGeometryFilter::New();
    filter->SetInput(InputOf(testtrees::MakeTree({ { c.id, -1, 0, 1, 1, true, AtHeights({ 1, 9 }) } })));
    filter->SetClippingGeometry(MakePlane({ 0, 0, 5 }, { 0, 0, 1 }));
    if (c.fits)
    {
      filter->Update();
      EXPECT_EQ(MaxId(filter->GetOutput()->GetVesselTreeData(0)), largest);
    }
    else
    {
      EXPECT_THROW(filter->Update(), itk::ExceptionObject);
    }
  }
}

TEST(ClipVesselTreeByGeometryFilter, DeepTreesNeedNoRecursion)
{
  // A chain of 100000 vessels, each crossing the plane z = 0 once.
  const long n = 100000;
  std::vector<VesselHandle> vessels;
  std::vector<long> parents;
  for (long i = 0; i < n; ++i)
  {
    // Each vessel has one element at z = -1 and one at z = 1, so it crosses the plane z = 0
    // exactly once.
    VesselHandle vessel(new Vessel(static_cast<int>(i + 1)));
    for (float z : { -1.0f, 1.0f })
    {
      VesselElement element;
      element.z = z;
      vessel->getElementsList().add(element);
    }
    vessels.push_back(vessel);
    // Each vessel's parent is the one before it, and the first gets -1 as the root.
    parents.push_back(i - 1);
  }
  auto filter = ClipVesselTreeByGeometryFilter::New();
  filter->SetInput(InputOf(VesselTreeTools::FromParentIndices(vessels, parents)));
  filter->SetClippingGeometry(MakePlane({ 0, 0, 0 }, { 0, 0, 1 }));
  filter->Update();
  // One crossing per vessel doubles the count.
  EXPECT_EQ(Count(filter->GetOutput()->GetVesselTreeData(0)), static_cast<std::size_t>(2 * n));
}
} // namespace
} // namespace vemo
