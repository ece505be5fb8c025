/*
 * Drives the liver planning workbench end to end under gtest, the way a user would. Each fixture
 * test starts a real workbench window with two plug-ins installed and writes phantom images and a
 * vessel tree into its temporary folder. It then opens files, presses page buttons, picks selector
 * entries and answers dialogs. AnswerNext polls the event loop for modal dialogs, ScriptedAnswers
 * replaces the question hook, and WaitForStep pairs a QSignalSpy on the view's stepFinished signal
 * with a press. The tests check the output page's files, the selectors' defaults, the questions
 * asked before implausible results, the volumetry mark and the recovery copies. Without an X
 * display the GUI environment has no application, and every fixture test skips.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QTreeView>

#include <sys/wait.h>
#include <unistd.h>

#include "QvemoFunctionality.h"
#include "QvemoPlanningAutosave.h"
#include "QvemoQuestion.h"
#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoHostScene.h"
#include "vemoIOUtil.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPlanRecovery.h"
#include "vemoPlanningClickTesting.h"
#include "vemoPlanningRoles.h"
#include "vemoPluginFramework.h"
#include "vemoPointSet.h"
#include "vemoRenderingManager.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoTemporaryDirectory.h"
#include "vemoUndoController.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFiles.h"

// The last page's output, the plan's safety net and the pages' defaults, as a
// user meets them: the workbench window with the plug-ins loaded from their
// files, the buttons pressed with the mouse, the file dialogs and questions
// answered where they appear, real OpenGL under an X server.
namespace
{
namespace fs = std::filesystem;
using vemo::DataNode;
using vemo::clicktesting::GuiEnvironment;
// Registered while statics are initialised, so gtest sets the GUI environment up before the first
// test runs. gtest takes ownership of the object. The fixture reads GuiEnvironment::application to
// decide whether to run or to skip.
const ::testing::Environment * const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// The id under which the planning view is opened and then looked up again with GetOpenView; both
// calls must use the same string.
const char * const ViewId = "org.orn.views.liverplanning";

std::string
ReadText(const std::string & file)
{
  // Binary mode, so text is compared byte for byte. A file that cannot be opened gives an empty
  // string, not an error, because the stream iterators then meet end at once.
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/** Names in the folder that start with a dot (the temporary folders and files of writers). */
std::vector<std::string>
HiddenEntries(const std::string & folder)
{
  std::vector<std::string> hidden;
  // The error_code overload keeps a missing folder from throwing. The loop then runs zero times
  // and the list is empty, which callers read as nothing left over.
  std::error_code error;
  for (const auto & entry : fs::directory_iterator(folder, error))
  {
    // rfind starting at position 0 can only match at the front, so this is a starts-with test. For
    // example ".tmp" gives 0 and "a.png" gives npos.
    if (entry.path().filename().string().rfind('.', 0) == 0)
    {
      hidden.push_back(entry.path().filename().string());
    }
  }
  return hidden;
}

std::vector<std::string>
FilesEndingIn(const std::string & folder, const std::string & ending)
{
  std::vector<std::string> files;
  std::error_code error;
  for (const auto & entry : fs::directory_iterator(folder, error))
  {
    const std::string name = entry.path().filename().string();
    // The size check comes first, so compare never starts before the beginning of the name. For
    // example "a.png" (5) with ".png" (4) compares from index 1. An empty ending matches every
    // entry, which the report check uses to count all files.
    if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
    {
      files.push_back(name);
    }
  }
  // Directory order is unspecified, so the names are sorted to make front() and back() predictable
  // for the screenshot checks.
  std::sort(files.begin(), files.end());
  return files;
}

/** Answers the next modal widget of type T that shows up (a file dialog, a
 * question) as a user does, through `answer`; polls the event loop. */
template<class T>
void
AnswerNext(std::function<void(T *)> answer)
{
  // Has no parent and lives until the widget it waits for appears; deleteLater then frees it once
  // control is back in the event loop.
  auto * timer = new QTimer;
  // Polling every 20 ms keeps running inside the dialog's own nested event loop, so the answer
  // arrives while the dialog is open.
  timer->setInterval(20);
  QObject::connect(timer,
                   &QTimer::timeout,
                   [timer, answer]()
                   {
                     // qobject_cast gives null when there is no modal widget or it is of another
                     // type, and the timer waits for its next tick.
                     if (auto * widget = qobject_cast<T *>(QApplication::activeModalWidget()))
                     {
                       // Stopped before answering, so the same widget is answered only once even
                       // if the answer itself processes events.
                       timer->stop();
                       timer->deleteLater();
                       answer(widget);
                     }
                   });
  timer->start();
}

/** The next file dialog gets the path, as if typed and accepted. */
void
AnswerFileDialog(const std::string & path)
{
  // Every caller arms this before the press that opens the dialog, so the poll is already running
  // when the dialog appears.
  AnswerNext<QFileDialog>(
    [path](QFileDialog * dialog)
    {
      // selectFile puts the path into the dialog's name field, and accept then closes the dialog
      // with that selection, as its OK button would.
      dialog->selectFile(QString::fromStdString(path));
      QMetaObject::invokeMethod(dialog, "accept");
    });
}

/** The next question (a message box with that object name) gets the button, pressed with the mouse. */
void
AnswerQuestion(const QString & objectName, QMessageBox::StandardButton button, bool * asked = nullptr)
{
  AnswerNext<QMessageBox>(
    [objectName, button, asked](QMessageBox * box)
    {
      // A box with another object name fails this expectation, but the lookup below still runs on
      // it.
      EXPECT_EQ(box->objectName(), objectName);
      if (asked != nullptr)
      {
        *asked = box->objectName() == objectName;
      }
      QAbstractButton * pressed = box->button(button);
      // ASSERT_NE returns from this lambda only, not from the test; the failure is recorded
      // together with the expected name.
      ASSERT_NE(pressed, nullptr) << objectName.toStdString();
      QTest::mouseClick(pressed, Qt::LeftButton);
    });
}

/** A process id that no process has any more. */
long long
DeadProcessId()
{
  // The child leaves through _exit, so it runs none of the parent's exit handlers and does not
  // flush the stdio buffers it copied.
  const pid_t child = fork();
  if (child == 0)
  {
    _exit(0);
  }
  int status = 0;
  // waitpid reaps the child, so its id is no longer held, not even by a zombie. A recovery record
  // that names it then names no living process.
  waitpid(child, &status, 0);
  return child;
}

/** Answers every question through the hook and notes their names. */
class ScriptedAnswers
{
public:
  // Installs a global asker on QvemoQuestion that shows no box. Each question is recorded by
  // object name and text, then answered from the map, with Cancel for any name not in it. The
  // lambda captures this, so the object must outlive every question asked while it is installed.
  // The destructor removes the hook.
  explicit ScriptedAnswers(std::map<QString, QMessageBox::StandardButton> answers)
    : m_Answers(std::move(answers))
  {
    QvemoQuestion::SetAsker(
      [this](QWidget *, const QvemoQuestion::Question & question)
      {
        asked.push_back(question.objectName);
        texts.push_back(question.text);
        const auto found = m_Answers.find(question.objectName);
        return found != m_Answers.end() ? found->second : QMessageBox::Cancel;
      });
  }
  ~ScriptedAnswers() { QvemoQuestion::SetAsker(nullptr); }
  // Object names in the order they were asked. Tests compare this list with the expected sequence,
  // for example exactly one implausibleProposalQuestion.
  std::vector<QString> asked;
  // The question texts, matching asked index by index.
  std::vector<QString> texts;

private:
  std::map<QString, QMessageBox::StandardButton> m_Answers;
};

// Each test gets its own temporary folder from the base class, a fresh window with its plug-in
// framework, and the phantom's files written into that folder. The phantom itself is built once
// per suite and shared by its tests.
class PlanningWindowTest : public vemo::TemporaryDirectoryTest
{
protected:
  static void
  SetUpTestSuite()
  {
    // Only when the GUI environment has an application. Otherwise s_Phantom stays null, and SetUp
    // skips before it is used.
    if (GuiEnvironment::application)
    {
      vemo::HostScene::StartModule();
      s_Phantom = new vemo::PhantomCase(vemo::LiverPhantom::Generate(vemo::PhantomParameters{}));
    }
  }
  static void
  TearDownTestSuite()
  {
    // Deleting null does nothing, so this also holds for a suite that was skipped.
    delete s_Phantom;
    s_Phantom = nullptr;
  }

  void
  SetUp() override
  {
    if (!GuiEnvironment::application)
    {
      // GTEST_SKIP returns from SetUp and the body is skipped. TearDown still runs, which is why
      // it repeats the check.
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    TemporaryDirectoryTest::SetUp();
    // Recovery copies of plans without a scene go below the test's folder.
    m_OldDataHome = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    const auto & volume = s_Phantom->volume;
    // The label volumes become NIfTI files named liver, tumor and portal_mask. These are the names
    // the first case of the defaults test expects as organ, tumour and vessel mask.
    vemo::IOUtil::WriteImage(vemo::PhantomData::ToImage(volume, volume.liver), Path("liver.nii.gz"));
    vemo::IOUtil::WriteImage(vemo::PhantomData::ToImage(volume, volume.tumor), Path("tumor.nii.gz"));
    vemo::IOUtil::WriteImage(vemo::PhantomData::ToImage(volume, volume.portalMask), Path("portal_mask.nii.gz"));
    vemo::VesselTreeFiles::Write(vemo::PhantomData::ToVesselTree(s_Phantom->portal), Path("portal.ves"));
    // Started last, so every test body begins with the files on disk and nothing opened yet.
    this->StartWindow();
  }

  void
  TearDown() override
  {
    if (!GuiEnvironment::application)
    {
      return;
    }
    // The window goes first. The undo controller and the question hook are singletons and would
    // otherwise carry their state into the next test.
    this->StopWindow();
    vemo::UndoController::GetInstance()->Clear();
    QvemoQuestion::SetAsker(nullptr);
    if (m_OldDataHome.empty())
    {
      unsetenv("XDG_DATA_HOME");
    }
    else
    {
      setenv("XDG_DATA_HOME", m_OldDataHome.c_str(), 1);
    }
    // The base class runs last and takes the test folder with it.
    TemporaryDirectoryTest::TearDown();
  }

  /** The window with the plug-ins from their files, as the program starts them. */
  void
  StartWindow()
  {
    // The storage is handed to the framework before the plug-ins are installed and started. The
    // framework is handed to the window only after Start.
    m_Framework = vemo::PluginFramework::New();
    m_Window = std::make_unique<QvemoWorkbenchWindow>();
    m_Framework->SetDataStorage(m_Window->GetDataStorage());
    // ASSERT inside a helper returns only from the helper. gtest records the failure and the test
    // body goes on.
    ASSERT_TRUE(m_Framework->Install(LEGACY_PLUGIN));
    ASSERT_TRUE(m_Framework->Install(PLANNING_PLUGIN));
    m_Framework->Start();
    m_Window->SetPluginFramework(m_Framework);
    // The four entries are load, save, the list of scene extensions and a snapshot of the storage.
    // Each one delegates to HostScene.
    m_Window->SetSceneFunctions(
      { [](vemo::DataStorage * storage, const std::string & file) { vemo::HostScene::Load(storage, file); },
        [](vemo::DataStorage * storage, const std::string & file) { vemo::HostScene::Save(storage, file); },
        { ".rs" },
        [](const vemo::DataStorage * storage) { return vemo::HostScene::Snapshot(storage); } });
    // A fixed size, so the layout is the same on every display.
    m_Window->resize(1260, 980);
    m_Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Window.get()));
  }

  void
  StopWindow()
  {
    // m_View points into the window's widgets, so it is cleared before the window is destroyed.
    // The window is gone before the framework stops.
    m_View = nullptr;
    m_Window.reset();
    // Null when the window was already stopped, as in the recovery tests, which stop it themselves
    // before TearDown stops it again.
    if (m_Framework)
    {
      m_Framework->Stop();
    }
    m_Framework = nullptr;
  }

  /** Opens the files and the planning view beside the four views. */
  void
  OpenCase(const std::vector<std::string> & files)
  {
    std::string error;
    ASSERT_TRUE(m_Window->OpenFiles(files, error)) << error;
    ASSERT_TRUE(m_Window->OpenView(ViewId, error)) << error;
    // dynamic_cast gives null if the view is not a QObject. The check below turns that into a
    // failure here, before a QSignalSpy is built on it.
    m_View = dynamic_cast<QObject *>(m_Window->GetOpenView(ViewId));
    ASSERT_NE(m_View, nullptr);
  }

  vemo::DataStorage *
  Storage() const
  {
    return m_Window->GetDataStorage();
  }

  template<class T>
  T *
  Child(const char * name) const
  {
    // Searches the whole window recursively by object name. EXPECT rather than ASSERT lets callers
    // use this in expressions; a missing name is logged and null is returned.
    auto * child = m_Window->findChild<T *>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  void
  Draw()
  {
    // Pending render requests run between two passes of the event loop. Requests queued by events
    // are drawn, and events posted while drawing are then handled.
    QApplication::processEvents();
    vemo::RenderingManager::GetInstance()->ExecutePendingRequests();
    QApplication::processEvents();
  }

  /** Shows the page (as a click on its title does) and clicks the button with the mouse. */
  void
  Press(const char * page, const char * button)
  {
    auto * pages = Child<QToolBox>("pages");
    // The page widget's name is the page prefix plus "Page", for example "output" gives
    // "outputPage".
    pages->setCurrentWidget(Child<QWidget>((std::string(page) + "Page").c_str()));
    // One pass lets the tool box show the page, so the button is visible for the checks below.
    QApplication::processEvents();
    auto * b = Child<QPushButton>(button);
    // A hidden or disabled button would ignore the click without a sign, so both states are
    // asserted first, with the button's name.
    ASSERT_TRUE(b->isVisible()) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }

  /** Waits for the step the last press started; its success. */
  bool
  WaitForStep(QSignalSpy & finished, const char * what)
  {
    // The signal may already have been recorded while the press processed events, so the spy is
    // checked before waiting. The wait gives up after 120 s.
    if (finished.isEmpty() && !finished.wait(120000))
    {
      ADD_FAILURE() << what << " did not finish";
      return false;
    }
    this->Draw();
    // The second argument of stepFinished(QString, bool) is the step's success; only the first
    // emission is read.
    return finished.front().at(1).toBool();
  }

  /** Presses a step's button and waits for the step; its success. */
  bool
  RunStep(const char * page, const char * button)
  {
    // Created before the press, so a step that finishes during the click is still caught.
    QSignalSpy finished(m_View, SIGNAL(stepFinished(QString, bool)));
    Press(page, button);
    const bool ok = WaitForStep(finished, button);
    // The page's message label is logged on failure, because it holds the step's explanation.
    EXPECT_TRUE(ok) << button << ": " << Message(page);
    return ok;
  }

  void
  Choose(const char * selector, const std::string & nodeName)
  {
    auto * box = Child<QComboBox>(selector);
    ASSERT_NE(box, nullptr);
    // findText matches the whole text, case-sensitively, by default.
    const int index = box->findText(QString::fromStdString(nodeName));
    ASSERT_GE(index, 0) << nodeName << " is not offered by " << selector;
    // A change made here counts as the user's choice: the defaults test shows that such a choice
    // holds against newer nodes.
    box->setCurrentIndex(index);
  }

  std::string
  Message(const char * page) const
  {
    // The label named page plus "Message", for example "proposalsMessage".
    return Child<QLabel>((std::string(page) + "Message").c_str())->text().toStdString();
  }

  /** The text the selector shows. */
  std::string
  Shown(const char * selector) const
  {
    return Child<QComboBox>(selector)->currentText().toStdString();
  }

  /** The one recovery folder below the user's data folder, or "". */
  std::string
  SessionRecovery() const
  {
    std::string found;
    std::error_code error;
    // Each entry below the user's recovery folder is one recovery. A second entry fails the
    // expectation, and the last one seen is returned. A missing folder gives "" through the
    // error_code overload.
    for (const auto & entry : fs::directory_iterator(vemo::PlanRecovery::UserFolder(), error))
    {
      EXPECT_TRUE(found.empty()) << "a second recovery " << entry.path();
      found = entry.path().string();
    }
    return found;
  }

  std::set<std::string>
  NodeNames() const
  {
    // A set, so order does not matter and duplicate names collapse; tests compare whole sets from
    // before and after a step.
    std::set<std::string> names;
    const auto all = Storage()->GetAll();
    for (const auto & node : *all)
    {
      names.insert(node->GetName());
    }
    return names;
  }

  std::string m_OldDataHome;
  // Inline static, so it needs no definition outside the class. It is shared by every test of the
  // suite.
  static inline vemo::PhantomCase * s_Phantom = nullptr;
  vemo::PluginFramework::Pointer m_Framework;
  std::unique_ptr<QvemoWorkbenchWindow> m_Window;
  // The planning view as a QObject, for signal spies. The window owns it; it is null between
  // StopWindow and the next OpenCase.
  QObject * m_View = nullptr;
};

// --- The last page: screenshots and report ---------------------------------

TEST_F(PlanningWindowTest, ScreenshotsAndReportFromThePageButtonsDrawOnTheGuiThreadAndLeaveNoTemporaryFolder)
{
  // The portal mask file is not opened here, only the liver, the tumour and the tree.
  OpenCase({ Path("liver.nii.gz"), Path("tumor.nii.gz"), Path("portal.ves") });
  Choose("marginTumorSelector", "tumor");
  // The margin step runs first. Its result, named for the default 10 mm, is chosen as the
  // proposal's margin below.
  ASSERT_TRUE(RunStep("margin", "computeMarginButton"));
  Choose("proposalOrganSelector", "liver");
  Choose("proposalTreeSelector", "portal");
  Choose("proposalMarginSelector", "safety margin (10 mm)");
  auto * generators = Child<QComboBox>("generatorCombo");
  // The generator is picked by its item data, not by its visible text.
  generators->setCurrentIndex(generators->findData(QString("couinaud")));
  // The name becomes the prefix of the proposal's pictures, with spaces as underscores, hence
  // Couinaud_10_mm_anterior.png.
  Child<QLineEdit>("proposalNameEdit")->setText("Couinaud 10 mm");
  ASSERT_TRUE(RunStep("proposals", "proposeButton"));

  // Screenshots into a folder chosen in the dialog; the event loop keeps
  // running between the pictures (a timer counts its turns meanwhile).
  const std::string shots = Path("shots");
  fs::create_directories(shots);
  int turns = 0;
  qint64 longestPause = 0;
  QElapsedTimer clock;
  QTimer probe;
  probe.setInterval(5);
  QObject::connect(&probe,
                   &QTimer::timeout,
                   [&]()
                   {
                     // The probe fires every 5 ms on the GUI thread. clock.restart() gives the
                     // time since the previous turn, so longestPause is the longest time the loop
                     // ran no timers.
                     longestPause = std::max(longestPause, clock.restart());
                     ++turns;
                   });
  {
    QSignalSpy finished(m_View, SIGNAL(stepFinished(QString, bool)));
    AnswerFileDialog(shots);
    Press("output", "screenshotsButton");
    // Clock and probe start once the press has returned. The pictures are then made while
    // WaitForStep's spy waits in the event loop.
    clock.start();
    probe.start();
    ASSERT_TRUE(WaitForStep(finished, "screenshots")) << Message("output");
    probe.stop();
  }
  const auto pictures = FilesEndingIn(shots, ".png");
  ASSERT_EQ(pictures.size(), 12u) << "six views of the anatomy and six of the proposal";
  // Upper-case letters sort before lower-case ones, so the capitalised proposal prefix comes first
  // and an anatomy name comes last.
  EXPECT_EQ(pictures.front(), "Couinaud_10_mm_anterior.png");
  EXPECT_EQ(pictures.back(), "anatomy_sinister.png");
  // No hidden temporary folder is left once the pictures are in place.
  EXPECT_TRUE(HiddenEntries(shots).empty());
  EXPECT_EQ(Message("output"), "12 screenshots written to " + shots + ".");
  // At least one probe turn per picture, so the twelve pictures are not drawn in one blocking
  // call.
  EXPECT_GE(turns, 12) << "the window's event loop ran between the pictures";
  std::cout << "screenshots: longest pause of the event loop " << longestPause << " ms, " << turns << " turns"
            << std::endl;
  {
    // The views are fitted to the liver: white background at the corners,
    // the half transparent liver (reddish over white) in the middle.
    if (const char * keep = std::getenv("VEMO_KEEP_SCREENSHOTS"))
    {
      // Copies the pictures out for inspection when the variable names a folder.
      // overwrite_existing lets repeated runs reuse that folder.
      fs::create_directories(keep);
      fs::copy(shots, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    const QImage anterior(QString::fromStdString(fs::path(shots) / "anatomy_anterior.png"));
    // The pictures are 800×600. The samples are taken two pixels in from opposite corners and at
    // the exact middle.
    ASSERT_EQ(anterior.size(), QSize(800, 600));
    EXPECT_EQ(anterior.pixelColor(2, 2), QColor(255, 255, 255));
    EXPECT_EQ(anterior.pixelColor(797, 597), QColor(255, 255, 255));
    const QColor middle = anterior.pixelColor(400, 300);
    EXPECT_NE(middle, QColor(255, 255, 255));
    // Red above blue in the middle tells a reddish liver apart from a grey or bluish surface.
    EXPECT_GT(middle.red(), middle.blue()) << middle.name().toStdString();
  }

  // Cancelled after its first picture: nothing of the run stays, not even the hidden folder.
  const std::string cancelled = Path("cancelled");
  fs::create_directories(cancelled);
  {
    QSignalSpy finished(m_View, SIGNAL(stepFinished(QString, bool)));
    AnswerFileDialog(cancelled);
    Press("output", "screenshotsButton");
    // Looked up after the press has returned, while the step is still running, so it must be
    // enabled at that point.
    auto * cancel = Child<QPushButton>("cancelButton");
    ASSERT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    // A cancelled step reports failure through stepFinished.
    ASSERT_FALSE(WaitForStep(finished, "cancelled screenshots"));
  }
  EXPECT_TRUE(FilesEndingIn(cancelled, ".png").empty());
  EXPECT_TRUE(HiddenEntries(cancelled).empty());
  EXPECT_EQ(Message("output").rfind("Cancelled", 0), 0u) << Message("output");

  // The report: one file with the pictures embedded, no temporary folder left.
  const std::string reportFolder = Path("report");
  fs::create_directories(reportFolder);
  // This dialog is given a file path, not a folder as for the screenshots.
  const std::string report = (fs::path(reportFolder) / "report.html").string();
  {
    QSignalSpy finished(m_View, SIGNAL(stepFinished(QString, bool)));
    AnswerFileDialog(report);
    Press("output", "reportButton");
    ASSERT_TRUE(WaitForStep(finished, "report")) << Message("output");
  }
  EXPECT_EQ(Message("output"), "Report written to " + report + ".");
  const std::string html = ReadText(report);
  std::size_t images = 0;
  // Counts each "<img " by searching again from one past the previous hit; 12 means every
  // screenshot is embedded.
  for (auto at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 1))
  {
    ++images;
  }
  EXPECT_EQ(images, 12u);
  EXPECT_NE(html.find("data-proposal=\"Couinaud 10 mm\""), std::string::npos);
  EXPECT_TRUE(HiddenEntries(reportFolder).empty());
  // An empty ending matches every entry, hidden ones included, so this counts all files: only
  // report.html is left.
  EXPECT_EQ(FilesEndingIn(reportFolder, "").size(), 1u);
}
// --- Defaults of the pages' fields -------------------------------------------

TEST_F(PlanningWindowTest, EachFieldDefaultsToTheNewestNodeOfItsKindOrToNothing)
{
  using Role = vemo::PlanningRoles::Role;
  // One node to add: its name, a one-letter kind, and the role a step would mark it with.
  struct Node
  {
    std::string name;
    char kind; // 'i' image, 't' vessel tree, 'p' point set
    Role mark = Role::None;
  };
  struct Case
  {
    const char * what;
    std::vector<Node> nodes;
    // Each case lists only the selectors it checks; other selectors are not compared.
    std::map<std::string, std::string> shown; // selector -> node name, "(none)" for nothing
  };
  // The cases run in order on one window, each after all data is closed, so a default from an
  // earlier case must not stick.
  const Case cases[] = {
    { "the demo's files",
      { { "liver", 'i' }, { "tumor", 'i' }, { "portal_mask", 'i' } },
      { { "vesselMaskSelector", "portal_mask" },
        { "marginTumorSelector", "tumor" },
        { "proposalMarginSelector", "(none)" },
        { "supplyOrganSelector", "liver" },
        { "proposalOrganSelector", "liver" } } },
    { "the organ alone is no default of any other field",
      { { "liver", 'i' } },
      { { "vesselMaskSelector", "(none)" },
        { "marginTumorSelector", "(none)" },
        { "proposalMarginSelector", "(none)" },
        { "proposalOrganSelector", "liver" } } },
    { "the newest of two margins, marked by the margin step",
      { { "liver", 'i' },
        { "tumor", 'i' },
        { "safety margin (5 mm)", 'i', Role::Margin },
        { "safety margin (10 mm)", 'i', Role::Margin },
        { "CT", 'i' } },
      { { "proposalMarginSelector", "safety margin (10 mm)" },
        { "marginTumorSelector", "tumor" },
        { "vesselMaskSelector", "(none)" } } },
    { "names of files in other words and cases",
      { { "Organ", 'i' }, { "Tumour 1", 'i' }, { "Hepatic_Veins", 'i' }, { "MARGIN", 'i' }, { "CT abdomen", 'i' } },
      { { "vesselMaskSelector", "Hepatic_Veins" },
        { "marginTumorSelector", "Tumour 1" },
        { "proposalMarginSelector", "MARGIN" },
        { "supplyOrganSelector", "Organ" } } },
    { "a step's mark counts more than the name",
      { { "liver", 'i' },
        { "supply areas (Portal vein by segment)", 'i', Role::SupplyAreas },
        { "mask A", 'i', Role::VesselMask },
        { "liver tumour", 'i', Role::Organ } },
      { { "vesselMaskSelector", "mask A" },
        { "supplyOrganSelector", "liver tumour" },
        { "marginTumorSelector", "(none)" } } },
    { "trees: the newest, the portal one for supply areas and proposals",
      { { "portal", 't' }, { "hepatic", 't' }, { "rebuilt", 't', Role::VesselTree } },
      { { "pruneTreeSelector", "rebuilt" },
        { "classificationTreeSelector", "rebuilt" },
        { "supplyTreeSelector", "portal" },
        { "proposalTreeSelector", "portal" } } },
    { "landmarks, not the points kept with a proposal",
      { { "cutting landmarks", 'p' }, { "plane cut landmarks", 'p', Role::Proposal } },
      { { "landmarkSelector", "cutting landmarks" } } },
  };
  // No files: every case adds its own nodes.
  OpenCase({});
  const auto & volume = s_Phantom->volume;
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    // Empties the storage, so each case starts from no nodes.
    m_Window->CloseAllData();
    for (const Node & n : c.nodes)
    {
      vemo::BaseData::Pointer data;
      if (n.kind == 'i')
      {
        // Every image node holds the same tumour volume; only the names and marks differ, so the
        // defaults must come from those.
        data = vemo::PhantomData::ToImage(volume, volume.tumor).GetPointer();
      }
      else if (n.kind == 't')
      {
        auto tree = vemo::VesselTreeData::New();
        tree->SetVesselTreeData(vemo::PhantomData::ToVesselTree(s_Phantom->portal), 0);
        data = tree.GetPointer();
      }
      else
      {
        // An empty point set is enough for a landmark node.
        data = vemo::PointSet::New().GetPointer();
      }
      auto node = vemo::HostScene::Add(Storage(), data, n.name);
      // Role::None for nodes that no step has marked.
      vemo::PlanningRoles::Mark(node, n.mark);
      // A step's mark comes with the node; the fields look again when it is added.
      Storage()->Modified();
    }
    // Lets the selectors refresh before their texts are read.
    Draw();
    for (const auto & [selector, name] : c.shown)
    {
      // Compared by the combo's visible text, which is "(none)" when nothing is chosen.
      EXPECT_EQ(Shown(selector.c_str()), name) << selector;
    }
  }

  // The default follows newer nodes of its kind; a choice of the user stays.
  m_Window->CloseAllData();
  // Each call adds a margin-marked node after the previous one, so the last one added is the
  // newest.
  auto add = [&](const std::string & name)
  {
    auto node = vemo::HostScene::Add(Storage(), vemo::PhantomData::ToImage(volume, volume.tumor), name);
    vemo::PlanningRoles::Mark(node, Role::Margin);
    Storage()->Modified();
    Draw();
  };
  add("margin A");
  add("margin B");
  EXPECT_EQ(Shown("proposalMarginSelector"), "margin B");
  // A user's choice, which must hold against the newer margin C.
  Choose("proposalMarginSelector", "margin A");
  add("margin C");
  EXPECT_EQ(Shown("proposalMarginSelector"), "margin A") << "the user's choice";
  // Removing the chosen node lets the selector fall back to the newest margin, margin C.
  Storage()->Remove(Storage()->GetNamedNode("margin A"));
  Draw();
  EXPECT_EQ(Shown("proposalMarginSelector"), "margin C") << "back to the newest once the choice is gone";
}

// --- Implausible results ask before they are kept ------------------------------

TEST_F(PlanningWindowTest, ImplausibleStepsAskFirstAndNeverSayDone)
{
  OpenCase({ Path("liver.nii.gz"), Path("tumor.nii.gz"), Path("portal.ves") });
  std::size_t organVoxels = 0;
  // Counts the nonzero voxels of the liver label, used below to turn the organ into millilitres.
  for (const auto v : s_Phantom->volume.liver)
  {
    organVoxels += v != 0;
  }
  ASSERT_GT(organVoxels, 0u);

  // The organ taken as the vessel mask: asked before the skeletonization; No keeps nothing.
  Choose("vesselMaskSelector", "liver");
  bool asked = false;
  // Armed before the press; the box is answered with the mouse, with No.
  AnswerQuestion("implausibleTreeQuestion", QMessageBox::No, &asked);
  // Names before the press, to show that No adds nothing.
  const auto before = NodeNames();
  // Press rather than RunStep, so no successful stepFinished is required. Draw lets the question
  // be answered and the page update.
  Press("trees", "buildTreeButton");
  Draw();
  EXPECT_TRUE(asked) << "the question of the message box";
  EXPECT_EQ(NodeNames(), before);
  EXPECT_EQ(Message("trees").rfind("No tree built: the vessel mask is the organ mask", 0), 0u) << Message("trees");

  // The organ taken as the safety margin of a Couinaud proposal: asked once the
  // proposal is computed; answered by the hook, first No, then Yes.
  Choose("proposalOrganSelector", "liver");
  Choose("proposalTreeSelector", "portal");
  // The organ as margin makes the proposal resect the whole organ, which brings up the question.
  Choose("proposalMarginSelector", "liver");
  auto * generators = Child<QComboBox>("generatorCombo");
  generators->setCurrentIndex(generators->findData(QString("couinaud")));
  Child<QLineEdit>("proposalNameEdit")->setText("whole organ");
  {
    ScriptedAnswers answers({ { "implausibleProposalQuestion", QMessageBox::No } });
    // The hook answers without a box. The step still reports success, though nothing is added.
    ASSERT_TRUE(RunStep("proposals", "proposeButton"));
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0], "implausibleProposalQuestion");
    // The question's text gives the share of the organ covered, 100 % here.
    EXPECT_TRUE(answers.texts[0].contains("covers 100 % of the organ")) << answers.texts[0].toStdString();
    EXPECT_EQ(Storage()->GetNamedNode("whole organ"), nullptr);
    EXPECT_EQ(Message("proposals").rfind("No proposal added", 0), 0u) << Message("proposals");
  }
  {
    ScriptedAnswers answers({ { "implausibleProposalQuestion", QMessageBox::Yes } });
    ASSERT_TRUE(RunStep("proposals", "proposeButton"));
    ASSERT_EQ(answers.asked.size(), 1u);
    DataNode * proposal = Storage()->GetNamedNode("whole organ");
    ASSERT_NE(proposal, nullptr);
    const auto * descriptor =
      dynamic_cast<vemo::ResectionProposalDescriptorProperty *>(proposal->GetProperty("ResectionProposalDescriptor"));
    ASSERT_NE(descriptor, nullptr);
    double resected = 0.0;
    for (const auto & label : descriptor->GetLabelDesriptorSet())
    {
      // Sums the volumes of the labels marked as resected.
      resected += label.resectionType == vemo::ResectionProposalDescriptorProperty::ResectedPart ? label.volume : 0.0;
    }
    const auto spacing =
      vemo::PhantomData::ToImage(s_Phantom->volume, s_Phantom->volume.liver)->GetGeometry()->GetSpacing();
    // Voxel count times the voxel volume in mm³, divided by 1000, gives ml. For example, 100000
    // voxels of 1×1×1 mm make 100 ml.
    const double organMl = organVoxels * spacing[0] * spacing[1] * spacing[2] / 1000.0;
    // More than 0.9 of the organ's volume counts as the whole organ here.
    EXPECT_GT(resected, 0.9 * organMl) << "the whole organ resected";
    EXPECT_NE(Message("proposals"), "Done.");
    EXPECT_EQ(Message("proposals").rfind("Proposal added, but check it:", 0), 0u) << Message("proposals");
    EXPECT_NE(Message("proposals").find("resects"), std::string::npos) << Message("proposals");
    // The label's dynamic property "error" marks the message as a warning.
    EXPECT_TRUE(Child<QLabel>("proposalsMessage")->property("error").toBool()) << "shown as a warning";
  }

  // A cut two voxels inside the organ's end away from the tumour: the side
  // holding the tumour is resected, nearly the whole organ.
  {
    const auto liverImage = vemo::PhantomData::ToImage(s_Phantom->volume, s_Phantom->volume.liver);
    const unsigned int * dims = liverImage->GetDimensions();
    // Starts at the width, above any valid x, so the first liver voxel lowers it. The loops leave
    // the smallest x that holds liver.
    int lowest = static_cast<int>(dims[0]);
    for (unsigned int z = 0; z < dims[2]; ++z)
      for (unsigned int y = 0; y < dims[1]; ++y)
        for (unsigned int x = 0; x < dims[0]; ++x)
        {
          vemo::Index3D index;
          index[0] = x;
          index[1] = y;
          index[2] = z;
          if (liverImage->GetPixelValueByIndex(index) > 0 && static_cast<int>(x) < lowest)
          {
            lowest = static_cast<int>(x);
          }
        }
    // Turns a voxel index into world coordinates through the liver image's geometry.
    auto corner = [&](int x, int y, int z)
    {
      vemo::Index3D index;
      index[0] = x;
      index[1] = y;
      index[2] = z;
      vemo::Point3D world;
      liverImage->GetGeometry()->IndexToWorld(index, world);
      return world;
    };
    // Two voxels inward from the lowest x; for example, lowest 10 puts the plane at x = 12.
    const int cut = lowest + 2;
    auto points = vemo::PointSet::New();
    // Three points at x = cut, at the extremes of y and z, span a plane parallel to the y-z plane
    // across the whole volume.
    points->SetPoint(0, corner(cut, 0, 0));
    points->SetPoint(1, corner(cut, static_cast<int>(dims[1]) - 1, 0));
    points->SetPoint(2, corner(cut, 0, static_cast<int>(dims[2]) - 1));
    vemo::HostScene::Add(Storage(), points, "cutting landmarks");
    Draw();
    Choose("landmarkSelector", "cutting landmarks");
    // The tumour tells which side of the plane is resected.
    Choose("proposalTumorSelector", "tumor");
    Child<QLineEdit>("proposalNameEdit")->setText("thin slice kept");
    ScriptedAnswers answers({ { "implausibleProposalQuestion", QMessageBox::Yes } });
    ASSERT_TRUE(RunStep("proposals", "cutButton"));
    // Exactly one question is asked, the implausible proposal.
    EXPECT_EQ(answers.asked, std::vector<QString>{ "implausibleProposalQuestion" }) << Message("proposals");
    EXPECT_NE(Storage()->GetNamedNode("thin slice kept"), nullptr);
    EXPECT_EQ(Message("proposals").rfind("Proposal added, but check it: the proposal resects", 0), 0u)
      << Message("proposals");
  }
}

// --- Volumetry against its threshold ------------------------------------------

TEST_F(PlanningWindowTest, VolumetryMarkAgreesWithTheLargestBodyWeightAtEveryThreshold)
{
  OpenCase({ Path("liver.nii.gz"), Path("tumor.nii.gz"), Path("portal.ves") });
  Choose("marginTumorSelector", "tumor");
  ASSERT_TRUE(RunStep("margin", "computeMarginButton"));
  Choose("proposalTreeSelector", "portal");
  auto * generators = Child<QComboBox>("generatorCombo");
  generators->setCurrentIndex(generators->findData(QString("couinaud")));
  Child<QLineEdit>("proposalNameEdit")->setText("Couinaud");
  ASSERT_TRUE(RunStep("proposals", "proposeButton")) << Message("proposals");
  // Shows the page directly, since nothing on it needs a button press.
  Child<QToolBox>("pages")->setCurrentWidget(Child<QWidget>("volumetryPage"));
  Choose("volumetryProposalSelector", "Couinaud");
  auto * table = Child<QTableWidget>("volumetryTable");
  auto * weight = Child<QDoubleSpinBox>("bodyWeightSpin");
  auto * ratio = Child<QDoubleSpinBox>("minimumRatioSpin");
  auto * mark = Child<QLabel>("remnantRatioLabel");
  // Finds the row whose first column reads "remaining part", or -1 if there is none.
  auto remnantRow = [&]() -> int
  {
    for (int row = 0; row < table->rowCount(); ++row)
    {
      if (table->item(row, 0)->text() == "remaining part")
      {
        return row;
      }
    }
    return -1;
  };
  for (const double threshold : { 0.5, 0.8, 1.0, 1.5 })
  {
    ratio->setValue(threshold);
    const int row = remnantRow();
    ASSERT_GE(row, 0);
    // Column 1 holds the remnant's volume in ml as the item's user data.
    const double remnantMl = table->item(row, 1)->data(Qt::UserRole).toDouble();
    // The remnant weighs remnantMl g (1 g/ml): it is `threshold` % of this body weight.
    const double largest = remnantMl / 1000.0 / (threshold / 100.0);
    // Column 5 holds that largest weight. The tolerance is relative, 1e-9 of it.
    EXPECT_NEAR(table->item(row, 5)->data(Qt::UserRole).toDouble(), largest, 1e-9 * largest) << threshold << " %";
    for (const double kilograms : { 60.0, 80.0, 90.7, 120.0, 400.0 })
    {
      weight->setValue(kilograms);
      const bool below = mark->property("below").toBool();
      // The mark must say "below" exactly when the weight exceeds the largest weight, and its text
      // must agree with its "below" property.
      EXPECT_EQ(below, kilograms > largest)
        << kilograms << " kg at " << threshold << " %: " << mark->text().toStdString();
      EXPECT_EQ(below, mark->text().contains("below")) << mark->text().toStdString();
    }
  }
}

// --- Nothing lost ---------------------------------------------------------------

TEST(PlanRecovery, CopiesReplaceEachOtherWholeAndOnlyCrashesLeaveThem)
{
  // A folder per process under the system temp folder, cleared first so leftovers of an earlier
  // run with the same pid do not count.
  const fs::path base = fs::temp_directory_path() / ("vemo-recovery-" + std::to_string(getpid()));
  fs::remove_all(base);
  const std::string folder = (base / "session-1").string();
  // write(text) returns a writer that puts text into the file path it is given; Save calls it with
  // the path to write.
  auto write = [](const std::string & text)
  { return [text](const std::string & file) { std::ofstream(file) << text; }; };
  vemo::PlanRecovery::Save(folder, write("first"), "");
  // The second save replaces the first whole: plan.rs holds only "second", and the record takes
  // the new scene path.
  vemo::PlanRecovery::Save(folder, write("second"), "/plans/case.rs");
  EXPECT_EQ(ReadText((fs::path(folder) / "plan.rs").string()), "second");
  const auto found = vemo::PlanRecovery::Read(folder);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->originalScene, "/plans/case.rs");
  // The record names this process as the one that keeps the copy.
  EXPECT_EQ(found->processId, getpid());
  EXPECT_FALSE(vemo::PlanRecovery::IsUnclosed(folder)) << "kept by a running process";
  // A save that fails keeps the copy before it, and leaves no temporary folder.
  EXPECT_THROW(vemo::PlanRecovery::Save(
                 folder, [](const std::string &) { throw std::runtime_error("disk full"); }, ""),
               std::runtime_error);
  // The copy from before the failed save is still in place.
  EXPECT_EQ(ReadText((fs::path(folder) / "plan.rs").string()), "second");
  // Only session-1 is in base: the failed save left no temporary sibling.
  EXPECT_EQ(std::distance(fs::directory_iterator(base), fs::directory_iterator()), 1);
  // The process that kept it is gone: a crash's leftover.
  std::ofstream(fs::path(folder) / "recovery.json")
    << "{\"pid\": " << DeadProcessId() << ", \"scene\": \"\", \"savedAt\": 5}";
  // Once the record names a dead pid, the folder counts as unclosed.
  EXPECT_TRUE(vemo::PlanRecovery::IsUnclosed(folder));
  const auto unclosed = vemo::PlanRecovery::FindUnclosed({ base.string() });
  ASSERT_EQ(unclosed.size(), 1u);
  EXPECT_EQ(unclosed[0].folder, folder);
  // Close removes the recovery folder itself, so no unclosed recovery is found afterwards.
  vemo::PlanRecovery::Close(folder);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(vemo::PlanRecovery::FindUnclosed({ base.string() }).empty());
  // For a scene file, the copy lives in a hidden folder beside it: a dot, the file name, then
  // ".recovery".
  EXPECT_EQ(vemo::PlanRecovery::FolderBeside("/plans/case.rs"), "/plans/.case.rs.recovery");
  fs::remove_all(base);
}

TEST_F(PlanningWindowTest, EveryStepIsKeptForRecoveryAndACrashedPlanIsRestoredWhole)
{
  OpenCase({ Path("liver.nii.gz"), Path("tumor.nii.gz"), Path("portal.ves") });
  auto * autosave = m_Window->GetAutosave();
  ASSERT_NE(autosave, nullptr);
  EXPECT_FALSE(autosave->IsDirty()) << "opened files are no work yet";
  EXPECT_EQ(SessionRecovery(), "");
  // Page values set before the step, so they must come back with the restored plan.
  Child<QDoubleSpinBox>("bodyWeightSpin")->setValue(72.5);
  Child<QDoubleSpinBox>("minimumRatioSpin")->setValue(0.75);
  Choose("marginTumorSelector", "tumor");
  Child<QDoubleSpinBox>("marginSpin")->setValue(7.5);
  ASSERT_TRUE(RunStep("margin", "computeMarginButton"));
  // Waits for the save the step started; the copy exists only after it.
  autosave->WaitForSave();
  const std::string recovery = SessionRecovery();
  ASSERT_FALSE(recovery.empty()) << "kept in the user's data folder after the step";
  EXPECT_TRUE(fs::exists(fs::path(recovery) / "plan.rs"));
  std::cout << "autosave after the margin step: " << autosave->GetLastSaveSeconds() << " s" << std::endl;
  // A bound of 2 s on one autosave of this case.
  EXPECT_LT(autosave->GetLastSaveSeconds(), 2.0);
  const auto names = NodeNames();
  // The margin node's name carries the 7.5 mm set above.
  EXPECT_EQ(names.count("safety margin (7.5 mm)"), 1u);

  // A crash: the copy stays as it was (a window that ends removes it), and the
  // process that kept it is gone.
  const std::string left = Path("left-by-crash");
  // Copied aside first, because stopping the window removes its copy.
  fs::copy(recovery, left, fs::copy_options::recursive);
  m_Window->hide();
  StopWindow();
  EXPECT_FALSE(fs::exists(recovery)) << "a window that ends removes its copy";
  // Put back under the same name, with a record naming a dead process, so it looks like a crash's
  // leftover.
  fs::rename(left, recovery);
  std::ofstream(fs::path(recovery) / "recovery.json")
    << "{\"pid\": " << DeadProcessId() << ", \"scene\": \"\", \"savedAt\": 1700000000}";

  // The next start asks; Yes loads the copy in place of the files given.
  StartWindow();
  bool asked = false;
  // Armed before the open, which asks while it runs.
  AnswerQuestion("restorePlanQuestion", QMessageBox::Yes, &asked);
  std::string error;
  // Only the liver file is given, yet the storage ends up with the copy's nodes, because Yes loads
  // the copy instead.
  ASSERT_TRUE(m_Window->OpenFilesOrRecovery({ Path("liver.nii.gz") }, error)) << error;
  EXPECT_TRUE(asked);
  EXPECT_EQ(NodeNames(), names);
  ASSERT_TRUE(m_Window->OpenView(ViewId, error)) << error;
  m_View = dynamic_cast<QObject *>(m_Window->GetOpenView(ViewId));
  Draw();
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("bodyWeightSpin")->value(), 72.5);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("minimumRatioSpin")->value(), 0.75);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("marginSpin")->value(), 7.5);
  EXPECT_EQ(Shown("marginTumorSelector"), "tumor");
  // The restored plan is not saved anywhere yet except the copy.
  EXPECT_TRUE(m_Window->GetAutosave()->IsDirty()) << "restored, not saved";
  m_Window->GetAutosave()->WaitForSave();
  // After the next save, the same folder belongs to this session, and its record names this
  // process's pid.
  EXPECT_EQ(SessionRecovery(), recovery) << "the copy is this session's now";
  EXPECT_NE(ReadText((fs::path(recovery) / "recovery.json").string()).find(std::to_string(getpid())),
            std::string::npos);

  // Quitting asks; Save without a scene file asks for one, then the copy goes.
  m_Window->GetAutosave()->SetFileChooser([this](QWidget *) { return QString::fromStdString(Path("saved.rs")); });
  {
    // Save without a scene file asks the chooser set above for a path, saved.rs here.
    ScriptedAnswers answers({ { "unsavedPlanQuestion", QMessageBox::Save } });
    // close returns true once the window has accepted closing.
    EXPECT_TRUE(m_Window->close());
    EXPECT_EQ(answers.asked, std::vector<QString>{ "unsavedPlanQuestion" });
  }
  EXPECT_TRUE(fs::exists(Path("saved.rs")));
  // After the save, the recovery copy is removed.
  EXPECT_FALSE(fs::exists(recovery));
  StopWindow();

  // The saved scene opens with its nodes and the page's choices.
  StartWindow();
  OpenCase({ Path("saved.rs") });
  Draw();
  EXPECT_EQ(NodeNames(), names);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("bodyWeightSpin")->value(), 72.5);
  // A freshly opened scene is not dirty.
  EXPECT_FALSE(m_Window->GetAutosave()->IsDirty());
}

TEST_F(PlanningWindowTest, APlanWithASceneKeepsItsCopyBesideItAndQuittingAsks)
{
  OpenCase({ Path("liver.nii.gz"), Path("tumor.nii.gz"), Path("portal.ves") });
  // Page choices of every kind, saved with the scene.
  Child<QDoubleSpinBox>("bodyWeightSpin")->setValue(81.5);
  // Choices of every widget kind: spin boxes, a combo index, a line edit, a check box and a
  // selector the user set.
  Child<QDoubleSpinBox>("minimumRemnantSpin")->setValue(27.0);
  Child<QDoubleSpinBox>("minimumRatioSpin")->setValue(0.65);
  auto * modes = Child<QComboBox>("supplyModeCombo");
  modes->setCurrentIndex(3);
  Child<QLineEdit>("proposalNameEdit")->setText("my cut");
  Child<QCheckBox>("flipCheck")->setChecked(true);
  Choose("vesselMaskSelector", "tumor");
  std::string error;
  const std::string scene = Path("case/plan.rs");
  fs::create_directories(Path("case"));
  // Saving gives the plan a scene file, so later copies go beside it instead of into the user's
  // data folder.
  ASSERT_TRUE(m_Window->SaveScene(scene, error)) << error;
  EXPECT_FALSE(m_Window->GetAutosave()->IsDirty());
  // The hidden folder named after the scene file, as FolderBeside builds it.
  const std::string beside = Path("case/.plan.rs.recovery");

  Choose("marginTumorSelector", "tumor");
  ASSERT_TRUE(RunStep("margin", "computeMarginButton"));
  m_Window->GetAutosave()->WaitForSave();
  EXPECT_TRUE(fs::exists(fs::path(beside) / "plan.rs")) << "the copy beside the scene";
  EXPECT_EQ(Shown("proposalMarginSelector"), "safety margin (10 mm)") << "the new margin is the default";
  // Choosing "(none)" is a user's choice too, and it is saved with the scene.
  Choose("proposalMarginSelector", "(none)");
  EXPECT_EQ(SessionRecovery(), "") << "nothing in the user's data folder";
  ASSERT_TRUE(m_Window->SaveScene(scene, error)) << error;
  EXPECT_FALSE(fs::exists(beside)) << "an explicit save removes the copy";

  // A second margin of 5 mm after the last save makes the plan dirty again.
  Child<QDoubleSpinBox>("marginSpin")->setValue(5.0);
  ASSERT_TRUE(RunStep("margin", "computeMarginButton"));
  m_Window->GetAutosave()->WaitForSave();
  ASSERT_TRUE(fs::exists(beside));
  {
    ScriptedAnswers answers({ { "unsavedPlanQuestion", QMessageBox::Cancel } });
    // With Cancel, close returns false and the window stays.
    EXPECT_FALSE(m_Window->close());
    EXPECT_EQ(answers.asked.size(), 1u);
  }
  EXPECT_TRUE(m_Window->isVisible()) << "Cancel keeps the window";
  EXPECT_TRUE(fs::exists(beside));
  bool asked = false;
  // This time a real message box, answered with the mouse.
  AnswerQuestion("unsavedPlanQuestion", QMessageBox::Discard, &asked);
  EXPECT_TRUE(m_Window->close());
  EXPECT_TRUE(asked) << "the question's message box, answered with the mouse";
  EXPECT_FALSE(fs::exists(beside)) << "Discard removes the copy";
  StopWindow();

  // The scene as saved: one margin, and the page's choices.
  StartWindow();
  OpenCase({ scene });
  Draw();
  // Only the saved margin remains.
  EXPECT_EQ(NodeNames().count("safety margin (10 mm)"), 1u);
  EXPECT_EQ(NodeNames().count("safety margin (5 mm)"), 0u) << "discarded";
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("bodyWeightSpin")->value(), 81.5);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("minimumRemnantSpin")->value(), 27.0);
  EXPECT_DOUBLE_EQ(Child<QDoubleSpinBox>("minimumRatioSpin")->value(), 0.65);
  EXPECT_EQ(Child<QComboBox>("supplyModeCombo")->currentIndex(), 3);
  EXPECT_EQ(Child<QLineEdit>("proposalNameEdit")->text(), "my cut");
  EXPECT_TRUE(Child<QCheckBox>("flipCheck")->isChecked());
  EXPECT_EQ(Shown("vesselMaskSelector"), "tumor") << "the user's choice, not the default";
  EXPECT_EQ(Shown("proposalMarginSelector"), "(none)") << "the user's choice of nothing";
  EXPECT_EQ(Shown("supplyOrganSelector"), "liver") << "a default shown again";

  // The choices' node is in the plan, but the Data Manager does not list it.
  ASSERT_NE(m_Window->GetDataStorage()->GetNamedNode("planning choices"), nullptr);
  QTreeView * list = nullptr;
  // The data manager is found by its meta-object class name; the tree view of the last match is
  // used.
  for (QWidget * widget : m_Window->findChildren<QWidget *>())
  {
    if (std::strcmp(widget->metaObject()->className(), "QvemoDataManagerView") == 0)
    {
      list = widget->findChild<QTreeView *>();
    }
  }
  ASSERT_NE(list, nullptr);
  const auto * model = list->model();
  // match searches from the first row for the exact display text and asks for at most one hit.
  EXPECT_TRUE(model->match(model->index(0, 0), Qt::DisplayRole, "planning choices", 1, Qt::MatchExactly).isEmpty());
  EXPECT_FALSE(model->match(model->index(0, 0), Qt::DisplayRole, "tumor", 1, Qt::MatchExactly).isEmpty())
    << "the other nodes are listed";
}
} // namespace
