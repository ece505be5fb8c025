/*
 * Builds the triangle surface of binary masks with MaskSurfaceVtkMapper3D::MakeSurface and checks
 * its shape, not only that it runs. Synthetic balls (optionally with a block in the corner) are
 * meshed, and the result must be closed, its vertices must lie near the ball's sphere in index
 * coordinates, and its enclosed volume must match the ball. The triangle count must stay under the
 * mapper's cap. Empty, null, uninitialised and cancelled inputs are checked for what they return.
 * A separate test checks which opened nodes ShowOpenedMasksAsSurfaces picks, and the last test
 * meshes real masks when the shared example data is present.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <cmath>

#include <vtkFeatureEdges.h>
#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include "vemoDataStorage.h"
#include "vemoIOUtil.h"
#include "vemoMaskSurfaceVtkMapper3D.h"

namespace vemo
{
namespace
{
/** A mask of the voxels within `radius` of `centre` (index units); `cube`
 * adds the corner block of 6^3 voxels at the image's origin corner. */
Image::Pointer
BallMask(unsigned int n0, unsigned int n1, unsigned int n2, const double centre[3], double radius, bool cube = false)
{
  // Voxels are stored with i running fastest: voxel (i, j, k) sits at i + n0 * (j + n1 * k). The
  // index product is computed in std::size_t because k is cast first.
  auto image = Image::New();
  const unsigned int dims[3] = { n0, n1, n2 };
  image->Initialize(PixelType(PixelType::UChar), 3, dims);
  auto * voxels = static_cast<unsigned char *>(image->GetData());
  for (unsigned int k = 0; k < n2; ++k)
    for (unsigned int j = 0; j < n1; ++j)
      for (unsigned int i = 0; i < n0; ++i)
      {
        // Distance is taken from the voxel index itself, so centre and radius are in index units.
        // A voxel exactly at the radius counts as inside; for example, with centre {20, 17, 14},
        // voxel (29, 17, 14) has d = 9 ≤ 9.5.
        const double d = std::hypot(i - centre[0], j - centre[1], k - centre[2]);
        // The block is independent of the ball: with `cube` set, every voxel whose three indices
        // are all below 6 is set, whatever its distance.
        const bool inCube = cube && i < 6 && j < 6 && k < 6;
        voxels[i + n0 * (j + n1 * static_cast<std::size_t>(k))] = d <= radius || inCube ? 1 : 0;
      }
  return image;
}

// vtkMassProperties works on triangles only, so the surface is triangulated first. The volume
// comes out in the units of the point coordinates, here index units.
double
EnclosedVolume(vtkPolyData * surface)
{
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(surface);
  vtkNew<vtkMassProperties> mass;
  mass->SetInputConnection(triangles->GetOutputPort());
  mass->Update();
  return mass->GetVolume();
}

// Counts only boundary edges, those used by a single polygon, so 0 means the surface is closed.
// Non-manifold, feature and manifold edges are switched off so they never add to the count.
vtkIdType
OpenEdges(vtkPolyData * surface)
{
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(surface);
  edges->BoundaryEdgesOn();
  edges->NonManifoldEdgesOff();
  edges->FeatureEdgesOff();
  edges->ManifoldEdgesOff();
  edges->Update();
  return edges->GetOutput()->GetNumberOfCells();
}

TEST(MaskSurfaceTest, BallsGiveClosedSurfacesOfTheirRadiusAndVolumeInIndexCoordinates)
{
  struct Case
  {
    const char * what;
    unsigned int n[3];
    double centre[3];
    double radius;
    double tolerance; ///< voxels off the sphere, at most
  };
  // The large case has 262^3 = 17,984,728 voxels, above 2^23 = 8,388,608, so it takes the averaged
  // path; its tolerance is doubled to 2 voxels.
  const Case cases[] = {
    { "small ball, every voxel", { 40, 36, 30 }, { 20, 17, 14 }, 9.5, 1.0 },
    // A box of more than 2^23 voxels is averaged in blocks of 2^3.
    { "large ball, averaged blocks", { 262, 262, 262 }, { 131, 131, 131 }, 128.0, 2.0 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto mask = BallMask(c.n[0], c.n[1], c.n[2], c.centre, c.radius);
    vtkSmartPointer<vtkPolyData> surface = MaskSurfaceVtkMapper3D::MakeSurface(mask);
    ASSERT_NE(surface, nullptr);
    ASSERT_GT(surface->GetNumberOfPolys(), 100);
    // The cap is soft: up to 1000 triangles above MaximumTriangles still pass.
    EXPECT_LE(surface->GetNumberOfPolys(), MaskSurfaceVtkMapper3D::MaximumTriangles + 1000);
    EXPECT_EQ(OpenEdges(surface), 0) << "closed";
    double worst = 0.0;
    // worst is the largest |distance from centre − radius| over all vertices. The vertices are in
    // index coordinates, so they compare directly with the case's centre and radius.
    for (vtkIdType p = 0; p < surface->GetNumberOfPoints(); ++p)
    {
      double x[3];
      surface->GetPoint(p, x);
      worst =
        std::max(worst, std::abs(std::hypot(x[0] - c.centre[0], x[1] - c.centre[1], x[2] - c.centre[2]) - c.radius));
    }
    EXPECT_LE(worst, c.tolerance);
    // The voxels' volume (the ball's, closely) is kept within 6 %.
    const double ball = 4.0 / 3.0 * M_PI * c.radius * c.radius * c.radius;
    // For radius 9.5 the ball is 4/3·π·857.375 ≈ 3591.4, so the enclosed volume must lie within
    // about ±215.5.
    EXPECT_NEAR(EnclosedVolume(surface), ball, 0.06 * ball);
  }
}

TEST(MaskSurfaceTest, BorderEmptyAndCancelledMasks)
{
  // A ball cut by the image border and a block in the origin corner: closed along the border.
  const double centre[3] = { 5, 12, 10 };
  // Centre x = 5 with radius 8 reaches x = −3, so the ball is cut at the x = 0 face. The corner
  // block also touches three faces; both must still be closed there.
  auto cut = BallMask(24, 24, 20, centre, 8.0, true);
  vtkSmartPointer<vtkPolyData> surface = MaskSurfaceVtkMapper3D::MakeSurface(cut);
  ASSERT_NE(surface, nullptr);
  EXPECT_GT(surface->GetNumberOfPolys(), 0);
  EXPECT_EQ(OpenEdges(surface), 0);
  double bounds[6];
  surface->GetBounds(bounds);
  EXPECT_LT(bounds[0], 0.0) << "reaches beyond the first voxel centre";
  EXPECT_GT(bounds[0], -1.0) << "but not beyond the voxel's face";

  // With the centre far outside, every voxel is 0. The result must be an empty surface, not
  // nullptr, just as for a null or uninitialised image.
  const double nowhere[3] = { -100, -100, -100 };
  surface = MaskSurfaceVtkMapper3D::MakeSurface(BallMask(8, 8, 8, nowhere, 1.0));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetNumberOfPolys(), 0);
  EXPECT_EQ(MaskSurfaceVtkMapper3D::MakeSurface(nullptr)->GetNumberOfPolys(), 0);
  EXPECT_EQ(MaskSurfaceVtkMapper3D::MakeSurface(Image::New())->GetNumberOfPolys(), 0);

  // A flag that is already set makes MakeSurface return nullptr. This is the one case that gives
  // no surface at all, as opposed to an empty one.
  const std::atomic<bool> cancelled{ true };
  EXPECT_EQ(MaskSurfaceVtkMapper3D::MakeSurface(cut, &cancelled), nullptr);
}

TEST(MaskSurfaceTest, OpenedMasksAskForTheirSurfacesOnce)
{
  auto storage = DataStorage::New();
  const double centre[3] = { 2, 2, 2 };
  // Every node gets the same 5^3 ball; only the name, the binary flag and the parent differ. When
  // given, parent makes the node a child of that node in the storage.
  auto add = [&](const char * name, bool binary, DataNode * parent = nullptr)
  {
    auto node = DataNode::New();
    node->SetName(name);
    node->SetData(BallMask(5, 5, 5, centre, 1.5));
    if (binary)
    {
      node->SetBoolProperty("binary", true);
    }
    storage->Add(node, parent);
    return node;
  };
  auto liver = add("Liver_mask", true);
  auto tumour = add("tumor", true);
  auto portal = add("portal_mask", true);
  auto phases = add("tumour in the portal venous phase", true);
  auto grey = add("ct", false);
  auto margin = add("safety margin", true, tumour);
  auto hidden = add("hidden", true);
  hidden->SetBoolProperty(MaskSurfaceVtkMapper3D::SurfaceProperty, false);

  // Of the seven nodes, only liver, tumour and the phase node are switched to surfaces; the table
  // below gives the outcome for each. The second call returns 0, so nodes that were already
  // handled are not counted again.
  EXPECT_EQ(MaskSurfaceVtkMapper3D::ShowOpenedMasksAsSurfaces(storage), 3u);
  EXPECT_EQ(MaskSurfaceVtkMapper3D::ShowOpenedMasksAsSurfaces(storage), 0u) << "once";
  EXPECT_EQ(MaskSurfaceVtkMapper3D::ShowOpenedMasksAsSurfaces(nullptr), 0u);
  struct Expected
  {
    DataNode * node;
    bool surface;
    float opacity; ///< negative: none
  };
  const Expected expected[] = { { liver, true, MaskSurfaceVtkMapper3D::OrganOpacity },
                                { tumour, true, -1.0f },
                                { portal, false, -1.0f },
                                { phases, true, -1.0f },
                                { grey, false, -1.0f },
                                { margin, false, -1.0f },
                                { hidden, false, -1.0f } };
  for (const Expected & e : expected)
  {
    SCOPED_TRACE(e.node->GetName());
    EXPECT_EQ(MaskSurfaceVtkMapper3D::IsShownAsSurface(e.node), e.surface);
    // The −1 start value is what the table's "none" entries expect when the node carries no
    // opacity property.
    float opacity = -1.0f;
    e.node->GetFloatProperty(MaskSurfaceVtkMapper3D::OpacityProperty, opacity);
    EXPECT_EQ(opacity, e.opacity);
  }
}
TEST(MaskSurfaceTest, RealMasksKeepTheirVolume)
{
  // The surface encloses the voxels' volume (count times voxel volume) closely.
  for (const char * name : { "liver.nii.gz", "tumor.nii.gz" })
  {
    SCOPED_TRACE(name);
    const std::string path = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/" + name;
    // Without the shared example data the test is skipped rather than failed.
    if (!std::filesystem::exists(path))
    {
      GTEST_SKIP() << "example data not found: " << path;
    }
    Image::Pointer mask = IOUtil::ReadImage(path);
    std::size_t inside = 0;
    // The generic lambda gets a zero of the image's pixel type, so T follows that type. Any
    // non-zero voxel counts as inside.
    DispatchPixelType(mask->GetPixelType(),
                      [&](auto zero)
                      {
                        using T = decltype(zero);
                        const T * voxels = static_cast<const T *>(mask->GetData());
                        for (std::size_t i = 0; i < mask->GetNumberOfVoxelsPerVolume(); ++i)
                        {
                          inside += voxels[i] != T(0);
                        }
                      });
    // The time is only printed; nothing asserts on it.
    const auto start = std::chrono::steady_clock::now();
    vtkSmartPointer<vtkPolyData> surface = MaskSurfaceVtkMapper3D::MakeSurface(mask);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(surface, nullptr);
    std::cout << name << ": " << mask->GetDimension(0) << " x " << mask->GetDimension(1) << " x "
              << mask->GetDimension(2) << " voxels, " << inside << " inside, " << surface->GetNumberOfPolys()
              << " triangles in " << seconds << " s" << std::endl;
    EXPECT_EQ(OpenEdges(surface), 0);
    EXPECT_LE(surface->GetNumberOfPolys(), MaskSurfaceVtkMapper3D::MaximumTriangles + 1000);
    // Index coordinates: one voxel is one unit of volume.
    EXPECT_NEAR(EnclosedVolume(surface), static_cast<double>(inside), 0.05 * static_cast<double>(inside));
  }
}
} // namespace
} // namespace vemo
