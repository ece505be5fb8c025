/*
 * Tests LoadingProgress, a progress that a Scope makes current so that the static Report calls
 * reach it. Each report is mapped into the share of the whole that the nested scopes give it, is
 * clamped, never moves the fraction back, and raises a progress event only when the fraction
 * grows. Watcher records the fraction at each event and can cancel on the first one. Once the
 * progress is cancelled, a report made under its scope throws itk::ProcessAborted. The series
 * fixture writes a small DICOM series so that a whole DataNodeFactory read can be watched and
 * cancelled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <itkCommand.h>
#include <itkEventObject.h>

#include "vemoDataNodeFactory.h"
#include "vemoDicomTestSeries.h"
#include "vemoImage.h"
#include "vemoLoadingProgress.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
/** Counts the progress events of a progress and, when asked, cancels it at the first. */
struct Watcher
{
  // The callback reads the fraction from the caller, so each entry is the value after the move
  // that raised the event. The cancel flag is read at each event, so it can be changed after
  // construction.
  explicit Watcher(LoadingProgress * progress, bool cancelAtFirst = false)
  {
    command = itk::CStyleCommand::New();
    command->SetClientData(this);
    command->SetCallback(
      [](itk::Object * caller, const itk::EventObject &, void * data)
      {
        // The data pointer is this Watcher, set by SetClientData above, so the Watcher must stay
        // alive while the progress can still raise events.
        auto * self = static_cast<Watcher *>(data);
        auto * progress = static_cast<LoadingProgress *>(caller);
        self->fractions.push_back(progress->GetFraction());
        if (self->cancel)
        {
          progress->Cancel();
        }
      });
    cancel = cancelAtFirst;
    progress->AddObserver(itk::ProgressEvent(), command);
  }
  itk::CStyleCommand::Pointer command;
  bool cancel = false;
  std::vector<double> fractions;
};

TEST(LoadingProgressTest, ReportsLandInTheShareOfTheirScope)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    const char * what;
    std::vector<std::pair<double, double>> scopes; ///< outermost first
    double reported;
    double expected; ///< the whole's fraction afterwards
  };
  // Each share maps into the one outside it. Third case: the inner scope gives 0.1 + 0.9 * 0.5 =
  // 0.55 of the outer scope, and the outer scope gives 0.5 + 0.25 * 0.55 = 0.6375 of the whole.
  // Second case: 0.25 + 0.25 * 0.5 = 0.375.
  const std::vector<Case> cases = {
    { "whole", { { 0.0, 1.0 } }, 0.3, 0.3 },
    { "second of four files, half read", { { 0.25, 0.5 } }, 0.5, 0.375 },
    { "decoding share of the third of four files", { { 0.5, 0.75 }, { 0.1, 1.0 } }, 0.5, 0.5 + 0.25 * 0.55 },
    { "above one is clamped", { { 0.0, 0.5 } }, 7.0, 0.5 },
    { "below zero is clamped", { { 0.2, 0.5 } }, -3.0, 0.2 },
    { "a scope's ends out of order give an empty share", { { 0.6, 0.4 } }, 0.9, 0.6 },
    { "NaN moves nothing", { { 0.0, 1.0 } }, nan, 0.0 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto progress = LoadingProgress::New();
    std::vector<std::unique_ptr<LoadingProgress::Scope>> scopes;
    for (const auto & [first, last] : c.scopes)
    {
      // Scopes built later nest inside earlier ones, so the last scope built is the innermost and
      // receives the report.
      scopes.push_back(std::make_unique<LoadingProgress::Scope>(progress, first, last));
    }
    EXPECT_EQ(LoadingProgress::GetCurrent(), progress.GetPointer());
    LoadingProgress::Report(c.reported);
    EXPECT_NEAR(progress->GetFraction(), c.expected, 1e-12);
    // Popping from the back ends the innermost scope first. The standard leaves the order in which
    // a vector destroys its elements unspecified, so clearing the vector could end an outer scope
    // before an inner one.
    while (!scopes.empty())
    {
      scopes.pop_back();
    }
    EXPECT_EQ(LoadingProgress::GetCurrent(), nullptr);
  }
}

TEST(LoadingProgressTest, FractionNeverGoesBackAndEventsComeOnlyWhenItMoves)
{
  auto progress = LoadingProgress::New();
  Watcher watcher(progress);
  const LoadingProgress::Scope scope(progress);
  // Only 0.2, 0.5 and 1.0 raise events. The drops to 0.1 and 0.4 are ignored, and the repeated 0.2
  // and 1.0 do not move the fraction.
  for (const double fraction : { 0.2, 0.1, 0.2, 0.5, 0.4, 1.0, 1.0 })
  {
    LoadingProgress::Report(fraction);
  }
  EXPECT_EQ(watcher.fractions, (std::vector<double>{ 0.2, 0.5, 1.0 }));
}

TEST(LoadingProgressTest, WithoutACurrentProgressReportsDoNothingAndACancelledOneThrows)
{
  auto progress = LoadingProgress::New();
  // Nothing current: no effect, no exception, even when the progress was cancelled.
  progress->Cancel();
  EXPECT_NO_THROW(LoadingProgress::Report(0.5));
  EXPECT_EQ(progress->GetFraction(), 0.0);
  const LoadingProgress::Scope scope(progress);
  // The cancel check comes before the fraction moves, so the fraction stays at 0.0.
  EXPECT_THROW(LoadingProgress::Report(0.5), itk::ProcessAborted);
  EXPECT_EQ(progress->GetFraction(), 0.0);
  // Another thread's scope is not this one's: a second progress in an inner scope.
  auto other = LoadingProgress::New();
  {
    // The inner scope makes other current. Other is not cancelled, so no exception is thrown, and
    // the report lands in other rather than in progress.
    const LoadingProgress::Scope inner(other);
    EXPECT_NO_THROW(LoadingProgress::Report(1.0));
  }
  EXPECT_EQ(other->GetFraction(), 1.0);
  // Ending the inner scope makes the outer progress current again.
  EXPECT_EQ(LoadingProgress::GetCurrent(), progress.GetPointer());
}

class LoadingProgressSeriesTest : public TemporaryDirectoryTest
{
protected:
  /** A CT series of 12 slices of 16 x 12 voxels; voxel values tell the slice. */
  std::string
  WriteSeries()
  {
    TestDicom::SeriesLayout layout;
    layout.columns = 16;
    layout.rows = 12;
    layout.slicePositions.clear();
    for (int k = 0; k < 12; ++k)
    {
      layout.slicePositions.push_back(1.5 * k);
    }
    const std::string folder = this->Path("series");
    // The middle argument is ignored. For example, slice 3 at column 5 holds -1024 + 2 * 35 =
    // -954.
    TestDicom::WriteSeries(folder, layout, [](int x, int, int k) { return -1024.0 + 2.0 * (10 * k + x); });
    return folder;
  }
};

TEST_F(LoadingProgressSeriesTest, ReadingASeriesReportsUpToTheWholeAndCancellingGivesNothing)
{
  const std::string folder = this->WriteSeries();

  // Read to the end: the fraction only grows and reaches the whole.
  {
    auto progress = LoadingProgress::New();
    Watcher watcher(progress);
    auto factory = DataNodeFactory::New();
    factory->SetFileName(folder);
    {
      // The scope ends before the outputs are checked, so nothing after it reports into this
      // progress.
      const LoadingProgress::Scope scope(progress);
      ASSERT_NO_THROW(factory->Update());
    }
    ASSERT_EQ(factory->GetNumberOfOutputs(), 1u);
    const auto * image = dynamic_cast<const Image *>(factory->GetOutput()->GetData());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetDimension(2), 12u);
    ASSERT_FALSE(watcher.fractions.empty());
    EXPECT_TRUE(std::is_sorted(watcher.fractions.begin(), watcher.fractions.end()));
    EXPECT_DOUBLE_EQ(watcher.fractions.back(), 1.0);
  }

  // Cancelled at its first report: the reading stops with an error and gives no node.
  {
    auto progress = LoadingProgress::New();
    // Cancelling at the first event makes the reader's next report throw, which stops Update.
    Watcher watcher(progress, true);
    auto factory = DataNodeFactory::New();
    factory->SetFileName(folder);
    {
      const LoadingProgress::Scope scope(progress);
      try
      {
        factory->Update();
        ADD_FAILURE() << "a cancelled reading gave a result";
      }
      catch (const itk::ExceptionObject & e)
      {
        // Any ITK exception is accepted, but its description must mention the cancelling so that
        // an unrelated read error does not pass.
        EXPECT_NE(std::string(e.GetDescription()).find("cancelled"), std::string::npos) << e.GetDescription();
      }
    }
    EXPECT_EQ(factory->GetNumberOfOutputs(), 0u);
    EXPECT_TRUE(progress->IsCancelled());
    EXPECT_LT(progress->GetFraction(), 1.0);
  }
}
} // namespace
} // namespace vemo
