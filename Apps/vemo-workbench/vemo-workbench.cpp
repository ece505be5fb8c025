// vemo-workbench: the desktop workbench. Starts the plug-ins built or
// installed beside it (the folder plugins/ next to the program, else
// ../lib/plugins) and opens the files given on the command line (images,
// vessel trees, surfaces, point sets, scenes) in the four views.
//
//   vemo-workbench [FILES...]
//   vemo-workbench --screenshot OUT.png [--size W H] [--view NAME] FILES...
//   vemo-workbench --benchmark [--frames N] [--cycles N] FILES...
//   vemo-workbench --play SCRIPT [--size W H] FILES...
//
// Exit status: 0 on success, 2 on a usage error, 1 on any other failure, with
// one line "vemo-workbench: error: ..." on standard error.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include "QvemoScriptPlayer.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoCommandLineParser.h"
#include "vemoHostScene.h"
#include "vemoPluginFramework.h"
#include "vemoWalkthroughScript.h"
#include "vemoWorkbenchBenchmark.h"
#include "vemoWorkbenchScreenshot.h"

namespace
{
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

void
Usage(std::ostream & out)
{
  out << "Usage: vemo-workbench [FILES...]\n"
         "       vemo-workbench --screenshot OUT.png [--size W H] [--view NAME] FILES...\n"
         "       vemo-workbench --benchmark [--frames N] [--cycles N] FILES...\n"
         "       vemo-workbench --play SCRIPT [--size W H] FILES...\n"
         "Opens images, vessel trees, surfaces, point sets and scenes (.rs) in the\n"
         "axial, sagittal, coronal and 3D views. --screenshot draws the window once\n"
         "(W x H pixels, default 1200 x 900), with the view NAME opened beside the\n"
         "four views, saves it as PNG and exits. --benchmark opens the files, then\n"
         "prints the time to the first drawn frame, the frames per second of\n"
         "scrolling the axial view through its slices by PageDown, of dragging the\n"
         "grey-value window with the right button (N moves) and of turning\n"
         "the 3D view once around by dragging the mouse (N frames, default 100), the\n"
         "time of the still frame drawn when the mouse button is released, and the\n"
         "resident memory after closing and opening the files again N times\n"
         "(default 10).\n"
         "--play opens the files in the window (W x H, default 1200 x 900) and plays\n"
         "the script's user actions through it as mouse and key events, one a line:\n"
         "  view NAME, page TITLE, choose LABEL ITEM, set LABEL TEXT,\n"
         "  press BUTTON [LABEL], tick BOX on|off, click VIEW X Y Z [shift],\n"
         "  drag VIEW X1 Y1 Z1 X2 Y2 Z2, key VIEW KEY, menu MENU ITEM...,\n"
         "  answer PATH, confirm yes|no, wait [SECONDS], shot FILE.png,\n"
         "  expect-message TEXT; # starts a comment.\n"
         "VIEW is axial, sagittal, coronal or 3d, X Y Z a world point in mm; texts\n"
         "with blanks go in double quotes. answer and confirm answer the next file\n"
         "dialog or question. After the last action the program ends (exit status\n"
         "0) without asking about unsaved work; an action that cannot be done ends\n"
         "it with exit status 1 and one line naming the action's line, a script\n"
         "that cannot be read with exit status 2.\n";
}

int
Fail(const std::string & message, int status = ExitFailure)
{
  std::cerr << "vemo-workbench: error: " << message << std::endl;
  return status;
}

bool
ParseCount(const std::string & text, int minimum, int & value)
{
  try
  {
    std::size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size() && value >= minimum;
  }
  catch (const std::exception &)
  {
    return false;
  }
}
} // namespace

int
main(int argc, char * argv[])
{
  const vemo::WorkbenchBenchmark::Clock::time_point start = vemo::WorkbenchBenchmark::Clock::now();
  vemo::WorkbenchScreenshot::Options screenshot;
  vemo::WorkbenchBenchmark::Options benchmark;
  // Counts are checked as they are read: the first mistake on the line is the one reported.
  auto counts = [](int minimum, const std::string & message)
  {
    return [minimum, message](const std::vector<std::string> & values)
    {
      int ignored = 0;
      for (const std::string & value : values)
      {
        if (!ParseCount(value, minimum, ignored))
        {
          throw vemo::UsageError(message);
        }
      }
    };
  };
  const vemo::CommandLineParser::Option help{ "--help", 0, false, true };
  const vemo::CommandLineParser::Option shortHelp{ "-h", 0, false, true };
  const vemo::CommandLineParser::Option size{
    "--size", 2, false, false, counts(64, "--size needs two whole numbers of at least 64")
  };
  const vemo::CommandLineParser::Option frames{
    "--frames", 1, false, false, counts(1, "--frames needs a whole number of at least 1")
  };
  const vemo::CommandLineParser::Option cycles{
    "--cycles", 1, false, false, counts(1, "--cycles needs a whole number of at least 1")
  };
  // Any argument starting with '-' is an option, no "--name=value", and an
  // option given again replaces its earlier value.
  vemo::CommandLineParser::Syntax syntax;
  syntax.singleDash = true;
  syntax.inlineValues = false;
  syntax.lastWins = true;
  std::unique_ptr<vemo::CommandLineParser> line;
  try
  {
    line =
      std::make_unique<vemo::CommandLineParser>(std::vector<std::string>(argv + 1, argv + argc),
                                                std::vector<vemo::CommandLineParser::Option>{ help,
                                                                                              shortHelp,
                                                                                              { "--screenshot", 1 },
                                                                                              size,
                                                                                              { "--view", 1 },
                                                                                              { "--play", 1 },
                                                                                              { "--benchmark", 0 },
                                                                                              frames,
                                                                                              cycles },
                                                syntax);
  }
  catch (const vemo::UsageError & e)
  {
    if (e.GetKind() == vemo::UsageError::Kind::Other)
    {
      return Fail(e.what(), ExitUsage);
    }
    Usage(std::cerr);
    return Fail("unknown or incomplete option " + e.GetArgument(), ExitUsage);
  }
  if (line->Has("--help") || line->Has("-h"))
  {
    Usage(std::cout);
    return ExitOk;
  }
  screenshot.output = line->Get("--screenshot");
  const bool sized = line->Has("--size");
  if (sized)
  {
    ParseCount(line->Values("--size")[0], 64, screenshot.width);
    ParseCount(line->Values("--size")[1], 64, screenshot.height);
  }
  screenshot.view = line->Get("--view");
  const std::string playScript = line->Get("--play");
  const bool benchmarking = line->Has("--benchmark");
  if (line->Has("--frames"))
  {
    ParseCount(line->Get("--frames"), 1, benchmark.frames);
  }
  if (line->Has("--cycles"))
  {
    ParseCount(line->Get("--cycles"), 1, benchmark.cycles);
  }
  const std::vector<std::string> & files = line->Positional();
  if (!playScript.empty() && (benchmarking || !screenshot.output.empty()))
  {
    return Fail("--play goes without --screenshot and --benchmark", ExitUsage);
  }
  // The script is read before anything opens: a script that cannot be read
  // plays nothing.
  auto script = vemo::WalkthroughScript::New();
  if (!playScript.empty())
  {
    try
    {
      script->ReadFile(playScript);
    }
    catch (const vemo::WalkthroughScript::Error & e)
    {
      // A script that is missing or has a bad line is a wrong argument.
      return Fail(e.GetLine() == 0 ? std::string(e.what()) : playScript + ": " + e.what(), ExitUsage);
    }
  }
  if ((!screenshot.output.empty() || benchmarking) && files.empty())
  {
    return Fail("no files to open", ExitUsage);
  }
  if (!screenshot.view.empty() && screenshot.output.empty())
  {
    return Fail("--view goes with --screenshot", ExitUsage);
  }

  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
      std::getenv("QT_QPA_PLATFORM") == nullptr)
  {
    return Fail("no display; run under an X server, e.g. xvfb-run -a -s \"-screen 0 1280x1024x24\"");
  }
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  if (!playScript.empty())
  {
    // Qt's own file dialogs, which the player fills in as a user does.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  }
  QApplication application(argc, argv);
  vemo::HostScene::StartModule();

  // Plug-ins that cannot be loaded are reported in the log; the workbench runs without them.
  auto plugins = vemo::PluginFramework::New();
  QvemoWorkbenchWindow window;
  plugins->SetDataStorage(window.GetDataStorage());
  const QDir programFolder(QCoreApplication::applicationDirPath());
  for (const QString & folder : { QString("plugins"), QString("../lib/plugins") })
  {
    if (programFolder.exists(folder))
    {
      plugins->InstallFolder(QDir::cleanPath(programFolder.filePath(folder)).toStdString());
      break;
    }
  }
  plugins->Start();
  window.SetPluginFramework(plugins);
  window.SetSceneFunctions(
    { [](vemo::DataStorage * storage, const std::string & file) { vemo::HostScene::Load(storage, file); },
      [](vemo::DataStorage * storage, const std::string & file) { vemo::HostScene::Save(storage, file); },
      { ".rs" },
      [](const vemo::DataStorage * storage) { return vemo::HostScene::Snapshot(storage); } });

  try
  {
    if (benchmarking)
    {
      vemo::WorkbenchBenchmark::Run(window, files, benchmark, start, std::cout);
      return ExitOk;
    }
    if (!screenshot.output.empty())
    {
      vemo::WorkbenchScreenshot::Run(window, files, screenshot);
      return ExitOk;
    }
  }
  catch (const std::exception & e)
  {
    // The plug-ins log their stopping: that comes before the one error line.
    plugins->Stop();
    return Fail(e.what());
  }

  if (!playScript.empty())
  {
    window.resize(sized ? screenshot.width : 1200, sized ? screenshot.height : 900);
    window.show();
    // Watches for dialogs from now on, and plays once the event loop runs.
    QvemoScriptPlayer player(&window, script);
    int status = ExitOk;
    QObject::connect(&player,
                     &QvemoScriptPlayer::finished,
                     &application,
                     [&status, &playScript](int result, const QString & error)
                     {
                       status = result;
                       if (result != ExitOk)
                       {
                         std::cerr << "vemo-workbench: error: " << playScript << ": " << error.toStdString()
                                   << std::endl;
                       }
                       // Ends without closing the window: nothing asks about unsaved work.
                       QCoreApplication::exit(result);
                     });
    player.Start();
    std::string error;
    if (!window.OpenFiles(files, error))
    {
      plugins->Stop();
      return Fail(error);
    }
    application.exec();
    return status;
  }

  window.resize(1200, 900);
  window.show();
  std::string error;
  // A plan a crash left is offered first; restored, it takes the files' place.
  // Data files are read while the window runs, with progress and Cancel.
  if (!window.OpenFilesOrRecovery(files, error, true))
  {
    plugins->Stop();
    return Fail(error);
  }
  return application.exec();
}
