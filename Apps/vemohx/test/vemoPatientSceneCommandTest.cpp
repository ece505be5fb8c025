#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <tinyxml.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPNGReader.h>
#include <vtkSphereSource.h>

#include "vemoDataNodeFactory.h"
#include "vemoDicomTestSeries.h"
#include "vemoHostScene.h"
#include "vemoPatientInfo.h"
#include "vemoRenderCommand.h"
#include "vemoReportCommand.h"
#include "vemoScreenshotsCommand.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"

// `vemohx report` and `vemohx screenshots` on a saved scene made from a DICOM
// series: the patient the series names comes back from the scene file and is
// shown in the report's header and the pictures' corner.
namespace vemo
{
namespace
{
class PatientSceneCommandTest : public TemporaryDirectoryTest
{
protected:
  /** A scene of a DICOM series (opened as the workbench opens a folder) with
   * the patient's tags, and a liver surface; saved as case/case.rs. */
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    HostScene::StartModule();
    TestDicom::SeriesLayout layout;
    layout.patientName = "O<Brien & Sons^Ann";
    layout.patientId = "P<7&8>";
    TestDicom::WriteSeries(Path("ct"), layout, [](int, int, int) { return 40.0; });
    auto factory = DataNodeFactory::New();
    factory->SetFileName(Path("ct"));
    factory->Update();
    ASSERT_EQ(factory->GetNumberOfOutputs(), 1u);
    auto storage = DataStorage::New();
    storage->Add(factory->GetOutput());
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(40);
    sphere->Update();
    auto liver = Surface::New();
    liver->SetVtkPolyData(sphere->GetOutput());
    HostScene::Add(storage, liver, "liver");
    std::filesystem::create_directories(Path("case"));
    HostScene::Save(storage, Path("case/case.rs"));
  }

  /** Runs the command; false when there is no display to draw on. */
  template<class TCommand>
  static bool
  Run(const std::vector<std::string> & arguments)
  {
    std::ostringstream out;
    try
    {
      TCommand::Run(arguments, out);
    }
    catch (const RenderCommand::VirtualDisplayNeeded &)
    {
      return false;
    }
    return true;
  }
};

TEST_F(PatientSceneCommandTest, SceneFileKeepsThePatient)
{
  auto storage = DataStorage::New();
  HostScene::Load(storage, Path("case/case.rs"));
  const DataNode * ct = storage->GetNamedNode("ct");
  ASSERT_NE(ct, nullptr);
  std::string name, id;
  EXPECT_TRUE(ct->GetStringProperty(PatientInfo::NameProperty, name));
  EXPECT_TRUE(ct->GetStringProperty(PatientInfo::IdProperty, id));
  EXPECT_EQ(name, "O<Brien & Sons, Ann");
  EXPECT_EQ(id, "P<7&8>");
  // The liver, read from a surface file, names nobody.
  EXPECT_FALSE(storage->GetNamedNode("liver")->GetStringProperty(PatientInfo::NameProperty, name));
}

TEST_F(PatientSceneCommandTest, ReportAndScreenshotsShowThePatient)
{
  if (!Run<ReportCommand>({ "--scene", Path("case/case.rs"), "--out", Path("report.html") }))
  {
    GTEST_SKIP() << "no X display";
  }
  const std::string html = ReadBytes(Path("report.html"));
  EXPECT_NE(html.find("<strong class=\"patient-name\">O&lt;Brien &amp; Sons, Ann</strong>"), std::string::npos);
  EXPECT_NE(html.find("<strong class=\"patient-id\">P&lt;7&amp;8&gt;</strong>"), std::string::npos);
  TiXmlDocument document;
  document.Parse(html.c_str());
  EXPECT_FALSE(document.Error()) << document.ErrorDesc();

  ASSERT_TRUE(
    Run<ScreenshotsCommand>({ "--scene", Path("case/case.rs"), "--out", Path("shots"), "--size", "480", "360" }));
  vtkNew<vtkPNGReader> reader;
  reader->SetFileName(Path("shots/anatomy_anterior.png").c_str());
  reader->Update();
  vtkImageData * picture = reader->GetOutput();
  int dims[3];
  picture->GetDimensions(dims);
  ASSERT_EQ(dims[0], 480);
  // Dark letter pixels in the upper-left corner (rows count from the bottom),
  // none in the upper-right one.
  const auto darkIn = [&](int x0, int x1)
  {
    long count = 0;
    for (int y = dims[1] - dims[1] / 6; y < dims[1]; ++y)
    {
      for (int x = x0; x < x1; ++x)
      {
        const auto * p = static_cast<const unsigned char *>(picture->GetScalarPointer(x, y, 0));
        count += std::max({ p[0], p[1], p[2] }) < 110 ? 1 : 0;
      }
    }
    return count;
  };
  EXPECT_GT(darkIn(0, dims[0] / 2), 150);
  EXPECT_EQ(darkIn(dims[0] / 2, dims[0]), 0);
}
} // namespace
} // namespace vemo
