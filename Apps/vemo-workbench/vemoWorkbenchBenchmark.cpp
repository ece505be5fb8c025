#include "vemoWorkbenchBenchmark.h"

#include <fstream>
#include <iomanip>
#include <ostream>
#include <stdexcept>

#include <malloc.h>
#include <unistd.h>

#include <QApplication>

#include <vtkCamera.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderer.h>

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

/** Draws the four views and waits until the GPU has finished. */
void
DrawAndFinish(QvemoStdMultiWidget * views)
{
  views->RenderViews();
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    if (auto * window = vtkOpenGLRenderWindow::SafeDownCast(views->GetRenderWindow(v)))
    {
      window->WaitForCompletion();
    }
  }
  QApplication::processEvents();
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
  vtkCamera * camera = views->GetRenderer(QvemoStdMultiWidget::ThreeD)->GetVtkRenderer()->GetActiveCamera();
  const Clock::time_point turning = Clock::now();
  for (int frame = 0; frame < options.frames; ++frame)
  {
    camera->Azimuth(360.0 / options.frames);
    threeD->Render();
    QApplication::processEvents();
  }
  if (auto * openGL = vtkOpenGLRenderWindow::SafeDownCast(threeD))
  {
    openGL->WaitForCompletion();
  }
  result.framesPerSecond = options.frames / SecondsSince(turning);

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
      << "resident memory: " << result.residentMegabytesFirst << " MB after the first opening, "
      << result.residentMegabytesLast << " MB after closing and opening " << options.cycles << " more times ("
      << std::showpos
      << 100.0 * (result.residentMegabytesLast - result.residentMegabytesFirst) / result.residentMegabytesFirst
      << std::noshowpos << " %)" << std::endl;
  return result;
}
} // namespace vemo
