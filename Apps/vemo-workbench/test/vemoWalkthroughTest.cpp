#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <nlohmann/json.hpp>
#include <vtkCamera.h>
#include <vtkLookupTable.h>
#include <vtkRenderer.h>

#include "QvemoScriptPlayer.h"
#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoCameraProjection.h"
#include "vemoDemoCommand.h"
#include "vemoHostScene.h"
#include "vemoIOUtil.h"
#include "vemoImage.h"
#include "vemoLookupTableProperty.h"
#include "vemoMarginCommand.h"
#include "vemoPhantomCommand.h"
#include "vemoPlanningClickTesting.h"
#include "vemoPluginFramework.h"
#include "vemoPointSet.h"
#include "vemoProposeCommand.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoResectionVolumetry.h"
#include "vemoTemporaryDirectory.h"
#include "vemoUndoController.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVolumetryCommand.h"
#include "vemoVolumetryReport.h"
#include "vemoWalkthroughScript.h"

// The README's walkthrough (examples/walkthrough/demo.play) played through
// the workbench window with its plug-ins loaded from their files: on the demo
// case inside the test (where the pictures it takes are checked against the
// views' cameras at the time), on the large phantom through the program, and
// scripts that stop at a control that is missing. What the walkthrough wrote
// is compared with the command line on the same inputs. Needs an X display
// with OpenGL (xvfb-run) and skips without one.
namespace
{
using vemo::DataNode;
using vemo::Point3D;
using vemo::clicktesting::ChromaDistance;
using vemo::clicktesting::GuiEnvironment;
using vemo::clicktesting::MakePoint;
using Json = nlohmann::json;

const ::testing::Environment * const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

/** Points of the script (world mm): the clicks on the right and the left
 * lobar branch in 3D, and the crosshair's place in the tumour. */
const Point3D RightLobarClick = MakePoint(-33.75, 16.29, -5.63);
const Point3D LeftLobarClick = MakePoint(12, 4.5, -4);
const Point3D TumourClick = MakePoint(-78.2, -1.7, 23.6);

/** What a view looked like when a picture was taken: its camera and where
 * its widget lay in the window. */
struct ViewState
{
  vtkSmartPointer<vtkCamera> camera;
  QRect area;
};
using WindowState = std::array<ViewState, QvemoStdMultiWidget::NumberOfViews>;

/** The window pixel where a view showed a world point. */
QPoint
PixelIn(const ViewState & view, const Point3D & world)
{
  const auto xy = vemo::TestCamera::Project(view.camera, view.area.width(), view.area.height(), world);
  return view.area.topLeft() + QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1])));
}

/** Runs a vemohx command in the process; its standard output. */
template<class Command>
std::string
RunCommand(const std::vector<std::string> & arguments)
{
  std::ostringstream out;
  EXPECT_EQ(Command::Run(arguments, out), 0) << out.str();
  return out.str();
}

/** vemohx volumetry --json of a proposal folder: volume by resection type name. */
std::map<std::string, double>
CommandLineVolumes(const std::string & folder)
{
  const Json report = Json::parse(RunCommand<vemo::VolumetryCommand>({ folder + "/proposal.json", "--json" }));
  std::map<std::string, double> volumes;
  for (const Json & row : report.at("resectionTypes"))
  {
    volumes[row.at("name").get<std::string>()] = row.at("volume").get<double>();
  }
  return volumes;
}

/** The volumes of a proposal node of a scene, as the workbench shows them. */
std::map<std::string, double>
SceneVolumes(DataNode * node)
{
  std::map<std::string, double> volumes;
  auto * descriptor =
    node != nullptr
      ? dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(node->GetProperty("ResectionProposalDescriptor"))
      : nullptr;
  EXPECT_NE(descriptor, nullptr) << "no proposal";
  if (descriptor == nullptr)
  {
    return volumes;
  }
  auto volumetry = vemo::ResectionVolumetry::New();
  volumetry->SetRPDescriptor(descriptor);
  for (const auto & row : vemo::VolumetryReport::Of(*volumetry).rows)
  {
    volumes[row.name] = row.volume;
  }
  return volumes;
}

void
ExpectSameVolumes(const std::map<std::string, double> & shown, const std::map<std::string, double> & expected)
{
  ASSERT_EQ(shown.size(), expected.size());
  for (const auto & [name, volume] : expected)
  {
    ASSERT_EQ(shown.count(name), 1u) << name;
    EXPECT_NEAR(shown.at(name), volume, 1e-6 * std::max(1.0, volume)) << name;
  }
}

/** The files the walkthrough wrote into `folder`, checked against the
 * command line on the case in `caseFolder`: the scene holds every step's
 * result, the margin is vemohx margin's, and the Couinaud proposal and the
 * cut have the volumes vemohx propose and vemohx volumetry give from the
 * scene's own tree, margin and landmarks. */
void
CheckPlan(const std::string & folder, const std::string & caseFolder, const std::string & work)
{
  for (int shot = 1; shot <= 8; ++shot)
  {
    char name[8];
    std::snprintf(name, sizeof(name), "%02d-", shot);
    bool found = false;
    for (const auto & entry : std::filesystem::directory_iterator(folder))
    {
      if (entry.path().filename().string().rfind(name, 0) == 0)
      {
        found = true;
        const QImage picture(QString::fromStdString(entry.path().string()));
        EXPECT_EQ(picture.size(), QSize(1200, 900)) << entry.path();
      }
    }
    EXPECT_TRUE(found) << "no picture " << name;
  }

  auto storage = vemo::DataStorage::New();
  ASSERT_NO_THROW(vemo::HostScene::Load(storage, folder + "/scene/plan.rs"));
  for (const char * node :
       { "liver", "tumor", "portal_mask", "portal_mask tree", "safety margin (10 mm)", "Couinaud 10 mm", "plane cut" })
  {
    EXPECT_NE(storage->GetNamedNode(node), nullptr) << node;
  }
  DataNode * treeNode = storage->GetNamedNode("portal_mask tree");
  ASSERT_NE(treeNode, nullptr);
  auto * tree = dynamic_cast<vemo::VesselTreeData *>(treeNode->GetData());
  ASSERT_NE(tree, nullptr);
  // Two subtrees classified by the clicks: S_VI on the right (smaller x), S_III on the left.
  std::map<int, int> segmentOf;
  for (const auto & e : tree->GetClassifications())
  {
    segmentOf[e.id] = e.segment;
  }
  const vemo::PhantomTree built = vemo::clicktesting::TreeOf(tree->GetVesselTreeData(0));
  std::map<int, std::vector<double>> xs;
  for (const auto & vessel : built.vessels)
  {
    for (const auto & sample : vessel.samples)
    {
      xs[segmentOf[vessel.id]].push_back(sample.x);
    }
  }
  const int right = vemo::VesselClassification::S_VI;
  const int left = vemo::VesselClassification::S_III;
  ASSERT_FALSE(xs[right].empty()) << "no vessel of segment S_VI";
  ASSERT_FALSE(xs[left].empty()) << "no vessel of segment S_III";
  EXPECT_LT(*std::max_element(xs[right].begin(), xs[right].end()), *std::min_element(xs[left].begin(), xs[left].end()))
    << "S_VI lies on the right of S_III";

  // The margin is the command line's margin of the tumour.
  const std::string tumor = caseFolder + "/tumor.nii.gz";
  RunCommand<vemo::MarginCommand>({ "--seg", tumor, "--mm", "10", "--out", work + "/margin.nii.gz" });
  {
    const auto expected = vemo::IOUtil::ReadImage(work + "/margin.nii.gz");
    auto * shown = dynamic_cast<vemo::Image *>(storage->GetNamedNode("safety margin (10 mm)")->GetData());
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetNumberOfVoxelsPerVolume(), expected->GetNumberOfVoxelsPerVolume());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < expected->GetNumberOfVoxelsPerVolume(); ++i)
    {
      differ += (static_cast<const unsigned char *>(shown->GetData())[i] != 0) !=
                (static_cast<const unsigned char *>(expected->GetData())[i] != 0);
    }
    EXPECT_EQ(differ, 0u) << "voxels where the walkthrough's margin differs from vemohx margin";
  }

  // The proposals from the scene's own files, by the command line.
  const std::string scene = folder + "/scene/";
  const std::string liver = caseFolder + "/liver.nii.gz";
  RunCommand<vemo::ProposeCommand>({ "couinaud",
                                     "--organ",
                                     liver,
                                     "--tree",
                                     scene + "portal_mask tree.ves",
                                     "--margin",
                                     scene + "safety margin (10 mm).pic",
                                     "--tumor",
                                     tumor,
                                     "--out",
                                     work + "/couinaud" });
  ExpectSameVolumes(SceneVolumes(storage->GetNamedNode("Couinaud 10 mm")), CommandLineVolumes(work + "/couinaud"));
  // The cut resects the side of the page's tumour, as --tumor does.
  RunCommand<vemo::ProposeCommand>({ "plane",
                                     "--organ",
                                     liver,
                                     "--landmarks",
                                     scene + "plane cut landmarks.mps",
                                     "--tumor",
                                     tumor,
                                     "--margin",
                                     scene + "safety margin (10 mm).pic",
                                     "--out",
                                     work + "/plane" });
  ExpectSameVolumes(SceneVolumes(storage->GetNamedNode("plane cut")), CommandLineVolumes(work + "/plane"));
  const auto cut = CommandLineVolumes(work + "/plane");
  EXPECT_GT(cut.at("resected part"), 100.0) << "the four points cut the liver";
  EXPECT_GT(cut.at("remaining part"), 100.0) << "the four points cut the liver";
  // Page 8: the six views of the anatomy and of each proposal, named as
  // vemohx screenshots names them, and a report that names both proposals
  // with the remaining volumes vemohx volumetry gives.
  std::set<std::string> expectedShots;
  std::set<std::string> writtenShots;
  for (const char * part : { "anatomy", "Couinaud_10_mm", "plane_cut" })
  {
    for (const char * view : { "anterior", "posterior", "sinister", "dexter", "cranial", "caudal" })
    {
      expectedShots.insert(std::string(part) + "_" + view + ".png");
    }
  }
  for (const auto & entry : std::filesystem::directory_iterator(folder + "/screenshots"))
  {
    writtenShots.insert(entry.path().filename().string());
    EXPECT_FALSE(QImage(QString::fromStdString(entry.path().string())).isNull()) << entry.path();
  }
  EXPECT_EQ(writtenShots, expectedShots);
  {
    std::ifstream reportFile(folder + "/report.html");
    const std::string report((std::istreambuf_iterator<char>(reportFile)), std::istreambuf_iterator<char>());
    for (const char * proposal : { "Couinaud 10 mm", "plane cut" })
    {
      EXPECT_NE(report.find(proposal), std::string::npos) << proposal;
    }
    for (const char * proposal : { "/couinaud", "/plane" })
    {
      char remnant[32];
      std::snprintf(remnant, sizeof(remnant), "%.1f ml", CommandLineVolumes(work + proposal).at("remaining part"));
      EXPECT_NE(report.find(remnant), std::string::npos) << "the report shows the remnant " << remnant;
    }
  }

  // The cut resects the side of the tumour: the tumour's voxels in the
  // proposal's labels lie in the resected part, and those left in the
  // remaining part are the millilitres proposal.json tells.
  std::ifstream proposalFile(work + "/plane/proposal.json");
  const Json plane = Json::parse(proposalFile);
  ASSERT_TRUE(plane.contains("tumourInRemnantMl")) << "proposal.json tells the tumour left in the remnant";
  const auto labels = vemo::IOUtil::ReadImage(work + "/plane/labels.nii.gz");
  const auto tumourMask = vemo::IOUtil::ReadImage(tumor);
  ASSERT_EQ(labels->GetNumberOfVoxelsPerVolume(), tumourMask->GetNumberOfVoxelsPerVolume());
  std::map<int, int> typeOfLabel;
  for (const Json & label : plane.at("labels"))
  {
    typeOfLabel[label.at("label").get<int>()] = label.at("resectionType").get<int>();
  }
  std::map<int, std::size_t> tumourVoxels; // by resection type
  vemo::Index3D index;
  for (index[2] = 0; index[2] < labels->GetDimension(2); ++index[2])
  {
    for (index[1] = 0; index[1] < labels->GetDimension(1); ++index[1])
    {
      for (index[0] = 0; index[0] < labels->GetDimension(0); ++index[0])
      {
        if (tumourMask->GetPixelValueByIndex(index) != 0.0)
        {
          ++tumourVoxels[typeOfLabel[static_cast<int>(labels->GetPixelValueByIndex(index))]];
        }
      }
    }
  }
  const auto spacing = labels->GetGeometry()->GetSpacing();
  const double voxelMl = spacing[0] * spacing[1] * spacing[2] / 1000.0;
  using Parts = vemo::ResectionProposalDescriptorProperty;
  EXPECT_GT(tumourVoxels[Parts::ResectedPart], tumourVoxels[Parts::RemainingPart]);
  EXPECT_NEAR(plane.at("tumourInRemnantMl").get<double>(),
              static_cast<double>(tumourVoxels[Parts::RemainingPart]) * voxelMl,
              1e-6);
}

class WalkthroughTest : public vemo::TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    if (!GuiEnvironment::application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    TemporaryDirectoryTest::SetUp();
    vemo::HostScene::StartModule();
    // The window in this process keeps whatever it saves for recovery in the test's folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(Path("data")));
  }

  void
  TearDown() override
  {
    if (!GuiEnvironment::application)
    {
      return;
    }
    QDir::setCurrent(QString::fromStdString(std::filesystem::temp_directory_path().string()));
    TemporaryDirectoryTest::TearDown();
  }

  /** The demo case as the README makes it, in DIR/demo-case. */
  std::string
  DemoCase()
  {
    RunCommand<vemo::DemoCommand>({ "--out", Path("demo-case"), "--size", "small", "--no-pictures" });
    return Path("demo-case");
  }

  /** The program with the arguments in the test's folder (its own data
   * folder, so no recovery of another run is offered); exit status and
   * standard error. */
  std::pair<int, std::string>
  RunProgram(const QStringList & arguments, int seconds)
  {
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(Path("")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", QString::fromStdString(Path("data")));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    program.setProcessEnvironment(environment);
    program.start(VEMO_WORKBENCH_PROGRAM, arguments);
    if (!program.waitForFinished(seconds * 1000))
    {
      program.kill();
      program.waitForFinished();
      ADD_FAILURE() << "the program did not end within " << seconds << " s";
      return { -1, program.readAllStandardError().toStdString() };
    }
    return { program.exitCode(), program.readAllStandardError().toStdString() };
  }

  static QStringList
  CaseFiles(const std::string & folder)
  {
    return { QString::fromStdString(folder + "/liver.nii.gz"),
             QString::fromStdString(folder + "/tumor.nii.gz"),
             QString::fromStdString(folder + "/portal_mask.nii.gz") };
  }
};

TEST(WalkthroughScriptFile, ReadmeShowsTheActionsOfTheScriptFileInItsOrder)
{
  // The script block after "The same walkthrough as a script" in the README.
  std::ifstream readme(VEMO_README);
  const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
  const std::size_t section = text.find("The same walkthrough as a script");
  ASSERT_NE(section, std::string::npos);
  std::size_t open = text.find("```\n", text.find("```sh", section) + 5);
  ASSERT_NE(open, std::string::npos);
  open = text.find("```\n", open + 4);
  ASSERT_NE(open, std::string::npos);
  const std::size_t close = text.find("```", open + 4);
  ASSERT_NE(close, std::string::npos);
  auto shown = vemo::WalkthroughScript::New();
  ASSERT_NO_THROW(shown->Parse(text.substr(open + 4, close - open - 4)));
  auto file = vemo::WalkthroughScript::New();
  ASSERT_NO_THROW(file->ReadFile(WALKTHROUGH_SCRIPT));
  ASSERT_GT(shown->GetActions().size(), 20u);
  auto next = file->GetActions().begin();
  for (const auto & action : shown->GetActions())
  {
    next = std::find_if(next, file->GetActions().end(), [&action](const auto & a) { return a.text == action.text; });
    ASSERT_NE(next, file->GetActions().end())
      << "the README's \"" << action.text << "\" is not in the file in this order";
    ++next;
  }
}

TEST_F(WalkthroughTest, ReadmeWalkthroughPlansTheDemoCaseThroughTheWindow)
{
  const std::string demo = DemoCase();
  auto script = vemo::WalkthroughScript::New();
  ASSERT_NO_THROW(script->ReadFile(WALKTHROUGH_SCRIPT));

  // The window and the plug-ins from their files, as the program starts them.
  auto framework = vemo::PluginFramework::New();
  auto window = std::make_unique<QvemoWorkbenchWindow>();
  framework->SetDataStorage(window->GetDataStorage());
  ASSERT_TRUE(framework->Install(LEGACY_PLUGIN));
  ASSERT_TRUE(framework->Install(PLANNING_PLUGIN));
  framework->Start();
  window->SetPluginFramework(framework);
  window->SetSceneFunctions({ [](vemo::DataStorage * s, const std::string & f) { vemo::HostScene::Load(s, f); },
                              [](vemo::DataStorage * s, const std::string & f) { vemo::HostScene::Save(s, f); },
                              { ".rs" } });
  window->resize(1200, 900);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QDir::setCurrent(QString::fromStdString(Path("")));

  // Every picture's views: their cameras and places when it was taken.
  std::map<std::string, WindowState> shots;
  QvemoScriptPlayer player(window.get(), script);
  QObject::connect(&player,
                   &QvemoScriptPlayer::actionPlayed,
                   [&](int line)
                   {
                     for (const auto & action : script->GetActions())
                     {
                       if (action.line == line && action.verb == vemo::WalkthroughScript::Verb::Shot)
                       {
                         WindowState state;
                         for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
                         {
                           QWidget * widget = window->GetStdMultiWidget()->GetRenderWidget(v);
                           state[v].camera = vtkSmartPointer<vtkCamera>::New();
                           state[v].camera->DeepCopy(
                             window->GetStdMultiWidget()->GetRenderer(v)->GetVtkRenderer()->GetActiveCamera());
                           state[v].area = QRect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
                         }
                         shots[std::filesystem::path(action.words.front()).stem().string()] = state;
                       }
                     }
                   });
  player.Start();
  std::string error;
  ASSERT_TRUE(
    window->OpenFiles({ demo + "/liver.nii.gz", demo + "/tumor.nii.gz", demo + "/portal_mask.nii.gz" }, error))
    << error;
  ASSERT_TRUE(QTest::qWaitFor([&player]() { return player.IsFinished(); }, 240000)) << "the walkthrough did not end";
  ASSERT_EQ(player.GetExitStatus(), 0) << player.GetError().toStdString();

  const std::string folder = Path("walkthrough");
  CheckPlan(folder, demo, Path(""));
  auto picture = [&folder](const std::string & name)
  { return QImage(QString::fromStdString(folder + "/" + name + ".png")).convertToFormat(QImage::Format_RGB888); };

  // 02, 03: the clicked branches show their segment's colour in 3D after the
  // classification and not before it.
  {
    auto * property = dynamic_cast<vemo::VesselTreeLookupTableProperty *>(
      window->GetDataStorage()->GetNamedNode("portal_mask tree")->GetProperty("VesselTreeLookupTable"));
    ASSERT_NE(property, nullptr);
    const auto colours = property->GetValue()->GetColorBySegment();
    const QImage before = picture("02-tree");
    const QImage after = picture("03-classification");
    const ViewState & view = shots.at("03-classification")[QvemoStdMultiWidget::ThreeD];
    const std::pair<Point3D, int> clicks[] = { { RightLobarClick, vemo::VesselClassification::S_VI },
                                               { LeftLobarClick, vemo::VesselClassification::S_III } };
    for (const auto & [point, segment] : clicks)
    {
      const auto & colour = colours[segment];
      const QPoint pixel = PixelIn(view, point);
      auto best = [&](const QImage & image)
      {
        double nearest = std::numeric_limits<double>::infinity();
        for (int dy = -1; dy <= 1; ++dy)
        {
          for (int dx = -1; dx <= 1; ++dx)
          {
            nearest = std::min(
              nearest, ChromaDistance(image.pixelColor(pixel + QPoint(dx, dy)), colour[0], colour[1], colour[2]));
          }
        }
        return nearest;
      };
      EXPECT_LT(best(after), 0.05) << "segment " << segment << " at the click";
      EXPECT_GT(best(before), 0.1) << "segment " << segment << " before the classification";
    }
  }

  // The supply areas lie over the masks, half transparent: a label's colour
  // over the colour below.
  DataNode * areas = nullptr;
  const auto all = window->GetDataStorage()->GetAll();
  for (const auto & node : *all)
  {
    areas = node->GetName().rfind("supply areas", 0) == 0 ? node.GetPointer() : areas;
  }
  ASSERT_NE(areas, nullptr);
  const auto * labels = static_cast<vemo::Image *>(areas->GetData());
  const auto * table = dynamic_cast<const vemo::LookupTableProperty *>(areas->GetProperty("LookupTable"));
  ASSERT_TRUE(table != nullptr && table->GetLookupTable() != nullptr);
  vtkLookupTable * lut = table->GetLookupTable()->GetVtkLookupTable();
  auto overlaid = [&](const Point3D & world, const double under[3], double result[3])
  {
    vemo::Index3D index;
    labels->GetGeometry()->WorldToIndex(world, index);
    const double label = labels->IsIndexInside(index) ? labels->GetPixelValueByIndex(index) : 0.0;
    double rgb[3] = { under[0], under[1], under[2] };
    double alpha = 0.0;
    if (label >= 1.0)
    {
      lut->GetColor(label, rgb);
      alpha = lut->GetOpacity(label);
    }
    for (int k = 0; k < 3; ++k)
    {
      result[k] = alpha * rgb[k] + (1.0 - alpha) * under[k];
    }
  };

  // 04: every labelled voxel of the axial slice (away from the crosshair's
  // lines and the vessel mask) shows the supply areas' colour of its label
  // laid over the liver's colour.
  {
    const auto * vessels = static_cast<vemo::Image *>(window->GetDataStorage()->GetNamedNode("portal_mask")->GetData());
    float liverColour[3];
    window->GetDataStorage()->GetNamedNode("liver")->GetColor(liverColour, nullptr);
    const QImage shot = picture("04-supply-areas");
    const ViewState & axial = shots.at("04-supply-areas")[QvemoStdMultiWidget::Axial];
    vemo::Index3D entry;
    labels->GetGeometry()->WorldToIndex(MakePoint(-1.38, 29.11, -38.54), entry);
    int checked = 0;
    for (int i = 0; i < static_cast<int>(labels->GetDimension(0)); ++i)
    {
      for (int j = 0; j < static_cast<int>(labels->GetDimension(1)); ++j)
      {
        vemo::Index3D index = entry;
        index[0] = i;
        index[1] = j;
        const double label = labels->GetPixelValueByIndex(index);
        if (std::abs(i - entry[0]) < 2 || std::abs(j - entry[1]) < 2 || label < 1.0 ||
            vessels->GetPixelValueByIndex(index) > 0.0)
        {
          continue;
        }
        Point3D world;
        labels->GetGeometry()->IndexToWorld(index, world);
        const double under[3] = { liverColour[0], liverColour[1], liverColour[2] };
        double expected[3];
        overlaid(world, under, expected);
        const QColor seen = shot.pixelColor(PixelIn(axial, world));
        const double got[3] = { seen.redF(), seen.greenF(), seen.blueF() };
        for (int k = 0; k < 3; ++k)
        {
          ASSERT_NEAR(got[k], expected[k], 5.0 / 255.0) << "label " << label << " at voxel " << i << ", " << j;
        }
        ++checked;
      }
    }
    EXPECT_GT(checked, 100) << "labelled voxels of the axial slice";
  }

  // 05: the margin's surface (orange, half transparent) shows in 3D in
  // front of the tumour's centre once it was made, and not before.
  {
    const ViewState & view = shots.at("05-margin")[QvemoStdMultiWidget::ThreeD];
    const ViewState & viewBefore = shots.at("04-supply-areas")[QvemoStdMultiWidget::ThreeD];
    const QImage shot = picture("05-margin");
    const QImage earlier = picture("04-supply-areas");
    int orange = 0;
    int orangeBefore = 0;
    for (int dz = -8; dz <= 8; dz += 4)
    {
      for (int dx = -8; dx <= 8; dx += 4)
      {
        const Point3D point = MakePoint(TumourClick[0] + dx, TumourClick[1], TumourClick[2] + dz);
        orange += ChromaDistance(shot.pixelColor(PixelIn(view, point)), 1.0, 0.5, 0.0) < 0.15;
        orangeBefore += ChromaDistance(earlier.pixelColor(PixelIn(viewBefore, point)), 1.0, 0.5, 0.0) < 0.15;
      }
    }
    EXPECT_GE(orange, 20) << "of 25 points around the tumour's centre show the margin";
    EXPECT_EQ(orangeBefore, 0) << "points around the tumour's centre showed a margin before it was made";
  }

  window.reset();
  framework->Stop();
  vemo::UndoController::GetInstance()->Clear();
}

TEST_F(WalkthroughTest, ReadmeWalkthroughPlansTheLargePhantomThroughTheProgram)
{
  RunCommand<vemo::PhantomCommand>({ "--out", Path("large"), "--size", "large" });
  const auto [status, errors] = RunProgram(QStringList{ "--play", WALKTHROUGH_SCRIPT } + CaseFiles(Path("large")), 240);
  ASSERT_EQ(status, 0) << errors;
  CheckPlan(Path("walkthrough"), Path("large"), Path(""));
}

TEST_F(WalkthroughTest, AnswersAndConfirmationsFillTheDialogsTheProgramOpens)
{
  // The scene saved, opened again, then saved over itself with the question
  // answered yes, the liver hidden by its box in the Data Manager.
  const std::string demo = DemoCase();
  WriteBytes(Path("save.play"),
             "answer plans/plan.rs\nmenu File \"Save scene\"\n"
             "menu File \"Close all data\"\n"
             "answer plans/plan.rs\nmenu File \"Open scene\"\n"
             "tick liver off\n"
             "answer plans/plan.rs\nconfirm yes\nmenu File \"Save scene\"\n");
  const auto [status, errors] =
    RunProgram(QStringList{ "--play", QString::fromStdString(Path("save.play")) } + CaseFiles(demo), 60);
  ASSERT_EQ(status, 0) << errors;
  auto storage = vemo::DataStorage::New();
  ASSERT_NO_THROW(vemo::HostScene::Load(storage, Path("plans/plan.rs")));
  for (const char * node : { "liver", "tumor", "portal_mask" })
  {
    EXPECT_NE(storage->GetNamedNode(node), nullptr) << node;
  }
  EXPECT_EQ(storage->GetAll()->size(), 3u) << "the scene was opened once after closing, not added twice";
  ASSERT_NE(storage->GetNamedNode("liver"), nullptr);
  EXPECT_FALSE(storage->GetNamedNode("liver")->IsVisible(nullptr)) << "the liver was saved hidden";
  EXPECT_TRUE(storage->GetNamedNode("tumor")->IsVisible(nullptr));
}

TEST_F(WalkthroughTest, ScriptsStopAtTheActionThatCannotBeDoneNamingItsLine)
{
  const std::string demo = DemoCase();
  struct Stop
  {
    const char * script;
    int status;
    const char * says;
  };
  const Stop stops[] = {
    { "view \"Liver Planning\"\npage \"Vessel trees\"\npress \"Build forest\"\n",
      1,
      "line 3: press \"Build forest\": no button \"Build forest\"" },
    { "view \"Liver Planning\"\npage Data\nchoose \"Vessel mask\" portal_mask\n",
      1,
      "line 3: choose \"Vessel mask\" portal_mask: the field \"Vessel mask\" is not shown" },
    { "view \"Liver Planning\"\npage \"Vessel trees\"\nchoose \"Vessel mask\" portal_vein\n",
      1,
      "offers no \"portal_vein\"" },
    { "view \"Liver Planning\"\n# the step buttons are enabled, Cancel is not\npress Cancel\n",
      1,
      "line 3: press Cancel: the button \"Cancel\" is disabled" },
    { "view \"Reconstruction Planning\"\n",
      1,
      "line 1: view \"Reconstruction Planning\": the menu \"Views\" has no item" },
    { "menu File \"Save scene\"\n",
      1,
      "line 1: menu File \"Save scene\": the file dialog \"Save scene\" asked for a file" },
    { "answer plan.rs\n", 1, "line 1: answer plan.rs: no file dialog asked for this answer" },
    { "view \"Liver Planning\"\npage Proposals\nset Name \"\"x\n", 2, "line 3: " },
    { "view \"Liver Planning\"\npage Proposals\nchoose Generator \"Couinaud segments\"\npress Propose\n",
      1,
      "line 4: press Propose: the window says: Give the proposal a name." },
    { "click axial 0 0 900\n", 1, "line 1: click axial 0 0 900: the point 0 0 900 lies outside the slices" },
    { "view \"Liver Planning\"\nexpect-message \"Tree built\"\n",
      1,
      "line 2: expect-message \"Tree built\": no shown text" },
    { "frobnicate\n", 2, "line 1: unknown action" },
    { nullptr, 2, "cannot read the script" },
    // Saving over a scene asks first: without a confirm the question stops the walkthrough.
    { "answer plan.rs\nmenu File \"Save scene\"\nanswer plan.rs\nmenu File \"Save scene\"\n",
      1,
      "line 4: menu File \"Save scene\": the program asked" },
    { "answer plan.rs\nmenu File \"Save scene\"\nanswer plan.rs\nconfirm no\nmenu File \"Save scene\"\n",
      1,
      "line 5: menu File \"Save scene\": the file dialog \"Save scene\" did not take" },
    { "confirm yes\nview \"Liver Planning\"\n", 1, "line 1: confirm yes: no question was asked" },
  };
  for (const Stop & stop : stops)
  {
    SCOPED_TRACE(stop.script != nullptr ? stop.script : "(no script file)");
    const std::string script = Path("stop.play");
    std::filesystem::remove(script);
    if (stop.script != nullptr)
    {
      WriteBytes(script, stop.script);
    }
    std::filesystem::remove(Path("plan.rs"));
    const auto [status, errors] =
      RunProgram(QStringList{ "--play", QString::fromStdString(script) } + CaseFiles(demo), 60);
    EXPECT_EQ(status, stop.status) << errors;
    const QStringList lines = QString::fromStdString(errors).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    QStringList ours;
    for (const QString & line : lines)
    {
      if (line.startsWith("vemo-workbench: error: "))
      {
        ours << line;
      }
    }
    ASSERT_EQ(ours.size(), 1) << errors;
    EXPECT_NE(ours.front().toStdString().find(stop.says), std::string::npos) << ours.front().toStdString();
    EXPECT_NE(ours.front().toStdString().find(script), std::string::npos) << "names the script";
  }
}
} // namespace
