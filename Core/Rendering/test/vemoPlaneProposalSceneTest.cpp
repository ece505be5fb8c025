#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <vtkImageData.h>
#include <vtkPolyData.h>

#include "vemoBaseRenderer.h"
#include "vemoHostScene.h"
#include "vemoPointSet.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoScenePngWriter.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

// A proposal by a curved cutting surface kept in a scene file: after saving and
// loading, the scene holds the cut (clipped to the organ) and the points it
// passes through, and drawing the scene shows the cut. Needs an X display
// (xvfb-run) for the drawing part.
namespace vemo
{
namespace
{
Point3D
At(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

class PlaneProposalSceneTest : public TemporaryDirectoryTest
{
protected:
  /** A 40-voxel cube (1 mm voxels at the origin) with the organ in voxels 5 to
   * 34 of every axis, cut by a surface across x that passes 20 mm from the
   * origin at the organ's corners and bulges to 24 mm in the middle. */
  void
  SaveAndLoad()
  {
    auto organ = TestImages::Make<unsigned char>(40,
                                                 40,
                                                 40,
                                                 [](int x, int y, int z)
                                                 {
                                                   const auto inside = [](int i) { return i >= 5 && i <= 34; };
                                                   return inside(x) && inside(y) && inside(z) ? 1.0 : 0.0;
                                                 });
    m_Landmarks = { At(20, 8, 8), At(20, 32, 8), At(20, 8, 32), At(20, 32, 32), At(24, 20, 20) };
    auto storage = DataStorage::New();
    auto organNode = HostScene::Add(storage, organ, "liver");
    // A tumour block in the organ at x 10 to 12, on the resected side of the cut.
    auto tumour = TestImages::Make<unsigned char>(
      40,
      40,
      40,
      [](int x, int y, int z) { return x >= 10 && x <= 12 && y >= 18 && y <= 21 && z >= 18 && z <= 21 ? 1.0 : 0.0; });
    const auto proposal = PlanningSteps::ProposeByPlane(organ, m_Landmarks, false, { tumour.GetPointer() });
    HostScene::AddPlaneProposal(storage, proposal, organ, m_Landmarks, "cut", organNode);
    HostScene::Save(storage, Path("case.rs"));

    m_Loaded = DataStorage::New();
    HostScene::Load(m_Loaded, Path("case.rs"));
  }

  std::vector<Point3D> m_Landmarks;
  DataStorage::Pointer m_Loaded;
};

TEST_F(PlaneProposalSceneTest, SceneKeepsTheCutAndItsPoints)
{
  SaveAndLoad();
  auto * cutNode = m_Loaded->GetNamedNode("cut cutting surface");
  auto * pointNode = m_Loaded->GetNamedNode("cut landmarks");
  ASSERT_NE(cutNode, nullptr);
  ASSERT_NE(pointNode, nullptr);
  ASSERT_NE(m_Loaded->GetNamedNode("cut"), nullptr);

  // The proposal keeps the tumour it leaves in the remnant: none.
  auto * descriptor = dynamic_cast<ResectionProposalDescriptorProperty *>(
    m_Loaded->GetNamedNode("cut")->GetProperty("ResectionProposalDescriptor"));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_TRUE(descriptor->HasTumourInRemnant());
  EXPECT_EQ(descriptor->GetTumourInRemnantMl(), 0.0);

  auto * points = dynamic_cast<PointSet *>(pointNode->GetData());
  ASSERT_NE(points, nullptr);
  ASSERT_EQ(points->GetSize(), static_cast<int>(m_Landmarks.size()));
  for (std::size_t i = 0; i < m_Landmarks.size(); ++i)
  {
    const Point3D p = points->GetPoint(static_cast<PointSet::PointIdentifier>(i));
    for (int a = 0; a < 3; ++a)
    {
      EXPECT_NEAR(p[a], m_Landmarks[i][a], 1e-6) << "landmark " << i;
    }
  }

  auto * cut = dynamic_cast<Surface *>(cutNode->GetData());
  ASSERT_NE(cut, nullptr);
  vtkPolyData * mesh = cut->GetVtkPolyData();
  ASSERT_GT(mesh->GetNumberOfPoints(), 100);
  // Clipped to the organ's voxels taken whole: 4.5 to 34.5 mm on every axis.
  double bounds[6];
  mesh->GetBounds(bounds);
  for (int a = 0; a < 3; ++a)
  {
    EXPECT_GE(bounds[2 * a], 4.5 - 1e-6);
    EXPECT_LE(bounds[2 * a + 1], 34.5 + 1e-6);
  }
  EXPECT_NEAR(bounds[2], 4.5, 0.5);
  EXPECT_NEAR(bounds[3], 34.5, 0.5);
  // The surface passes through every landmark: the mesh vertex nearest each
  // landmark's (y, z) lies at the landmark's x.
  for (const Point3D & landmark : m_Landmarks)
  {
    double best = std::numeric_limits<double>::max();
    double x = 0.0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
    {
      double p[3];
      mesh->GetPoint(i, p);
      const double d = std::hypot(p[1] - landmark[1], p[2] - landmark[2]);
      if (d < best)
      {
        best = d;
        x = p[0];
      }
    }
    EXPECT_LT(best, 0.5);
    EXPECT_NEAR(x, landmark[0], 0.3) << "at y " << landmark[1] << ", z " << landmark[2];
  }
}

TEST_F(PlaneProposalSceneTest, DrawingTheSceneShowsTheCut)
{
  if (!BaseRenderer::IsDisplayAvailable())
  {
    GTEST_SKIP() << "no X display; run under xvfb-run";
  }
  SaveAndLoad();
  // Only the cut is drawn, seen face on from the patient's right: the
  // picture's centre shows its yellow, the corners the black background.
  auto all = m_Loaded->GetAll();
  for (const auto & node : *all)
  {
    node->SetBoolProperty("visible", node->GetName() == "cut cutting surface");
  }
  ScenePngWriter::Options options;
  options.width = 200;
  options.height = 200;
  options.view = CameraController::Dexter;
  auto picture = ScenePngWriter::RenderToImage(m_Loaded, options);
  const auto pixel = [&](int x, int y)
  {
    const auto * rgb = static_cast<unsigned char *>(picture->GetScalarPointer(x, y, 0));
    return std::array<int, 3>{ { rgb[0], rgb[1], rgb[2] } };
  };
  const auto shown = pixel(100, 100);
  EXPECT_GT(shown[0], 80);
  EXPECT_GT(shown[1], 80);
  EXPECT_LT(shown[2], shown[0] / 3);
  EXPECT_NEAR(shown[0], shown[1], 10);
  for (const auto & corner : { std::array<int, 2>{ { 1, 1 } }, std::array<int, 2>{ { 198, 198 } } })
  {
    EXPECT_EQ(pixel(corner[0], corner[1]), (std::array<int, 3>{ { 0, 0, 0 } }));
  }
}
} // namespace
} // namespace vemo
