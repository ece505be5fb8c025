/*
 * Tests EdgeCollapseDecimation::Decimate on triangle meshes built from VTK sources or listed by
 * hand. FromVtk and Torus turn shapes into flat position and index arrays. Measure derives
 * closedness, Euler characteristic, component count and border edges from the indices alone, and
 * FarthestVertex measures how far the original vertices lie from the reduced surface. The tests
 * reduce closed surfaces both to a target and as far as allowed, checking that topology is kept,
 * that shape stays close and that results repeat. They also check that an open plane keeps its
 * border and that an index past the positions throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkCleanPolyData.h>
#include <vtkPlaneSource.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>
#include <vtkTrivialProducer.h>

#include <itkMacro.h>

#include "vemoEdgeCollapseDecimation.h"

namespace vemo
{
namespace
{
// Flat arrays with three floats per vertex and three vertex indices per triangle, the form
// Decimate takes.
struct Mesh
{
  std::vector<float> positions;
  std::vector<unsigned int> triangles;
};

/** Triangles of a VTK source, with coincident points merged. */
Mesh
FromVtk(vtkAlgorithm * source)
{
  // Triangulating turns every polygon into triangles. Merging coincident points then gives
  // triangles that meet at one place shared indices, which Measure needs in order to pair edges.
  auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
  triangulate->SetInputConnection(source->GetOutputPort());
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  clean->SetInputConnection(triangulate->GetOutputPort());
  clean->PointMergingOn();
  clean->Update();
  vtkPolyData * polyData = clean->GetOutput();
  Mesh mesh;
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
  {
    const double * p = polyData->GetPoint(i);
    mesh.positions.insert(mesh.positions.end(), { float(p[0]), float(p[1]), float(p[2]) });
  }
  vtkIdType count = 0;
  const vtkIdType * ids = nullptr;
  for (vtkIdType c = 0; c < polyData->GetNumberOfPolys(); ++c)
  {
    // After the filter every cell is a triangle, so its first three ids are its corners.
    polyData->GetPolys()->GetCellAtId(c, count, ids);
    mesh.triangles.insert(mesh.triangles.end(), { unsigned(ids[0]), unsigned(ids[1]), unsigned(ids[2]) });
  }
  return mesh;
}

vtkSmartPointer<vtkPolyData>
ToVtk(const std::vector<float> & positions, const std::vector<unsigned int> & triangles)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  // A trailing incomplete triple of positions or indices is ignored.
  for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
    points->InsertNextPoint(positions[i], positions[i + 1], positions[i + 2]);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
  {
    const vtkIdType ids[3] = { triangles[t], triangles[t + 1], triangles[t + 2] };
    polys->InsertNextCell(3, ids);
  }
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  polyData->SetPoints(points);
  polyData->SetPolys(polys);
  return polyData;
}

/** Directed edges counted: closed and consistently oriented when each
 * occurs once together with its reverse. */
struct Topology
{
  bool closed = true;
  long euler = 0;
  std::size_t components = 0;
  std::set<std::pair<unsigned, unsigned>> borderEdges;
};

Topology
Measure(const std::vector<unsigned int> & triangles)
{
  std::map<std::pair<unsigned, unsigned>, int> directed;
  std::set<unsigned> vertices;
  std::map<unsigned, unsigned> parent;
  // Union-find over vertex indices: root(v) follows parents to the representative and rewrites
  // each parent on the way back.
  std::function<unsigned(unsigned)> root = [&](unsigned v) { return parent[v] == v ? v : parent[v] = root(parent[v]); };
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    for (int k = 0; k < 3; ++k)
    {
      const unsigned a = triangles[t + k], b = triangles[t + (k + 1) % 3];
      // Each triangle adds its three edges in winding order. A closed, consistently oriented
      // surface holds each directed edge once and its reverse once.
      ++directed[{ a, b }];
      vertices.insert(a);
      parent.emplace(a, a);
      parent.emplace(b, b);
      // Merges the components of the edge's two ends.
      parent[root(a)] = root(b);
    }
  Topology topology;
  std::set<std::pair<unsigned, unsigned>> undirected;
  for (const auto & [edge, count] : directed)
  {
    const auto reverse = directed.find({ edge.second, edge.first });
    // An edge seen twice in one direction, or without exactly one reverse, marks the mesh as not
    // closed.
    if (count != 1 || reverse == directed.end() || reverse->second != 1)
      topology.closed = false;
    // Only an edge with no reverse at all counts as a border edge.
    if (reverse == directed.end())
      topology.borderEdges.insert(edge);
    undirected.insert({ std::min(edge.first, edge.second), std::max(edge.first, edge.second) });
  }
  // Euler characteristic V - E + F over undirected edges: 2 for a sphere, 0 for a torus, 1 for a
  // disc, summed over the components.
  topology.euler =
    static_cast<long>(vertices.size()) - static_cast<long>(undirected.size()) + static_cast<long>(triangles.size() / 3);
  for (unsigned v : vertices)
    topology.components += root(v) == v ? 1 : 0;
  return topology;
}

/** Largest distance from a vertex of `from` to the surface `to`. */
double
FarthestVertex(const Mesh & from, vtkPolyData * to)
{
  // For each vertex of `from`, the locator finds the closest point on `to` with its squared
  // distance. The result is one-sided and is 0 when `from` has no vertices.
  auto locator = vtkSmartPointer<vtkCellLocator>::New();
  locator->SetDataSet(to);
  locator->BuildLocator();
  double farthest = 0.0;
  for (std::size_t i = 0; i + 2 < from.positions.size(); i += 3)
  {
    const double p[3] = { from.positions[i], from.positions[i + 1], from.positions[i + 2] };
    double closest[3], distance2;
    vtkIdType cell;
    int sub;
    locator->FindClosestPoint(p, closest, cell, sub, distance2);
    farthest = std::max(farthest, std::sqrt(distance2));
  }
  return farthest;
}

vtkSmartPointer<vtkAlgorithm>
Sphere(double x, double radius, int resolution)
{
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->SetCenter(x, 0, 0);
  sphere->SetRadius(radius);
  sphere->SetThetaResolution(resolution);
  sphere->SetPhiResolution(resolution);
  return sphere;
}

/** A torus around the z axis as a closed grid of u x v quads cut in two triangles. */
vtkSmartPointer<vtkAlgorithm>
Torus(double ring, double tube, int u, int v)
{
  Mesh mesh;
  for (int i = 0; i < u; ++i)
    for (int j = 0; j < v; ++j)
    {
      // Angle a runs around the ring and b around the tube, and r is the point's distance from the
      // z axis.
      const double a = 2 * M_PI * i / u, b = 2 * M_PI * j / v;
      const double r = ring + tube * std::cos(b);
      mesh.positions.insert(mesh.positions.end(),
                            { float(r * std::cos(a)), float(r * std::sin(a)), float(tube * std::sin(b)) });
      // The modulo indices wrap the last row and column back to the first, closing the grid in
      // both directions so it has no border. Both triangles of each quad keep the same winding.
      const unsigned p = i * v + j, right = ((i + 1) % u) * v + j, up = i * v + (j + 1) % v,
                     diagonal = ((i + 1) % u) * v + (j + 1) % v;
      mesh.triangles.insert(mesh.triangles.end(), { p, right, diagonal, p, diagonal, up });
    }
  // A trivial producer wraps the built poly data, so the torus feeds FromVtk like any VTK source.
  auto producer = vtkSmartPointer<vtkTrivialProducer>::New();
  producer->SetOutput(ToVtk(mesh.positions, mesh.triangles));
  return producer;
}

struct ClosedCase
{
  const char * name;
  std::function<vtkSmartPointer<vtkAlgorithm>()> source;
  long euler;
  std::size_t components;
  double size; // radius of the shape's smallest round part
};

TEST(EdgeCollapseDecimation, ReducesClosedSurfacesToTheTargetKeepingTopologyAndShape)
{
  const ClosedCase cases[] = {
    { "sphere", [] { return Sphere(0, 10, 60); }, 2, 1, 10 },
    { "torus", [] { return Torus(10, 3, 120, 40); }, 0, 1, 3 },
    { "two spheres",
      []
      {
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        append->AddInputConnection(Sphere(-12, 5, 40)->GetOutputPort());
        append->AddInputConnection(Sphere(12, 8, 50)->GetOutputPort());
        return vtkSmartPointer<vtkAlgorithm>(append);
      },
      4,
      2,
      5 },
  };
  for (const ClosedCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    const Mesh mesh = FromVtk(c.source());
    const Topology before = Measure(mesh.triangles);
    // Preconditions on the input mesh, so a failure here lies in the shape built, not in Decimate.
    ASSERT_TRUE(before.closed);
    ASSERT_EQ(before.euler, c.euler);
    ASSERT_EQ(before.components, c.components);

    const std::size_t full = mesh.triangles.size() / 3;
    // Aim at a fifth of the triangles.
    const std::size_t target = full / 5;
    const std::vector<unsigned int> kept = EdgeCollapseDecimation::Decimate(mesh.positions, mesh.triangles, target);
    // Two triangles go per collapse.
    EXPECT_GE(kept.size() / 3 + 1, target);
    // The result never exceeds the target.
    EXPECT_LE(kept.size() / 3, target);
    const Topology after = Measure(kept);
    EXPECT_TRUE(after.closed);
    EXPECT_EQ(after.euler, c.euler);
    EXPECT_EQ(after.components, c.components);
    // Every original vertex stays near the reduced surface.
    EXPECT_LT(FarthestVertex(mesh, ToVtk(mesh.positions, kept)), 0.05 * c.size);
    // The same input gives the same triangles.
    EXPECT_EQ(EdgeCollapseDecimation::Decimate(mesh.positions, mesh.triangles, target), kept);
  }
}

TEST(EdgeCollapseDecimation, ClosedSurfacesReducedAsFarAsAllowedKeepTheirTopology)
{
  struct Case
  {
    const char * name;
    Mesh mesh;
    long euler;
    std::size_t components;
  };
  auto twoSpheres = vtkSmartPointer<vtkAppendPolyData>::New();
  twoSpheres->AddInputConnection(Sphere(-3, 1, 16)->GetOutputPort());
  twoSpheres->AddInputConnection(Sphere(3, 2, 12)->GetOutputPort());
  // The tetrahedron has 4 triangles and the octahedron 8; the VTK shapes are larger.
  const Case cases[] = {
    { "tetrahedron", { { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { 0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3 } }, 2, 1 },
    { "octahedron",
      { { 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1 },
        { 0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5 } },
      2,
      1 },
    { "sphere", FromVtk(Sphere(0, 1, 12)), 2, 1 },
    { "thin torus", FromVtk(Torus(10, 0.5, 60, 8)), 0, 1 },
    { "fat torus", FromVtk(Torus(3, 2, 40, 30)), 0, 1 },
    { "two spheres", FromVtk(twoSpheres), 4, 2 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Measure(c.mesh.triangles).closed);
    // A target of 0 asks for as few triangles as the topology allows.
    const std::vector<unsigned int> kept = EdgeCollapseDecimation::Decimate(c.mesh.positions, c.mesh.triangles, 0);
    // Never below a tetrahedron per part; a larger surface loses something.
    EXPECT_GE(kept.size(), 12 * c.components);
    // The max with 13 lets a tetrahedron stay at its 12 indices, while any larger input must lose
    // at least one triangle.
    EXPECT_LT(kept.size(), std::max<std::size_t>(c.mesh.triangles.size(), 13u));
    const Topology after = Measure(kept);
    EXPECT_TRUE(after.closed);
    EXPECT_EQ(after.euler, c.euler);
    EXPECT_EQ(after.components, c.components);
  }
}

TEST(EdgeCollapseDecimation, KeepsBordersAndRefusesIndicesBeyondThePositions)
{
  auto plane = vtkSmartPointer<vtkPlaneSource>::New();
  // A 20 x 20 grid has 20 border edges per side, 80 in all.
  plane->SetResolution(20, 20);
  const Mesh mesh = FromVtk(plane);
  const Topology before = Measure(mesh.triangles);
  ASSERT_EQ(before.borderEdges.size(), 80u);
  const std::vector<unsigned int> kept = EdgeCollapseDecimation::Decimate(mesh.positions, mesh.triangles, 0);
  const Topology after = Measure(kept);
  EXPECT_LT(kept.size(), mesh.triangles.size() / 2);
  // The same directed border edges, by vertex index, remain, so no border edge was collapsed or
  // replaced.
  EXPECT_EQ(after.borderEdges, before.borderEdges);
  // Euler 1, so the plane is still one disc.
  EXPECT_EQ(after.euler, 1);

  std::vector<unsigned int> broken = mesh.triangles;
  // An index equal to the vertex count, one past the last valid vertex.
  broken[4] = static_cast<unsigned int>(mesh.positions.size() / 3);
  EXPECT_THROW(EdgeCollapseDecimation::Decimate(mesh.positions, broken, 0), itk::ExceptionObject);
}
} // namespace
} // namespace vemo
