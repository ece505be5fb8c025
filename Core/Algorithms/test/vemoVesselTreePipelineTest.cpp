/*
 * Tests the basic parts of the vessel tree pipeline: a source with its VesselTreeData outputs, the
 * input bookkeeping shared by the vessel tree filter and the image filter, and when updates run.
 * The source tests start from a fresh object and go on to resizing, setting and grafting outputs.
 * InputProbe makes the protected count of required inputs public, so one typed test can check both
 * filter kinds. PassThroughFilter counts its GenerateData runs to show that Update runs a filter
 * again only after its input has changed.
 */
#include <gtest/gtest.h>

#include "vemoImageToVesselTreeFilter.h"
#include "vemoVesselTreeGeometry3D.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeToVesselTreeFilter.h"

namespace vemo
{
namespace
{
TEST(VesselTreeSource, NewSourceHasOneEmptyOutput)
{
  auto source = VesselTreeSource::New();
  EXPECT_STREQ(source->GetNameOfClass(), "VesselTreeSource");
  ASSERT_EQ(source->GetNumberOfOutputs(), 1u);
  VesselTreeData * output = source->GetOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output, source->GetOutput(0));
  // A fresh output holds no tree: it is not initialized, timestep 0 gives a null handle, and
  // output index 1 does not exist yet.
  EXPECT_FALSE(output->IsInitialized());
  EXPECT_TRUE(output->GetVesselTreeData(0).isNull());
  EXPECT_EQ(source->GetOutput(1), nullptr);

  // Named outputs are vessel tree data objects as well.
  EXPECT_NE(dynamic_cast<VesselTreeData *>(source->MakeOutput("Primary").GetPointer()), nullptr);
  // Any name gives a VesselTreeData, whether it looks like an index, such as "_3", or not.
  EXPECT_NE(dynamic_cast<VesselTreeData *>(source->MakeOutput("_3").GetPointer()), nullptr);
  EXPECT_NE(dynamic_cast<VesselTreeData *>(source->MakeOutput("Something else").GetPointer()), nullptr);
}

TEST(VesselTreeSource, ResizeOutputsKeepsExistingOutputs)
{
  auto source = VesselTreeSource::New();
  VesselTreeData * first = source->GetOutput();
  // Growing adds new, distinct outputs after the existing one, and shrinking back to one keeps
  // that first output object.
  source->ResizeOutputs(3);
  ASSERT_EQ(source->GetNumberOfOutputs(), 3u);
  EXPECT_EQ(source->GetOutput(0), first);
  ASSERT_NE(source->GetOutput(1), nullptr);
  ASSERT_NE(source->GetOutput(2), nullptr);
  EXPECT_NE(source->GetOutput(1), source->GetOutput(2));
  source->ResizeOutputs(1);
  EXPECT_EQ(source->GetNumberOfOutputs(), 1u);
  EXPECT_EQ(source->GetOutput(0), first);
}

TEST(VesselTreeSource, SetAndGraftOutput)
{
  auto source = VesselTreeSource::New();
  auto replacement = VesselTreeData::New();
  source->SetOutput(replacement);
  EXPECT_EQ(source->GetOutput(), replacement.GetPointer());

  // Grafting takes over the geometry of the other tree.
  auto other = VesselTreeData::New();
  // One root vessel whose two elements have x values of 2 and 5, so after the graft the bounds
  // reach 5 in x.
  other->SetVesselTreeData(testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, { { 2, 3, 4, 1 }, { 5, 6, 7, 1 } } } }));
  source->GraftOutput(other);
  EXPECT_DOUBLE_EQ(source->GetOutput()->GetGeometry()->GetBounds()[1], 5.0);

  // Without a tree nothing changes.
  const auto mtime = source->GetOutput()->GetMTime();
  // A null tree is ignored: neither the modification time nor the bounds from the earlier graft
  // change.
  source->GraftOutput(static_cast<VesselTreeData *>(nullptr));
  EXPECT_EQ(source->GetOutput()->GetMTime(), mtime);
  EXPECT_DOUBLE_EQ(source->GetOutput()->GetGeometry()->GetBounds()[1], 5.0);
}

/** Shows the pipeline's count of required inputs. */
template<class Filter>
class InputProbe : public Filter
{
public:
  vemoClassMacro(InputProbe, Filter);
  itkFactorylessNewMacro(Self);
  using Filter::GetNumberOfRequiredInputs;

protected:
  // Protected, so instances come only from New(), like the filters it wraps.
  InputProbe() = default;
};

template<class Filter>
class VesselTreeFilterInputs : public ::testing::Test
{
};

using FilterKinds = ::testing::Types<InputProbe<VesselTreeToVesselTreeFilter>, InputProbe<ImageToVesselTreeFilter>>;
// The typed tests run once for each filter kind listed in FilterKinds.
TYPED_TEST_SUITE(VesselTreeFilterInputs, FilterKinds);

TYPED_TEST(VesselTreeFilterInputs, IndexedInputsRaiseTheRequiredInputs)
{
  auto filter = TypeParam::New();
  EXPECT_EQ(filter->GetNumberOfRequiredInputs(), 1u);
  EXPECT_EQ(filter->GetNumberOfOutputs(), 1u);
  EXPECT_EQ(filter->GetInput(), nullptr);
  EXPECT_EQ(filter->GetInput(5), nullptr);

  auto first = TypeParam::InputType::New();
  auto third = TypeParam::InputType::New();
  filter->SetInput(first);
  EXPECT_EQ(filter->GetInput(), first.GetPointer());
  // Setting index 2 while index 1 is empty raises the required count to 3, the index plus one, and
  // leaves slot 1 null.
  filter->SetInput(2, third);
  EXPECT_EQ(filter->GetNumberOfRequiredInputs(), 3u);
  EXPECT_EQ(filter->GetInput(2), third.GetPointer());
  EXPECT_EQ(filter->GetInput(1), nullptr);
  EXPECT_EQ(filter->GetInput(5), nullptr);

  // Replacing an existing input leaves the count alone.
  filter->SetInput(1, first);
  EXPECT_EQ(filter->GetNumberOfRequiredInputs(), 3u);
  EXPECT_EQ(filter->GetInput(1), first.GetPointer());
}

TEST(VesselTreeFilterInputs, NamesOfClasses)
{
  EXPECT_STREQ(VesselTreeToVesselTreeFilter::New()->GetNameOfClass(), "VesselTreeToVesselTreeFilter");
  EXPECT_STREQ(ImageToVesselTreeFilter::New()->GetNameOfClass(), "ImageToVesselTreeFilter");
}

/** A filter that passes the tree of its input on, the way concrete filters do. */
class PassThroughFilter : public VesselTreeToVesselTreeFilter
{
public:
  vemoClassMacro(PassThroughFilter, VesselTreeToVesselTreeFilter);
  vemoNewMacro(Self);
  // Counts GenerateData calls, so the test can tell whether Update actually ran the filter.
  int runs = 0;

protected:
  PassThroughFilter() = default;
  void
  GenerateData() override
  {
    ++runs;
    // Passes on the input's handle for timestep 0, and the test then expects the output to hold
    // that same handle.
    this->GetOutput()->SetVesselTreeData(this->GetInput()->GetVesselTreeData(0), 0);
  }
};

TEST(VesselTreeToVesselTreeFilter, RunsInAPipelineOnlyWhenTheInputChanged)
{
  auto input = VesselTreeData::New();
  VesselTreeHandle tree = testtrees::MakeSmallTree();
  input->SetVesselTreeData(tree);
  auto filter = PassThroughFilter::New();
  filter->SetInput(input);
  filter->Update();
  EXPECT_EQ(filter->runs, 1);
  EXPECT_EQ(filter->GetOutput()->GetVesselTreeData(0), tree);
  EXPECT_EQ(filter->GetOutput()->GetMaxVesselId(0), 5);
  // An Update with nothing changed must not run GenerateData again.
  filter->Update();
  EXPECT_EQ(filter->runs, 1);
  // A new tree on the input changes it, so the next Update runs the filter a second time.
  input->SetVesselTreeData(testtrees::MakeSmallTree());
  filter->Update();
  EXPECT_EQ(filter->runs, 2);
}
} // namespace
} // namespace vemo
