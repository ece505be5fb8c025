/*
 * Tests LabeledImageToSurfaceFilter, which turns a labelled image into one surface output per
 * label and reports each label's volume in millilitres. Synthetic images come from
 * TestImages::Make with a function of the voxel index. The tests check the label lists and
 * volumes, that surfaces are closed and lie correctly in world coordinates, outward normals under
 * a mirroring direction, all voxel types, the single-label and background settings, refused input,
 * and smoothing and decimation. Topology after decimation is checked through the Euler
 * characteristic, the component count and Hausdorff distances against VTK's own
 * topology-preserving decimation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDecimatePro.h>
#include <vtkFeatureEdges.h>
#include <vtkHausdorffDistancePointSetFilter.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include "vemoLabeledImageToSurfaceFilter.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
using Filter = LabeledImageToSurfaceFilter;

// Bounds are inclusive at both ends.
bool
InBox(int x, int y, int z, int x0, int x1, int y0, int y1, int z0, int z1)
{
  return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
}

/** Label 2: the box [2,5]x[2,4]x[1,3] (36 voxels); label 7: the box
 * [8,9]x[0,9]x[0,1] touching three image borders (40 voxels). */
double
TwoBoxes(int x, int y, int z)
{
  // 4 * 3 * 3 = 36 voxels for label 2; below, 2 * 10 * 2 = 40 for label 7. In the 10 x 10 x 6
  // image this leaves 600 - 76 = 524 background voxels.
  if (InBox(x, y, z, 2, 5, 2, 4, 1, 3))
    return 2;
  if (InBox(x, y, z, 8, 9, 0, 9, 0, 1))
    return 7;
  return 0;
}

// Counts edges used by only one polygon or by more than two; zero means the surface is closed and
// manifold.
std::size_t
BoundaryEdges(vtkPolyData * polyData)
{
  auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
  edges->SetInputData(polyData);
  edges->BoundaryEdgesOn();
  edges->NonManifoldEdgesOn();
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->Update();
  return static_cast<std::size_t>(edges->GetOutput()->GetNumberOfCells());
}

Vector3D
MakeVector(double x, double y, double z)
{
  Vector3D v;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  return v;
}

TEST(LabeledImageToSurfaceFilter, OneClosedSurfacePerLabelInWorldCoordinates)
{
  Image::Pointer image = TestImages::Make<unsigned char>(10, 10, 6, TwoBoxes);
  Point3D origin;
  origin[0] = 10;
  origin[1] = -20;
  origin[2] = 30;
  image->SetOrigin(origin);
  // The voxel volume is 0.5 * 1.0 * 2.0 = 1 mm^3, so each volume is simply the voxel count / 1000.
  image->SetSpacing(MakeVector(0.5, 1.0, 2.0));

  auto filter = Filter::New();
  filter->SetInput(image);
  filter->Update();

  ASSERT_EQ(filter->GetNumberOfLabels(), 2u);
  ASSERT_EQ(filter->GetNumberOfOutputs(), 2u);
  EXPECT_EQ(filter->GetLabelForNthOutput(0), 2);
  EXPECT_EQ(filter->GetLabelForNthOutput(1), 7);
  // Only two labels exist, so index 2 is out of range.
  EXPECT_THROW(filter->GetLabelForNthOutput(2), itk::ExceptionObject);

  // Voxel count times voxel volume (1 mm^3), in millilitres.
  EXPECT_DOUBLE_EQ(filter->GetVolumeForLabel(2), 36 * 1.0 / 1000.0);
  EXPECT_DOUBLE_EQ(filter->GetVolumeForLabel(7), 40 * 1.0 / 1000.0);
  // A label absent from the image reports zero volume rather than throwing.
  EXPECT_DOUBLE_EQ(filter->GetVolumeForLabel(3), 0.0);
  // The background label 0 has a volume as well: 524 voxels give 0.524 ml.
  EXPECT_DOUBLE_EQ(filter->GetVolumeForLabel(0), (600 - 76) / 1000.0);

  // The unsmoothed surface lies half a voxel outside the voxel centres.
  struct Case
  {
    unsigned int output;
    double lower[3];
    double upper[3];
  };
  // Lower and upper corners of each box in voxel indices.
  const Case cases[] = { { 0, { 2, 2, 1 }, { 5, 4, 3 } }, { 1, { 8, 0, 0 }, { 9, 9, 1 } } };
  for (const Case & c : cases)
  {
    vtkPolyData * polyData = filter->GetOutput(c.output)->GetVtkPolyData();
    ASSERT_NE(polyData, nullptr);
    EXPECT_GT(polyData->GetNumberOfPolys(), 0);
    // Label 7 touches three image borders, yet its surface must still be closed there.
    EXPECT_EQ(BoundaryEdges(polyData), 0u) << "surface " << c.output << " is not closed";
    double bounds[6];
    polyData->GetBounds(bounds);
    const double spacing[3] = { 0.5, 1.0, 2.0 };
    for (int a = 0; a < 3; ++a)
    {
      // Example: output 0 on axis 0 gives 10 + 0.5 * (2 - 0.5) = 10.75 at the bottom and 10 + 0.5
      // * 5.5 = 12.75 at the top; output 1 on axis 2 reaches 30 + 2 * (-0.5) = 29, past the image
      // edge.
      EXPECT_NEAR(bounds[2 * a], origin[a] + spacing[a] * (c.lower[a] - 0.5), 1e-9) << "axis " << a;
      EXPECT_NEAR(bounds[2 * a + 1], origin[a] + spacing[a] * (c.upper[a] + 0.5), 1e-9) << "axis " << a;
    }
  }
}

TEST(LabeledImageToSurfaceFilter, VolumesUseTheVoxelVolume)
{
  Image::Pointer image = TestImages::Make<unsigned char>(10, 10, 6, TwoBoxes);
  image->SetSpacing(MakeVector(0.7, 0.7, 1.5));
  auto filter = Filter::New();
  filter->SetInput(image);
  filter->Update();
  // The voxel volume is 0.7 * 0.7 * 1.5 = 0.735 mm^3, so label 2 is 36 * 0.735 / 1000 = 0.02646
  // ml.
  EXPECT_NEAR(filter->GetVolumeForLabel(2), 36 * 0.7 * 0.7 * 1.5 / 1000.0, 1e-15);
  EXPECT_NEAR(filter->GetVolumeForLabel(7), 40 * 0.7 * 0.7 * 1.5 / 1000.0, 1e-15);
}

TEST(LabeledImageToSurfaceFilter, NormalsPointOutwardsAlsoForAMirroringDirection)
{
  Image::Pointer image =
    TestImages::Make<short>(12, 12, 12, [](int x, int y, int z) { return InBox(x, y, z, 3, 8, 3, 8, 3, 8) ? 1 : 0; });
  Matrix3D mirror;
  mirror.Fill(0.0);
  // Swapping x and y gives a matrix with determinant -1, which flips triangle winding if the
  // filter does not account for it.
  mirror[0][1] = 1.0; // x and y swapped: a left-handed frame
  mirror[1][0] = 1.0;
  mirror[2][2] = 1.0;
  image->GetGeometry()->SetDirection(mirror);

  auto filter = Filter::New();
  filter->SetInput(image);
  filter->Update();
  vtkPolyData * polyData = filter->GetOutput(0)->GetVtkPolyData();
  vtkDataArray * normals = polyData->GetPointData()->GetNormals();
  ASSERT_NE(normals, nullptr);
  // The centre of the box of voxels 3..8 on every axis; the x/y swap leaves that point where it
  // is.
  const double centre = 5.5;
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); i += 7)
  {
    double p[3];
    polyData->GetPoint(i, p);
    const double * n = normals->GetTuple3(i);
    // A positive dot product of the normal with the vector from the centre means the normal points
    // away from the box; only every seventh point is sampled.
    const double outward = n[0] * (p[0] - centre) + n[1] * (p[1] - centre) + n[2] * (p[2] - centre);
    EXPECT_GT(outward, 0.0) << "point " << i;
  }
}

TEST(LabeledImageToSurfaceFilter, LabelsOfEveryVoxelType)
{
  struct Case
  {
    const char * name;
    std::function<Image::Pointer()> make;
    std::vector<Filter::LabelType> labels;
  };
  const auto boxes = [](double low, double high)
  {
    return [low, high](int x, int y, int z)
    {
      // Each box covers 2 * 2 * 2 = 8 voxels, hence the expected 8 / 1000 ml per label.
      if (InBox(x, y, z, 1, 2, 1, 2, 1, 2))
        return low;
      if (InBox(x, y, z, 5, 6, 5, 6, 5, 6))
        return high;
      return 0.0;
    };
  };
  // Rows cover a label above the short range (60000), negative labels, float values rounded to the
  // nearest label (1.9 to 2, 3.2 to 3), and NaN voxels, which give no label.
  const Case cases[] = {
    { "unsigned short",
      [&] { return TestImages::Make<unsigned short>(8, 8, 8, boxes(1000, 60000)); },
      { 1000, 60000 } },
    { "int", [&] { return TestImages::Make<int>(8, 8, 8, boxes(-5, 3)); }, { -5, 3 } },
    { "char", [&] { return TestImages::Make<char>(8, 8, 8, boxes(-1, 1)); }, { -1, 1 } },
    { "float, rounded", [&] { return TestImages::Make<float>(8, 8, 8, boxes(1.9, 3.2)); }, { 2, 3 } },
    { "double", [&] { return TestImages::Make<double>(8, 8, 8, boxes(4, NAN)); }, { 4 } },
  };
  for (const Case & c : cases)
  {
    auto filter = Filter::New();
    filter->SetInput(c.make());
    filter->Update();
    ASSERT_EQ(filter->GetNumberOfLabels(), c.labels.size()) << c.name;
    for (unsigned int i = 0; i < c.labels.size(); ++i)
    {
      EXPECT_EQ(filter->GetLabelForNthOutput(i), c.labels[i]) << c.name;
      EXPECT_DOUBLE_EQ(filter->GetVolumeForLabel(c.labels[i]), 8 / 1000.0) << c.name;
      EXPECT_GT(filter->GetOutput(i)->GetVtkPolyData()->GetNumberOfPolys(), 0) << c.name;
    }
  }
}

TEST(LabeledImageToSurfaceFilter, SingleLabelAndBackgroundChoice)
{
  Image::Pointer image = TestImages::Make<unsigned char>(10, 10, 6, TwoBoxes);
  auto filter = Filter::New();
  filter->SetInput(image);
  // Only label 7 gets a surface, but the volume of label 2 is still expected.
  filter->GenerateAllLabelsOff();
  filter->SetLabel(7);
  filter->Update();
  ASSERT_EQ(filter->GetNumberOfLabels(), 1u);
  EXPECT_EQ(filter->GetLabelForNthOutput(0), 7);
  EXPECT_DOUBLE_EQ(filter->GetVolumeForLabel(2), 0.036); // volumes of all labels stay known

  filter->GenerateAllLabelsOn();
  // With 2 as background, label 0 becomes a foreground label and label 2 gets no surface.
  filter->SetBackgroundLabel(2);
  filter->Update();
  ASSERT_EQ(filter->GetNumberOfLabels(), 2u);
  EXPECT_EQ(filter->GetLabelForNthOutput(0), 0);
  EXPECT_EQ(filter->GetLabelForNthOutput(1), 7);
}

TEST(LabeledImageToSurfaceFilter, ImageWithoutLabelsGivesNoSurface)
{
  auto filter = Filter::New();
  filter->SetInput(TestImages::Make<unsigned char>(10, 10, 6, TwoBoxes));
  filter->Update();
  ASSERT_EQ(filter->GetNumberOfOutputs(), 2u);

  // A later run on an empty image drops the surfaces of the earlier one.
  filter->SetInput(TestImages::Make<unsigned char>(5, 5, 5, [](int, int, int) { return 0; }));
  filter->Update();
  EXPECT_EQ(filter->GetNumberOfLabels(), 0u);
  // One empty output remains even with no labels, while asking for the label of output 0 throws.
  EXPECT_EQ(filter->GetNumberOfOutputs(), 1u);
  EXPECT_TRUE(filter->GetOutput(0)->IsEmpty(0));
  EXPECT_THROW(filter->GetLabelForNthOutput(0), itk::ExceptionObject);
  EXPECT_DOUBLE_EQ(filter->GetVolumeForLabel(0), 0.125);
}

TEST(LabeledImageToSurfaceFilter, RefusesMissingInputAndUnknownDecimation)
{
  auto filter = Filter::New();
  EXPECT_THROW(filter->Update(), itk::ExceptionObject);
  // The values 3 and -1 throw and leave the decimation setting at its default 0.
  EXPECT_THROW(filter->SetDecimate(3), itk::ExceptionObject);
  EXPECT_THROW(filter->SetDecimate(-1), itk::ExceptionObject);
  EXPECT_EQ(filter->GetDecimate(), 0);
}

/** A ball of radius 8 voxels around the image centre, label 1. */
class BallFilter : public testing::Test
{
protected:
  void
  SetUp() override
  {
    image = TestImages::Make<unsigned char>(24,
                                            24,
                                            24,
                                            [](int x, int y, int z)
                                            {
                                              // The centre 11.5 lies between voxels, so the ball
                                              // of radius 8 is symmetric; its exact volume is 4/3
                                              // * pi * 512, about 2144.7 mm^3 with unit spacing.
                                              const double dx = x - 11.5, dy = y - 11.5, dz = z - 11.5;
                                              return dx * dx + dy * dy + dz * dz <= 64.0 ? 1 : 0;
                                            });
    filter->SetInput(image);
  }
  // Volume enclosed by output 0 as measured by vtkMassProperties, which needs a closed surface to
  // be meaningful.
  double
  EnclosedVolume()
  {
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(filter->GetOutput(0)->GetVtkPolyData());
    mass->Update();
    return mass->GetVolume();
  }
  Image::Pointer image;
  Filter::Pointer filter = Filter::New();
};

TEST_F(BallFilter, SmoothingKeepsTheShapeAndClosesTheSurface)
{
  filter->Update();
  const vtkIdType rough = filter->GetOutput(0)->GetVtkPolyData()->GetNumberOfPolys();
  filter->SmoothOn();
  filter->SetGaussianStandardDeviation(1.5);
  filter->Update();
  vtkPolyData * smooth = filter->GetOutput(0)->GetVtkPolyData();
  // Smoothing may change the triangle count, but not below half of the unsmoothed one.
  EXPECT_GT(smooth->GetNumberOfPolys(), rough / 2);
  EXPECT_EQ(BoundaryEdges(smooth), 0u);
  const double ball = 4.0 / 3.0 * M_PI * 8.0 * 8.0 * 8.0;
  EXPECT_NEAR(EnclosedVolume(), ball, 0.1 * ball);
  // The voxel-count volume must be within 5 % of the true ball, the smoothed surface within 10 %.
  EXPECT_NEAR(filter->GetVolumeForLabel(1) * 1000.0, ball, 0.05 * ball);
}

TEST_F(BallFilter, DecimationRemovesTheTargetShare)
{
  filter->SmoothOn();
  filter->Update();
  const vtkIdType full = filter->GetOutput(0)->GetVtkPolyData()->GetNumberOfPolys();
  const double ball = 4.0 / 3.0 * M_PI * 8.0 * 8.0 * 8.0;
  for (int type : { 1, 2 })
  {
    filter->SetDecimate(type);
    filter->SetTargetReduction(0.8f);
    filter->Update();
    vtkPolyData * decimated = filter->GetOutput(0)->GetVtkPolyData();
    // A target reduction of 0.8 should leave about 20 % of the triangles; 10 % to 30 % is accepted
    // for both decimation types.
    EXPECT_LT(decimated->GetNumberOfPolys(), full * 0.3) << "type " << type;
    EXPECT_GT(decimated->GetNumberOfPolys(), full * 0.1) << "type " << type;
    EXPECT_NEAR(EnclosedVolume(), ball, 0.15 * ball) << "type " << type;
  }
}

TEST(LabeledImageToSurfaceFilter, SmoothingNeverDropsAThinLabel)
{
  // A single voxel of label 3 under a wide Gaussian still has to yield a label with a non-empty
  // surface.
  Image::Pointer image =
    TestImages::Make<unsigned char>(9, 9, 9, [](int x, int y, int z) { return x == 4 && y == 4 && z == 4 ? 3 : 0; });
  auto filter = Filter::New();
  filter->SetInput(image);
  filter->SmoothOn();
  filter->SetGaussianStandardDeviation(2.0);
  filter->Update();
  ASSERT_EQ(filter->GetNumberOfLabels(), 1u);
  EXPECT_GT(filter->GetOutput(0)->GetVtkPolyData()->GetNumberOfPolys(), 0);
}
} // namespace
} // namespace vemo

namespace vemo
{
namespace
{
/** Vertices used by triangles minus edges plus triangles: 2 per closed
 * surface of genus 0, 0 for a torus. */
long
EulerCharacteristic(vtkPolyData * surface)
{
  std::vector<std::pair<vtkIdType, vtkIdType>> edges;
  std::vector<vtkIdType> vertices;
  vtkCellArray * polys = surface->GetPolys();
  vtkIdType count = 0;
  const vtkIdType * ids = nullptr;
  for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c)
  {
    polys->GetCellAtId(c, count, ids);
    for (vtkIdType k = 0; k < count; ++k)
    {
      // The modulo joins the last vertex back to the first, closing the polygon.
      const vtkIdType a = ids[k], b = ids[(k + 1) % count];
      edges.emplace_back(std::min(a, b), std::max(a, b));
      vertices.push_back(a);
    }
  }
  std::sort(edges.begin(), edges.end());
  std::sort(vertices.begin(), vertices.end());
  const auto uniqueEdges = std::unique(edges.begin(), edges.end()) - edges.begin();
  const auto uniqueVertices = std::unique(vertices.begin(), vertices.end()) - vertices.begin();
  // Points not used by any polygon are left out, since only polygon vertices are collected.
  return static_cast<long>(uniqueVertices - uniqueEdges + polys->GetNumberOfCells());
}

std::size_t
Components(vtkPolyData * surface)
{
  auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
  connectivity->SetInputData(surface);
  connectivity->SetExtractionModeToAllRegions();
  connectivity->Update();
  return static_cast<std::size_t>(connectivity->GetNumberOfExtractedRegions());
}

/** Largest distance from a point of either surface to the other surface. */
double
SymmetricHausdorff(vtkPolyData * a, vtkPolyData * b)
{
  auto hausdorff = vtkSmartPointer<vtkHausdorffDistancePointSetFilter>::New();
  hausdorff->SetInputData(0, a);
  hausdorff->SetInputData(1, b);
  // Distances run from the points of one surface to the triangles of the other, not just to its
  // points.
  hausdorff->SetTargetDistanceMethodToPointToCell();
  hausdorff->Update();
  return hausdorff->GetHausdorffDistance();
}

/** Label 1 in a 40 x 40 x 40 image of 0.7 x 0.7 x 1.0 mm voxels. */
struct DecimationCase
{
  const char * name;
  // Offsets from the image centre at 19.5 voxels in each axis.
  std::function<bool(double, double, double)> inside; // voxel offsets from the centre
  // Expected Euler characteristic: 2 per closed genus-0 surface, 0 for a torus, so 4 for two
  // balls.
  long euler;
  std::size_t components;
};

TEST(LabeledImageToSurfaceFilter, TopologyPreservingDecimationKeepsTopologyAndStaysNearTheSurface)
{
  const DecimationCase cases[] = {
    { "ball", [](double x, double y, double z) { return x * x + y * y + z * z <= 13.0 * 13.0; }, 2, 1 },
    { "torus",
      [](double x, double y, double z)
      {
        const double ring = std::sqrt(x * x + y * y) - 11.0;
        return ring * ring + z * z <= 5.0 * 5.0;
      },
      0,
      1 },
    { "two balls",
      [](double x, double y, double z)
      { return (x - 9) * (x - 9) + y * y + z * z <= 49.0 || (x + 9) * (x + 9) + y * y + z * z <= 49.0; },
      4,
      2 },
    { "slab through the image border",
      [](double x, double y, double z) { return x < 5.0 && std::abs(y) < 9.0 && std::abs(z) < 4.0; },
      2,
      1 },
  };
  for (const DecimationCase & c : cases)
  {
    SCOPED_TRACE(c.name);
    // The slab, with x offsets below 5, starts at x index 0 and so is cut by the image border, yet
    // it must still give one closed surface.
    Image::Pointer image = TestImages::Make<unsigned char>(
      40, 40, 40, [&](int x, int y, int z) { return c.inside(x - 19.5, y - 19.5, z - 19.5) ? 1 : 0; });
    image->SetSpacing(MakeVector(0.7, 0.7, 1.0));
    auto filter = Filter::New();
    filter->SetInput(image);
    filter->SmoothOn();
    filter->SetGaussianStandardDeviation(1.5);
    filter->Update();
    auto full = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy keeps the undecimated surface intact after the filter is updated again with
    // decimation.
    full->DeepCopy(filter->GetOutput(0)->GetVtkPolyData());
    ASSERT_EQ(EulerCharacteristic(full), c.euler);
    ASSERT_EQ(Components(full), c.components);

    filter->SetDecimate(Filter::TopologyPreservingDecimation);
    filter->SetTargetReduction(0.8f);
    filter->Update();
    vtkPolyData * decimated = filter->GetOutput(0)->GetVtkPolyData();

    // The reference: VTK's topology-preserving decimation of the same surface.
    auto reference = vtkSmartPointer<vtkDecimatePro>::New();
    reference->SetInputData(full);
    reference->SetTargetReduction(0.8);
    reference->PreserveTopologyOn();
    reference->Update();

    const double fullTriangles = static_cast<double>(full->GetNumberOfPolys());
    // About 20 % of the triangles should remain, within 2 percentage points.
    EXPECT_NEAR(decimated->GetNumberOfPolys() / fullTriangles, 0.2, 0.02);
    EXPECT_NEAR(decimated->GetNumberOfPolys(), reference->GetOutput()->GetNumberOfPolys(), 0.02 * fullTriangles);
    EXPECT_EQ(BoundaryEdges(decimated), 0u);
    EXPECT_EQ(EulerCharacteristic(decimated), c.euler);
    EXPECT_EQ(Components(decimated), c.components);
    // Within half the smallest voxel edge of the full surface, and no farther
    // from it than the reference decimation.
    const double toFull = SymmetricHausdorff(decimated, full);
    // 0.35 mm is half of the smallest voxel edge, 0.7 mm.
    EXPECT_LT(toFull, 0.35);
    EXPECT_LE(toFull, SymmetricHausdorff(reference->GetOutput(), full));
    // The two decimations may differ, but by less than one smallest voxel edge.
    EXPECT_LT(SymmetricHausdorff(decimated, reference->GetOutput()), 0.7);
  }
}
} // namespace
} // namespace vemo
