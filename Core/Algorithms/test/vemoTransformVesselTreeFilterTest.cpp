/*
 * Tests a filter that moves every element position of a vessel tree by the 4x4 matrix of a
 * vtkTransform. MakeTree builds a tagged five-vessel tree and Vessels lists a tree in preorder.
 * TransformOf turns a row-major Matrix into a vtkTransform, and ExpectTransformed pairs the
 * vessels of two trees in preorder and checks each position against m·p. The tests cover copy and
 * in-place output, the translation and spacing setters, how SetVtkTransform copies its argument
 * and refuses null, and re-running after the transform changes. They also cover the activation
 * mode and pick carried to the output, and a missing input.
 */
#include <gtest/gtest.h>

#include <array>

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "vemoLogCapture.h"
#include "vemoTransformVesselTreeFilter.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
using Matrix = std::array<std::array<double, 4>, 4>;

/** R(A(A1 A2) B) with two elements per vessel; element tags mark each sample. */
VesselTreeHandle
MakeTree()
{
  // The second field is the parent's index in this list, -1 for the root, which gives R(A(A1 A2)
  // B). Each child starts at its parent's last position; vessels 3 and 4, for example, both start
  // at (-4, 5.5, 7). The largest x anywhere is vessel 5's 100, which the in-place test reads back
  // as a bound.
  VesselTreeHandle tree = testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, { { 0, 0, 0, 4 }, { 1, 2, 3, 3.5f } } },
                                                { 2, 0, 0, 1, 1, true, { { 1, 2, 3, 3 }, { -4, 5.5f, 7, 2 } } },
                                                { 3, 1, 0, 1, 1, true, { { -4, 5.5f, 7, 1 }, { 10, 20, 30, -1 } } },
                                                { 4, 1, 0, 1, 1, true, { { -4, 5.5f, 7, 1 }, { 0.25f, -8, 2, 1 } } },
                                                { 5, 0, 0, 1, 1, true, { { 1, 2, 3, 2 }, { 100, -50, 12.5f, 2 } } } });
  // Tags count up from 1 in preorder, so R holds 1 and 2, A holds 3 and 4, and B holds 9 and 10. A
  // failed check therefore names the exact sample.
  std::uint32_t tag = 1;
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    for (VesselElement & element : it->next()->getElementsList())
    {
      element.tag = tag++;
    }
  }
  return tree;
}

/** All vessels of a tree in preorder. */
std::vector<VesselHandle>
Vessels(const VesselTreeHandle & tree)
{
  std::vector<VesselHandle> vessels;
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    vessels.push_back(it->next());
  }
  return vessels;
}

// Element i of the flat array is row i / 4, column i % 4, so i = 7 is m[1][3], the y translation.
// SetMatrix reads the 16 values in this row-major order.
vtkSmartPointer<vtkTransform>
TransformOf(const Matrix & m)
{
  auto transform = vtkSmartPointer<vtkTransform>::New();
  double elements[16];
  for (int i = 0; i < 16; ++i)
  {
    elements[i] = m[i / 4][i % 4];
  }
  transform->SetMatrix(elements);
  return transform;
}

/** Checks that `moved` is `original` with every position replaced by m·p and
 * nothing else changed. */
void
ExpectTransformed(const VesselTreeHandle & original, const VesselTreeHandle & moved, const Matrix & m)
{
  const std::vector<VesselHandle> before = Vessels(original);
  const std::vector<VesselHandle> after = Vessels(moved);
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t v = 0; v < before.size(); ++v)
  {
    EXPECT_EQ(before[v]->getId(), after[v]->getId());
    EXPECT_TRUE(before[v]->getProperties() == after[v]->getProperties());
    ASSERT_EQ(before[v]->getSize(), after[v]->getSize());
    for (int i = 0; i < before[v]->getSize(); ++i)
    {
      const VesselElement a = before[v]->getElement(i);
      const VesselElement b = after[v]->getElement(i);
      // The homogeneous 1 makes the fourth column a translation. Only the first three rows are
      // summed, which assumes the bottom row 0 0 0 1 that every matrix here has.
      const double p[4] = { a.x, a.y, a.z, 1.0 };
      double expected[3] = { 0, 0, 0 };
      for (int row = 0; row < 3; ++row)
      {
        for (int column = 0; column < 4; ++column)
        {
          expected[row] += m[row][column] * p[column];
        }
      }
      EXPECT_FLOAT_EQ(b.x, static_cast<float>(expected[0])) << "element " << a.tag;
      EXPECT_FLOAT_EQ(b.y, static_cast<float>(expected[1])) << "element " << a.tag;
      EXPECT_FLOAT_EQ(b.z, static_cast<float>(expected[2])) << "element " << a.tag;
      // Diameter and tag must pass through untouched; matching tags also show that the element
      // order is kept.
      EXPECT_EQ(a.diameter, b.diameter);
      EXPECT_EQ(a.tag, b.tag);
    }
  }
}

VesselTreeData::Pointer
InputOf(const VesselTreeHandle & tree)
{
  auto input = VesselTreeData::New();
  input->SetVesselTreeData(tree);
  return input;
}

TEST(TransformVesselTreeFilter, MovesEveryElementOfACopy)
{
  // Identity is included because even a matrix that moves nothing must still produce a separate
  // copy.
  const Matrix identity{ { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } };
  // A rotation about z by 30 degrees with scaling, shear and translation.
  const Matrix affine{
    { { 0.8660254 * 2, -0.5, 0.3, 10 }, { 0.5 * 2, 0.8660254, 0, -20 }, { 0.1, 0, 3, 0.5 }, { 0, 0, 0, 1 } }
  };
  for (const Matrix & m : { identity, affine })
  {
    const VesselTreeHandle tree = MakeTree();
    // A second, separately built tree is the reference, so nothing done to the input can alter
    // what it is compared with.
    const VesselTreeHandle untouched = MakeTree();
    auto input = InputOf(tree);
    auto filter = TransformVesselTreeFilter::New();
    filter->SetVtkTransform(TransformOf(m));
    filter->SetInput(input);
    filter->Update();

    VesselTreeData * output = filter->GetOutput();
    ASSERT_NE(output, input.GetPointer());
    const VesselTreeHandle result = output->GetVesselTreeData(0);
    ASSERT_TRUE(result);
    EXPECT_NE(result, tree);
    ExpectTransformed(untouched, result, m);
    // The input is not changed and shares no vessel with the output.
    ExpectTransformed(untouched, tree, identity);
    // No vessel of the output belongs to the input tree, so the copy is deep down to the vessels.
    for (const VesselHandle & vessel : Vessels(result))
    {
      EXPECT_FALSE(tree->contains(vessel));
    }
  }
}

TEST(TransformVesselTreeFilter, TranslationAndSpacing)
{
  auto filter = TransformVesselTreeFilter::New();
  filter->SetTranslation(Vector3D(std::array<double, 3>{ 1, 2, 3 }.data()));
  const Vector3D translation = filter->GetTranslation();
  EXPECT_DOUBLE_EQ(translation[0], 1);
  EXPECT_DOUBLE_EQ(translation[1], 2);
  EXPECT_DOUBLE_EQ(translation[2], 3);

  // With only a translation set, the applied matrix is the identity with (1, 2, 3) as its last
  // column.
  const VesselTreeHandle untouched = MakeTree();
  filter->SetInput(InputOf(MakeTree()));
  filter->Update();
  ExpectTransformed(untouched,
                    filter->GetOutput()->GetVesselTreeData(0),
                    Matrix{ { { 1, 0, 0, 1 }, { 0, 1, 0, 2 }, { 0, 0, 1, 3 }, { 0, 0, 0, 1 } } });

  // Spacing divides the columns of the 3x3 part and leaves the translation.
  const Matrix m{ { { 2, 4, 8, 5 }, { 6, 2, 4, 6 }, { 1, 3, 8, 7 }, { 0, 0, 0, 1 } } };
  const double spacing[3] = { 2, 2, 4 };
  struct Case
  {
    Matrix before;
    Matrix after;
  };
  // Worked case: row 0 of m, {2, 4, 8, 5}, divided column by column by {2, 2, 4}, gives {1, 2, 2,
  // 5}, and the translation 5 stays. The identity becomes diag(0.5, 0.5, 0.25).
  const Case cases[] = {
    { { { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } },
      { { { 0.5, 0, 0, 0 }, { 0, 0.5, 0, 0 }, { 0, 0, 0.25, 0 }, { 0, 0, 0, 1 } } } },
    { m, { { { 1, 2, 2, 5 }, { 3, 1, 1, 6 }, { 0.5, 1.5, 2, 7 }, { 0, 0, 0, 1 } } } },
  };
  for (const Case & c : cases)
  {
    // Each case gets a fresh filter, so it starts from its own matrix rather than one already
    // divided.
    auto spaced = TransformVesselTreeFilter::New();
    spaced->SetVtkTransform(TransformOf(c.before));
    spaced->DeductSpacingFromTransform(Vector3D(spacing));
    spaced->GetVtkTransform()->Update();
    for (int row = 0; row < 4; ++row)
    {
      for (int column = 0; column < 4; ++column)
      {
        EXPECT_DOUBLE_EQ(spaced->GetVtkTransform()->GetMatrix()->GetElement(row, column), c.after[row][column])
          << row << "," << column;
      }
    }
    // The changed matrix is the one the filter applies.
    const VesselTreeHandle original = MakeTree();
    spaced->SetInput(InputOf(MakeTree()));
    spaced->Update();
    ExpectTransformed(original, spaced->GetOutput()->GetVesselTreeData(0), c.after);
  }
}

TEST(TransformVesselTreeFilter, SetVtkTransformCopiesTheMatrixAndRefusesNone)
{
  const Matrix scale{ { { 2, 0, 0, 0 }, { 0, 2, 0, 0 }, { 0, 0, 2, 0 }, { 0, 0, 0, 1 } } };
  auto source = TransformOf(scale);
  auto filter = TransformVesselTreeFilter::New();
  filter->SetTranslation(Vector3D(5.0));
  filter->SetVtkTransform(source);
  // The earlier translation is gone and later changes of the source do not reach the filter.
  source->Translate(100, 100, 100);
  const VesselTreeHandle original = MakeTree();
  filter->SetInput(InputOf(MakeTree()));
  filter->Update();
  ExpectTransformed(original, filter->GetOutput()->GetVesselTreeData(0), scale);

  LogCapture log;
  const auto mtime = filter->GetMTime();
  // A null transform is refused with a warning. The MTime stays the same and the earlier scale of
  // 2 is kept.
  filter->SetVtkTransform(nullptr);
  EXPECT_TRUE(log.HasWarning("Transform is NULL!"));
  EXPECT_EQ(filter->GetMTime(), mtime);
  EXPECT_DOUBLE_EQ(filter->GetVtkTransform()->GetMatrix()->GetElement(0, 0), 2);
}

TEST(TransformVesselTreeFilter, ChangingTheTransformRunsTheFilterAgain)
{
  // No transform is set here, so the first Update uses the filter's default transform, which the
  // expected matrix shows to be the identity.
  auto filter = TransformVesselTreeFilter::New();
  const VesselTreeHandle original = MakeTree();
  filter->SetInput(InputOf(MakeTree()));
  filter->Update();
  // The filter's own transform is changed in place; the z shift of -1 in the result shows that the
  // second Update saw the change.
  filter->GetVtkTransform()->Translate(0, 0, -1);
  filter->Update();
  ExpectTransformed(original,
                    filter->GetOutput()->GetVesselTreeData(0),
                    Matrix{ { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, -1 }, { 0, 0, 0, 1 } } });
}

TEST(TransformVesselTreeFilter, OutputTakesOverActivationModeAndPick)
{
  auto input = InputOf(MakeTree());
  input->SetActivationMode(VesselTreeData::AM_SubTree);
  // Id 2 is vessel A of MakeTree, whose children are 3 and 4, so R and B stay inactive.
  input->SetPickedVesselId(2);
  auto filter = TransformVesselTreeFilter::New();
  filter->SetInput(input);
  filter->Update();
  VesselTreeData * output = filter->GetOutput();
  EXPECT_EQ(output->GetActivationMode(0), VesselTreeData::AM_SubTree);
  EXPECT_EQ(output->GetPickedVesselId(0), 2);
  // Subtree mode activates the picked vessel and its descendants in the copy.
  EXPECT_EQ(testtrees::ActiveIds(output->GetVesselTreeData(0)), (std::set<int>{ 2, 3, 4 }));
}

TEST(TransformVesselTreeFilter, InPlaceMovesTheInputsOwnVesselsOfStepZeroOnly)
{
  const Matrix shift{ { { 1, 0, 0, 7 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } };
  const Matrix identity{ { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } } };
  const VesselTreeHandle original = MakeTree();
  const VesselTreeHandle tree = MakeTree();
  const VesselTreeHandle secondStep = MakeTree();
  auto input = InputOf(tree);
  // A second time step holds another tree, which in-place mode must leave alone.
  input->SetVesselTreeData(secondStep, 1);
  // The vessel handles are recorded now to show afterwards that the same objects were moved, not
  // replaced.
  const std::vector<VesselHandle> vessels = Vessels(tree);

  auto filter = TransformVesselTreeFilter::New();
  filter->InPlaceOn();
  filter->SetVtkTransform(TransformOf(shift));
  filter->SetInput(input);
  filter->Update();

  EXPECT_EQ(filter->GetOutput(), input.GetPointer());
  EXPECT_EQ(input->GetVesselTreeData(0), tree);
  EXPECT_EQ(Vessels(tree), vessels);
  ExpectTransformed(original, tree, shift);
  ExpectTransformed(original, input->GetVesselTreeData(1), identity);
  // The input's bounds follow its moved vessels (largest x: 100 + 7).
  EXPECT_DOUBLE_EQ(input->GetGeometry()->GetBounds()[1], 107.0);

  // A second update with nothing changed neither loops nor moves the tree again.
  filter->Update();
  // After the second Update the tree is still shifted by 7 once, not by 14.
  ExpectTransformed(original, tree, shift);
}

TEST(TransformVesselTreeFilter, CopyLeavesOtherStepsOut)
{
  auto input = InputOf(MakeTree());
  input->SetVesselTreeData(MakeTree(), 1);
  auto filter = TransformVesselTreeFilter::New();
  filter->SetTranslation(Vector3D(1.0));
  filter->SetInput(input);
  filter->Update();
  EXPECT_TRUE(filter->GetOutput()->GetVesselTreeData(0));
  // Only step 0 is carried into the copy; step 1 of the output is empty.
  EXPECT_FALSE(filter->GetOutput()->GetVesselTreeData(1));
  EXPECT_STREQ(filter->GetNameOfClass(), "TransformVesselTreeFilter");
}

TEST(TransformVesselTreeFilter, WithoutInputWarnsAndProducesNothing)
{
  LogCapture log;
  auto filter = TransformVesselTreeFilter::New();
  // Update without an input warns instead of throwing, and the output holds no tree at step 0.
  filter->Update();
  EXPECT_TRUE(log.HasWarning("input object is null!"));
  EXPECT_FALSE(filter->GetOutput()->GetVesselTreeData(0));
}
} // namespace
} // namespace vemo
