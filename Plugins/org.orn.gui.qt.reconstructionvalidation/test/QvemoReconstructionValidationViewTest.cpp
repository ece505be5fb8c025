#include <array>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <itkCommand.h>

#include "QvemoReconstructionValidationView.h"
#include "QvemoStdMultiWidget.h"
#include "vemoDataStorage.h"
#include "vemoLogCapture.h"
#include "vemoLogger.h"
#include "vemoProgressBar.h"
#include "vemoSurface.h"
#include "vemoValidationTestFiles.h"

namespace
{
namespace fs = std::filesystem;
using View = QvemoReconstructionValidationView;

const std::string Header = "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n";

void
EnsureApplication()
{
  static int argc = 1;
  static char name[] = "QvemoReconstructionValidationViewTest";
  static char * argv[] = { name, nullptr };
  if (QApplication::instance() == nullptr)
  {
    new QApplication(argc, argv);
  }
}

std::string
ReadFile(const fs::path & path)
{
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/** The visible warning boxes, closed once read. */
QStringList
TakeWarningBoxes()
{
  QStringList texts;
  for (QWidget * widget : QApplication::topLevelWidgets())
  {
    auto * box = qobject_cast<QMessageBox *>(widget);
    if (box && box->isVisible())
    {
      EXPECT_EQ(box->icon(), QMessageBox::Warning) << box->text().toStdString();
      EXPECT_TRUE(box->isModal()) << box->text().toStdString();
      texts << box->text();
      box->close();
    }
  }
  QApplication::processEvents();
  return texts;
}

/** A view with its form on a parent widget and a data storage. */
class ValidationView : public ::testing::Test
{
protected:
  // The parent widget needs the application before the fixture is made.
  static void SetUpTestSuite() { EnsureApplication(); }

  void SetUp() override
  {
    m_View = std::make_unique<View>();
    m_View->SetDataStorage(m_Storage);
    m_View->CreateQtPartControl(&m_Parent);
  }

  template <typename T>
  T * Control(const char * name) const
  {
    T * control = m_Parent.findChild<T *>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  /** Clicks "Run Validation" and waits for the run to end. */
  void RunValidation()
  {
    QSignalSpy finished(m_View.get(), &View::validationFinished);
    Control<QPushButton>("pushButton_3")->click();
    // The click returns before the run has ended: its end is only taken on
    // the GUI thread's event loop.
    EXPECT_TRUE(m_View->IsValidationRunning() || finished.isEmpty());
    EXPECT_FALSE(Control<QPushButton>("pushButton_3")->isEnabled());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(Control<QPushButton>("pushButton_3")->isEnabled());
  }

  QWidget m_Parent;
  vemo::DataStorage::Pointer m_Storage = vemo::DataStorage::New();
  std::unique_ptr<View> m_View;
};

// ---------------------------------------------------------------------------
// The form

TEST_F(ValidationView, ControlsHaveTheirNamesTextsAndTooltips)
{
  const QString reference = "Choose one of the downloaded reference folders depending on the criteria\n"
                            "you want to validate (e.g. Stereo_SD_d_all, Stereo_SD_d_angle, ...).\n"
                            "Example: D:\\Downloads\\Stereo_SD_d_blood";
  const QString input = "Choose the folder where your reconstruction results (*.xyz)\n"
                        "of the chosen criteria are stored. Example: "
                        "D:\\Downloads\\not_rectified_KSM\\Stereo_SD_d_blood\n"
                        "If you stored the results in the corresponding reference folders, this input box can be "
                        "left out.";
  const QString surface = "Surface reconstructions will be saved as *.stl \nfiles in the respective reference folders.";
  const QString rectified = "Enable this option if image coordinates are rectified";
  struct Case
  {
    const char * name;
    const char * className;
    const char * textProperty;
    QString text;
    QString toolTip;
  };
  const Case cases[] = {
    { "groupBox", "QGroupBox", "title", "Choose directory with reference data:", "" },
    { "lineEdit_2", "QLineEdit", "text", "", reference },
    { "pushButton_2", "QPushButton", "text", "Choose Folder", reference },
    { "checkBox", "QCheckBox", "text", "", surface },
    { "label_4", "QLabel", "text", "Save reconstruction results as surfaces (*.stl)?", surface },
    { "checkBox_rectified", "QCheckBox", "text", "", rectified },
    { "label_6", "QLabel", "text", "Image coordinates are rectified?", rectified },
    { "groupBox_2", "QGroupBox", "title", "Choose directory with reconstruction results (*.xyz):", "" },
    { "lineEdit", "QLineEdit", "text", "", input },
    { "pushButton", "QPushButton", "text", "Choose Folder", input },
    { "pushButton_3", "QPushButton", "text", "Run Validation", "" },
  };
  for (const Case & c : cases)
  {
    const auto found = m_Parent.findChildren<QWidget *>(c.name);
    ASSERT_EQ(found.size(), 1) << c.name;
    QWidget * control = found.front();
    EXPECT_STREQ(control->metaObject()->className(), c.className) << c.name;
    EXPECT_EQ(control->property(c.textProperty).toString(), c.text) << c.name;
    EXPECT_EQ(control->toolTip(), c.toolTip) << c.name;
  }
  EXPECT_FALSE(Control<QCheckBox>("checkBox")->isChecked());
  EXPECT_FALSE(Control<QCheckBox>("checkBox_rectified")->isChecked());
  EXPECT_TRUE(Control<QLabel>("label_4")->wordWrap());
  EXPECT_EQ(Control<QLabel>("label_4")->minimumWidth(), 200);
  EXPECT_FALSE(Control<QLabel>("label_6")->wordWrap());
  EXPECT_EQ(m_Parent.windowTitle(), "QvemoTemplate");
  EXPECT_EQ(m_Parent.size(), QSize(510, 647));
  EXPECT_EQ(m_Parent.minimumSize(), QSize(0, 0));
  // The initial paths: the line edits stay empty.
  EXPECT_EQ(m_View->GetInputPath(), "C://ReconstructionFolder");
  EXPECT_EQ(m_View->GetReferencePath(), "");
}

/** The names of a layout's items: widgets, layouts, and "spacer" for spacers. */
QStringList
ItemNames(const QLayout * layout)
{
  QStringList names;
  for (int i = 0; i < layout->count(); ++i)
  {
    QLayoutItem * item = layout->itemAt(i);
    if (item->widget())
    {
      names << item->widget()->objectName();
    }
    else if (item->layout())
    {
      names << item->layout()->objectName();
    }
    else if (item->spacerItem())
    {
      names << "spacer";
    }
  }
  return names;
}

TEST_F(ValidationView, LayoutNestsTheRowsInTheirBoxes)
{
  struct Case
  {
    const char * layout;
    QStringList items;
    int margin; // -1: not checked (nested rows keep no margin of their own)
  };
  const Case cases[] = {
    { "verticalLayout", { "groupBox", "groupBox_2", "horizontalLayout_7", "labelRunMessages" }, 11 },
    { "verticalLayout_2", { "horizontalLayout_3", "horizontalLayout_5", "horizontalLayout_6" }, 11 },
    { "horizontalLayout_3", { "lineEdit_2", "pushButton_2", "spacer" }, 0 },
    { "horizontalLayout_5", { "checkBox", "label_4" }, 0 },
    { "horizontalLayout_6", { "checkBox_rectified", "label_6", "spacer" }, 0 },
    { "verticalLayout_4", { "verticalLayout_3" }, 11 },
    { "verticalLayout_3", { "horizontalLayout" }, 0 },
    { "horizontalLayout", { "lineEdit", "pushButton", "spacer" }, 0 },
    { "horizontalLayout_7", { "pushButton_3" }, 0 },
  };
  for (const Case & c : cases)
  {
    const auto * layout = m_Parent.findChild<QLayout *>(c.layout);
    ASSERT_NE(layout, nullptr) << c.layout;
    EXPECT_EQ(ItemNames(layout), c.items) << c.layout << ": " << ItemNames(layout).join(", ").toStdString();
    EXPECT_EQ(layout->spacing(), 6) << c.layout;
    const QMargins margins = layout->contentsMargins();
    EXPECT_EQ(margins, QMargins(c.margin, c.margin, c.margin, c.margin)) << c.layout;
  }
  EXPECT_EQ(m_Parent.layout()->objectName(), "verticalLayout");
  EXPECT_EQ(Control<QGroupBox>("groupBox")->layout()->objectName(), "verticalLayout_2");
  EXPECT_EQ(Control<QGroupBox>("groupBox_2")->layout()->objectName(), "verticalLayout_4");
}

/** Translates the form's texts into upper case, in the form's context only. */
class UpperCaseTranslator : public QTranslator
{
public:
  QString translate(const char * context, const char * sourceText, const char *, int) const override
  {
    if (QString(context) == "QvemoReconstructionValidationViewControls")
    {
      return QString(sourceText).toUpper();
    }
    return QString();
  }
  bool isEmpty() const override { return false; }
};

TEST(ValidationViewTranslation, TextsAndTooltipsGoThroughTheFormsContext)
{
  EnsureApplication();
  UpperCaseTranslator translator;
  QApplication::installTranslator(&translator);
  QWidget parent;
  View view;
  view.CreateQtPartControl(&parent);
  QApplication::removeTranslator(&translator);
  EXPECT_EQ(parent.findChild<QPushButton *>("pushButton_3")->text(), "RUN VALIDATION");
  EXPECT_EQ(parent.findChild<QGroupBox *>("groupBox")->title(), "CHOOSE DIRECTORY WITH REFERENCE DATA:");
  EXPECT_EQ(parent.findChild<QCheckBox *>("checkBox_rectified")->toolTip(),
            "ENABLE THIS OPTION IF IMAGE COORDINATES ARE RECTIFIED");
}

// ---------------------------------------------------------------------------
// Folders and the multi-widget

TEST_F(ValidationView, BuildsItsFormOnce)
{
  int questions = 0;
  m_View->SetDirectoryChooser([&questions](QWidget *, const QString &) {
    ++questions;
    return QString("/somewhere");
  });
  m_View->CreateQtPartControl(&m_Parent);
  EXPECT_EQ(m_Parent.findChildren<QPushButton *>().size(), 3);
  EXPECT_EQ(m_Parent.findChildren<QGroupBox *>().size(), 2);
  // One connection per button: a second form would ask twice.
  Control<QPushButton>("pushButton")->click();
  EXPECT_EQ(questions, 1);
}

TEST_F(ValidationView, ChoosesFoldersThroughTheChooser)
{
  auto input = [](const View & view) { return view.GetInputPath(); };
  auto reference = [](const View & view) { return view.GetReferencePath(); };
  struct Row
  {
    const char * button;
    const char * lineEdit;
    QString caption;
    QString answer; // empty: cancelled
    std::function<QString(const View &)> path;
  };
  const Row rows[] = {
    { "pushButton", "lineEdit", "Choose directory with reconstructions", "/data/reconstructions", input },
    { "pushButton_2", "lineEdit_2", "Choose directory with reference", "/data/Stereo_SD_d_blood", reference },
    { "pushButton", "lineEdit", "Choose directory with reconstructions", "", input },
    { "pushButton_2", "lineEdit_2", "Choose directory with reference", "", reference },
  };
  for (const Row & row : rows)
  {
    QString askedCaption;
    QWidget * askedParent = &m_Parent;
    m_View->SetDirectoryChooser([&](QWidget * parent, const QString & caption) {
      askedCaption = caption;
      askedParent = parent;
      return row.answer;
    });
    Control<QLineEdit>(row.lineEdit)->setText("typed before");
    Control<QPushButton>(row.button)->click();
    EXPECT_EQ(askedCaption, row.caption) << row.button;
    // Without a multi-widget the dialog has no parent.
    EXPECT_EQ(askedParent, nullptr) << row.button;
    EXPECT_EQ(row.path(*m_View), row.answer) << row.button;
    EXPECT_EQ(Control<QLineEdit>(row.lineEdit)->text(), row.answer) << row.button;
  }
}

TEST_F(ValidationView, ControlsFollowTheMultiWidget)
{
  QWidget * dialogParent = &m_Parent;
  m_View->SetDirectoryChooser([&dialogParent](QWidget * parent, const QString &) {
    dialogParent = parent;
    return QString("/chosen");
  });

  QvemoStdMultiWidget multiWidget;
  multiWidget.SetWidgetPlanesVisibility(true);
  m_Parent.setEnabled(false);
  m_View->StdMultiWidgetAvailable(multiWidget);
  EXPECT_TRUE(m_Parent.isEnabled());
  EXPECT_TRUE(Control<QPushButton>("pushButton_3")->isEnabled());
  EXPECT_FALSE(multiWidget.GetWidgetPlanesVisibility());
  EXPECT_EQ(m_View->GetMultiWidget(), &multiWidget);
  // The directory dialog opens over the multi-widget.
  Control<QPushButton>("pushButton")->click();
  EXPECT_EQ(dialogParent, &multiWidget);

  m_View->StdMultiWidgetNotAvailable();
  EXPECT_FALSE(m_Parent.isEnabled());
  EXPECT_FALSE(Control<QPushButton>("pushButton_3")->isEnabled());
  EXPECT_FALSE(Control<QLineEdit>("lineEdit_2")->isEnabled());
  EXPECT_EQ(m_View->GetMultiWidget(), nullptr);
  // The disabled button does not react; the slot itself still asks without a parent.
  Control<QPushButton>("pushButton_2")->click();
  EXPECT_EQ(dialogParent, &multiWidget);
  m_View->pushBtnChooseReference();
  EXPECT_EQ(dialogParent, nullptr);
}

vemo::PointSet::Pointer
PointSetOf(const std::vector<std::array<double, 3>> & points)
{
  auto pointSet = vemo::PointSet::New();
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    vemo::Point3D point;
    point[0] = points[i][0];
    point[1] = points[i][1];
    point[2] = points[i][2];
    pointSet->InsertPoint(static_cast<int>(i), point);
  }
  return pointSet;
}

TEST_F(ValidationView, CheckCoverCountsTheCtPointsNearestToAReconstructedPoint)
{
  // Four CT points; the reconstructed points are nearest to the first two
  // (one of them twice), so two of four are covered.
  const auto ct = PointSetOf({ { 0, 0, 0 }, { 10, 0, 0 }, { 0, 10, 0 }, { 10, 10, 0 } });
  EXPECT_FLOAT_EQ(m_View->checkCover(ct, PointSetOf({ { 1, 0, 0 }, { 0, 1, 0 }, { 9, 1, 0 } })), 50.0f);
  EXPECT_FLOAT_EQ(m_View->checkCover(ct, PointSetOf({ { 5, 5, 0.5 } })), 25.0f);
  EXPECT_FLOAT_EQ(m_View->checkCover(ct, PointSetOf({})), 0.0f);
}

// ---------------------------------------------------------------------------
// Running the validation from the view

/** One criterion "Stereo_SD_d_all" with the dataset ds_1 (ID 1, internal ID 4)
 * against the plane z = 0, so that every distance is |z|: points at distances
 * 1, 2 and 4, and a fourth at 9 mm whose pixel (3, 4) the raw mask leaves out
 * and the rectified mask keeps. */
class ValidationViewRun : public ValidationView
{
protected:
  void SetUp() override
  {
    ValidationView::SetUp();
    const std::string criterion = m_Folder / "reference/Stereo_SD_d_all";
    vemo::test::WriteTextFile(criterion + "/mapping.csv", "Criterion ID_internal ID Name\nStereo_SD_d_all 4 1 ds_1\n");
    vemo::test::WriteMask(criterion + "/ds_1/ds_1_MASK_eval.png", 10, 10, { { 3, 4 } });
    vemo::test::WriteMask(criterion + "/ds_1/ds_1_MASK_REC_eval.png", 10, 10);
    vemo::test::WriteSurface(criterion + "/Stereo_SD_d_all_1/Stereo_SD_d_all_1_CT_cut.stl",
                             vemo::test::PlaneSurface(1000.0));
    vemo::test::WriteTextFile(m_Folder / "input/ds_1_result.xyz", "1 1 0 0 1\n2 2 1 0 2\n5 5 5 5 -4\n3 4 2 2 9\n");
    Control<QLineEdit>("lineEdit_2")->setText(QString::fromStdString(m_Folder / "reference"));
    Control<QLineEdit>("lineEdit")->setText(QString::fromStdString(m_Folder / "input"));
  }

  std::string Report() const { return ReadFile(m_Folder / "reference/Stereo_SD_d_all/results_Stereo_SD_d_all.csv"); }
  fs::path SavedSurface() const { return m_Folder.Path() / "reference/Stereo_SD_d_all/ds_1/ds_1_SURFACE.stl"; }

  vemo::test::TemporaryFolder m_Folder;
  vemo::LogCapture m_Log;
};

TEST_F(ValidationViewRun, RunsOffTheGuiThreadAndFillsTheDataStorageOnIt)
{
  // Which threads change the data storage and tell the progress bar's observers.
  std::vector<QThread *> storageThreads;
  auto storageObserver = itk::CStyleCommand::New();
  // Modified() is const: the observer is called through the const callback.
  storageObserver->SetConstCallback([](const itk::Object *, const itk::EventObject &, void * threads) {
    static_cast<std::vector<QThread *> *>(threads)->push_back(QThread::currentThread());
  });
  storageObserver->SetClientData(&storageThreads);
  m_Storage->AddObserver(itk::ModifiedEvent(), storageObserver);
  std::vector<std::pair<QThread *, std::pair<unsigned int, unsigned int>>> progress;
  const int progressObserver = vemo::ProgressBar::GetInstance()->AddObserver(
    [&progress](unsigned int done, unsigned int total) { progress.push_back({ QThread::currentThread(), { done, total } }); });

  // The run waits, after its first log line, until the GUI thread has handled
  // a timer event: only a run beside the GUI thread's event loop gets it.
  std::mutex mutex;
  std::condition_variable ticked;
  bool guiTicked = false;
  bool guiAnsweredTheRun = false;
  QThread * runThread = nullptr;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&]() {
    std::lock_guard<std::mutex> lock(mutex);
    guiTicked = true;
    ticked.notify_all();
  });
  timer.start(0);
  const int logSink = vemo::Logger::AddSink([&](const vemo::Logger::Record & record) {
    if (record.message.rfind("Found ", 0) != 0)
    {
      return;
    }
    runThread = QThread::currentThread();
    std::unique_lock<std::mutex> lock(mutex);
    guiTicked = false;
    guiAnsweredTheRun = ticked.wait_for(lock, std::chrono::seconds(10), [&guiTicked]() { return guiTicked; });
  });

  RunValidation();
  vemo::Logger::RemoveSink(logSink);
  vemo::ProgressBar::GetInstance()->RemoveObserver(progressObserver);
  EXPECT_TRUE(guiAnsweredTheRun);
  EXPECT_NE(runThread, nullptr);
  EXPECT_NE(runThread, QApplication::instance()->thread());

  EXPECT_EQ(Report(), Header + "1;4;2.33333;1.24722;2.64575;2;4;1;3;0\n"
                               "\nOverallStatistic_all;Mean;SD;RMS;Median;Lower_quartile;Upper_quartile;Min;Max"
                               "\nRMS;2.64575;0;2.64575;2.64575;2.64575;2.64575;2.64575;2.64575"
                               "\nMedian;2;0;2;2;2;2;2;2"
                               "\n#Points;3;0;3;3;3;3;3;3"
                               "\nCoverage;0;0;0;0;0;0;0;0"
                               "\n\n");
  vemo::DataNode * reference = m_Storage->GetNamedNode("ds_1_reference");
  vemo::DataNode * reconstruction = m_Storage->GetNamedNode("ds_1_reconstruction");
  ASSERT_NE(reference, nullptr);
  ASSERT_NE(reconstruction, nullptr);
  EXPECT_EQ(m_Storage->GetAll()->Size(), 2u);
  // The reconstruction surface is the triangulation of the three kept points.
  auto * surface = dynamic_cast<vemo::Surface *>(reconstruction->GetData());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetVtkPolyData()->GetNumberOfPoints(), 3);
  EXPECT_EQ(surface->GetVtkPolyData()->GetNumberOfPolys(), 1);
  ASSERT_NE(m_View->GetCurrentReconstruction(), nullptr);
  EXPECT_EQ(m_View->GetCurrentReconstruction()->GetSize(), 3);
  EXPECT_EQ(m_View->GetCurrentReconstruction()->GetPoint(2)[2], -4.0);

  ASSERT_FALSE(storageThreads.empty());
  for (QThread * thread : storageThreads)
  {
    EXPECT_EQ(thread, QApplication::instance()->thread());
  }
  ASSERT_FALSE(progress.empty());
  for (const auto & entry : progress)
  {
    EXPECT_EQ(entry.first, QApplication::instance()->thread());
  }
  // Two steps announced (the criterion's two sub-folders), then completed and reset.
  EXPECT_EQ(progress.front().second, std::make_pair(0u, 2u));
  EXPECT_EQ(progress.back().second.first, progress.back().second.second);
  EXPECT_EQ(vemo::ProgressBar::GetInstance()->GetTotalSteps(), 0u);
  EXPECT_TRUE(TakeWarningBoxes().isEmpty());
  EXPECT_FALSE(fs::exists(SavedSurface()));
}

TEST_F(ValidationViewRun, OptionsAndEditedPathsReachTheRun)
{
  // A folder chosen through the dialog and then edited by hand: the edited text counts.
  m_View->SetDirectoryChooser([](QWidget *, const QString &) { return QString("/no/such/folder"); });
  const QString typed = Control<QLineEdit>("lineEdit_2")->text();
  Control<QPushButton>("pushButton_2")->click();
  ASSERT_EQ(m_View->GetReferencePath(), "/no/such/folder");
  Control<QLineEdit>("lineEdit_2")->setText(typed);
  Control<QCheckBox>("checkBox_rectified")->setChecked(true);
  Control<QCheckBox>("checkBox")->setChecked(true);
  RunValidation();
  EXPECT_EQ(m_View->GetReferencePath(), typed);
  // With the rectified mask the fourth point (9 mm) counts: mean 4, SD sqrt(9.5),
  // RMS sqrt(25.5), median (2 + 4) / 2.
  EXPECT_EQ(Report().rfind(Header + "1;4;4;3.08221;5.04975;3;9;1;4;0\n", 0), 0u) << Report();
  EXPECT_GT(fs::file_size(SavedSurface()), 84u);
}

TEST_F(ValidationViewRun, ShowsTheRunsWarningsAndErrorsInTheView)
{
  struct Case
  {
    std::string reference;
    QString warning;
    QString logged; // an error line of the run shown in the view, or empty
  };
  fs::create_directories(m_Folder / "empty/Stereo_SD_d_blood");
  const Case cases[] = {
    { m_Folder / "input", "No valid input Folders were found. Please select a valid Folder!", "" },
    { m_Folder / "empty",
      "mapping.csv not found! Please select the correct data folder containing the mapping.csv file and data sets, "
      "e.g. Stereo_SD_d_all.",
      QString::fromStdString("Path wrong: " + (m_Folder / "empty") + "//Stereo_SD_d_blood//mapping.csv cannot be found") },
  };
  for (const Case & c : cases)
  {
    Control<QLineEdit>("lineEdit_2")->setText(QString::fromStdString(c.reference));
    RunValidation();
    EXPECT_EQ(TakeWarningBoxes(), QStringList{ c.warning });
    const QString shown = Control<QLabel>("labelRunMessages")->text();
    EXPECT_TRUE(shown.contains(c.warning)) << shown.toStdString();
    if (!c.logged.isEmpty())
    {
      EXPECT_TRUE(shown.contains(c.logged)) << shown.toStdString();
    }
    EXPECT_TRUE(Control<QLabel>("labelRunMessages")->isVisibleTo(&m_Parent));
  }
  EXPECT_EQ(m_Storage->GetAll()->Size(), 0u);
}

TEST(ValidationViewRealData, WritesTheSameReportsAsTheCommandLine)
{
  const fs::path source = fs::path(VEMO_SHARED_DATA_DIR) / "stereo-reconstruction";
  if (!fs::is_directory(source / "Stereo_SD_d_complete"))
  {
    GTEST_SKIP() << "example data not available: " << source;
  }
  EnsureApplication();
  // Both runs write into their reference folder: each works on its own copy.
  vemo::test::TemporaryFolder folder;
  fs::copy(source, folder / "byCommand", fs::copy_options::recursive);
  fs::copy(source, folder / "byView", fs::copy_options::recursive);

  QProcess command;
  command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  command.start(VEMOHX_EXECUTABLE, { "validate", "--reference", QString::fromStdString(folder / "byCommand"),
                                     "--save-surfaces" });
  ASSERT_TRUE(command.waitForFinished(300000));
  ASSERT_EQ(command.exitCode(), 0);

  QWidget parent;
  auto storage = vemo::DataStorage::New();
  View view;
  view.SetDataStorage(storage);
  view.CreateQtPartControl(&parent);
  parent.findChild<QLineEdit *>("lineEdit_2")->setText(QString::fromStdString(folder / "byView"));
  parent.findChild<QLineEdit *>("lineEdit")->setText(QString::fromStdString(folder / "byView"));
  parent.findChild<QCheckBox *>("checkBox")->setChecked(true);
  QSignalSpy finished(&view, &View::validationFinished);
  parent.findChild<QPushButton *>("pushButton_3")->click();
  ASSERT_TRUE(finished.wait(300000));

  const std::string criterion = "Stereo_SD_d_complete";
  const std::string dataset = criterion + "/" + criterion + "_22/" + criterion + "_22_SURFACE.stl";
  const std::string report = criterion + "/results_" + criterion + ".csv";
  const std::string byCommand = ReadFile(folder.Path() / "byCommand" / report);
  EXPECT_EQ(byCommand.rfind(Header + "22;1;", 0), 0u) << byCommand;
  EXPECT_EQ(ReadFile(folder.Path() / "byView" / report), byCommand);
  const std::string surface = ReadFile(folder.Path() / "byCommand" / dataset);
  EXPECT_GT(surface.size(), 10000u);
  EXPECT_TRUE(ReadFile(folder.Path() / "byView" / dataset) == surface);
  EXPECT_NE(storage->GetNamedNode(criterion + "_22_reference"), nullptr);
  EXPECT_NE(storage->GetNamedNode(criterion + "_22_reconstruction"), nullptr);
  EXPECT_TRUE(TakeWarningBoxes().isEmpty());
}
} // namespace
