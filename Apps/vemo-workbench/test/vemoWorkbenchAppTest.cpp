#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <itkCommand.h>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoCameraProjection.h"
#include "vemoDemoCommand.h"
#include "vemoDicomSegmentationWriter.h"
#include "vemoDicomTestSeries.h"
#include "vemoHostScene.h"
#include "vemoIOUtil.h"
#include "vemoImage.h"
#include "vemoLiverPhantom.h"
#include "vemoLoadingProgress.h"
#include "vemoPointSet.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSliceNavigationController.h"

// The workbench window and program on the demo case (the synthetic liver
// planned end to end, saved as a scene). Needs an X display with OpenGL (run
// under xvfb-run) and skips without one.
namespace vemo
{
namespace
{
using TestCamera::Project;
using Rgb = std::array<int, 3>;

Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** Resident memory in megabytes, after the allocator has given back what it
 * holds free, so that only memory still in use counts. */
double
ResidentMegabytes()
{
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class WorkbenchAppTest : public ::testing::Test
{
protected:
  static void
  SetUpTestSuite()
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      return;
    }
    // One allocator arena for every thread: otherwise how many arenas the
    // renderer's and the readers' threads open depends on how they happen to
    // meet, and resident memory jumps by tens of megabytes from run to run.
    mallopt(M_ARENA_MAX, 1);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    static int argc = 1;
    static char name[] = "vemoWorkbenchAppTest";
    static char * argv[] = { name, nullptr };
    application = std::make_unique<QApplication>(argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "vemo_workbench_app_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    std::ostringstream sink;
    ASSERT_EQ(DemoCommand::Run({ "--out", folder + "/demo", "--size", "small", "--seed", "1", "--no-pictures" }, sink),
              0)
      << sink.str();
    PhantomParameters parameters;
    parameters.seed = 1;
    parameters.size = PhantomSize::Small;
    phantom = std::make_unique<PhantomCase>(LiverPhantom::Generate(parameters));
  }

  static void
  TearDownTestSuite()
  {
    if (!folder.empty())
    {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    application.reset();
  }

  void
  SetUp() override
  {
    if (!application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    window = std::make_unique<QvemoWorkbenchWindow>();
    window->SetSceneFunctions({ [](DataStorage * s, const std::string & f) { HostScene::Load(s, f); },
                                [](DataStorage * s, const std::string & f) { HostScene::Save(s, f); },
                                { ".rs" } });
    window->resize(1000, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void
  TearDown() override
  {
    window.reset();
  }

  static std::string
  Scene()
  {
    return folder + "/demo/scene/case.rs";
  }

  QvemoStdMultiWidget *
  Views() const
  {
    return window->GetStdMultiWidget();
  }

  /** Where a world point lies in the window picture, through view v's camera. */
  QPoint
  PixelOf(int v, const Point3D & world)
  {
    QVTKOpenGLNativeWidget * view = Views()->GetRenderWidget(v);
    vtkCamera * camera = Views()->GetRenderer(v)->GetVtkRenderer()->GetActiveCamera();
    const auto xy = Project(camera, view->width(), view->height(), world);
    EXPECT_TRUE(xy[0] >= 0 && xy[1] >= 0 && xy[0] < view->width() && xy[1] < view->height())
      << "view " << v << ": " << xy[0] << ", " << xy[1];
    return view->mapTo(window.get(), QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1]))));
  }

  /** The window as drawn now; saved into $VEMO_TEST_PICTURES when set. */
  QImage
  Shot()
  {
    QImage picture = window->Screenshot().convertToFormat(QImage::Format_RGB888);
    if (const char * pictures = std::getenv("VEMO_TEST_PICTURES"))
    {
      static int count = 0;
      picture.save(QString("%1/app-%2.png").arg(pictures).arg(++count));
    }
    return picture;
  }

  static Rgb
  ColourAt(const QImage & picture, const QPoint & pixel)
  {
    const QColor colour = picture.pixelColor(pixel);
    return { colour.red(), colour.green(), colour.blue() };
  }

  /** The colour of the last visible, opaque mask node (storage order) that
   * holds the voxel nearest to the point; false when none does, and where a
   * visible point set's mark or number may lie over the masks (within 25 mm
   * of one of its points). Read from the nodes' images and properties directly. */
  bool
  ExpectedMaskColour(const Point3D & world, Rgb & colour) const
  {
    bool found = false;
    const auto nodes = window->GetDataStorage()->GetAll();
    for (const auto & node : *nodes)
    {
      const auto * points = dynamic_cast<const PointSet *>(node->GetData());
      if (points != nullptr && node->IsVisible(nullptr))
      {
        for (const Point3D & p : points->GetPositions())
        {
          if (p.EuclideanDistanceTo(world) < 25.0)
          {
            return false;
          }
        }
      }
    }
    for (const auto & node : *nodes)
    {
      bool binary = false;
      const auto * image = dynamic_cast<const Image *>(node->GetData());
      if (image == nullptr || !node->GetBoolProperty("binary", binary) || !binary || !node->IsVisible(nullptr))
      {
        continue;
      }
      float opacity = 1.0f;
      node->GetOpacity(opacity, nullptr);
      EXPECT_EQ(opacity, 1.0f) << node->GetName();
      Index3D index;
      image->GetGeometry()->WorldToIndex(world, index);
      if (!image->IsIndexInside(index) || image->GetPixelValueByIndex(index) < 1.0)
      {
        continue;
      }
      float rgb[3];
      node->GetColor(rgb, nullptr);
      colour = { static_cast<int>(rgb[0] * 255.0f),
                 static_cast<int>(rgb[1] * 255.0f),
                 static_cast<int>(rgb[2] * 255.0f) };
      found = true;
    }
    return found;
  }

  static std::unique_ptr<QApplication> application;
  static std::string folder;
  static std::unique_ptr<PhantomCase> phantom;
  std::unique_ptr<QvemoWorkbenchWindow> window;
};

std::unique_ptr<QApplication> WorkbenchAppTest::application;
std::string WorkbenchAppTest::folder;
std::unique_ptr<PhantomCase> WorkbenchAppTest::phantom;

/** Screen right and up of the slice views for data in patient axes. */
struct SliceViewCase
{
  int view;
  std::array<double, 3> right;
  std::array<double, 3> up;
};
const SliceViewCase SliceViews[] = { { QvemoStdMultiWidget::Axial, { 1, 0, 0 }, { 0, -1, 0 } },
                                     { QvemoStdMultiWidget::Sagittal, { 0, 1, 0 }, { 0, 0, 1 } },
                                     { QvemoStdMultiWidget::Coronal, { 1, 0, 0 }, { 0, 0, 1 } } };

TEST_F(WorkbenchAppTest, DemoSceneShowsItsMasksInTheSliceViewsAndItsTreeIn3D)
{
  std::string error;
  ASSERT_TRUE(window->OpenFiles({ Scene() }, error)) << error;

  // The crosshair on the liver image's voxel centre nearest to the tumour's centre.
  DataNode * liver = window->GetDataStorage()->GetNamedNode("liver");
  ASSERT_NE(liver, nullptr);
  const Geometry3D * grid = liver->GetData()->GetGeometry();
  Index3D centre;
  grid->WorldToIndex(P(phantom->tumorCenter[0], phantom->tumorCenter[1], phantom->tumorCenter[2]), centre);
  auto voxelCentre = [grid](int i, int j, int k)
  {
    Index3D index;
    index[0] = i;
    index[1] = j;
    index[2] = k;
    Point3D world;
    grid->IndexToWorld(index, world);
    return world;
  };
  Views()->MoveCrosshair(voxelCentre(centre[0], centre[1], centre[2]));

  // Voxel centres of each slice, two to nine voxels away from the crosshair
  // (whose lines cover the crosshair's own row and column), show the colour
  // of the last visible mask holding them; counts how often each colour was
  // expected.
  auto checkSlices = [&](const std::vector<Rgb> & required)
  {
    const QImage picture = Shot();
    for (const SliceViewCase & c : SliceViews)
    {
      SCOPED_TRACE(c.view);
      std::vector<int> seenCount(required.size(), 0);
      for (int a = -9; a <= 9; ++a)
      {
        for (int b = -9; b <= 9; ++b)
        {
          if (std::abs(a) < 2 || std::abs(b) < 2)
          {
            continue;
          }
          int index[3] = { static_cast<int>(centre[0]), static_cast<int>(centre[1]), static_cast<int>(centre[2]) };
          for (int r = 0; r < 3; ++r)
          {
            index[r] += static_cast<int>(a * c.right[r] + b * c.up[r]);
          }
          const Point3D world = voxelCentre(index[0], index[1], index[2]);
          Rgb expected;
          if (!ExpectedMaskColour(world, expected))
          {
            continue;
          }
          const Rgb seen = ColourAt(picture, PixelOf(c.view, world));
          for (int k = 0; k < 3; ++k)
          {
            ASSERT_NEAR(seen[k], expected[k], 2)
              << "voxel " << index[0] << ", " << index[1] << ", " << index[2] << ": seen " << seen[0] << " " << seen[1]
              << " " << seen[2] << ", expected " << expected[0] << " " << expected[1] << " " << expected[2];
          }
          for (std::size_t r = 0; r < required.size(); ++r)
          {
            seenCount[r] += expected == required[r];
          }
        }
      }
      for (std::size_t r = 0; r < required.size(); ++r)
      {
        EXPECT_GT(seenCount[r], 3) << "colour " << r;
      }
    }
  };
  // The safety margin holds the tumour and lies over it and the liver.
  const Rgb liverColour{ 204, 102, 76 };
  checkSlices({ liverColour, Rgb{ 255, 127, 0 } });
  // Without the margin the tumour shows.
  window->GetDataStorage()->GetNamedNode("safety margin (10 mm)")->SetBoolProperty("visible", false);
  checkSlices({ liverColour, Rgb{ 255, 255, 0 } });

  // The 3D view with only the portal tree and no widget planes: drawn where
  // the tree's samples project, and nowhere far from them.
  DataNode * portal = window->GetDataStorage()->GetNamedNode("portal vein");
  ASSERT_NE(portal, nullptr);
  const auto nodes = window->GetDataStorage()->GetAll();
  for (const auto & node : *nodes)
  {
    node->SetBoolProperty("visible", node.GetPointer() == portal);
  }
  Views()->SetWidgetPlanesVisibility(false);
  const QImage tree = Shot();
  std::vector<QPoint> projected;
  for (const PhantomVessel & vessel : phantom->portal.vessels)
  {
    for (const PhantomSample & sample : vessel.samples)
    {
      projected.push_back(PixelOf(QvemoStdMultiWidget::ThreeD, P(sample.x, sample.y, sample.z)));
    }
  }
  ASSERT_GT(projected.size(), 1000u);
  auto lit = [&tree](const QPoint & pixel)
  {
    for (int dy = -1; dy <= 1; ++dy)
    {
      for (int dx = -1; dx <= 1; ++dx)
      {
        if (tree.pixelColor(pixel + QPoint(dx, dy)) != QColor(0, 0, 0))
        {
          return true;
        }
      }
    }
    return false;
  };
  const auto drawn = std::count_if(projected.begin(), projected.end(), lit);
  EXPECT_GE(drawn * 100, static_cast<long>(projected.size()) * 95) << drawn << " of " << projected.size();
  QVTKOpenGLNativeWidget * view = Views()->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  const QRect area(view->mapTo(window.get(), QPoint(0, 0)), view->size());
  int farAway = 0;
  int farAwayLit = 0;
  // The band at the top carries the view's name and buttons.
  for (int y = area.top() + 32; y <= area.bottom(); y += 6)
  {
    for (int x = area.left(); x <= area.right(); x += 6)
    {
      const bool nearTree =
        std::any_of(projected.begin(),
                    projected.end(),
                    [x, y](const QPoint & p) { return (p - QPoint(x, y)).manhattanLength() <= 24; });
      if (!nearTree)
      {
        ++farAway;
        farAwayLit += tree.pixelColor(x, y) != QColor(0, 0, 0);
      }
    }
  }
  EXPECT_GT(farAway, 1000);
  EXPECT_EQ(farAwayLit, 0);
}

TEST_F(WorkbenchAppTest, ScrollingTheDemoSceneMovesTheCrosshairAlongTheView)
{
  std::string error;
  ASSERT_TRUE(window->OpenFiles({ Scene() }, error)) << error;
  auto slice = [this](int v) { return Views()->GetRenderer(v)->GetSliceNavigationController()->GetSlice(); };
  const unsigned int axial = slice(QvemoStdMultiWidget::Axial);
  const unsigned int sagittal = slice(QvemoStdMultiWidget::Sagittal);
  const Point3D before = Views()->GetCrosshairPosition();
  ASSERT_TRUE(Views()->ScrollSlice(QvemoStdMultiWidget::Coronal, -3));
  const Point3D after = Views()->GetCrosshairPosition();
  EXPECT_NEAR(after[1] - before[1], -3 * phantom->volume.spacing[1], 1e-6);
  EXPECT_NEAR(after[0], before[0], 1e-6);
  EXPECT_NEAR(after[2], before[2], 1e-6);
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), axial);
  EXPECT_EQ(slice(QvemoStdMultiWidget::Sagittal), sagittal);
}

TEST_F(WorkbenchAppTest, OpeningAndClosingTheDemoSceneTenTimesKeepsMemory)
{
  std::string error;
  ASSERT_TRUE(window->OpenFiles({ Scene() }, error)) << error;
  window->Screenshot();
  // Two warm-up cycles first: the first closing and opening fill caches that
  // stay (shader programs, the allocator's arenas), which is no leak.
  for (int cycle = 0; cycle < 2; ++cycle)
  {
    window->CloseAllData();
    ASSERT_TRUE(window->OpenFiles({ Scene() }, error)) << error;
    window->Screenshot();
  }
  const double first = ResidentMegabytes();
  for (int cycle = 0; cycle < 10; ++cycle)
  {
    window->CloseAllData();
    EXPECT_EQ(window->GetDataStorage()->GetAll()->size(), 0u);
    ASSERT_TRUE(window->OpenFiles({ Scene() }, error)) << error;
    window->Screenshot();
  }
  const double last = ResidentMegabytes();
  EXPECT_LT(last, 1.1 * first) << first << " MB after the warm-up, " << last << " MB after ten more";
}

TEST_F(WorkbenchAppTest, FilesThatCannotBeOpenedAreReportedAndLeaveTheWindowWorking)
{
  std::string error;
  EXPECT_FALSE(window->OpenFile(folder + "/missing.nii.gz", error));
  EXPECT_NE(error.find("missing.nii.gz"), std::string::npos) << error;
  EXPECT_FALSE(window->OpenFile(folder + "/missing.rs", error));
  EXPECT_NE(error.find("missing.rs"), std::string::npos) << error;
  const std::string text = folder + "/notes.txt";
  std::ofstream(text) << "not data\n";
  EXPECT_FALSE(window->OpenFile(text, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(window->GetDataStorage()->GetAll()->size(), 0u);
  ASSERT_TRUE(window->OpenFiles({ folder + "/demo/liver.nii.gz", folder + "/demo/portal.ves" }, error)) << error;
  EXPECT_EQ(window->GetDataStorage()->GetAll()->size(), 2u);
  // A mask read from a plain image file is shown as a coloured overlay.
  bool binary = false;
  EXPECT_TRUE(window->GetDataStorage()->GetNamedNode("liver")->GetBoolProperty("binary", binary) && binary);
}

TEST_F(WorkbenchAppTest, DicomFolderOpensAsTheGreyImageOfItsSeries)
{
  // A CT series of air (-1000 HU) with a bone-bright bar (+1000 HU) through
  // every slice, written slice by slice in shuffled file order.
  TestDicom::SeriesLayout layout;
  layout.columns = 32;
  layout.rows = 24;
  layout.spacingX = layout.spacingY = 0.8;
  layout.origin = { { -5, 7, 40 } };
  layout.slicePositions.clear();
  for (int k = 0; k < 10; ++k)
  {
    layout.slicePositions.push_back(2.0 * k);
  }
  auto bright = [](int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 12; };
  const std::string series = folder + "/dicom";
  TestDicom::WriteSeries(series, layout, [&](int x, int y, int) { return bright(x, y) ? 1000.0 : -1000.0; });

  std::string error;
  ASSERT_TRUE(window->OpenFiles({ series }, error)) << error;
  const auto nodes = window->GetDataStorage()->GetAll();
  ASSERT_EQ(nodes->size(), 1u);
  const auto * image = dynamic_cast<const Image *>(nodes->front()->GetData());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetDimension(0), layout.columns);
  ASSERT_EQ(image->GetDimension(1), layout.rows);
  ASSERT_EQ(image->GetDimension(2), layout.slicePositions.size());
  bool binary = true;
  EXPECT_FALSE(nodes->front()->GetBoolProperty("binary", binary) && binary) << "a CT is no mask";

  // Voxel centres from the series' own layout, not from the image read.
  auto voxelCentre = [&](int x, int y, int k)
  { return P(layout.origin[0] + x * 0.8, layout.origin[1] + y * 0.8, layout.origin[2] + 2.0 * k); };
  Index3D index;
  image->GetGeometry()->WorldToIndex(voxelCentre(8, 8, 5), index);
  EXPECT_EQ(index[0], 8);
  EXPECT_EQ(index[1], 8);
  EXPECT_EQ(index[2], 5);
  EXPECT_DOUBLE_EQ(image->GetPixelValueByIndex(index), 1000.0);

  // The crosshair's lines run through column 20 and row 16, away from the
  // voxels looked at; the axial view shows the bar white and the air black.
  Views()->MoveCrosshair(voxelCentre(20, 16, 5));
  const QImage picture = Shot();
  for (int x : { 5, 8, 10, 26, 29 })
  {
    for (int y : { 5, 8, 10, 20 })
    {
      const Rgb seen = ColourAt(picture, PixelOf(QvemoStdMultiWidget::Axial, voxelCentre(x, y, 5)));
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      EXPECT_EQ(seen[0], seen[1]);
      EXPECT_EQ(seen[1], seen[2]);
      if (bright(x, y))
      {
        EXPECT_GT(seen[0], 200);
      }
      else
      {
        EXPECT_LT(seen[0], 55);
      }
    }
  }
}

TEST_F(WorkbenchAppTest, LargeSeriesLoadsInTheBackgroundWithProgressAndCancel)
{
  // 120 slices of 256 x 256: air (-1000 HU) on the left, on the right
  // +1000 HU in the first slice and 0 HU in all others.
  TestDicom::SeriesLayout layout;
  layout.columns = 256;
  layout.rows = 256;
  layout.spacingX = layout.spacingY = 0.8;
  layout.origin = { { -100, -100, 0 } };
  layout.slicePositions.clear();
  for (int k = 0; k < 120; ++k)
  {
    layout.slicePositions.push_back(1.5 * k);
  }
  const std::string series = folder + "/large";
  TestDicom::WriteSeries(series, layout, [](int x, int, int k) { return x < 128 ? -1000.0 : (k == 0 ? 1000.0 : 0.0); });

  // The reading is held up by a watcher of its progress: from the second
  // report on, it waits until Cancel was clicked (30 s at most), as a reading
  // from a slow disk would, so that Cancel can be clicked while it runs.
  auto slowed = LoadingProgress::New();
  auto wait = itk::CStyleCommand::New();
  static int reports = 0;
  reports = 0;
  wait->SetCallback(
    [](itk::Object * caller, const itk::EventObject &, void *)
    {
      const auto * progress = static_cast<LoadingProgress *>(caller);
      if (++reports < 2)
      {
        return;
      }
      for (int waited = 0; !progress->IsCancelled() && waited < 3000; ++waited)
      {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  slowed->AddObserver(itk::ProgressEvent(), wait);
  QSignalSpy finished(window.get(), &QvemoWorkbenchWindow::filesOpened);
  std::string error;
  ASSERT_TRUE(window->OpenFilesInBackground({ series }, error, slowed)) << error;
  QProgressBar * bar = window->GetLoadingProgressBar();
  QPushButton * cancel = window->GetCancelLoadingButton();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 30000)) << "the progress bar never moved";
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(cancel->isVisible());
  // A second loading waits for the first.
  EXPECT_FALSE(window->OpenFilesInBackground({ series }, error));

  // The window answers while the files are read: the 3D view's button shows it alone, and back.
  QTest::mouseClick(Views()->GetMaximiseButton(QvemoStdMultiWidget::ThreeD), Qt::LeftButton);
  EXPECT_EQ(Views()->GetMaximisedView(), QvemoStdMultiWidget::ThreeD);
  QTest::mouseClick(Views()->GetMaximiseButton(QvemoStdMultiWidget::ThreeD), Qt::LeftButton);
  EXPECT_EQ(Views()->GetMaximisedView(), -1);
  ASSERT_TRUE(window->IsLoading()) << "the reading ended before Cancel could be clicked";

  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(finished.wait(30000) || finished.size() == 1);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_FALSE(finished.front().at(0).toBool());
  EXPECT_TRUE(window->GetDataStorage()->GetAll()->empty()) << "a cancelled loading added nodes";
  EXPECT_LT(slowed->GetFraction(), 1.0);
  EXPECT_FALSE(window->IsLoading());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_FALSE(cancel->isVisible());

  // Opened again, to the end: the series is the grey image of the views.
  ASSERT_TRUE(window->OpenFilesInBackground({ series }, error)) << error;
  ASSERT_TRUE(finished.wait(60000) || finished.size() == 2);
  ASSERT_EQ(finished.size(), 2);
  EXPECT_TRUE(finished.back().at(0).toBool()) << finished.back().at(1).toString().toStdString();
  const auto nodes = window->GetDataStorage()->GetAll();
  ASSERT_EQ(nodes->size(), 1u);
  const auto * image = dynamic_cast<const Image *>(nodes->front()->GetData());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetDimension(2), 120u);

  // The first slice, with the crosshair away from the voxels looked at: the
  // left half black, the right half white (grey on every other slice).
  auto voxelCentre = [&](int x, int y, int k)
  { return P(layout.origin[0] + x * 0.8, layout.origin[1] + y * 0.8, layout.origin[2] + 1.5 * k); };
  Views()->MoveCrosshair(voxelCentre(20, 20, 0));
  const QImage picture = Shot();
  for (int x : { 60, 100, 160, 220 })
  {
    for (int y : { 60, 128, 200 })
    {
      const Rgb seen = ColourAt(picture, PixelOf(QvemoStdMultiWidget::Axial, voxelCentre(x, y, 0)));
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      EXPECT_EQ(seen[0], seen[1]);
      EXPECT_EQ(seen[1], seen[2]);
      if (x >= 128)
      {
        EXPECT_GT(seen[0], 200);
      }
      else
      {
        EXPECT_LT(seen[0], 55);
      }
    }
  }
}

TEST_F(WorkbenchAppTest, DicomSegmentationOpensAsNamedColouredMasksOverItsSeries)
{
  // A CT series of air and a segmentation drawn on it, saved as DICOM SEG:
  // "Liver" in one box of every slice, "Tumour" in another of slices 3 to 6.
  TestDicom::SeriesLayout layout;
  layout.columns = 32;
  layout.rows = 24;
  layout.spacingX = layout.spacingY = 0.8;
  layout.origin = { { -5, 7, 40 } };
  layout.slicePositions.clear();
  for (int k = 0; k < 10; ++k)
  {
    layout.slicePositions.push_back(2.0 * k);
  }
  const std::string series = folder + "/seg-ct";
  TestDicom::WriteSeries(series, layout, [](int, int, int) { return -1000.0; });
  const auto liver = [](int x, int y, int) { return x >= 4 && x < 12 && y >= 4 && y < 12; };
  const auto tumour = [](int x, int y, int k) { return x >= 18 && x < 24 && y >= 12 && y < 18 && k >= 3 && k <= 6; };
  const Image::Pointer ct = IOUtil::ReadImage(series);
  auto labels = Image::New();
  const unsigned int size[3] = { layout.columns, layout.rows, 10 };
  labels->Initialize(MakePixelType<unsigned char>(), 3, size);
  labels->GetGeometry(0)->SetIndexToWorldTransform(ct->GetGeometry(0)->GetIndexToWorldTransform());
  auto * voxel = static_cast<unsigned char *>(labels->GetData());
  for (int k = 0; k < 10; ++k)
    for (int y = 0; y < int(layout.rows); ++y)
      for (int x = 0; x < int(layout.columns); ++x)
        *voxel++ = liver(x, y, k) ? 1 : (tumour(x, y, k) ? 2 : 0);
  auto descriptor = ResectionProposalDescriptorProperty::New();
  ResectionProposalDescriptorProperty::LabelDescriptor d;
  d.label = 1;
  // Colours none of the workbench's own mask colours: the segments must keep
  // what the file says, whatever was opened before.
  d.name = "Liver";
  d.r = 0.6f;
  d.g = 0.2f;
  d.b = 0.4f;
  descriptor->AddLabelDescriptor(d);
  d.label = 2;
  d.name = "Tumour";
  d.r = 0.2f;
  d.g = 0.8f;
  d.b = 0.8f;
  descriptor->AddLabelDescriptor(d);
  const std::string segmentation = folder + "/segmentation.dcm";
  DicomSegmentationWriter::Write(labels, descriptor, segmentation, series);

  std::string error;
  ASSERT_TRUE(window->OpenFiles({ series, segmentation }, error)) << error;
  const auto nodes = window->GetDataStorage()->GetAll();
  ASSERT_EQ(nodes->size(), 3u);
  const std::map<std::string, Rgb> colours = { { "Liver", Rgb{ 153, 51, 102 } }, { "Tumour", Rgb{ 51, 204, 204 } } };
  for (const auto & [name, colour] : colours)
  {
    DataNode * node = window->GetDataStorage()->GetNamedNode(name);
    ASSERT_NE(node, nullptr) << name;
    bool binary = false;
    EXPECT_TRUE(node->GetBoolProperty("binary", binary) && binary) << name;
    float rgb[3];
    node->GetColor(rgb, nullptr);
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_NEAR(rgb[c] * 255.0f, colour[c], 1.5f) << name;
    }
  }

  // The axial view of slice 5 shows each mask in its colour over the grey air;
  // the crosshair's lines run through column 28 and row 21, away from them.
  auto voxelCentre = [&](int x, int y, int k)
  { return P(layout.origin[0] + x * 0.8, layout.origin[1] + y * 0.8, layout.origin[2] + 2.0 * k); };
  Views()->MoveCrosshair(voxelCentre(28, 21, 5));
  const QImage picture = Shot();
  for (int x = 2; x < 26; x += 3)
  {
    for (int y = 2; y < 20; y += 3)
    {
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      const Rgb seen = ColourAt(picture, PixelOf(QvemoStdMultiWidget::Axial, voxelCentre(x, y, 5)));
      if (liver(x, y, 5) || tumour(x, y, 5))
      {
        const Rgb & expected = colours.at(liver(x, y, 5) ? "Liver" : "Tumour");
        for (int c = 0; c < 3; ++c)
        {
          EXPECT_NEAR(seen[c], expected[c], 3);
        }
      }
      else
      {
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[1], seen[2]);
      }
    }
  }
}

TEST_F(WorkbenchAppTest, ProgramSavesAScreenshotOfTheWholeWindowOrFailsWithOneLine)
{
  const QString output = QString::fromStdString(folder + "/shot.png");
  QProcess program;
  program.start(VEMO_WORKBENCH_PROGRAM,
                { "--screenshot", output, "--size", "640", "480", QString::fromStdString(Scene()) });
  ASSERT_TRUE(program.waitForFinished(120000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  const QImage shot(output);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 640);
  EXPECT_EQ(shot.height(), 480);

  struct Failure
  {
    QStringList arguments;
    int status;
  };
  for (const Failure & f :
       { Failure{ { "--screenshot", output, QString::fromStdString(folder + "/missing.rs") }, 1 },
         Failure{ { "--screenshot", output, "--size", "10", "480", QString::fromStdString(Scene()) }, 2 },
         Failure{ { "--screenshot", output }, 2 },
         Failure{ { "--frobnicate" }, 2 } })
  {
    QProcess failing;
    failing.start(VEMO_WORKBENCH_PROGRAM, f.arguments);
    ASSERT_TRUE(failing.waitForFinished(120000));
    EXPECT_EQ(failing.exitCode(), f.status) << f.arguments.join(' ').toStdString();
    const QString stderrText = QString::fromLocal8Bit(failing.readAllStandardError());
    const QStringList lines = stderrText.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().startsWith("vemo-workbench: error: ")) << stderrText.toStdString();
  }
}
TEST_F(WorkbenchAppTest, AnIdleDemoSceneIsNotDrawnAgainAndAgain)
{
  std::string error;
  ASSERT_TRUE(window->OpenFiles({ Scene() }, error)) << error;
  // The views settle (the masks' surfaces are made in background meanwhile).
  QTest::qWait(3000);
  int drawings = 0;
  vtkNew<vtkCallbackCommand> counter;
  counter->SetClientData(&drawings);
  counter->SetCallback([](vtkObject *, unsigned long, void * count, void *) { ++*static_cast<int *>(count); });
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    Views()->GetRenderWindow(v)->AddObserver(vtkCommand::StartEvent, counter);
  }
  QTest::qWait(1000);
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    Views()->GetRenderWindow(v)->RemoveObserver(counter);
  }
  EXPECT_EQ(drawings, 0) << "nothing changed, nothing drawn";
}
} // namespace
} // namespace vemo
