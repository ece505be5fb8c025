/*
 * Tests the planning view's functional-remnant button against the module's RemnantStep run on the
 * same inputs, without the workbench window. SetUp builds the default phantom and puts its liver
 * image and both vessel trees into a fresh storage. It then searches for a plane cut that severs
 * some vessels yet leaves part of the remnant working, adds it as a proposal node under the liver
 * and creates the view's widgets under a parent widget. The tests reach the widgets by object name
 * through Child, set inputs, click the button, and compare the labels' dynamic properties and the
 * storage's nodes with the computed figures.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "QvemoLiverPlanningView.h"
#include "vemoHostScene.h"
#include "vemoLiverPhantom.h"
#include "vemoNodeSelector.h"
#include "vemoPhantomData.h"
#include "vemoRemnantStep.h"

namespace
{
using vemo::DataNode;

// Creates the QApplication the widgets need only when none exists yet, so every test of the
// process shares one; argc and argv are static because QApplication keeps referring to them while
// it lives.
void
EnsureApplication()
{
  static int argc = 1;
  static char name[] = "QvemoFunctionalRemnantViewTest";
  static char * argv[] = { name, nullptr };
  if (QApplication::instance() == nullptr)
  {
    new QApplication(argc, argv);
  }
}

/** The small phantom case with a plane proposal in a storage, the view on it. */
class FunctionalRemnantViewTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    EnsureApplication();
    vemo::HostScene::StartModule();
    const vemo::PhantomCase phantom = vemo::LiverPhantom::Generate(vemo::PhantomParameters{});
    m_Storage = vemo::DataStorage::New();
    m_Liver = vemo::PhantomData::ToImage(phantom.volume, phantom.volume.liver);
    auto liverNode = vemo::HostScene::Add(m_Storage, m_Liver, "liver");
    m_Portal = vemo::PhantomData::ToVesselTree(phantom.portal);
    m_Hepatic = vemo::PhantomData::ToVesselTree(phantom.hepatic);
    vemo::HostScene::AddVesselTree(m_Storage, m_Portal, "portal vein.ves");
    vemo::HostScene::AddVesselTree(m_Storage, m_Hepatic, "hepatic veins.ves");
    // Four points of a cut across the liver's x axis, moved along it until the
    // cut severs some vessels and leaves some of the remnant working (a cut
    // through the middle severs both trees' trunks and leaves none).
    const auto box = m_Liver->GetGeometry(0)->GetWorldBounds();
    // The x fractions are tried in this order, and the loop stops at the first cut that passes the
    // check below; if none passes, the last one tried (0.7) stays in m_Points and m_Plane.
    for (const double x : { 0.2, 0.8, 0.3, 0.7 })
    {
      m_Points.clear();
      for (const auto & f : { std::array<double, 3>{ x - 0.05, 0.1, 0.2 },
                              std::array<double, 3>{ x + 0.05, 0.9, 0.3 },
                              std::array<double, 3>{ x, 0.3, 0.85 },
                              std::array<double, 3>{ x + 0.02, 0.6, 0.5 } })
      {
        vemo::Point3D p;
        for (int a = 0; a < 3; ++a)
          p[a] = box[2 * a] + f[a] * (box[2 * a + 1] - box[2 * a]);
        m_Points.push_back(p);
      }
      m_Plane = vemo::PlanningSteps::ProposeByPlane(m_Liver, m_Points, false);
      const auto & f =
        vemo::RemnantStep::Compute(
          m_Plane.generator->GetResectionImage(), m_Plane.generator->GetRPDescriptor(), m_Points, m_Portal, m_Hepatic)
          .Figures();
      // Accepts a cut whose functional voxels are more than a twentieth of the remnant but not all
      // of it: for a remnant of 1000 voxels, integer division gives 50, so 51 to 999 functional
      // voxels pass.
      if (f.functionalVoxels > f.remnantVoxels / 20 && f.functionalVoxels < f.remnantVoxels)
      {
        break;
      }
    }
    m_ProposalNode = vemo::HostScene::AddPlaneProposal(m_Storage, m_Plane, m_Liver, m_Points, "cut", liverNode);

    m_View = std::make_unique<QvemoLiverPlanningView>();
    m_View->SetDataStorage(m_Storage);
    m_Parent = std::make_unique<QWidget>();
    m_View->CreatePartControl(m_Parent.get());
  }

  void
  TearDown() override
  {
    m_View.reset();
    m_Parent.reset();
  }

  // Finds a widget by object name anywhere under the parent; when none has that name it records a
  // non-fatal failure that names it and returns null.
  template<class T>
  T *
  Child(const char * name) const
  {
    auto * child = m_Parent->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  vemo::DataStorage::Pointer m_Storage;
  vemo::Image::Pointer m_Liver;
  vemo::VesselTreeHandle m_Portal;
  vemo::VesselTreeHandle m_Hepatic;
  std::vector<vemo::Point3D> m_Points;
  vemo::PlanningSteps::PlaneProposal m_Plane;
  DataNode::Pointer m_ProposalNode;
  std::unique_ptr<QvemoLiverPlanningView> m_View;
  std::unique_ptr<QWidget> m_Parent;
};

TEST_F(FunctionalRemnantViewTest, ShownBesideTheRemnantWithItsLostPartsInTheViews)
{
  ASSERT_TRUE(m_View->GetSelector("volumetryProposalSelector")->SetSelectedNode(m_ProposalNode));
  // A threshold just above the functional share, and a body weight.
  const auto expected = vemo::RemnantStep::Compute(
    m_Plane.generator->GetResectionImage(), m_Plane.generator->GetRPDescriptor(), m_Points, m_Portal, m_Hepatic);
  const auto & f = expected.Figures();
  ASSERT_GT(f.noInflowVoxels + f.noOutflowVoxels, 0u) << "the cut severs something";
  ASSERT_GT(f.functionalVoxels, 0u) << "and leaves some of the remnant working";
  // The threshold is set one point above this share, so the label must mark the share as below it.
  const double share = f.Percent(f.functionalMl);
  Child<QDoubleSpinBox>("minimumRemnantSpin")->setValue(share + 1.0);
  Child<QDoubleSpinBox>("bodyWeightSpin")->setValue(70.0);

  QTest::mouseClick(Child<QPushButton>("functionalRemnantButton"), Qt::LeftButton);

  auto * shareLabel = Child<QLabel>("functionalShareLabel");
  EXPECT_NEAR(shareLabel->property("value").toDouble(), share, 1e-9) << shareLabel->text().toStdString();
  EXPECT_TRUE(shareLabel->property("below").toBool()) << shareLabel->text().toStdString();
  auto * ratio = Child<QLabel>("functionalRatioLabel");
  // Millilitres divided by 1000 give litres, compared with the 70 kg body weight as a percentage:
  // 700 ml gives 0.7 / 70 * 100 = 1.0.
  EXPECT_NEAR(ratio->property("value").toDouble(), f.functionalMl / 1000.0 / 70.0 * 100.0, 1e-9);
  auto * losses = Child<QLabel>("functionalLossLabel");
  EXPECT_DOUBLE_EQ(losses->property("noInflowMl").toDouble(), f.noInflowMl);
  EXPECT_DOUBLE_EQ(losses->property("noOutflowMl").toDouble(), f.noOutflowMl);

  // The lost parts: a label overlay on the slices (the same labels) and a
  // surface per lost part for 3D.
  DataNode * overlay = m_Storage->GetNamedNode("cut functional remnant");
  ASSERT_NE(overlay, nullptr);
  const auto * shown = dynamic_cast<const vemo::Image *>(overlay->GetData());
  ASSERT_NE(shown, nullptr);
  const auto * want = expected.remnant->GetLabels();
  ASSERT_EQ(shown->GetNumberOfVoxelsPerVolume(), want->GetNumberOfVoxelsPerVolume());
  // The voxel count serves as the byte count because the labels are one byte each, as the uint8
  // read below treats them.
  EXPECT_EQ(std::memcmp(shown->GetData(), want->GetData(), want->GetNumberOfVoxelsPerVolume()), 0);
  bool label = false;
  EXPECT_TRUE(overlay->GetBoolProperty("label", label) && label);
  // Counts voxels per label value; values above 4 all land in slot 4, so the index never leaves
  // the array.
  std::array<std::size_t, 5> counts{};
  const auto * voxels = static_cast<const std::uint8_t *>(want->GetData());
  for (std::size_t i = 0; i < want->GetNumberOfVoxelsPerVolume(); ++i)
    ++counts[std::min<std::uint8_t>(voxels[i], 4)];
  // For each lost-part label a surface node named after it must exist exactly when that label has
  // voxels.
  for (int l = vemo::FunctionalRemnant::NoInflow; l <= vemo::FunctionalRemnant::NoInflowNoOutflow; ++l)
  {
    const std::string name = std::string("cut functional remnant ") + vemo::FunctionalRemnant::LabelName(l);
    EXPECT_EQ(m_Storage->GetNamedNode(name) != nullptr, counts[l] > 0) << name << ": " << counts[l] << " voxels";
  }

  // Shown again: replaced, not added twice.
  const std::size_t nodes = m_Storage->GetAll()->size();
  QTest::mouseClick(Child<QPushButton>("functionalRemnantButton"), Qt::LeftButton);
  EXPECT_EQ(m_Storage->GetAll()->size(), nodes);
  // Lowering the threshold below the share: no longer marked.
  ASSERT_GT(share, 0.1);
  Child<QDoubleSpinBox>("minimumRemnantSpin")->setValue(share / 2.0);
  QTest::mouseClick(Child<QPushButton>("functionalRemnantButton"), Qt::LeftButton);
  EXPECT_FALSE(shareLabel->property("below").toBool()) << shareLabel->text().toStdString();
}

TEST_F(FunctionalRemnantViewTest, WithoutAProposalItSaysWhatIsMissing)
{
  m_View->GetSelector("volumetryProposalSelector")->setCurrentIndex(0); // "(none)"
  QTest::mouseClick(Child<QPushButton>("functionalRemnantButton"), Qt::LeftButton);
  EXPECT_TRUE(Child<QLabel>("functionalLossLabel")->text().contains("proposal"))
    << Child<QLabel>("functionalLossLabel")->text().toStdString();
  // A refused step adds no overlay node to the storage.
  EXPECT_EQ(m_Storage->GetNamedNode("cut functional remnant"), nullptr);
}
} // namespace
