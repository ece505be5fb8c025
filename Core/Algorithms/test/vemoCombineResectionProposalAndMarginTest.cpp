/*
 * Tests the algorithm that joins a resection proposal with a margin mask and cuts the union to the
 * liver, writing the result into a proposal node. The fixture puts a known image in the node, sets
 * the four pointer parameters and runs the algorithm. ExpectCombined then checks every voxel
 * against (proposal or margin) and liver. The tests cover integer pixel types, mixed bit depths,
 * redraw requests, refused inputs that must leave the node's data in place, and parameter
 * readiness.
 */
#include <gtest/gtest.h>

#include <vtkRenderWindow.h>
#include <vtkSmartPointer.h>

#include "vemoCombineResectionProposalAndMarginAlgorithm.h"
#include "vemoLogCapture.h"
#include "vemoRenderingManager.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
using TestImages::At;

/** On an 8x8x4 grid: the liver is x < 5; the proposal is x in [3, 6] and
 * y < 3 (partly outside the liver); the margin is the row y == 5. */
double
Liver(int x, int, int)
{
  return x < 5 ? 1 : 0;
}
double
Proposal(int x, int y, int)
{
  return x >= 3 && x <= 6 && y < 3 ? 1 : 0;
}
double
Margin(int, int y, int)
{
  return y == 5 ? 1 : 0;
}

class Combination : public testing::Test
{
protected:
  void
  SetUp() override
  {
    // The node starts with originalData, so a refused run can be detected by the node still
    // holding this same pointer.
    proposalNode->SetData(originalData);
  }

  /** Sets the parameters and runs on the worker thread. */
  bool
  Combine(Image * proposal, Image * liver, Image * margin)
  {
    algorithm->SetPointerParameter("Proposal", proposal);
    algorithm->SetPointerParameter("Liver", liver);
    algorithm->SetPointerParameter("Margin", margin);
    algorithm->SetPointerParameter("Proposal node", proposalNode);
    // Run returns false on failure, and the tests then read GetLastError for the reason.
    return algorithm->Run();
  }

  void
  ExpectCombined(const Image * result)
  {
    for (int z = 0; z < 4; ++z)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
          // Worked example: voxel (5, 0, z) is in the proposal but x = 5 is outside the liver, so
          // it gives 0. Voxel (2, 5, z) is in the margin row and the liver, so it gives 1.
          const bool expected = (Proposal(x, y, z) || Margin(x, y, z)) && Liver(x, y, z);
          // ASSERT stops the loop at the first mismatch, and the streamed coordinates name that
          // voxel.
          ASSERT_EQ(At(result, x, y, z), expected ? 1.0 : 0.0) << x << ", " << y << ", " << z;
        }
  }

  CombineResectionProposalAndMarginAlgorithm::Pointer algorithm = CombineResectionProposalAndMarginAlgorithm::New();
  DataNode::Pointer proposalNode = DataNode::New();
  Image::Pointer originalData = Image::New();
};

TEST_F(Combination, ProposalWidenedByTheMarginAndCutToTheLiverForEveryIntegerType)
{
  for (PixelType::ComponentType type :
       { PixelType::Int, PixelType::UInt, PixelType::Short, PixelType::UShort, PixelType::Char, PixelType::UChar })
  {
    Image::Pointer proposal, liver, margin;
    // The lambda receives a value of the C++ type for the requested component type; decltype
    // recovers that type so each mask is built with it.
    DispatchPixelType(PixelType(type),
                      [&](auto pixel)
                      {
                        using T = decltype(pixel);
                        proposal = TestImages::Make<T>(8, 8, 4, Proposal);
                        liver = TestImages::Make<T>(8, 8, 4, Liver);
                        margin = TestImages::Make<T>(8, 8, 4, Margin);
                      });
    ASSERT_TRUE(Combine(proposal, liver, margin)) << algorithm->GetLastError();
    auto * result = dynamic_cast<Image *>(proposalNode->GetData());
    ASSERT_NE(result, nullptr);
    // The node's data and the algorithm's result are expected to be one object, not a copy.
    EXPECT_EQ(result, algorithm->GetResultImage());
    EXPECT_EQ(result->GetPixelType(), PixelType(type));
    ExpectCombined(result);
  }
}

TEST_F(Combination, SixteenBitProposalWithEightBitMarginAndLiver)
{
  Image::Pointer proposal = TestImages::Make<unsigned short>(8, 8, 4, Proposal);
  proposal->SetSpacing(TestImages::MakeVector(0.7, 0.7, 2.0));
  Image::Pointer liver = TestImages::Make<unsigned char>(8, 8, 4, Liver);
  liver->SetSpacing(TestImages::MakeVector(0.7, 0.7, 2.0));
  Image::Pointer margin = TestImages::Make<unsigned char>(8, 8, 4, Margin);
  margin->SetSpacing(TestImages::MakeVector(0.7, 0.7, 2.0));
  ASSERT_TRUE(Combine(proposal, liver, margin)) << algorithm->GetLastError();
  auto * result = dynamic_cast<Image *>(proposalNode->GetData());
  ASSERT_NE(result, nullptr);
  // The result keeps the proposal's 16-bit type, although liver and margin are 8-bit.
  EXPECT_EQ(result->GetPixelType(), MakePixelType<unsigned short>());
  EXPECT_EQ(result->GetGeometry()->GetSpacing(), proposal->GetGeometry()->GetSpacing());
  ExpectCombined(result);
}

TEST_F(Combination, MarksRenderWindowsForDrawing)
{
  auto window = vtkSmartPointer<vtkRenderWindow>::New();
  RenderingManager * manager = RenderingManager::GetInstance();
  manager->AddRenderWindow(window);
  // The window must start with no pending update, so a pending update afterwards can only come
  // from the run.
  ASSERT_FALSE(manager->IsUpdatePending(window));
  const bool combined = Combine(TestImages::Make<unsigned char>(8, 8, 4, Proposal),
                                TestImages::Make<unsigned char>(8, 8, 4, Liver),
                                TestImages::Make<unsigned char>(8, 8, 4, Margin));
  const bool pending = manager->IsUpdatePending(window);
  // The window is removed from the singleton manager before the checks, so later tests never see
  // it.
  manager->RemoveRenderWindow(window);
  EXPECT_TRUE(combined) << algorithm->GetLastError();
  EXPECT_TRUE(pending);
}

TEST_F(Combination, RefusedInputsLeaveTheNodeAlone)
{
  LogCapture capture;
  Image::Pointer liver = TestImages::Make<unsigned char>(8, 8, 4, Liver);
  Image::Pointer margin = TestImages::Make<unsigned char>(8, 8, 4, Margin);

  EXPECT_FALSE(Combine(TestImages::Make<float>(8, 8, 4, Proposal), liver, margin));
  EXPECT_EQ(algorithm->GetLastError(),
            "Pixel type float is not in (int)( unsigned int)( short)( unsigned short)( char)( unsigned char)");
  EXPECT_EQ(proposalNode->GetData(), originalData.GetPointer());

  // Another voxel grid: other extents, or the same extents placed elsewhere.
  Image::Pointer proposal = TestImages::Make<unsigned char>(8, 8, 4, Proposal);
  // A margin with 3 slices instead of 4 has different extents and must be refused.
  EXPECT_FALSE(Combine(proposal, liver, TestImages::Make<unsigned char>(8, 8, 3, Margin)));
  EXPECT_EQ(proposalNode->GetData(), originalData.GetPointer());
  Image::Pointer shifted = TestImages::Make<unsigned char>(8, 8, 4, Liver);
  // The extents match, but a spacing of 2 places the voxels elsewhere in space. The refusal
  // message names the physical space.
  shifted->SetSpacing(TestImages::MakeVector(2.0, 2.0, 2.0));
  EXPECT_FALSE(Combine(proposal, shifted, margin));
  EXPECT_NE(algorithm->GetLastError().find("same physical space"), std::string::npos) << algorithm->GetLastError();
  EXPECT_EQ(proposalNode->GetData(), originalData.GetPointer());
  // After refused runs no result image is kept.
  EXPECT_EQ(algorithm->GetResultImage(), nullptr);
}

TEST_F(Combination, ParametersAndReadiness)
{
  EXPECT_EQ(algorithm->GetNameOfClass(), std::string("CombineResectionProposalAndMarginAlgorithm"));
  EXPECT_FALSE(algorithm->IsTriggerParameter("Input"));
  for (const char * name : { "Proposal", "Liver", "Margin", "Proposal node" })
  {
    EXPECT_TRUE(algorithm->HasParameter(name)) << name;
    EXPECT_EQ(algorithm->GetPointerParameter<itk::Object>(name), nullptr) << name;
  }
  EXPECT_FALSE(algorithm->ReadyToRun());
  EXPECT_FALSE(algorithm->Run());

  Image::Pointer image = TestImages::Make<unsigned char>(4, 4, 4, Liver);
  // Setting "Input" is not a trigger, so no run starts.
  algorithm->SetPointerParameter("Input", image); // starts nothing
  EXPECT_FALSE(algorithm->IsRunning());

  algorithm->SetPointerParameter("Proposal", image);
  algorithm->SetPointerParameter("Margin", image);
  algorithm->SetPointerParameter("Proposal node", proposalNode);
  // Storing a plain value under "Liver" makes ReadyToRun throw std::invalid_argument, because the
  // pointer parameter can no longer be found.
  algorithm->SetParameter("Liver", 3);
  try
  {
    algorithm->ReadyToRun();
    ADD_FAILURE() << "no exception for a missing \"Liver\"";
  }
  catch (const std::invalid_argument & e)
  {
    EXPECT_STREQ(e.what(), "There is no parameter \"Liver\"");
  }
  algorithm->SetPointerParameter("Liver", image);
  EXPECT_TRUE(algorithm->ReadyToRun());
  // An image stored under "Proposal node" is not a node, so the algorithm is no longer ready.
  algorithm->SetPointerParameter("Proposal node", image); // no node
  EXPECT_FALSE(algorithm->ReadyToRun());
}
} // namespace
} // namespace vemo
