/*
 * Checks the framework's pipeline and data types using two small test classes: a threshold filter
 * that counts its GenerateData runs, and a source with three sphere outputs. The pipeline tests
 * cover when Update reruns GenerateData, how a missing input is handled, disconnecting and
 * grafting outputs, and which output type each source makes. The remaining tests work on data
 * objects: Surface time steps, bounds and clones; PointSet operations, bounds and nearest-point
 * search; PointLocator on point sets and real liver vertices; and UndoController undo/redo of
 * point operations.
 */
#include <gtest/gtest.h>

#include <array>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>
#include <vtkSphereSource.h>

#include "vemoImageToImageFilter.h"
#include "vemoLogCapture.h"
#include "vemoLookupTableSource.h"
#include "vemoOperationEvent.h"
#include "vemoPointLocator.h"
#include "vemoPointSetSource.h"
#include "vemoSurfaceSource.h"
#include "vemoUndoController.h"

namespace vemo
{
namespace
{
Point3D
MakePoint(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** Sets every voxel above a threshold to 1, the others to 0. */
class ThresholdFilter : public ImageToImageFilter
{
public:
  vemoClassMacro(ThresholdFilter, ImageToImageFilter);
  vemoNewMacro(Self);
  int runs = 0;
  // Set when GenerateData finds no input; in that case the output stays uninitialised.
  bool inputWasMissing = false;

protected:
  void
  GenerateData() override
  {
    ++runs;
    Image * input = this->GetInput();
    if (input == nullptr)
    {
      inputWasMissing = true;
      return;
    }
    Image * output = this->GetOutput();
    // The output takes geometry from the input; the test checks that the spacing of 0.5 carries
    // over. Values above 10 become 1, so 200 gives 1 and 10 gives 0.
    output->Initialize(input);
    const auto * in = static_cast<const unsigned char *>(input->GetData());
    auto * out = static_cast<unsigned char *>(output->GetData());
    for (std::size_t i = 0; i < input->GetSizeInBytes(); ++i)
    {
      out[i] = in[i] > 10 ? 1 : 0;
    }
  }
};

/** Makes three outputs, one sphere each. */
class SpheresSource : public SurfaceSource
{
public:
  vemoClassMacro(SpheresSource, SurfaceSource);
  vemoNewMacro(Self);

protected:
  SpheresSource()
  {
    // Output 0 comes from SurfaceSource; the loop adds outputs 1 and 2.
    this->SetNumberOfIndexedOutputs(3);
    for (unsigned int i = 1; i < 3; ++i)
    {
      this->SetNthOutput(i, this->MakeOutput(i));
    }
  }
  void
  GenerateData() override
  {
    for (unsigned int i = 0; i < 3; ++i)
    {
      auto sphere = vtkSmartPointer<vtkSphereSource>::New();
      // Output i is a sphere of radius i + 1 about the origin, so its z-bounds maximum is i + 1.
      sphere->SetRadius(i + 1.0);
      sphere->Update();
      this->GetOutput(i)->SetVtkPolyData(sphere->GetOutput());
    }
  }
};

TEST(Pipeline, UpdateRunsGenerateDataOnlyWhenSomethingChanged)
{
  auto input = Image::New();
  const unsigned int dims[] = { 4, 4, 4 };
  input->Initialize(MakePixelType<unsigned char>(), 3, dims);
  // Voxel 5 is the only one above the threshold, so it is the only 1 in the output.
  static_cast<unsigned char *>(input->GetData())[5] = 200;
  Vector3D spacing(0.5);
  input->SetSpacing(spacing);

  auto filter = ThresholdFilter::New();
  filter->SetInput(input);
  filter->Update();
  EXPECT_EQ(filter->runs, 1);
  Image::Pointer output = filter->GetOutput();
  ASSERT_TRUE(output->IsInitialized());
  EXPECT_EQ(static_cast<unsigned char *>(output->GetData())[5], 1);
  EXPECT_EQ(output->GetGeometry()->GetSpacing(), spacing);

  // Nothing changed, so Update does not rerun. Marking the input modified makes the next Update
  // run again.
  filter->Update();
  EXPECT_EQ(filter->runs, 1);
  input->Modified();
  filter->Update();
  EXPECT_EQ(filter->runs, 2);

  // A disconnected output stays with the caller; the filter makes a new one.
  output->DisconnectPipeline();
  // After disconnecting, the filter hands out a fresh output. The old one keeps its data even
  // after the filter is released.
  EXPECT_NE(filter->GetOutput(), output.GetPointer());
  ASSERT_NE(filter->GetOutput(), nullptr);
  filter = nullptr;
  EXPECT_EQ(static_cast<unsigned char *>(output->GetData())[5], 1);
}

TEST(Pipeline, MissingInputIsLeftToTheFilter)
{
  auto filter = ThresholdFilter::New();
  // With no input, Update does not throw. GenerateData still runs and handles the missing input
  // itself; an input index beyond those set also reads as null.
  EXPECT_NO_THROW(filter->Update());
  EXPECT_TRUE(filter->inputWasMissing);
  EXPECT_EQ(filter->GetInput(), nullptr);
  EXPECT_EQ(filter->GetInput(3), nullptr);
  EXPECT_FALSE(filter->GetOutput()->IsInitialized());
}

TEST(Pipeline, SourcesMakeOutputsOfTheirType)
{
  auto spheres = SpheresSource::New();
  spheres->Update();
  ASSERT_EQ(spheres->GetNumberOfOutputs(), 3u);
  for (unsigned int i = 0; i < 3; ++i)
  {
    ASSERT_NE(spheres->GetOutput(i), nullptr);
    EXPECT_NEAR(spheres->GetOutput(i)->GetGeometry()->GetBounds()[5], i + 1.0, 1e-6);
  }
  // Any output name, indexed or not, gives a Surface from this source.
  EXPECT_STREQ(spheres->MakeOutput("_2")->GetNameOfClass(), "Surface");
  EXPECT_STREQ(spheres->MakeOutput("Primary")->GetNameOfClass(), "Surface");
  EXPECT_STREQ(PointSetSource::New()->GetOutput()->GetNameOfClass(), "PointSet");
  EXPECT_STREQ(LookupTableSource::New()->GetOutput()->GetNameOfClass(), "LookupTable");
  EXPECT_STREQ(ImageSource::New()->GetOutput()->GetNameOfClass(), "Image");

  // Grafting shares the voxels of another image.
  auto source = ImageSource::New();
  auto image = Image::New();
  const unsigned int dims[] = { 2, 2 };
  image->Initialize(MakePixelType<int>(), 2, dims);
  // Grafting makes the source's output use the same voxel buffer, so the data pointers are equal.
  source->GraftOutput(image);
  EXPECT_EQ(source->GetOutput()->GetData(), image->GetData());
}

TEST(Surface, TimeStepsBoundsAndClones)
{
  auto surface = Surface::New();
  EXPECT_FALSE(surface->IsInitialized());
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  sphere->SetCenter(10, 20, 30);
  sphere->SetRadius(2);
  sphere->Update();
  // Setting step 2 grows the surface to 3 time steps, with steps 0 and 1 left empty. A step beyond
  // the last gives nullptr.
  surface->SetVtkPolyData(sphere->GetOutput(), 2);
  EXPECT_EQ(surface->GetTimeSteps(), 3u);
  EXPECT_TRUE(surface->IsEmpty(0));
  EXPECT_FALSE(surface->IsEmpty(2));
  EXPECT_EQ(surface->GetVtkPolyData(5), nullptr);
  // The z minimum is centre 30 − radius 2 = 28.
  EXPECT_NEAR(surface->GetGeometry(2)->GetBounds()[4], 28.0, 1e-6);

  // Changing the poly data in place shows after UpdateOutputInformation.
  vtkPolyData * polyData = surface->GetVtkPolyData(2);
  double p[3];
  polyData->GetPoints()->GetPoint(0, p);
  p[0] = 100.0;
  polyData->GetPoints()->SetPoint(0, p);
  // Both the points and the poly data are marked modified, and UpdateOutputInformation then
  // recomputes the bounds, so the x maximum becomes 100.
  polyData->GetPoints()->Modified();
  polyData->Modified();
  surface->UpdateOutputInformation();
  EXPECT_NEAR(surface->GetGeometry(2)->GetBounds()[1], 100.0, 1e-6);

  // The clone holds its own poly data (a different pointer) with the same number of points.
  Surface::Pointer clone = surface->Clone();
  ASSERT_NE(clone->GetVtkPolyData(2), nullptr);
  EXPECT_NE(clone->GetVtkPolyData(2), polyData);
  EXPECT_EQ(clone->GetVtkPolyData(2)->GetNumberOfPoints(), polyData->GetNumberOfPoints());
}

TEST(PointSet, OperationsTable)
{
  LogCapture capture;
  auto points = PointSet::New();
  struct Step
  {
    OperationType type;
    Point3D point;
    int index;
    bool selected;
    int expectedSize;
    int expectedSelected;
  };
  // Trace: index −1 takes the smallest free index, first 0; index 5 is inserted selected; the next
  // −1 takes 1. Deselecting 5 leaves no selection, and selecting 1 makes 1 selected. The move puts
  // point 1 at (0, 7, 0), and removing 0 leaves points 1 and 5. The two operations on the missing
  // point 42 change nothing.
  const Step steps[] = {
    { OpINSERT, MakePoint(0, 0, 0), -1, false, 1, -1 }, // smallest free index: 0
    { OpINSERT, MakePoint(10, 0, 0), 5, true, 2, 5 },
    { OpINSERT, MakePoint(20, 0, 0), -1, false, 3, 5 }, // smallest free index: 1
    { OpDESELECTPOINT, MakePoint(0, 0, 0), 5, false, 3, -1 },
    { OpSELECTPOINT, MakePoint(0, 0, 0), 1, true, 3, 1 },
    { OpMOVE, MakePoint(0, 7, 0), 1, true, 3, 1 },
    { OpREMOVE, MakePoint(0, 0, 0), 0, false, 2, 1 },
    { OpMOVE, MakePoint(1, 1, 1), 42, false, 2, 1 }, // missing point: warning, no change
    { OpREMOVE, MakePoint(0, 0, 0), 42, false, 2, 1 },
  };
  for (const Step & step : steps)
  {
    PointOperation operation(step.type, step.point, step.index, step.selected);
    points->ExecuteOperation(&operation);
    EXPECT_EQ(points->GetSize(), step.expectedSize) << step.type;
    EXPECT_EQ(points->SearchSelectedPoint(), step.expectedSelected) << step.type;
  }
  EXPECT_EQ(points->GetPoint(1), MakePoint(0, 7, 0));
  EXPECT_THROW(points->GetPoint(0), itk::ExceptionObject);
  EXPECT_EQ(points->GetFreeIndex(), 0);
  // Point 0 was removed, so 0 is free again and GetPoint(0) throws. Only point 1 is selected.
  EXPECT_EQ(points->GetNumberOfSelected(), 1);

  // Bounds follow the points.
  EXPECT_DOUBLE_EQ(points->GetGeometry()->GetBounds()[1], 10.0);
  EXPECT_DOUBLE_EQ(points->GetGeometry()->GetBounds()[3], 7.0);

  // Operations of other time steps grow the point set.
  PointOperation later(OpINSERT, MakePoint(1, 2, 3), 0, false, 2);
  points->ExecuteOperation(&later);
  EXPECT_EQ(points->GetTimeSteps(), 3u);
  EXPECT_EQ(points->GetSize(2), 1);
  EXPECT_EQ(points->GetSize(1), 0);
  EXPECT_EQ(points->GetSize(9), 0);

  Operation other(OpINSERT);
  points->ExecuteOperation(&other); // not a point operation: warning only
  EXPECT_EQ(points->GetSize(), 2);
  EXPECT_TRUE(capture.HasWarning("cannot move the missing point 42"));
  EXPECT_TRUE(capture.HasWarning("Operation is not of type vemo::PointOperation!"));
  EXPECT_THROW(points->InsertPoint(-1, MakePoint(0, 0, 0)), itk::ExceptionObject);
}

TEST(PointSet, BoundsFollowEveryInsertion)
{
  auto points = PointSet::New();
  struct Step
  {
    int index;
    Point3D point;
    std::array<double, 6> bounds;
  };
  // Replacing point 1 with (0, 4, 4) drops the old −4 and 5. With points (1, 2, 3), (0, 4, 4) and
  // (0, 3, 9), x runs from 0 to 1 and y from 2 to 4.
  const Step steps[] = {
    { 0, MakePoint(1, 2, 3), { 1, 1, 2, 2, 3, 3 } },
    { 1, MakePoint(-4, 5, 3), { -4, 1, 2, 5, 3, 3 } }, // a new point widens
    { 2, MakePoint(0, 3, 9), { -4, 1, 2, 5, 3, 9 } },
    { 1, MakePoint(0, 4, 4), { 0, 1, 2, 4, 3, 9 } },     // a replaced point may shrink them
    { 7, MakePoint(0.5, 2.5, 5), { 0, 1, 2, 4, 3, 9 } }, // inside: unchanged
  };
  for (const Step & step : steps)
  {
    points->InsertPoint(step.index, step.point);
    const auto bounds = points->GetGeometry()->GetBounds();
    for (unsigned int i = 0; i < 6; ++i)
    {
      EXPECT_DOUBLE_EQ(bounds[i], step.bounds[i]) << "point " << step.index << ", bound " << i;
    }
  }
  // Removing point 2 at z = 9 leaves point 7 at z = 5 as the highest point.
  points->RemovePoint(2);
  EXPECT_DOUBLE_EQ(points->GetGeometry()->GetBounds()[5], 5.0);
}

TEST(PointSet, SearchNearestWithinDistanceAndLocator)
{
  auto points = PointSet::New();
  points->InsertPoint(3, MakePoint(0, 0, 0));
  points->InsertPoint(7, MakePoint(5, 0, 0));
  points->InsertPoint(9, MakePoint(0, 6, 0));
  // From (3, 0, 0), point 7 is 2 away, point 3 is 3 away and point 9 is √45 ≈ 6.7 away. The
  // nearest point within the distance wins, and a distance of exactly 2 still counts.
  EXPECT_EQ(points->SearchPoint(MakePoint(3, 0, 0), 7.0), 7);
  EXPECT_EQ(points->SearchPoint(MakePoint(3, 0, 0), 2.0), 7); // exactly at the distance counts
  EXPECT_EQ(points->SearchPoint(MakePoint(3, 0, 0), 1.9), -1);
  EXPECT_EQ(points->SearchPoint(MakePoint(3, 0, 0), 7.0, 4), -1);

  auto locator = PointLocator::New();
  PointLocator::IdType id = 0;
  PointLocator::DistanceType distance = -1;
  // With no points set, the search fails and sets id to −1.
  EXPECT_FALSE(locator->FindClosestPointAndDistance(MakePoint(0, 0, 0), &id, &distance));
  EXPECT_EQ(id, -1);
  locator->SetPoints(points);
  ASSERT_TRUE(locator->FindClosestPointAndDistance(MakePoint(0.5, 5, 0), &id, &distance));
  // The ids are the point set's indices, so 9 is returned; (0.5, 5, 0) is √1.25 from (0, 6, 0).
  EXPECT_EQ(id, 9);
  EXPECT_NEAR(distance, std::sqrt(0.25 + 1.0), 1e-12);
  locator->SetPoints(points->GetPositions());
  // Given bare positions, the ids are their zero-based order: (5, 0, 0) was the second position,
  // so the answer is 1.
  EXPECT_EQ(locator->FindClosestPoint(MakePoint(4, 1, 0)), 1);
}

TEST(PointLocator, RealLiverSurfaceVertices)
{
  const std::string path = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/liver.vtk";
  auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
  reader->SetFileName(path.c_str());
  // Opening the file only tests that it exists; it is closed again before Update reads it.
  if (!reader->OpenVTKFile())
  {
    GTEST_SKIP() << "example data not found: " << path;
  }
  reader->CloseVTKFile();
  reader->Update();
  vtkPolyData * liver = reader->GetOutput();
  ASSERT_GT(liver->GetNumberOfPoints(), 1000);

  auto surface = Surface::New();
  surface->SetVtkPolyData(liver);
  double bounds[6];
  liver->GetBounds(bounds);
  for (unsigned int i = 0; i < 6; ++i)
  {
    EXPECT_DOUBLE_EQ(surface->GetGeometry()->GetBounds()[i], bounds[i]);
  }

  auto locator = PointLocator::New();
  locator->SetPoints(liver->GetPoints());
  for (vtkIdType i : { vtkIdType(0), liver->GetNumberOfPoints() / 2, liver->GetNumberOfPoints() - 1 })
  {
    Point3D vertex;
    liver->GetPoint(i, vertex.GetDataPointer());
    PointLocator::IdType id = -1;
    PointLocator::DistanceType distance = -1;
    ASSERT_TRUE(locator->FindClosestPointAndDistance(vertex, &id, &distance));
    EXPECT_DOUBLE_EQ(distance, 0.0);
    Point3D found;
    liver->GetPoint(id, found.GetDataPointer());
    // The coordinates are compared, not the ids, so a different vertex at the same position also
    // passes.
    EXPECT_EQ(found, vertex);
  }
}

TEST(UndoController, UndoRedoOfPointOperations)
{
  auto controller = UndoController::New();
  PointSet::Pointer points = PointSet::New();
  // Each event pairs an insert with its removal as the undo. Executing the event applies the
  // insert at once.
  auto insert = [&](int index, double x)
  {
    controller->ExecuteOperationEvent(
      std::make_unique<OperationEvent>(points,
                                       std::make_unique<PointOperation>(OpINSERT, MakePoint(x, 0, 0), index),
                                       std::make_unique<PointOperation>(OpREMOVE, MakePoint(x, 0, 0), index),
                                       "insert"));
  };
  insert(0, 1.0);
  insert(1, 2.0);
  EXPECT_EQ(points->GetSize(), 2);
  EXPECT_EQ(controller->GetUndoDescription(), "insert");

  EXPECT_TRUE(controller->Undo());
  EXPECT_EQ(points->GetSize(), 1);
  EXPECT_TRUE(controller->Redo());
  EXPECT_EQ(points->GetSize(), 2);
  // Nothing is left to redo after the single undo has been redone.
  EXPECT_FALSE(controller->Redo());

  EXPECT_TRUE(controller->Undo());
  // After the undo, the new step replaces the redo entry. The undo list then holds insert 0 and
  // insert 5.
  insert(5, 3.0); // a new step forgets what could be redone
  EXPECT_FALSE(controller->CanRedo());
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 2u);

  // The recorded events keep their destination alive.
  PointSet * raw = points;
  // Only the controller now refers to the point set. Undo still works on it, which shows that
  // recorded events hold their destination.
  points = nullptr;
  EXPECT_TRUE(controller->Undo());
  EXPECT_EQ(raw->GetSize(), 1);
  controller->Clear();
  EXPECT_FALSE(controller->Undo());

  // An event without a destination is rejected with std::invalid_argument.
  EXPECT_THROW(OperationEvent(nullptr, std::make_unique<Operation>(1), std::make_unique<Operation>(2)),
               std::invalid_argument);
}
} // namespace
} // namespace vemo
