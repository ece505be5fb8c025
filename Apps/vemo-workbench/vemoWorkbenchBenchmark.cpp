#include "vemoWorkbenchBenchmark.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <stdexcept>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>

#include <vtkCommand.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoWorkbenchScreenshot.h"

namespace vemo
{
namespace
{
double
SecondsSince(WorkbenchBenchmark::Clock::time_point start)
{
  return std::chrono::duration<double>(WorkbenchBenchmark::Clock::now() - start).count();
}

/** Waits until the window's GPU work has finished. */
void
Finish(vtkRenderWindow * window)
{
  if (auto * openGL = vtkOpenGLRenderWindow::SafeDownCast(window))
  {
    openGL->WaitForCompletion();
  }
}

/** Draws the four views and waits until the GPU has finished. */
void
DrawAndFinish(QvemoStdMultiWidget * views)
{
  views->RenderViews();
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    Finish(views->GetRenderWindow(v));
  }
  QApplication::processEvents();
}

/** Presses the left button in the middle of the view and drags the mouse
 * sideways, one move per frame, so far that the view's trackball turns the
 * camera once around; the button stays down. Returns the frames per second. */
double
TurnByMouse(vtkRenderWindow * window, int frames)
{
  vtkRenderWindowInteractor * interactor = window->GetInteractor();
  const int width = window->GetSize()[0];
  const int x = width / 2;
  const int y = window->GetSize()[1] / 2;
  interactor->SetEventInformation(x, y);
  interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
  // The trackball turns by 20 degrees x motion factor per window width.
  auto * style = vtkInteractorStyleTrackballCamera::SafeDownCast(interactor->GetInteractorStyle());
  const double degreesPerPixel = 20.0 * (style != nullptr ? style->GetMotionFactor() : 10.0) / width;
  const double pixelsPerFrame = 360.0 / degreesPerPixel / frames;
  const WorkbenchBenchmark::Clock::time_point start = WorkbenchBenchmark::Clock::now();
  for (int frame = 0; frame < frames; ++frame)
  {
    // Every move starts from the middle, so that the pointer stays in the view.
    const int to =
      x + static_cast<int>(std::lround((frame + 1) * pixelsPerFrame) - std::lround(frame * pixelsPerFrame));
    interactor->SetEventInformation(to, y);
    interactor->SetLastEventPosition(x, y);
    interactor->InvokeEvent(vtkCommand::MouseMoveEvent);
    QApplication::processEvents();
  }
  Finish(window);
  return frames / SecondsSince(start);
}

/** Releases the left button: the view draws its still frame. */
void
ReleaseMouse(vtkRenderWindow * window)
{
  vtkRenderWindowInteractor * interactor = window->GetInteractor();
  interactor->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  QApplication::processEvents();
  Finish(window);
}

void
Open(QvemoWorkbenchWindow & window, const std::vector<std::string> & files)
{
  std::string error;
  if (!window.OpenFiles(files, error))
  {
    throw std::runtime_error(error);
  }
}
} // namespace

double
WorkbenchBenchmark::ResidentMegabytes()
{
  // Free memory the allocator still holds does not count.
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  if (!(statm >> pages >> resident))
  {
    return 0.0;
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

WorkbenchBenchmark::Result
WorkbenchBenchmark::Run(QvemoWorkbenchWindow & window,
                        const std::vector<std::string> & files,
                        const Options & options,
                        Clock::time_point start,
                        std::ostream & out)
{
  Result result;
  QvemoStdMultiWidget * views = window.GetStdMultiWidget();
  WorkbenchScreenshot::ShowAndWait(window, 1200, 900);
  Open(window, files);
  DrawAndFinish(views);
  result.secondsToFirstFrame = SecondsSince(start);

  vtkRenderWindow * threeD = views->GetRenderWindow(QvemoStdMultiWidget::ThreeD);
  result.framesPerSecond = TurnByMouse(threeD, options.frames);
  const Clock::time_point released = Clock::now();
  ReleaseMouse(threeD);
  result.secondsOfStillFrame = SecondsSince(released);

  result.residentMegabytesFirst = ResidentMegabytes();
  for (int cycle = 0; cycle < options.cycles; ++cycle)
  {
    window.CloseAllData();
    QApplication::processEvents();
    Open(window, files);
    DrawAndFinish(views);
  }
  result.residentMegabytesLast = ResidentMegabytes();

  out << std::fixed << std::setprecision(3) << "first frame: " << result.secondsToFirstFrame << " s after start\n"
      << std::setprecision(1) << "3D view turning: " << result.framesPerSecond << " frames/s over " << options.frames
      << " frames (" << threeD->GetSize()[0] << " x " << threeD->GetSize()[1] << " pixels)\n"
      << std::setprecision(3) << "still frame after turning: " << result.secondsOfStillFrame << " s\n"
      << std::setprecision(1) << "resident memory: " << result.residentMegabytesFirst << " MB after the first opening, "
      << result.residentMegabytesLast << " MB after closing and opening " << options.cycles << " more times ("
      << std::showpos
      << 100.0 * (result.residentMegabytesLast - result.residentMegabytesFirst) / result.residentMegabytesFirst
      << std::noshowpos << " %)" << std::endl;
  return result;
}
} // namespace vemo
