#ifndef vemoWorkbenchBenchmark_h
#define vemoWorkbenchBenchmark_h

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

class QvemoWorkbenchWindow;

namespace vemo
{
/** The benchmark run of the workbench program: measures, on the files given,
 * the time from the program's start to the first drawn frame of all four
 * views, the frames per second of scrolling the axial view through all its
 * slices by PageDown key events (each key press drawn and shown before the
 * next; with how many times each view was drawn), of changing the grey-value
 * window by a drag with the right mouse button in the axial view (one drawn
 * frame per mouse move), of turning the 3D view once around as a user
 * does, by a drag with the left mouse button through the view's interactor
 * (one drawn and shown frame per mouse move), the time of the still frame
 * drawn when the button is released, and the resident memory after the
 * first opening (against the voxel bytes of the images opened) and after
 * closing and opening the files again a number of times. Events go to the
 * views' widgets as Qt delivers a user's keys and mouse moves. Prints one
 * line per figure.
 *
 * Throws std::runtime_error when a file cannot be opened or the window cannot
 * be shown. */
class WorkbenchBenchmark
{
public:
  using Clock = std::chrono::steady_clock;

  struct Options
  {
    int frames = 100;
    int cycles = 10;
  };

  struct Result
  {
    double secondsToFirstFrame = 0.0;
    /** Scrolling the axial view; 0 without slices to scroll. */
    double scrollFramesPerSecond = 0.0;
    int scrolledSlices = 0;
    /** CPU time of all the process's threads per frame, in milliseconds. */
    double scrollCpuMilliseconds = 0.0;
    /** Times each view (axial, sagittal, coronal, 3D) was drawn while scrolling. */
    int drawsWhileScrolling[4] = { 0, 0, 0, 0 };
    /** Dragging the grey-value window; 0 without a grey image. */
    double levelWindowFramesPerSecond = 0.0;
    double levelWindowCpuMilliseconds = 0.0;
    /** Times each view was drawn while dragging the window. */
    int drawsWhileDragging[4] = { 0, 0, 0, 0 };
    double framesPerSecond = 0.0;
    double secondsOfStillFrame = 0.0;
    double residentMegabytesFirst = 0.0;
    /** The voxel bytes of the images opened, in megabytes. */
    double voxelMegabytes = 0.0;
    double residentMegabytesLast = 0.0;
  };

  static Result
  Run(QvemoWorkbenchWindow & window,
      const std::vector<std::string> & files,
      const Options & options,
      Clock::time_point start,
      std::ostream & out);

  /** The process's resident memory in megabytes (0 where unknown), after
   * the allocator has given free memory back to the system. */
  static double
  ResidentMegabytes();
};
} // namespace vemo

#endif
