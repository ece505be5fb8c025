/*
 * Drives the reconstruction-validation view through its Qt form the way a user would. First it
 * checks the names, texts, tooltips and layout of the controls, the folder choosers and the
 * multi-widget hand-over. Then it runs validations on small fixtures written to disk and compares
 * the reports, the results table, the data storage nodes, the warning boxes and the threads that
 * did the work. ValidationView builds a view on a parent widget with a data storage.
 * ValidationViewRun adds a temporary reference, input and output tree, and ValidationViewDrawing
 * adds a shown multi-widget whose pixels are read back. RunValidation clicks the run button and
 * waits for validationFinished, which every check of a run's results needs first.
 */
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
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
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <itkCommand.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <QVTKOpenGLNativeWidget.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "QvemoDistanceLegend.h"
#include "QvemoReconstructionValidationView.h"
#include "QvemoStdMultiWidget.h"
#include "QvemoValidationResultsTable.h"
#include "vemoCameraController.h"
#include "vemoCameraProjection.h"
#include "vemoDistanceColourMap.h"
#include "vemoRenderingManager.h"
#include "vemoReconstructionValidationRun.h"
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

// The header line of every report: the run tests check that reports start with it, and the
// real-data test cuts the first row off after it.
const std::string Header = "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n";

void
EnsureApplication()
{
  // Static because QApplication keeps argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "QvemoReconstructionValidationViewTest";
  static char * argv[] = { name, nullptr };
  // The application is made once per process and never deleted, so all fixtures and tests share
  // it.
  if (QApplication::instance() == nullptr)
  {
    // The views' OpenGL widgets need VTK's surface format (alpha and depth
    // for the half-transparent reference surface), set before the application,
    // and a real X display where there is one (the offscreen platform the
    // tests default to draws no translucent surface).
    if (std::getenv("DISPLAY") != nullptr)
    {
      // Set before the QApplication is built, because the platform plugin is chosen when it is
      // constructed.
      qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    new QApplication(argc, argv);
  }
}

std::string
ReadFile(const fs::path & path)
{
  // Binary mode keeps the bytes as written, so the report and surface comparisons are exact.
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
      // Every visible box has to be a modal warning; each one's text is collected and the box
      // closed, so a later call sees only boxes shown after this one.
      EXPECT_EQ(box->icon(), QMessageBox::Warning) << box->text().toStdString();
      EXPECT_TRUE(box->isModal()) << box->text().toStdString();
      texts << box->text();
      box->close();
    }
  }
  // Lets the closed boxes actually go away before the caller checks anything further.
  QApplication::processEvents();
  return texts;
}

/** A view with its form on a parent widget and a data storage. */
class ValidationView : public ::testing::Test
{
protected:
  // The parent widget needs the application before the fixture is made.
  static void
  SetUpTestSuite()
  {
    EnsureApplication();
  }

  void
  SetUp() override
  {
    // A fresh view for each test; the storage is set before the form is built on m_Parent.
    m_View = std::make_unique<View>();
    m_View->SetDataStorage(m_Storage);
    m_View->CreateQtPartControl(&m_Parent);
  }

  template<typename T>
  T *
  Control(const char * name) const
  {
    // Looks the control up by object name among all descendants of the parent. A missing control
    // is recorded as a failure, and the null is still returned.
    T * control = m_Parent.findChild<T *>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  /** Clicks "Run Validation" and waits for the run to end. */
  void
  RunValidation()
  {
    // The spy exists before the click, so a run that ends very quickly is still caught.
    QSignalSpy finished(m_View.get(), &View::validationFinished);
    Control<QPushButton>("pushButton_3")->click();
    // The click returns before the run has ended: its end is only taken on
    // the GUI thread's event loop.
    EXPECT_TRUE(m_View->IsValidationRunning() || finished.isEmpty());
    // The run button stays disabled while a run is going on.
    EXPECT_FALSE(Control<QPushButton>("pushButton_3")->isEnabled());
    // Waits up to two minutes while spinning the event loop, which is what lets the run's end
    // reach the GUI thread.
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(Control<QPushButton>("pushButton_3")->isEnabled());
  }

  QWidget m_Parent;
  vemo::DataStorage::Pointer m_Storage = vemo::DataStorage::New();
  // Members are destroyed in reverse order, so the view goes before the storage and before the
  // parent its form lives on.
  std::unique_ptr<View> m_View;
};

// ---------------------------------------------------------------------------
// The form

TEST_F(ValidationView, ControlsHaveTheirNamesTextsAndTooltips)
{
  // The expected texts are compared exactly, line breaks included.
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
  const QString output = "Choose the folder for the reports (results_<criterion>.csv) and saved surfaces.\n"
                         "A second run replaces the reports in it. The reference folder stays unchanged:\n"
                         "the output folder cannot be the reference folder or lie inside it.";
  struct Case
  {
    const char * name;
    const char * className;
    // The Qt property that holds the visible text: title for group boxes, text for the other
    // controls.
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
    { "groupBox_3", "QGroupBox", "title", "Choose output folder for the results:", "" },
    { "lineEditOutput", "QLineEdit", "text", "", output },
    { "pushButtonOutput", "QPushButton", "text", "Choose Folder", output },
    { "pushButton_3", "QPushButton", "text", "Run Validation", "" },
  };
  for (const Case & c : cases)
  {
    // findChildren rather than findChild, so a name used twice fails the check instead of hiding
    // the second control.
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
  // The form's own size and title, as the form sets them.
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
  // Items that are neither a widget, a layout nor a spacer are skipped, so the list can be shorter
  // than count().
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
    { "verticalLayout",
      { "groupBox",
        "groupBox_2",
        "groupBox_3",
        "horizontalLayout_7",
        "labelRunMessages",
        "tableResults",
        "distanceLegend" },
      11 },
    { "verticalLayout_5", { "horizontalLayout_8" }, 11 },
    { "horizontalLayout_8", { "lineEditOutput", "pushButtonOutput" }, 0 },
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
    // Every listed layout uses a spacing of 6.
    EXPECT_EQ(layout->spacing(), 6) << c.layout;
    const QMargins margins = layout->contentsMargins();
    // Top-level and group-box layouts have 11 on every side, nested rows 0.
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
  QString
  translate(const char * context, const char * sourceText, const char *, int) const override
  {
    // Only the form's own context is translated. Any other context gets an empty string, which Qt
    // takes as no translation, so those texts stay as they are.
    if (QString(context) == "QvemoReconstructionValidationViewControls")
    {
      return QString(sourceText).toUpper();
    }
    return QString();
  }
  // Reports itself as not empty, since it loads no file.
  bool
  isEmpty() const override
  {
    return false;
  }
};

TEST(ValidationViewTranslation, TextsAndTooltipsGoThroughTheFormsContext)
{
  EnsureApplication();
  UpperCaseTranslator translator;
  // Installed only while the form is built: the expected upper-case texts after removing it show
  // that the form translates once, at creation.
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
  m_View->SetDirectoryChooser(
    [&questions](QWidget *, const QString &)
    {
      ++questions;
      return QString("/somewhere");
    });
  // A second CreateQtPartControl on the same parent must add nothing: four buttons, three group
  // boxes and one table stay.
  m_View->CreateQtPartControl(&m_Parent);
  EXPECT_EQ(m_Parent.findChildren<QPushButton *>().size(), 4);
  EXPECT_EQ(m_Parent.findChildren<QGroupBox *>().size(), 3);
  EXPECT_EQ(m_Parent.findChildren<QTableWidget *>().size(), 1);
  // One connection per button: a second form would ask twice.
  Control<QPushButton>("pushButton")->click();
  EXPECT_EQ(questions, 1);
}

TEST_F(ValidationView, ChoosesFoldersThroughTheChooser)
{
  // Each row reads one of these getters to see which path its click changed.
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
    // Starts non-null, so the null check below proves the chooser was really called with no
    // parent.
    QWidget * askedParent = &m_Parent;
    m_View->SetDirectoryChooser(
      [&](QWidget * parent, const QString & caption)
      {
        askedCaption = caption;
        askedParent = parent;
        return row.answer;
      });
    // Pre-filled text shows that a cancelled choice (an empty answer) also empties both the field
    // and the view's path.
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
  // Starts at m_Parent, so each later check shows which parent the chooser was last given.
  QWidget * dialogParent = &m_Parent;
  m_View->SetDirectoryChooser(
    [&dialogParent](QWidget * parent, const QString &)
    {
      dialogParent = parent;
      return QString("/chosen");
    });

  QvemoStdMultiWidget multiWidget;
  // Planes made visible first, so the check below shows that the view hides them.
  multiWidget.SetWidgetPlanesVisibility(true);
  // The parent is disabled first, so enabling it can only be the view's doing.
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
  // Point ids follow the vector order, starting at 0.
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
  // (5, 5, 0.5) is equally far from all four CT points, and exactly one of them counts: 1 of 4 =
  // 25 %.
  EXPECT_FLOAT_EQ(m_View->checkCover(ct, PointSetOf({ { 5, 5, 0.5 } })), 25.0f);
  // An empty reconstruction covers 0 %.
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
  void
  SetUp() override
  {
    ValidationView::SetUp();
    const std::string criterion = m_Folder / "reference/Stereo_SD_d_all";
    // mapping.csv ties internal ID 4 and ID 1 to the name ds_1; both IDs appear in the report's
    // first two columns.
    vemo::test::WriteTextFile(criterion + "/mapping.csv", "Criterion ID_internal ID Name\nStereo_SD_d_all 4 1 ds_1\n");
    // The list names pixel (3, 4), the one the raw mask leaves out; the rectified mask below lists
    // none.
    vemo::test::WriteMask(criterion + "/ds_1/ds_1_MASK_eval.png", 10, 10, { { 3, 4 } });
    vemo::test::WriteMask(criterion + "/ds_1/ds_1_MASK_REC_eval.png", 10, 10);
    // The plane z = 0 that every distance is measured to.
    vemo::test::WriteSurface(criterion + "/Stereo_SD_d_all_1/Stereo_SD_d_all_1_CT_cut.stl",
                             vemo::test::PlaneSurface(1000.0));
    // Each line is pixel x, pixel y and then a point whose z gives its distance: |1|, |2|, |-4|
    // and, at pixel (3, 4), 9.
    vemo::test::WriteTextFile(m_Folder / "input/ds_1_result.xyz", "1 1 0 0 1\n2 2 1 0 2\n5 5 5 5 -4\n3 4 2 2 9\n");
    Control<QLineEdit>("lineEdit_2")->setText(QString::fromStdString(m_Folder / "reference"));
    Control<QLineEdit>("lineEdit")->setText(QString::fromStdString(m_Folder / "input"));
    Control<QLineEdit>("lineEditOutput")->setText(QString::fromStdString(m_Folder / "out"));
  }

  std::string
  Report() const
  {
    return ReadFile(m_Folder / "out/results_Stereo_SD_d_all.csv");
  }
  fs::path
  SavedSurface() const
  {
    // Saved surfaces go under the output folder, in a sub-folder named after the criterion.
    return m_Folder.Path() / "out/Stereo_SD_d_all/ds_1_SURFACE.stl";
  }

  vemo::test::TemporaryFolder m_Folder;
  vemo::LogCapture m_Log;
};

TEST_F(ValidationViewRun, RunsOffTheGuiThreadAndFillsTheDataStorageOnIt)
{
  // Which threads change the data storage and tell the progress bar's observers.
  std::vector<QThread *> storageThreads;
  auto storageObserver = itk::CStyleCommand::New();
  // Modified() is const: the observer is called through the const callback.
  storageObserver->SetConstCallback(
    [](const itk::Object *, const itk::EventObject &, void * threads)
    { static_cast<std::vector<QThread *> *>(threads)->push_back(QThread::currentThread()); });
  storageObserver->SetClientData(&storageThreads);
  // Each Modified event of the storage records the thread it came from.
  m_Storage->AddObserver(itk::ModifiedEvent(), storageObserver);
  std::vector<std::pair<QThread *, std::pair<unsigned int, unsigned int>>> progress;
  // Records the thread and the (done, total) pair of every progress notification.
  const int progressObserver = vemo::ProgressBar::GetInstance()->AddObserver(
    [&progress](unsigned int done, unsigned int total) {
      progress.push_back({ QThread::currentThread(), { done, total } });
    });

  // The run waits, after its first log line, until the GUI thread has handled
  // a timer event: only a run beside the GUI thread's event loop gets it.
  std::mutex mutex;
  std::condition_variable ticked;
  bool guiTicked = false;
  bool guiAnsweredTheRun = false;
  QThread * runThread = nullptr;
  QTimer timer;
  QObject::connect(&timer,
                   &QTimer::timeout,
                   [&]()
                   {
                     std::lock_guard<std::mutex> lock(mutex);
                     guiTicked = true;
                     ticked.notify_all();
                   });
  // A zero-interval timer fires on each pass of the GUI event loop, so guiTicked turns true only
  // while that loop is running.
  timer.start(0);
  const int logSink = vemo::Logger::AddSink(
    [&](const vemo::Logger::Record & record)
    {
      // Only the log line that starts with "Found " holds the run; every other line passes
      // straight through.
      if (record.message.rfind("Found ", 0) != 0)
      {
        return;
      }
      runThread = QThread::currentThread();
      std::unique_lock<std::mutex> lock(mutex);
      // Reset under the lock, so only a tick after this line counts.
      guiTicked = false;
      // Waits at most 10 s. A run on the GUI thread would block the very loop that fires the
      // timer, so the wait would time out and leave guiAnsweredTheRun false.
      guiAnsweredTheRun = ticked.wait_for(lock, std::chrono::seconds(10), [&guiTicked]() { return guiTicked; });
    });

  RunValidation();
  // The sink and the observer are removed before the checks, because their lambdas hold references
  // to this test's locals.
  vemo::Logger::RemoveSink(logSink);
  vemo::ProgressBar::GetInstance()->RemoveObserver(progressObserver);
  EXPECT_TRUE(guiAnsweredTheRun);
  EXPECT_NE(runThread, nullptr);
  EXPECT_NE(runThread, QApplication::instance()->thread());

  // Distances 1, 2 and 4: mean 7/3 = 2.33333, population SD sqrt(14/9) = 1.24722, RMS sqrt(21/3) =
  // 2.64575, median 2. With one dataset, each overall statistic has SD 0 and equals its single
  // value.
  EXPECT_EQ(Report(),
            Header + "1;4;2.33333;1.24722;2.64575;2;4;1;3;0\n"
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
  // Only the two nodes of the one dataset; nothing else is added.
  EXPECT_EQ(m_Storage->GetAll()->Size(), 2u);
  // The reconstruction surface is the triangulation of the three kept points.
  auto * surface = dynamic_cast<vemo::Surface *>(reconstruction->GetData());
  ASSERT_NE(surface, nullptr);
  // Three points can give only one triangle.
  EXPECT_EQ(surface->GetVtkPolyData()->GetNumberOfPoints(), 3);
  EXPECT_EQ(surface->GetVtkPolyData()->GetNumberOfPolys(), 1);
  ASSERT_NE(m_View->GetCurrentReconstruction(), nullptr);
  EXPECT_EQ(m_View->GetCurrentReconstruction()->GetSize(), 3);
  // The kept point at index 2 is (5, 5, -4): the point set keeps the sign of z, though its
  // distance is 4.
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
  // After the run the bar is back to no steps.
  EXPECT_EQ(vemo::ProgressBar::GetInstance()->GetTotalSteps(), 0u);
  EXPECT_TRUE(TakeWarningBoxes().isEmpty());
  // The save checkbox is off by default, so no surface file is written.
  EXPECT_FALSE(fs::exists(SavedSurface()));
}

TEST_F(ValidationViewRun, OptionsAndEditedPathsReachTheRun)
{
  // A folder chosen through the dialog and then edited by hand: the edited text counts.
  m_View->SetDirectoryChooser([](QWidget *, const QString &) { return QString("/no/such/folder"); });
  const QString typed = Control<QLineEdit>("lineEdit_2")->text();
  Control<QPushButton>("pushButton_2")->click();
  ASSERT_EQ(m_View->GetReferencePath(), "/no/such/folder");
  // Restores the fixture's reference folder by typing it, so the run can only work if it reads the
  // typed text.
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
  // A reference folder that has a criterion sub-folder but no mapping.csv.
  fs::create_directories(m_Folder / "empty/Stereo_SD_d_blood");
  const Case cases[] = {
    { m_Folder / "input", "No valid input Folders were found. Please select a valid Folder!", "" },
    { m_Folder / "empty",
      "mapping.csv not found! Please select the correct data folder containing the mapping.csv file and data sets, "
      "e.g. Stereo_SD_d_all.",
      QString::fromStdString("Path wrong: " + (m_Folder / "empty") +
                             "//Stereo_SD_d_blood//mapping.csv cannot be found") },
  };
  for (const Case & c : cases)
  {
    Control<QLineEdit>("lineEdit_2")->setText(QString::fromStdString(c.reference));
    RunValidation();
    // Each failing run shows exactly one warning box, and the same text appears in the message
    // label.
    EXPECT_EQ(TakeWarningBoxes(), QStringList{ c.warning });
    const QString shown = Control<QLabel>("labelRunMessages")->text();
    EXPECT_TRUE(shown.contains(c.warning)) << shown.toStdString();
    if (!c.logged.isEmpty())
    {
      EXPECT_TRUE(shown.contains(c.logged)) << shown.toStdString();
    }
    EXPECT_TRUE(Control<QLabel>("labelRunMessages")->isVisibleTo(&m_Parent));
  }
  // Neither failing run adds a node to the storage.
  EXPECT_EQ(m_Storage->GetAll()->Size(), 0u);
}

TEST_F(ValidationViewRun, ShowsTheResultsInATableAndReplacesThemOnASecondRun)
{
  RunValidation();
  RunValidation();
  // The second run replaced the report: one block, not two.
  const std::string report = Report();
  // The header and the dataset row each occur once, so the second run rewrote the file instead of
  // appending to it.
  EXPECT_EQ(report.find("ID;ID_internal"), report.rfind("ID;ID_internal")) << report;
  EXPECT_EQ(report.find("\n1;4;"), report.rfind("\n1;4;")) << report;

  auto * table = Control<QvemoValidationResultsTable>("tableResults");
  ASSERT_TRUE(table->isVisibleTo(&m_Parent));
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, QvemoValidationResultsTable::CriterionColumn)->text(), "Stereo_SD_d_all");
  EXPECT_EQ(table->item(0, QvemoValidationResultsTable::DatasetColumn)->text(), "ds_1");
  // Distances 1, 2 and 4 mm to the plane z = 0 (the fourth point is masked).
  struct Cell
  {
    int column;
    double value;
    QString text;
  };
  // The table text is rounded to two decimals (coverage to one), while Qt::UserRole holds the
  // unrounded value.
  const Cell cells[] = {
    { QvemoValidationResultsTable::PointsColumn, 3, "3" },
    { QvemoValidationResultsTable::MeanColumn, 7.0 / 3.0, "2.33" },
    { QvemoValidationResultsTable::SdColumn, std::sqrt(14.0 / 9.0), "1.25" },
    { QvemoValidationResultsTable::RmsColumn, std::sqrt(7.0), "2.65" },
    { QvemoValidationResultsTable::MedianColumn, 2, "2.00" },
    { QvemoValidationResultsTable::MinColumn, 1, "1.00" },
    { QvemoValidationResultsTable::MaxColumn, 4, "4.00" },
    { QvemoValidationResultsTable::CoverageColumn, 0, "0.0" },
  };
  for (const Cell & cell : cells)
  {
    const QTableWidgetItem * item = table->item(0, cell.column);
    ASSERT_NE(item, nullptr) << cell.column;
    EXPECT_EQ(item->text(), cell.text) << cell.column;
    EXPECT_NEAR(item->data(Qt::UserRole).toDouble(), cell.value, 1e-5) << cell.column;
    // Results are read-only in the table.
    EXPECT_FALSE(item->flags() & Qt::ItemIsEditable) << cell.column;
  }
  // The user can resize the mean column.
  EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(QvemoValidationResultsTable::MeanColumn),
            QHeaderView::Interactive);
  const QString message = Control<QLabel>("labelRunMessages")->text();
  EXPECT_TRUE(message.contains("1 dataset(s) compared")) << message.toStdString();
  EXPECT_TRUE(message.contains(QString::fromStdString(m_Folder / "out"))) << message.toStdString();

  // The compared dataset is shown: its surfaces visible, the reconstruction in
  // its distance colours, and the legend's scale: distances 1, 2, 4 give 5 mm.
  bool visible = false;
  bool scalars = false;
  EXPECT_TRUE(m_Storage->GetNamedNode("ds_1_reference")->GetVisibility(visible) && visible);
  EXPECT_TRUE(m_Storage->GetNamedNode("ds_1_reconstruction")->GetVisibility(visible) && visible);
  EXPECT_TRUE(m_Storage->GetNamedNode("ds_1_reconstruction")->GetBoolProperty("scalar visibility", scalars) && scalars);
  auto * legend = Control<QvemoDistanceLegend>("distanceLegend");
  EXPECT_TRUE(legend->isVisibleTo(&m_Parent));
  EXPECT_EQ(legend->GetScaleMaximum(), 5.0);
  // Labels at 0, at half the scale and at the top; the top label reads "≥", since longer distances
  // share the top colour.
  EXPECT_EQ(legend->GetLabels(), (QStringList{ "0 mm", "2.5 mm", QString::fromUtf8("\u2265 5 mm") }));
}

TEST_F(ValidationViewRun, RefusesAnOutputFolderInsideTheReference)
{
  const QString reference = QString::fromStdString(m_Folder / "reference");
  const QString inside = QString::fromStdString(m_Folder / "reference/Stereo_SD_d_all");
  // Chosen through the dialog: refused at once, the earlier folder stays.
  m_View->SetDirectoryChooser([&inside](QWidget *, const QString &) { return inside; });
  Control<QPushButton>("pushButtonOutput")->click();
  QStringList boxes = TakeWarningBoxes();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains("is inside the reference folder")) << boxes[0].toStdString();
  EXPECT_EQ(Control<QLineEdit>("lineEditOutput")->text(), QString::fromStdString(m_Folder / "out"));

  // Typed into the field: the run refuses it and writes nothing.
  for (const QString & output : { reference, inside })
  {
    Control<QLineEdit>("lineEditOutput")->setText(output);
    RunValidation();
    boxes = TakeWarningBoxes();
    ASSERT_EQ(boxes.size(), 1) << output.toStdString();
    EXPECT_EQ(boxes[0].toStdString(),
              vemo::ReconstructionValidationRun::CheckOutputPath(reference.toStdString(), output.toStdString()));
    EXPECT_TRUE(Control<QLabel>("labelRunMessages")->text().contains("is inside the reference folder"));
    EXPECT_FALSE(Control<QvemoValidationResultsTable>("tableResults")->isVisibleTo(&m_Parent));
  }
  // No results_ file appears anywhere under the reference tree.
  for (const auto & entry : fs::recursive_directory_iterator(m_Folder / "reference"))
  {
    EXPECT_EQ(entry.path().filename().string().rfind("results_", 0), std::string::npos) << entry.path();
  }
  EXPECT_EQ(m_Storage->GetAll()->Size(), 0u);
}

TEST_F(ValidationViewRun, OutputFolderDefaultsBesideTheReference)
{
  const std::string other = m_Folder / "other/Stereo_SD_d_all";
  // A second criterion folder, used as another reference below.
  fs::create_directories(other);
  QString answer = QString::fromStdString(m_Folder / "reference");
  m_View->SetDirectoryChooser([&answer](QWidget *, const QString &) { return answer; });
  Control<QLineEdit>("lineEditOutput")->clear();
  Control<QPushButton>("pushButton_2")->click();
  // The default is the reference path with "_validation" appended: .../reference gives
  // .../reference_validation.
  EXPECT_EQ(Control<QLineEdit>("lineEditOutput")->text(), QString::fromStdString(m_Folder / "reference_validation"));
  // Another reference: the default follows it.
  answer = QString::fromStdString(other);
  Control<QPushButton>("pushButton_2")->click();
  EXPECT_EQ(Control<QLineEdit>("lineEditOutput")->text(), QString::fromStdString(other + "_validation"));
  // A folder the user chose stays when the reference changes.
  answer = QString::fromStdString(m_Folder / "mine");
  Control<QPushButton>("pushButtonOutput")->click();
  answer = QString::fromStdString(m_Folder / "reference");
  Control<QPushButton>("pushButton_2")->click();
  EXPECT_EQ(Control<QLineEdit>("lineEditOutput")->text(), QString::fromStdString(m_Folder / "mine"));
  EXPECT_EQ(m_View->GetOutputPath(), QString::fromStdString(m_Folder / "mine"));
  // An emptied field gets the default when the run starts.
  Control<QLineEdit>("lineEditOutput")->clear();
  RunValidation();
  EXPECT_EQ(Control<QLineEdit>("lineEditOutput")->text(), QString::fromStdString(m_Folder / "reference_validation"));
  // The run with the defaulted folder actually wrote its report there.
  EXPECT_TRUE(fs::is_regular_file(m_Folder / "reference_validation/results_Stereo_SD_d_all.csv"));
  EXPECT_TRUE(TakeWarningBoxes().isEmpty());
}

/** The view beside a shown multi-widget: a 20 x 20 mm reference plane at
 * z = 0 and a 9 x 9 grid of reconstructed points over [-8, 8]², 0.2 mm above
 * the plane left of x = 0 and 4.5 mm above it from x = 0 on. */
class ValidationViewDrawing : public ValidationView
{
protected:
  void
  SetUp() override
  {
    // The drawing checks need a real display; without one the fixture skips before it builds
    // anything.
    if (std::getenv("DISPLAY") == nullptr)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    ValidationView::SetUp();
    const std::string criterion = m_Folder / "reference/Stereo_SD_d_all";
    // One dataset named grid with ID 1 and internal ID 1.
    vemo::test::WriteTextFile(criterion + "/mapping.csv", "Criterion ID_internal ID Name\nStereo_SD_d_all 1 1 grid\n");
    vemo::test::WriteMask(criterion + "/grid/grid_MASK_eval.png", 20, 20);
    vemo::test::WriteSurface(criterion + "/Stereo_SD_d_all_1/Stereo_SD_d_all_1_CT_cut.stl",
                             vemo::test::PlaneSurface(10.0));
    std::string points;
    // Pixel (i, j) maps to world (x, y) = (-8 + 2i, -8 + 2j). The columns i = 0 to 3 (x from -8 to
    // -2) sit 0.2 mm above the plane, and i = 4 to 8 (x from 0 to 8) sit 4.5 mm above it.
    for (int i = 0; i < 9; ++i)
    {
      for (int j = 0; j < 9; ++j)
      {
        const int x = -8 + 2 * i;
        points += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(x) + " " +
                  std::to_string(-8 + 2 * j) + (x < 0 ? " 0.2\n" : " 4.5\n");
      }
    }
    vemo::test::WriteTextFile(criterion + "/grid/grid_result.xyz", points);
    Control<QLineEdit>("lineEdit_2")->setText(QString::fromStdString(m_Folder / "reference"));
    Control<QLineEdit>("lineEditOutput")->setText(QString::fromStdString(m_Folder / "out"));

    m_Widget = std::make_unique<QvemoStdMultiWidget>();
    m_Widget->resize(900, 700);
    m_Widget->SetDataStorage(m_Storage);
    m_Widget->show();
    // Waits until the window is on screen, so the render widgets have a real size and framebuffer.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Widget.get()));
    // The multi-widget is handed to the view only after it is shown.
    m_View->StdMultiWidgetAvailable(*m_Widget);
  }

  void
  TearDown() override
  {
    // The view goes before the multi-widget it refers to.
    m_View.reset();
    m_Widget.reset();
  }

  QImage
  Grab()
  {
    // Pending render requests are run and the views drawn between two event passes, so the
    // framebuffer holds the latest scene.
    QApplication::processEvents();
    vemo::RenderingManager::GetInstance()->ExecutePendingRequests();
    m_Widget->RenderViews();
    QApplication::processEvents();
    return m_Widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD)
      ->grabFramebuffer()
      .convertToFormat(QImage::Format_RGB888);
  }

  QPoint
  PixelOf(const vemo::Point3D & world) const
  {
    QWidget * widget = m_Widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
    vtkCamera * camera = m_Widget->GetRenderer(QvemoStdMultiWidget::ThreeD)->GetVtkRenderer()->GetActiveCamera();
    // Projects the world point through the 3D view's active camera into widget coordinates; floor
    // picks the pixel that contains it.
    const auto xy = vemo::TestCamera::Project(camera, widget->width(), widget->height(), world);
    return QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1])));
  }

  vemo::test::TemporaryFolder m_Folder;
  std::unique_ptr<QvemoStdMultiWidget> m_Widget;
};

vemo::Point3D
WorldPoint(double x, double y, double z)
{
  vemo::Point3D point;
  point[0] = x;
  point[1] = y;
  point[2] = z;
  return point;
}

TEST_F(ValidationViewDrawing, FramesTheDataAndColoursTheReconstructionByDistance)
{
  RunValidation();
  Grab();
  // Framed: every corner of the shown data lies in the 3D view, and the data
  // fills a good part of it.
  QWidget * widget = m_Widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  const QRect viewRect(0, 0, widget->width(), widget->height());
  int left = widget->width();
  int right = 0;
  // The eight corners of the box around the data: the plane reaches ±10, and the highest points
  // are at 4.5.
  for (double x : { -10.0, 10.0 })
  {
    for (double y : { -10.0, 10.0 })
    {
      for (double z : { 0.0, 4.5 })
      {
        const QPoint pixel = PixelOf(WorldPoint(x, y, z));
        EXPECT_TRUE(viewRect.contains(pixel)) << x << " " << y << " " << z;
        left = std::min(left, pixel.x());
        right = std::max(right, pixel.x());
      }
    }
  }
  // The data has to span more than a third of the view's width, so it is not drawn as a speck.
  EXPECT_GT(right - left, widget->width() / 3);

  // Seen from above, the near points are green, the far ones red, and the
  // reference outside the reconstruction blue.
  m_Widget->GetRenderer(QvemoStdMultiWidget::ThreeD)
    ->GetCameraController()
    ->SetStandardView(vemo::CameraController::Cranial);
  const QImage picture = Grab();
  // Setting VEMO_TEST_PICTURES saves the picture so it can be looked at by eye.
  if (const char * folder = std::getenv("VEMO_TEST_PICTURES"))
  {
    picture.save(QString("%1/validation-3d.png").arg(folder));
  }
  struct Probe
  {
    vemo::Point3D world;
    const char * what;
    std::function<bool(const QColor &)> expected;
  };
  // (-5, -5) lies in the 0.2 mm half and (5, 5) in the 4.5 mm half. (9.2, -9.2) is on the plane
  // outside the grid, which ends at ±8.
  const Probe probes[] = {
    { WorldPoint(-5, -5, 0.2),
      "green near point",
      [](const QColor & c) { return c.green() > 120 && c.green() > c.red() + 80 && c.blue() < 60; } },
    { WorldPoint(5, 5, 4.5),
      "red far point",
      [](const QColor & c) { return c.red() > 120 && c.red() > c.green() + 80 && c.blue() < 60; } },
    { WorldPoint(9.2, -9.2, 0.0),
      "blue reference",
      [](const QColor & c) { return c.blue() > c.red() + 40 && c.blue() > c.green() + 25; } },
  };
  for (const Probe & probe : probes)
  {
    const QPoint pixel = PixelOf(probe.world);
    ASSERT_TRUE(picture.rect().contains(pixel)) << probe.what;
    const QColor colour = picture.pixelColor(pixel);
    EXPECT_TRUE(probe.expected(colour)) << probe.what << ": " << colour.red() << " " << colour.green() << " "
                                        << colour.blue();
  }
  EXPECT_TRUE(TakeWarningBoxes().isEmpty());
}

TEST(ValidationViewRealData, WritesTheSameReportsAsTheCommandLine)
{
  // The test runs only where the shared example data is present.
  const fs::path source = fs::path(VEMO_SHARED_DATA_DIR) / "stereo-reconstruction";
  if (!fs::is_directory(source / "Stereo_SD_d_complete"))
  {
    GTEST_SKIP() << "example data not available: " << source;
  }
  EnsureApplication();
  // Both runs read the shared reference folder and write into their own output folder.
  vemo::test::TemporaryFolder folder;
  const QString reference = QString::fromStdString((source / "Stereo_SD_d_complete").string());

  QProcess command;
  // The tool's errors go to the test's own error stream.
  command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The command line writes into byCommand with surfaces saved. The view below writes into byView
  // with the save box checked, so the two outputs can be compared byte for byte.
  command.start(
    VEMOHX_EXECUTABLE,
    { "validate", "--reference", reference, "--out", QString::fromStdString(folder / "byCommand"), "--save-surfaces" });
  ASSERT_TRUE(command.waitForFinished(300000));
  ASSERT_EQ(command.exitCode(), 0);

  QWidget parent;
  auto storage = vemo::DataStorage::New();
  View view;
  view.SetDataStorage(storage);
  view.CreateQtPartControl(&parent);
  parent.findChild<QLineEdit *>("lineEdit_2")->setText(reference);
  // The reference folder also serves as the input folder, since reconstructions stored beside the
  // references are accepted.
  parent.findChild<QLineEdit *>("lineEdit")->setText(reference);
  parent.findChild<QLineEdit *>("lineEditOutput")->setText(QString::fromStdString(folder / "byView"));
  parent.findChild<QCheckBox *>("checkBox")->setChecked(true);
  QSignalSpy finished(&view, &View::validationFinished);
  parent.findChild<QPushButton *>("pushButton_3")->click();
  // The view gets five minutes, as the command did.
  ASSERT_TRUE(finished.wait(300000));

  const std::string criterion = "Stereo_SD_d_complete";
  const std::string dataset = criterion + "/" + criterion + "_22_SURFACE.stl";
  const std::string report = "results_" + criterion + ".csv";
  const std::string byCommand = ReadFile(folder.Path() / "byCommand" / report);
  // The command's report starts with dataset ID 22, internal ID 1.
  EXPECT_EQ(byCommand.rfind(Header + "22;1;", 0), 0u) << byCommand;
  EXPECT_EQ(ReadFile(folder.Path() / "byView" / report), byCommand);
  const std::string surface = ReadFile(folder.Path() / "byCommand" / dataset);
  EXPECT_GT(surface.size(), 10000u);
  // The surfaces saved by the two runs are identical, byte for byte.
  EXPECT_TRUE(ReadFile(folder.Path() / "byView" / dataset) == surface);
  EXPECT_NE(storage->GetNamedNode(criterion + "_22_reference"), nullptr);
  EXPECT_NE(storage->GetNamedNode(criterion + "_22_reconstruction"), nullptr);
  EXPECT_TRUE(TakeWarningBoxes().isEmpty());
  // The table shows the numbers of the report's row.
  auto * table = parent.findChild<QvemoValidationResultsTable *>("tableResults");
  ASSERT_EQ(table->rowCount(), 1);
  // The first data row runs from the end of the header to the next newline.
  const std::string row = byCommand.substr(Header.size(), byCommand.find('\n', Header.size()) - Header.size());
  std::vector<double> fields;
  std::istringstream columns(row);
  for (std::string field; std::getline(columns, field, ';');)
  {
    // Every one of the ten fields, the IDs included, parses as a number.
    fields.push_back(std::stod(field));
  }
  ASSERT_EQ(fields.size(), 10u);
  // Report columns: ID;ID_internal;Mean;SD;RMS;Median;Max;Min;#Points;Coverage.
  const std::pair<int, int> columnOfField[] = {
    { 2, QvemoValidationResultsTable::MeanColumn },   { 3, QvemoValidationResultsTable::SdColumn },
    { 4, QvemoValidationResultsTable::RmsColumn },    { 5, QvemoValidationResultsTable::MedianColumn },
    { 6, QvemoValidationResultsTable::MaxColumn },    { 7, QvemoValidationResultsTable::MinColumn },
    { 8, QvemoValidationResultsTable::PointsColumn }, { 9, QvemoValidationResultsTable::CoverageColumn },
  };
  for (const auto & [field, column] : columnOfField)
  {
    // The tolerance grows with the value, 1e-4 × (1 + v): a mean of 10 allows 1.1e-3, which leaves
    // room for the digits the report prints.
    EXPECT_NEAR(table->item(0, column)->data(Qt::UserRole).toDouble(), fields[field], 1e-4 * (1 + fields[field]))
      << field;
  }
  // Neither run wrote a report into the reference folder.
  EXPECT_FALSE(fs::exists(source / "Stereo_SD_d_complete" / report));
}
} // namespace
