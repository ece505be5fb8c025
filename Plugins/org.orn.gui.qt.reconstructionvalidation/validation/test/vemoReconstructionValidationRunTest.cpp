/*
 * Tests ReconstructionValidationRun end to end on a small reference folder built in SetUp: one
 * criterion folder with a mapping file, masks, planar reference surfaces, coverage point sets and
 * result files spread over the reference and input folders. RecordingSinks collects everything the
 * run hands to its message, progress and result sinks, and LogCapture collects the log records.
 * Each test runs once or more and checks the report file, the sink calls, the data storage, the
 * progress bar or the files left on disk. Further tests cover the output-folder and dataset-name
 * checks, broken datasets and, when available, a real example dataset.
 */
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkSTLReader.h>

#include "vemoCameraController.h"
#include "vemoDataStorageValidationResults.h"
#include "vemoDistanceColourMap.h"
#include "vemoLogCapture.h"
#include "vemoProgressBar.h"
#include "vemoProgressBarValidationProgress.h"
#include "vemoReconstructionValidationRun.h"
#include "vemoRenderingManager.h"
#include "vemoValidationMessageSink.h"
#include "vemoValidationProgress.h"
#include "vemoValidationResultSink.h"
#include "vemoValidationTestFiles.h"
#include "vemoVtkPropRenderer.h"

namespace
{
namespace fs = std::filesystem;
using vemo::test::WriteTextFile;

/** Records everything a run hands out. */
class RecordingSinks
  : public vemo::ValidationMessageSink
  , public vemo::ValidationProgress
  , public vemo::ValidationResultSink
{
public:
  void
  ShowWarning(const std::string & text) override
  {
    warnings.push_back(text);
  }
  void
  AddStepsToDo(unsigned int steps) override
  {
    stepsToDo.push_back(steps);
  }
  void
  Progress(unsigned int steps) override
  {
    progress.push_back(steps);
  }
  void
  ReconstructionRead(const std::string & name, vtkPoints * points) override
  {
    // Only the name and point count are kept, not the points object.
    reconstructions.emplace_back(name, points->GetNumberOfPoints());
  }
  void
  SurfacesReady(const vemo::ValidationSurfaceNode & reference,
                const vemo::ValidationSurfaceNode & reconstruction) override
  {
    // Copies both node descriptions so tests can inspect them after the run.
    surfaces.emplace_back(reference, reconstruction);
  }
  void
  DatasetValidated(const vemo::ValidationResult & result) override
  {
    results.push_back(result);
  }

  std::vector<std::string> warnings;
  std::vector<unsigned int> stepsToDo;
  std::vector<unsigned int> progress;
  std::vector<std::pair<std::string, vtkIdType>> reconstructions;
  std::vector<std::pair<vemo::ValidationSurfaceNode, vemo::ValidationSurfaceNode>> surfaces;
  std::vector<vemo::ValidationResult> results;
};

const std::string Blood = "Stereo_SD_d_blood";

/** The blood criterion against the plane z = 0, so that every distance is |z|:
 *  blood_1 (ID 1): distances 1, 2, 4; a masked point, a point at the origin and
 *          a point outside the mask image are left out; coverage 2 of 4 points.
 *  blood_2 (ID 2): two points left: skipped silently.
 *  blood_3 (ID 3): distances 150, 160, 170, result file in the input criterion
 *          folder, no coverage file.
 *  blood_missing (ID 4): no result file anywhere.
 *  blood_5 (ID 5): distances 1, 3, 5, 10, result file directly in the input
 *          folder, empty coverage point set. */
class ValidationRun : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    const std::string criterion = m_Reference + "/" + Blood;
    // Columns are criterion, internal ID, ID and name; rows of other criteria are ignored, and the
    // last row, split by a tab, a double space and a CRLF, still reads as blood_5 with ID 5 and
    // internal ID 15.
    WriteTextFile(criterion + "/mapping.csv",
                  "Criterion ID_internal ID Name\n"
                  "Stereo_SD_d_all 7 1 blood_1\n"
                  "Stereo_SD_d_blood 11 1 blood_1\n"
                  "Stereo_SD_d_smoke 9 2 other\n"
                  "Stereo_SD_d_blood 12 2 blood_2\n"
                  "Stereo_SD_d_blood 13 3 blood_3\n"
                  "Stereo_SD_d_blood 14 4 blood_missing\n"
                  "Stereo_SD_d_blood\t15  5\r\nblood_5\n");
    for (const char * name : { "blood_1", "blood_2", "blood_3", "blood_5" })
    {
      // A 10 x 10 evaluation mask excluding pixel (3, 4), where blood_1's point at 3.7, 4.2 falls,
      // and a rectified mask excluding nothing.
      vemo::test::WriteMask(criterion + "/" + name + "/" + name + "_MASK_eval.png", 10, 10, { { 3, 4 } });
      vemo::test::WriteMask(criterion + "/" + name + "/" + name + "_MASK_REC_eval.png", 10, 10);
    }
    // One plane serves as every reference surface, so each distance is |z|.
    const auto plane = vemo::test::PlaneSurface(1000.0);
    for (const char * id : { "1", "2", "3", "5" })
    {
      vemo::test::WriteSurface(ReferenceFile(id, "_CT_cut.stl"), plane);
    }
    // blood_1's kept points are closest to the two CT points near the origin; the far two stay
    // uncovered, giving 2 of 4 = 50 %.
    vemo::test::WritePointSetFile(ReferenceFile("1", "_CT_cut_coverage.mps"),
                                  { { 0, 0, 1 }, { 5, 5, 2 }, { 500, 500, 0 }, { 600, 600, 0 } });
    // An empty coverage set gives blood_5 coverage 0.
    vemo::test::WritePointSetFile(ReferenceFile("5", "_CT_cut_coverage.mps"), {});

    // Rows: kept (distance 1), kept (2), masked pixel, all zero, kept (4), u 12 beyond the 10 wide
    // mask.
    WriteTextFile(criterion + "/blood_1/blood_1_result.xyz",
                  "1 1 0 0 1\n"
                  "2 2 1 0 2\n"
                  "3.7 4.2 9 9 9\n"
                  "6 6 0 0 0\n"
                  "5 5 5 5 4\n"
                  "12 1 7 7 7\n");
    // Only two points survive, too few for a triangle; blood_2 is read but gets no surfaces,
    // result or row.
    WriteTextFile(criterion + "/blood_2/blood_2_result.xyz", "1 1 0 0 1\n2 2 0 0 2\n3 3 0 0 0\n");
    // blood_3's result is found in the input folder's criterion subfolder; its last line has no
    // line break.
    WriteTextFile(m_Input + "/" + Blood + "/blood_3/blood_3_result.xyz", "1 1 0 0 150\n2 2 1 1 -160\n3 3 2 2 170");
    // blood_5's result lies directly in the input folder.
    WriteTextFile(m_Input + "/blood_5_result.xyz", "1 1 0 0 10\n2 2 0 0 1\n3 3 0 0 5\n4 4 0 0 -3\n");
  }

  // For example id "1" and suffix "_CT_cut.stl" give
  // reference/Stereo_SD_d_blood/Stereo_SD_d_blood_1/Stereo_SD_d_blood_1_CT_cut.stl.
  std::string
  ReferenceFile(const std::string & id, const std::string & suffix) const
  {
    const std::string name = Blood + "_" + id;
    return m_Reference + "/" + Blood + "/" + name + "/" + name + suffix;
  }

  std::string
  ReportPath() const
  {
    // One report per criterion, named after it, directly in the output folder.
    return m_Output + "/results_" + Blood + ".csv";
  }

  /** Runs with the recording sinks, or with the given result sink and progress instead. */
  bool
  Run(const std::string & reference,
      bool rectified = false,
      bool saveSurfaces = false,
      vemo::ValidationResultSink * results = nullptr,
      vemo::ValidationProgress * progress = nullptr)
  {
    auto run = vemo::ReconstructionValidationRun::New();
    run->SetInputPath(m_Input);
    run->SetReferencePath(reference);
    run->SetOutputPath(m_Output);
    run->SetRectified(rectified);
    run->SetSaveSurfaces(saveSurfaces);
    // The message sink is always the recorder, so warnings are recorded even when results or
    // progress go elsewhere.
    run->SetMessageSink(&m_Sinks);
    run->SetProgress(progress ? progress : &m_Sinks);
    run->SetResultSink(results ? results : &m_Sinks);
    return run->Run();
  }

  // Declared before the paths because members initialise in declaration order and the paths are
  // built from the folder.
  vemo::test::TemporaryFolder m_Folder;
  const std::string m_Reference = m_Folder / "reference";
  const std::string m_Input = m_Folder / "input";
  const std::string m_Output = m_Folder / "output";
  RecordingSinks m_Sinks;
  vemo::LogCapture m_Log;
};

// Rows only for IDs 1, 3 and 5. For ID 1 the distances 1, 2, 4 give mean 7 / 3 = 2.33333,
// population SD sqrt(14 / 9) = 1.24722 and RMS sqrt(21 / 3) = 2.64575. The no_blood block holds
// blood_1's figures alone; the with_blood block spans blood_3 and blood_5.
const std::string ExpectedReport =
  "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n"
  "1;11;2.33333;1.24722;2.64575;2;4;1;3;50\n"
  "3;13;160;8.16497;160.208;160;170;150;3;0\n"
  "5;15;4.75;3.34477;5.80947;4;10;1;4;0\n"
  "\nOverallStatistic_no_blood;Mean;SD;RMS;Median;Lower_quartile;Upper_quartile;Min;Max"
  "\nRMS;2.64575;0;2.64575;2.64575;2.64575;2.64575;2.64575;2.64575"
  "\nMedian;2;0;2;2;2;2;2;2"
  "\n#Points;3;0;3;3;3;3;3;3"
  "\nCoverage;50;0;50;50;50;50;50;50"
  "\n"
  "\nOverallStatistic_with_blood;Mean;SD;RMS;Median;Lower_quartile;Upper_quartile;Min;Max"
  "\nRMS;83.0088;77.1994;113.359;83.0088;83.0088;83.0088;5.80947;160.208"
  "\nMedian;82;78;113.172;82;82;82;4;160"
  "\n#Points;3.5;0.5;3.53553;3.5;3.5;3.5;3;4"
  "\nCoverage;0;0;0;0;0;0;0;0"
  "\n"
  "\n";

TEST_F(ValidationRun, WritesTheReportOfACriterion)
{
  EXPECT_TRUE(Run(m_Reference));
  EXPECT_EQ(vemo::test::ReadTextFile(ReportPath()), ExpectedReport);
  EXPECT_TRUE(m_Sinks.warnings.empty());
  EXPECT_TRUE(m_Log.HasLog("Found 1 valid folders with 8 reconstructions."));
  EXPECT_TRUE(m_Log.HasLog("blood_missing_result.xyz cannot be found"));
  for (const char * name : { "blood_1", "blood_3", "blood_5" })
  {
    EXPECT_TRUE(m_Log.HasLog(std::string("Validation of ") + name + "_result.xyz is completed")) << name;
  }
  // blood_2 is dropped before any validation line is logged for it.
  EXPECT_FALSE(m_Log.HasLog("Validation of blood_2_result.xyz"));
  EXPECT_TRUE(m_Log.HasLog(std::string(56, '!')));
  // Every record is Info, including the missing result file: a missing file is not logged as an
  // error.
  for (const auto & record : m_Log.LogRecords())
  {
    EXPECT_EQ(record.level, vemo::Logger::Level::Info) << record.message;
  }
}

TEST_F(ValidationRun, ReportsProgressPerMappingEntry)
{
  Run(m_Reference);
  EXPECT_EQ(m_Sinks.stepsToDo, std::vector<unsigned int>{ 8 });
  // One step per entry of this criterion (five), then a final 10000, which the progress bar test
  // shows ends exactly at the total.
  EXPECT_EQ(m_Sinks.progress, (std::vector<unsigned int>{ 1, 1, 1, 1, 1, 10000 }));
}

TEST_F(ValidationRun, HandsOutKeptPointsAndSurfaces)
{
  Run(m_Reference);
  // blood_2 is still handed out as read, with its two kept points, though nothing follows for it.
  EXPECT_EQ(m_Sinks.reconstructions,
            (std::vector<std::pair<std::string, vtkIdType>>{
              { "blood_1", 3 }, { "blood_2", 2 }, { "blood_3", 3 }, { "blood_5", 4 } }));
  ASSERT_EQ(m_Sinks.surfaces.size(), 3u);
  const auto & [reference, reconstruction] = m_Sinks.surfaces[0];
  EXPECT_EQ(reference.name, "blood_1_reference");
  // The planar reference surface has two cells.
  EXPECT_EQ(reference.surface->GetVtkPolyData()->GetNumberOfCells(), 2);
  EXPECT_FALSE(reference.visible);
  EXPECT_EQ(reference.opacity, std::optional<float>(0.5f));
  EXPECT_EQ(reference.color, (std::optional<std::array<float, 3>>{ vemo::DistanceColourMap::ReferenceColour }));
  EXPECT_FALSE(reference.scalarColours);
  EXPECT_EQ(reconstruction.name, "blood_1_reconstruction");
  EXPECT_EQ(reconstruction.surface->GetVtkPolyData()->GetNumberOfPoints(), 3);
  EXPECT_EQ(reconstruction.surface->GetVtkPolyData()->GetNumberOfPolys(), 1); // three kept points: one triangle
  EXPECT_FALSE(reconstruction.visible);
  EXPECT_FALSE(reconstruction.opacity.has_value());
  EXPECT_FALSE(reconstruction.color.has_value());
  EXPECT_TRUE(reconstruction.scalarColours);
  EXPECT_EQ(m_Sinks.surfaces[2].second.name, "blood_5_reconstruction");
  EXPECT_EQ(m_Sinks.surfaces[2].second.surface->GetVtkPolyData()->GetNumberOfPoints(), 4);

  // One result per compared dataset, with the report's numbers.
  ASSERT_EQ(m_Sinks.results.size(), 3u);
  const char * const names[] = { "blood_1", "blood_3", "blood_5" };
  const int ids[] = { 1, 3, 5 };
  for (std::size_t i = 0; i < 3; ++i)
  {
    EXPECT_EQ(m_Sinks.results[i].criterion, Blood);
    EXPECT_EQ(m_Sinks.results[i].datasetName, names[i]);
    EXPECT_EQ(m_Sinks.results[i].data.id, ids[i]);
    EXPECT_EQ(m_Sinks.results[i].reportPath, ReportPath());
  }
  // blood_1: distances 1, 2, 4 (mean 7/3, population SD sqrt(14/9)), coverage 2 of 4.
  const vemo::ValidationData & first = m_Sinks.results[0].data;
  EXPECT_NEAR(first.mean, 7.0 / 3.0, 1e-6);
  EXPECT_NEAR(first.sd, std::sqrt(14.0 / 9.0), 1e-6);
  EXPECT_EQ(first.median, 2.0);
  EXPECT_EQ(first.numberOfPoints, 3);
  EXPECT_FLOAT_EQ(first.coverage, 50.0f);
}

TEST_F(ValidationRun, ColoursTheReconstructedPointsByTheirDistance)
{
  Run(m_Reference);
  ASSERT_EQ(m_Sinks.surfaces.size(), 3u);
  // blood_5: points at z = 10, 1, 5, -3 above the plane z = 0; the 95th
  // percentile of the distances is 10 mm, the top of the scale.
  vtkPolyData * surface = m_Sinks.surfaces[2].second.surface->GetVtkPolyData();
  // Kept in file order the distances are 10, 1, 5, 3; point 0 at 10 mm sits at the scale top, so
  // the checks at the end expect full red there.
  EXPECT_EQ(m_Sinks.results[2].colourScaleMaximum, 10.0);
  vtkDataArray * distances = surface->GetPointData()->GetArray("distance [mm]");
  vtkDataArray * colours = surface->GetPointData()->GetScalars();
  ASSERT_NE(distances, nullptr);
  ASSERT_NE(colours, nullptr);
  ASSERT_EQ(colours->GetNumberOfComponents(), 3);
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
  {
    const double distance = std::abs(surface->GetPoint(i)[2]);
    EXPECT_NEAR(distances->GetComponent(i, 0), distance, 1e-5) << i;
    const auto expected = vemo::DistanceColourMap::ColourOf(distance, 10.0);
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(colours->GetComponent(i, c), expected[c]) << i << " " << c;
    }
  }
  // The farthest point is red, the nearest nearly green.
  EXPECT_EQ(colours->GetComponent(0, 0), 220);
  EXPECT_EQ(colours->GetComponent(0, 1), 0);
  // Point 1 at 1 mm is a tenth of the way up the scale, so its green still exceeds its red.
  EXPECT_LT(colours->GetComponent(1, 0), colours->GetComponent(1, 1));
}

TEST_F(ValidationRun, PutsSurfacesIntoTheDataStorage)
{
  auto storage = vemo::DataStorage::New();
  // An existing node of a result name keeps its place, parent and properties and only gets new data.
  auto parent = vemo::DataNode::New();
  parent->SetName("case");
  storage->Add(parent);
  auto existing = vemo::DataNode::New();
  existing->SetName("blood_3_reconstruction");
  existing->SetBoolProperty("binary", true);
  existing->SetIntProperty("layer", 4);
  storage->Add(existing, parent);

  vemo::DataStorageValidationResults results(storage);
  EXPECT_EQ(results.GetCurrentReconstruction(), nullptr);
  // A view (without display: initialising marks it and places its camera).
  auto view = vemo::VtkPropRenderer::New("validation.view");
  Run(m_Reference, false, false, &results);
  Run(m_Reference, false, false, &results); // a second run finds its nodes again

  // Existing nodes keep their places and new nodes follow in dataset order; the second run adds
  // none.
  const char * const names[] = { "case",
                                 "blood_3_reconstruction",
                                 "blood_1_reference",
                                 "blood_1_reconstruction",
                                 "blood_3_reference",
                                 "blood_5_reference",
                                 "blood_5_reconstruction" };
  const auto all = storage->GetAll();
  ASSERT_EQ(all->Size(), std::size(names));
  for (unsigned int i = 0; i < all->Size(); ++i)
  {
    EXPECT_EQ(all->GetElement(i)->GetName(), names[i]);
  }
  EXPECT_EQ(storage->GetNamedNode("blood_3_reconstruction"), existing.GetPointer());
  // The existing node still has exactly one source, its "case" parent.
  EXPECT_EQ(storage->GetSources(existing)->Size(), 1u);
  bool binary = false;
  int layer = 0;
  EXPECT_TRUE(existing->GetBoolProperty("binary", binary) && binary);
  EXPECT_TRUE(existing->GetIntProperty("layer", layer) && layer == 4);
  auto * existingSurface = dynamic_cast<vemo::Surface *>(existing->GetData());
  ASSERT_NE(existingSurface, nullptr);
  // Only its data changed: it now holds blood_3's three kept points.
  EXPECT_EQ(existingSurface->GetVtkPolyData()->GetNumberOfPoints(), 3);

  for (const char * name : { "blood_1", "blood_5" })
  {
    SCOPED_TRACE(name);
    const vemo::DataNode * reference = storage->GetNamedNode(name + std::string("_reference"));
    const vemo::DataNode * reconstruction = storage->GetNamedNode(name + std::string("_reconstruction"));
    ASSERT_TRUE(reference && reconstruction);
    // New reference nodes are added without a parent.
    EXPECT_EQ(storage->GetSources(reference)->Size(), 0u);
    for (const vemo::DataNode * node : { reference, reconstruction })
    {
      bool visible = true;
      EXPECT_TRUE(node->GetBoolProperty("binary", binary) && !binary);
      EXPECT_TRUE(node->GetVisibility(visible) && !visible);
      ASSERT_NE(dynamic_cast<vemo::Surface *>(node->GetData()), nullptr);
    }
    float opacity = 0.0f;
    float color[3] = { 0, 0, 0 };
    bool scalars = false;
    EXPECT_TRUE(reference->GetOpacity(opacity));
    EXPECT_EQ(opacity, 0.5f);
    ASSERT_TRUE(reference->GetColor(color));
    // These equal DistanceColourMap::ReferenceColour, stored as the node colour.
    EXPECT_EQ(std::vector<float>(color, color + 3), (std::vector<float>{ 0.25f, 0.45f, 1.0f }));
    EXPECT_TRUE(reference->GetBoolProperty("scalar visibility", scalars) && !scalars);
    EXPECT_FALSE(reconstruction->GetOpacity(opacity));
    EXPECT_TRUE(reconstruction->GetBoolProperty("scalar visibility", scalars) && scalars);
  }
  EXPECT_EQ(dynamic_cast<vemo::Surface *>(storage->GetNamedNode("blood_1_reference")->GetData())
              ->GetVtkPolyData()
              ->GetNumberOfCells(),
            2);

  // The views show the last reconstruction surface: blood_5's points lie on the z axis from -3 to 10.
  ASSERT_TRUE(view->GetCameraController()->HasViewBounds());
  // Bounds in x, y, z pairs: every blood_5 point has x = y = 0 and z from -3 to 10.
  EXPECT_EQ(view->GetCameraController()->GetViewBounds(), (vemo::CameraController::BoundsType{ 0, 0, 0, 0, -3, 10 }));
  // The run asks for a render rather than rendering at once.
  EXPECT_TRUE(vemo::RenderingManager::GetInstance()->IsUpdatePending(view->GetRenderWindow()));

  // The current reconstruction is the last dataset read: blood_5 with its kept points in file order.
  const vemo::PointSet * current = results.GetCurrentReconstruction();
  ASSERT_NE(current, nullptr);
  ASSERT_EQ(current->GetSize(), 4);
  const double z[] = { 10, 1, 5, -3 };
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(current->GetPoint(i)[2], z[i]) << i;
  }
}

TEST_F(ValidationRun, ShowsProgressOnTheFrameworkProgressBar)
{
  vemo::ProgressBar * bar = vemo::ProgressBar::GetInstance();
  // The bar is a shared instance, so totals left by earlier tests are cleared first.
  bar->Reset();
  std::vector<std::pair<unsigned int, unsigned int>> seen;
  const int handle = bar->AddObserver([&](unsigned int done, unsigned int total) { seen.emplace_back(done, total); });
  vemo::ProgressBarValidationProgress progress;
  Run(m_Reference, false, false, nullptr, &progress);
  bar->RemoveObserver(handle);
  // From 0 of 8, one step per entry, and the final large step ends at 8 of 8 rather than past it.
  EXPECT_EQ(seen,
            (std::vector<std::pair<unsigned int, unsigned int>>{
              { 0, 8 }, { 1, 8 }, { 2, 8 }, { 3, 8 }, { 4, 8 }, { 5, 8 }, { 8, 8 } }));
  // After the run the bar's total is back to 0, so the run removed the steps it added.
  EXPECT_EQ(bar->GetTotalSteps(), 0u);
}

TEST_F(ValidationRun, SecondRunReplacesItsReport)
{
  Run(m_Reference);
  Run(m_Reference);
  // A second run gives the same file: the report is replaced, not appended to.
  EXPECT_EQ(vemo::test::ReadTextFile(ReportPath()), ExpectedReport);
  // A run over changed data replaces the rows too: without blood_3's result
  // its row is gone.
  fs::remove(m_Input + "/" + Blood + "/blood_3/blood_3_result.xyz");
  Run(m_Reference);
  const std::string report = vemo::test::ReadTextFile(ReportPath());
  EXPECT_EQ(report.find("\n3;13;"), std::string::npos) << report;
  // The header is still the first line.
  EXPECT_EQ(report.rfind("ID;ID_internal;"), 0u) << report;
  EXPECT_NE(report.find("\n1;11;"), std::string::npos) << report;
  // Nothing is left of the temporary names.
  std::vector<std::string> names;
  for (const auto & entry : fs::directory_iterator(m_Output))
  {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{ "results_" + Blood + ".csv" });
}

TEST_F(ValidationRun, NothingIsWrittenIntoTheReferenceFolder)
{
  // Sorted recursive listing of every path under the reference folder.
  const auto listing = [this]()
  {
    std::vector<std::string> files;
    for (const auto & entry : fs::recursive_directory_iterator(m_Reference))
    {
      files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::vector<std::string> before = listing();
  // saveSurfaces is on, so the run writes everything it can; all of it must go to the output
  // folder.
  EXPECT_TRUE(Run(m_Reference, false, true));
  EXPECT_EQ(listing(), before);
  EXPECT_TRUE(fs::is_regular_file(ReportPath()));
  EXPECT_TRUE(fs::is_regular_file(m_Output + "/" + Blood + "/blood_1_SURFACE.stl"));
}

TEST_F(ValidationRun, RefusesAnOutputFolderInsideTheReferenceFolder)
{
  fs::create_directories(m_Folder / "links");
  // A link outside the reference folder pointing into it: the check must resolve links, not
  // compare path text.
  fs::create_directory_symlink(m_Reference + "/" + Blood, m_Folder / "links/into_reference");
  WriteTextFile(m_Folder / "a_file", "x");
  struct Case
  {
    std::string reference;
    std::string output;
    std::string warning;
  };
  const std::string inside = "is inside the reference folder";
  // The folder itself, with a trailing slash, a subfolder, a subfolder that does not exist yet, a
  // path back in through "..", a link into it, a new folder under that link, and a plain file.
  const Case cases[] = {
    { m_Reference, m_Reference, inside },
    { m_Reference, m_Reference + "/", inside },
    { m_Reference, m_Reference + "/" + Blood, inside },
    { m_Reference, m_Reference + "/new/results", inside },
    { m_Reference + "/" + Blood, m_Reference + "/" + Blood + "/../" + Blood, inside },
    { m_Reference, m_Folder / "links/into_reference", inside },
    { m_Reference, m_Folder / "links/into_reference/new", inside },
    { m_Reference, m_Folder / "a_file", "is a file, not a folder" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.output);
    m_Sinks.warnings.clear();
    auto run = vemo::ReconstructionValidationRun::New();
    run->SetInputPath(m_Input);
    run->SetReferencePath(c.reference);
    run->SetOutputPath(c.output);
    run->SetMessageSink(&m_Sinks);
    run->SetResultSink(&m_Sinks);
    // The run fails before writing anything, with exactly one warning.
    EXPECT_FALSE(run->Run());
    ASSERT_EQ(m_Sinks.warnings.size(), 1u);
    EXPECT_NE(m_Sinks.warnings[0].find(c.warning), std::string::npos) << m_Sinks.warnings[0];
    // CheckOutputPath returns the same text the run shows as its warning, and an empty string for
    // an acceptable path.
    EXPECT_EQ(vemo::ReconstructionValidationRun::CheckOutputPath(c.reference, c.output), m_Sinks.warnings[0]);
  }
  EXPECT_TRUE(m_Sinks.surfaces.empty());
  for (const auto & entry : fs::recursive_directory_iterator(m_Folder.Path()))
  {
    EXPECT_EQ(entry.path().filename().string().rfind("results_", 0), std::string::npos) << entry.path();
  }
  // The refused "new/results" path was not created on the way.
  EXPECT_FALSE(fs::exists(m_Reference + "/new"));
  // A folder beside the reference, or one whose name only starts like it, is fine.
  EXPECT_EQ(vemo::ReconstructionValidationRun::CheckOutputPath(m_Reference, m_Reference + "_results"), "");
  // Only the reference path given counts: a folder beside the chosen criterion, though inside its
  // parent, is accepted.
  EXPECT_EQ(vemo::ReconstructionValidationRun::CheckOutputPath(m_Reference + "/" + Blood, m_Reference + "/out"), "");
}

TEST(ValidationRunOutput, DefaultsToAFolderBesideTheReference)
{
  vemo::test::TemporaryFolder folder;
  fs::create_directories(folder / "data/Stereo_SD_d_all");
  const std::string beside = folder / "data/Stereo_SD_d_all_validation";
  // The default appends "_validation" to the reference folder's name, with or without a trailing
  // slash.
  EXPECT_EQ(vemo::ReconstructionValidationRun::DefaultOutputPath(folder / "data/Stereo_SD_d_all"), beside);
  EXPECT_EQ(vemo::ReconstructionValidationRun::DefaultOutputPath(folder / "data/Stereo_SD_d_all/"), beside);
  // An empty reference gives an empty default.
  EXPECT_EQ(vemo::ReconstructionValidationRun::DefaultOutputPath(""), "");
  // Each default, including one for a path through "..", passes the output check.
  for (const std::string & reference :
       { folder / "data", folder / "data/Stereo_SD_d_all", folder / "data/x/../Stereo_SD_d_all" })
  {
    const std::string output = vemo::ReconstructionValidationRun::DefaultOutputPath(reference);
    EXPECT_EQ(vemo::ReconstructionValidationRun::CheckOutputPath(reference, output), "") << output;
  }
}

TEST_F(ValidationRun, ChosenCriterionFolderValidatesOnlyThatCriterion)
{
  // A second criterion, which must be left alone when only the blood folder is chosen.
  WriteTextFile(m_Reference + "/Stereo_SD_d_smoke/mapping.csv", "Stereo_SD_d_smoke 1 1 smoke_1\n");
  Run(m_Reference + "/" + Blood);
  EXPECT_EQ(vemo::test::ReadTextFile(ReportPath()), ExpectedReport);
  EXPECT_FALSE(fs::exists(m_Output + "/results_Stereo_SD_d_smoke.csv"));
  EXPECT_TRUE(m_Log.HasLog("Found 1 valid folders with 8 reconstructions."));
}

TEST_F(ValidationRun, RectifiedOptionUsesTheRectifiedMask)
{
  // With blood_1's fourth point, distances 1, 2, 9, 4 give a mean of 16 / 4 = 4, the third field
  // searched for below.
  Run(m_Reference, true);
  // The rectified masks exclude nothing: blood_1 keeps its fourth point (distance 9).
  EXPECT_NE(vemo::test::ReadTextFile(ReportPath()).find("\n1;11;4;"), std::string::npos);
}

TEST_F(ValidationRun, SavesTriangulatedReconstructionsOnRequest)
{
  const std::string saved = m_Output + "/" + Blood + "/blood_1_SURFACE.stl";
  Run(m_Reference);
  // Surfaces are only saved on request.
  EXPECT_FALSE(fs::exists(saved));
  Run(m_Reference, false, true);
  vtkNew<vtkSTLReader> reader;
  reader->SetFileName(saved.c_str());
  reader->Update();
  // blood_1's three kept points give one triangle in the saved file.
  EXPECT_EQ(reader->GetOutput()->GetNumberOfCells(), 1);
  EXPECT_TRUE(fs::exists(m_Output + "/" + Blood + "/blood_5_SURFACE.stl"));
  // blood_2 never reaches triangulation, so nothing is saved for it.
  EXPECT_FALSE(fs::exists(m_Output + "/" + Blood + "/blood_2_SURFACE.stl"));
}

TEST_F(ValidationRun, WarnsWhenNoCriterionIsFound)
{
  // A dataset folder, a missing folder and an empty path all get the same single warning.
  for (const std::string & reference : { m_Reference + "/" + Blood + "/blood_1", m_Folder / "missing", std::string() })
  {
    m_Sinks.warnings.clear();
    EXPECT_FALSE(Run(reference));
    EXPECT_EQ(m_Sinks.warnings,
              std::vector<std::string>{ "No valid input Folders were found. Please select a valid Folder!" })
      << reference;
  }
  EXPECT_FALSE(fs::exists(ReportPath()));
}

TEST_F(ValidationRun, GoesOnAfterAMissingMappingFile)
{
  // A criterion folder without mapping.csv: the run warns, writes a header-only report for it and
  // goes on with the blood criterion.
  fs::create_directories(m_Reference + "/Stereo_SD_d_smoke/smoke_1");
  Run(m_Reference);
  const std::string smokeReport = m_Output + "/results_Stereo_SD_d_smoke.csv";
  EXPECT_EQ(vemo::test::ReadTextFile(smokeReport),
            "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n");
  // The logged path joins its parts with "//", so the expected text does too.
  EXPECT_TRUE(m_Log.HasLog("Path wrong: " + m_Reference + "//Stereo_SD_d_smoke//mapping.csv cannot be found"));
  EXPECT_EQ(m_Sinks.warnings,
            std::vector<std::string>{ "mapping.csv not found! Please select the correct data folder "
                                      "containing the mapping.csv file and data sets, e.g. "
                                      "Stereo_SD_d_all." });
  EXPECT_EQ(vemo::test::ReadTextFile(ReportPath()), ExpectedReport);
}

// One way to damage blood_1, and the text its error log record must contain.
struct BrokenDataset
{
  const char * description;
  const char * logText;
  void (*damage)(const std::string & criterionFolder);
};

class ValidationRunBrokenDataset
  : public ValidationRun
  , public ::testing::WithParamInterface<BrokenDataset>
{
};

TEST_P(ValidationRunBrokenDataset, IsSkippedWithAnErrorLogLine)
{
  // blood_1's row must vanish while blood_3's stays, so one broken dataset does not stop the rest.
  GetParam().damage(m_Reference + "/" + Blood);
  Run(m_Reference);
  const std::string report = vemo::test::ReadTextFile(ReportPath());
  EXPECT_EQ(report.find("\n1;11;"), std::string::npos) << report;
  EXPECT_NE(report.find("\n3;13;"), std::string::npos) << report;
  bool logged = false;
  for (const auto & record : m_Log.LogRecords())
  {
    // Only an Error-level record with the text counts.
    logged |=
      record.level == vemo::Logger::Level::Error && record.message.find(GetParam().logText) != std::string::npos;
  }
  EXPECT_TRUE(logged) << GetParam().description;
}

// Missing and non-PNG masks, a result file ending inside its second point, and reference surfaces
// that are broken text or binary files too short for the triangle counts their headers claim.
INSTANTIATE_TEST_SUITE_P(
  Cases,
  ValidationRunBrokenDataset,
  ::testing::Values(BrokenDataset{ "missing mask",
                                   "blood_1_MASK_eval.png",
                                   [](const std::string & folder)
                                   { fs::remove(folder + "/blood_1/blood_1_MASK_eval.png"); } },
                    BrokenDataset{ "unreadable mask",
                                   "blood_1_MASK_eval.png",
                                   [](const std::string & folder)
                                   { WriteTextFile(folder + "/blood_1/blood_1_MASK_eval.png", "no png"); } },
                    BrokenDataset{ "truncated result file",
                                   "ends inside point 2",
                                   [](const std::string & folder)
                                   { WriteTextFile(folder + "/blood_1/blood_1_result.xyz", "1 1 0 0 1\n2 2 1"); } },
                    BrokenDataset{ "unreadable reference surface",
                                   "Stereo_SD_d_blood_1_CT_cut.stl",
                                   [](const std::string & folder) {
                                     WriteTextFile(folder + "/Stereo_SD_d_blood_1/Stereo_SD_d_blood_1_CT_cut.stl",
                                                   "solid x\nfacet broken\n");
                                   } },
                    BrokenDataset{ "binary reference surface claiming 4294967295 triangles",
                                   "Stereo_SD_d_blood_1_CT_cut.stl",
                                   [](const std::string & folder)
                                   {
                                     WriteTextFile(folder + "/Stereo_SD_d_blood_1/Stereo_SD_d_blood_1_CT_cut.stl",
                                                   std::string(80, 'b') + "\xff\xff\xff\xff" + std::string(100, '\0'));
                                   } },
                    BrokenDataset{ "5 KB binary reference surface claiming 400 million triangles",
                                   "Stereo_SD_d_blood_1_CT_cut.stl",
                                   [](const std::string & folder)
                                   {
                                     WriteTextFile(folder + "/Stereo_SD_d_blood_1/Stereo_SD_d_blood_1_CT_cut.stl",
                                                   std::string(80, 'b') + std::string("\x00\x84\xd7\x17", 4) +
                                                     std::string(5000, '\0'));
                                   } }));

TEST_F(ValidationRun, DatasetFolderLinkedElsewhereIsRefused)
{
  const std::string outside = m_Folder / "outside";
  // Moves blood_1 out of the tree and links it back, so its path inside the reference leads
  // outside.
  fs::rename(m_Reference + "/" + Blood + "/blood_1", outside);
  fs::create_directory_symlink(outside, m_Reference + "/" + Blood + "/blood_1");
  Run(m_Reference, false, true);
  // Nothing is written beside the real folder or for blood_1 in the output, and blood_1 gets no
  // row.
  EXPECT_FALSE(fs::exists(outside + "/blood_1_SURFACE.stl"));
  EXPECT_FALSE(fs::exists(m_Output + "/" + Blood + "/blood_1_SURFACE.stl"));
  EXPECT_EQ(vemo::test::ReadTextFile(ReportPath()).find("\n1;11;"), std::string::npos);
  EXPECT_TRUE(
    m_Log.HasLog("Dataset blood_1 skipped: its folder " + m_Reference + "//" + Blood + "//blood_1 is a symbolic link"));
  // The other datasets are still validated and saved.
  EXPECT_TRUE(fs::exists(m_Output + "/" + Blood + "/blood_5_SURFACE.stl"));
}

TEST_F(ValidationRun, BrokenCoverageFileGivesCoverageZero)
{
  // An unterminated point set file: coverage falls back to 0 while the distance figures stay as in
  // ExpectedReport.
  WriteTextFile(ReferenceFile("1", "_CT_cut_coverage.mps"), "<point_set_file><point_set>");
  Run(m_Reference);
  EXPECT_NE(vemo::test::ReadTextFile(ReportPath()).find("\n1;11;2.33333;1.24722;2.64575;2;4;1;3;0\n"),
            std::string::npos);
  EXPECT_TRUE(m_Log.HasLog("Coverage of blood_1 set to 0"));
}

TEST_F(ValidationRun, MissingReferenceSurfaceSkipsSilently)
{
  // A missing reference surface drops the row without any record above Info.
  fs::remove(ReferenceFile("1", "_CT_cut.stl"));
  Run(m_Reference);
  EXPECT_EQ(vemo::test::ReadTextFile(ReportPath()).find("\n1;11;"), std::string::npos);
  for (const auto & record : m_Log.LogRecords())
  {
    EXPECT_EQ(record.level, vemo::Logger::Level::Info) << record.message;
  }
}

TEST_F(ValidationRun, DatasetNamesCannotLeaveTheFolders)
{
  // Files that an escaping name would reach: reference/escape_result.xyz and its mask.
  const std::string all = m_Reference + "/Stereo_SD_d_all";
  // Names that would leave the criterion folder: a "../" prefix, a bare "..", a path down and
  // twice back up, and backslashes.
  WriteTextFile(all + "/mapping.csv",
                "Stereo_SD_d_all 1 1 ../escape\nStereo_SD_d_all 2 1 ..\n"
                "Stereo_SD_d_all 3 1 sub/../../escape\nStereo_SD_d_all 4 1 ok\\..\\x\n");
  // Files where an escaping name would lead, so using any such name would produce a report row.
  WriteTextFile(m_Reference + "/escape_result.xyz", "1 1 0 0 1\n2 2 0 0 2\n3 3 0 0 3\n");
  vemo::test::WriteMask(m_Reference + "/escape_MASK_eval.png", 10, 10);
  // A reference surface for ID 1 exists, so a missing surface is not what keeps the rows out.
  vemo::test::WriteSurface(all + "/Stereo_SD_d_all_1/Stereo_SD_d_all_1_CT_cut.stl", vemo::test::PlaneSurface(10.0));
  Run(m_Reference);
  // Header-only report: none of the four names was used.
  EXPECT_EQ(vemo::test::ReadTextFile(m_Output + "/results_Stereo_SD_d_all.csv"),
            "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n");
  for (const char * name : { "\"../escape\"", "\"..\"", "\"sub/../../escape\"", "\"ok\\..\\x\"" })
  {
    EXPECT_TRUE(m_Log.HasLog(std::string("The dataset name ") + name)) << name;
  }
}

TEST(ValidationRunNames, AcceptsOnlyPlainFolderNames)
{
  // Dots inside a name are accepted; the refused names are empty, ".", "..", or hold a slash,
  // backslash, NUL or line break.
  for (const char * name : { "Stereo_SD_d_complete_22", "a..b", "..a", "name.with.dots" })
  {
    EXPECT_TRUE(vemo::ReconstructionValidationRun::IsSafeDatasetName(name)) << name;
  }
  for (const std::string & name :
       std::vector<std::string>{ "", ".", "..", "../x", "x/..", "/abs", "a\\b", std::string("a\0b", 3), "a\nb" })
  {
    EXPECT_FALSE(vemo::ReconstructionValidationRun::IsSafeDatasetName(name)) << name;
  }
}

TEST(ValidationRunRealData, ValidatesTheStereoCase)
{
  const fs::path source = fs::path(VEMO_SHARED_DATA_DIR) / "stereo-reconstruction" / "Stereo_SD_d_complete";
  // Without the example data the test is skipped rather than failed.
  if (!fs::is_directory(source))
  {
    GTEST_SKIP() << "example data not available: " << source;
  }
  // The run reads the reference folder as it is and writes only into the output folder.
  vemo::test::TemporaryFolder folder;
  RecordingSinks sinks;
  vemo::LogCapture log;
  auto run = vemo::ReconstructionValidationRun::New();
  run->SetReferencePath(source.string());
  // The input folder does not exist, so every result read comes from the reference folder.
  run->SetInputPath(folder / "nothing");
  run->SetOutputPath(folder / "out");
  run->SetResultSink(&sinks);
  run->SetMessageSink(&sinks);
  ASSERT_TRUE(run->Run());
  EXPECT_TRUE(sinks.warnings.empty());
  EXPECT_FALSE(fs::exists(source / "results_Stereo_SD_d_complete.csv"));
  const std::string report = vemo::test::ReadTextFile(folder / "out/results_Stereo_SD_d_complete.csv");
  std::istringstream lines(report);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  ASSERT_EQ(row.rfind("22;1;", 0), 0u) << report;
  std::vector<double> fields;
  std::istringstream columns(row);
  for (std::string field; std::getline(columns, field, ';');)
  {
    // stod parses each of the ten fields; a non-numeric field throws and fails the test.
    fields.push_back(std::stod(field));
  }
  ASSERT_EQ(fields.size(), 10u);
  // Simulated depth noise of 0.8 mm with 2 % outliers, failed points at the origin excluded.
  EXPECT_GT(fields[2], 0.2); // mean
  EXPECT_LT(fields[2], 3.0);
  EXPECT_LE(fields[7], fields[5]); // min <= median <= max
  EXPECT_LE(fields[5], fields[6]);
  EXPECT_GT(fields[8], 1000); // points
  EXPECT_LT(fields[8], 4973); // some are failed or masked
  EXPECT_GT(fields[9], 50.0); // coverage
  EXPECT_LE(fields[9], 100.0);
  EXPECT_NE(report.find("\nOverallStatistic_complete;"), std::string::npos);
  ASSERT_EQ(sinks.surfaces.size(), 1u);
  EXPECT_EQ(sinks.surfaces[0].first.surface->GetVtkPolyData()->GetNumberOfCells(), 9642);
  vtkPolyData * reconstruction = sinks.surfaces[0].second.surface->GetVtkPolyData();
  EXPECT_GT(reconstruction->GetNumberOfPolys(), 1000);
  // The points' distances agree with the report's mean and maximum; the scale
  // reaches past most of the 0.8 mm noise and stops short of the outliers.
  vtkDataArray * distances = reconstruction->GetPointData()->GetArray("distance [mm]");
  ASSERT_NE(distances, nullptr);
  // One distance per kept point, matching the report's #Points field.
  ASSERT_EQ(distances->GetNumberOfTuples(), static_cast<vtkIdType>(fields[8]));
  double sum = 0.0;
  double largest = 0.0;
  for (vtkIdType i = 0; i < distances->GetNumberOfTuples(); ++i)
  {
    sum += distances->GetComponent(i, 0);
    largest = std::max(largest, distances->GetComponent(i, 0));
  }
  // A relative tolerance of 0.1 %, since the report prints about six significant digits.
  EXPECT_NEAR(sum / distances->GetNumberOfTuples(), fields[2], 1e-3 * fields[2]);
  EXPECT_NEAR(largest, fields[6], 1e-3 * fields[6]);
  ASSERT_EQ(sinks.results.size(), 1u);
  EXPECT_GE(sinks.results[0].colourScaleMaximum, 1.0);
  // The scale top is at least 1 mm and below the largest distance.
  EXPECT_LT(sinks.results[0].colourScaleMaximum, fields[6]);
}
} // namespace
