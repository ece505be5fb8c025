#include "vemoWorkbenchBenchmark.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <stdexcept>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>

#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoImage.h"
#include "vemoSliceNavigationController.h"
#include "vemoVtkPropRenderer.h"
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

/** CPU seconds of all threads of the process so far (the software
 * renderer's drawing threads included). */
double
ProcessCpuSeconds()
{
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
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

/** Draws what the last event asked for and waits until the GPU has finished. */
void
ShowFrame(QvemoStdMultiWidget * views)
{
  QApplication::processEvents();
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    Finish(views->GetRenderWindow(v));
  }
}

/** Counts the drawings of each view's window while it lives. */
class DrawCounter
{
public:
  explicit DrawCounter(QvemoStdMultiWidget * views)
    : m_Views(views)
  {
    for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
    {
      m_Commands[v] = vtkSmartPointer<vtkCallbackCommand>::New();
      m_Commands[v]->SetClientData(&m_Counts[v]);
      m_Commands[v]->SetCallback([](vtkObject *, unsigned long, void * count, void *)
                                 { ++*static_cast<int *>(count); });
      m_Tags[v] = views->GetRenderWindow(v)->AddObserver(vtkCommand::EndEvent, m_Commands[v]);
    }
  }
  ~DrawCounter()
  {
    for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
    {
      m_Views->GetRenderWindow(v)->RemoveObserver(m_Tags[v]);
    }
  }
  DrawCounter(const DrawCounter &) = delete;
  DrawCounter &
  operator=(const DrawCounter &) = delete;
  int
  Count(int view) const
  {
    return m_Counts[view];
  }

private:
  QvemoStdMultiWidget * m_Views;
  int m_Counts[QvemoStdMultiWidget::NumberOfViews] = { 0, 0, 0, 0 };
  unsigned long m_Tags[QvemoStdMultiWidget::NumberOfViews] = { 0, 0, 0, 0 };
  vtkSmartPointer<vtkCallbackCommand> m_Commands[QvemoStdMultiWidget::NumberOfViews];
};

/** A key press and release on the widget, as Qt delivers a user's key. */
void
PressKey(QWidget * widget, Qt::Key key)
{
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

/** Goes to the axial view's first slice (by the API, not timed), then
 * presses PageDown until the last one, each press drawn before the next.
 * Returns the frames per second; the slices scrolled go to `slices`. */
double
ScrollAxialView(QvemoStdMultiWidget * views, int & slices, int draws[4], double & cpuMilliseconds)
{
  const vemo::SliceNavigationController * navigation =
    views->GetRenderer(QvemoStdMultiWidget::Axial)->GetSliceNavigationController();
  slices = static_cast<int>(navigation->GetNumberOfSlices()) - 1;
  if (slices < 1)
  {
    slices = 0;
    return 0.0;
  }
  // PageDown scrolls towards the first slice: start from the last.
  views->ScrollSlice(QvemoStdMultiWidget::Axial, slices);
  ShowFrame(views);
  QWidget * widget = views->GetRenderWidget(QvemoStdMultiWidget::Axial);
  widget->setFocus();
  const DrawCounter counter(views);
  const double cpu = ProcessCpuSeconds();
  const WorkbenchBenchmark::Clock::time_point start = WorkbenchBenchmark::Clock::now();
  for (int frame = 0; frame < slices; ++frame)
  {
    PressKey(widget, Qt::Key_PageDown);
    ShowFrame(views);
  }
  const double seconds = SecondsSince(start);
  cpuMilliseconds = 1000.0 * (ProcessCpuSeconds() - cpu) / slices;
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    draws[v] = counter.Count(v);
  }
  return slices / seconds;
}

/** Drags with the right button in the axial view from its middle, one pixel
 * right and one up per move (wider window, higher level), each move drawn
 * before the next. Returns the frames per second, 0 without a grey image. */
double
DragLevelWindow(QvemoStdMultiWidget * views, int frames, double & cpuMilliseconds, int draws[4])
{
  if (views->GetLevelWindowNode() == nullptr)
  {
    return 0.0;
  }
  QWidget * widget = views->GetRenderWidget(QvemoStdMultiWidget::Axial);
  const QPoint middle(widget->width() / 2, widget->height() / 2);
  QMouseEvent press(QEvent::MouseButtonPress, middle, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  ShowFrame(views);
  const DrawCounter counter(views);
  const double cpu = ProcessCpuSeconds();
  const WorkbenchBenchmark::Clock::time_point start = WorkbenchBenchmark::Clock::now();
  for (int frame = 1; frame <= frames; ++frame)
  {
    // Back and forth within the view, so that any number of frames fits.
    const int offset = (frame / 100) % 2 == 0 ? frame % 100 : 100 - frame % 100;
    const QPoint to = middle + QPoint(offset, -offset);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    ShowFrame(views);
  }
  const double seconds = SecondsSince(start);
  cpuMilliseconds = 1000.0 * (ProcessCpuSeconds() - cpu) / frames;
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    draws[v] = counter.Count(v);
  }
  QMouseEvent release(QEvent::MouseButtonRelease, middle, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
  ShowFrame(views);
  return frames / seconds;
}

/** The voxel bytes of the images in the storage, in megabytes. */
double
VoxelMegabytes(QvemoWorkbenchWindow & window)
{
  double bytes = 0.0;
  const auto nodes = window.GetDataStorage()->GetAll();
  for (const auto & node : *nodes)
  {
    if (const auto * image = dynamic_cast<const vemo::Image *>(node->GetData()))
    {
      if (image->IsInitialized())
      {
        bytes += static_cast<double>(image->GetNumberOfVoxelsPerVolume()) * image->GetTimeSteps() *
                 image->GetPixelType().GetSize();
      }
    }
  }
  return bytes / (1024.0 * 1024.0);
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
  const double shown = SecondsSince(start);
  Open(window, files);
  const double opened = SecondsSince(start);
  DrawAndFinish(views);
  result.secondsToFirstFrame = SecondsSince(start);
  result.residentMegabytesFirst = ResidentMegabytes();
  result.voxelMegabytes = VoxelMegabytes(window);

  result.scrollFramesPerSecond =
    ScrollAxialView(views, result.scrolledSlices, result.drawsWhileScrolling, result.scrollCpuMilliseconds);
  result.levelWindowFramesPerSecond =
    DragLevelWindow(views, options.frames, result.levelWindowCpuMilliseconds, result.drawsWhileDragging);

  vtkRenderWindow * threeD = views->GetRenderWindow(QvemoStdMultiWidget::ThreeD);
  result.framesPerSecond = TurnByMouse(threeD, options.frames);
  const Clock::time_point released = Clock::now();
  ReleaseMouse(threeD);
  result.secondsOfStillFrame = SecondsSince(released);

  for (int cycle = 0; cycle < options.cycles; ++cycle)
  {
    window.CloseAllData();
    QApplication::processEvents();
    Open(window, files);
    DrawAndFinish(views);
  }
  result.residentMegabytesLast = ResidentMegabytes();

  out << std::fixed << std::setprecision(3) << "first frame: " << result.secondsToFirstFrame
      << " s after start (window shown " << shown << " s, files opened " << opened - shown << " s, views drawn "
      << result.secondsToFirstFrame - opened << " s)\n";
  if (result.scrolledSlices > 0)
  {
    const int * draws = result.drawsWhileScrolling;
    out << std::setprecision(1) << "axial view scrolling (PageDown): " << result.scrollFramesPerSecond
        << " frames/s over " << result.scrolledSlices << " slices, CPU of all threads " << result.scrollCpuMilliseconds
        << " ms a frame; views drawn: axial " << draws[0] << ", sagittal " << draws[1] << ", coronal " << draws[2]
        << ", 3D " << draws[3] << "\n";
  }
  else
  {
    out << "axial view scrolling (PageDown): no slices to scroll\n";
  }
  if (result.levelWindowFramesPerSecond > 0.0)
  {
    out << std::setprecision(1) << "grey-value window drag (right button): " << result.levelWindowFramesPerSecond
        << " frames/s over " << options.frames << " mouse moves, CPU of all threads "
        << result.levelWindowCpuMilliseconds << " ms a frame; views drawn: axial " << result.drawsWhileDragging[0]
        << ", sagittal " << result.drawsWhileDragging[1] << ", coronal " << result.drawsWhileDragging[2] << ", 3D "
        << result.drawsWhileDragging[3] << "\n";
  }
  else
  {
    out << "grey-value window drag (right button): no grey image\n";
  }
  out << std::fixed << std::setprecision(1) << "3D view turning: " << result.framesPerSecond << " frames/s over "
      << options.frames << " frames (" << threeD->GetSize()[0] << " x " << threeD->GetSize()[1] << " pixels)\n"
      << std::setprecision(3) << "still frame after turning: " << result.secondsOfStillFrame << " s\n"
      << std::setprecision(1) << "resident memory: " << result.residentMegabytesFirst
      << " MB after the first opening (voxels of the images: " << result.voxelMegabytes << " MB), "
      << result.residentMegabytesLast << " MB after closing and opening " << options.cycles << " more times ("
      << std::showpos
      << 100.0 * (result.residentMegabytesLast - result.residentMegabytesFirst) / result.residentMegabytesFirst
      << std::noshowpos << " %)" << std::endl;
  return result;
}
} // namespace vemo
