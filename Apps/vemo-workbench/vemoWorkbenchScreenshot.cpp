/*
 * Shows the workbench window at a requested size and blocks until the platform reports it exposed;
 * the benchmark run uses this step too. After that, the files are opened, a named view is opened
 * when one is given, and the window is grabbed as an image. The image is encoded to PNG in memory
 * and handed to AtomicOutput to be written. Every failure along the way ends as a
 * std::runtime_error.
 */
#include "vemoWorkbenchScreenshot.h"

#include <stdexcept>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QWindow>

#include "QvemoWorkbenchWindow.h"
#include "vemoAtomicOutput.h"

namespace vemo
{
void
WorkbenchScreenshot::ShowAndWait(QvemoWorkbenchWindow & window, int width, int height)
{
  window.resize(width, height);
  window.show();
  QElapsedTimer timer;
  timer.start();
  // The handle stays null until the native window exists, and exposure means it can be drawn on;
  // each pass processes events for up to 50 ms.
  while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed())
  {
    if (timer.elapsed() > 5000)
    {
      throw std::runtime_error("the window did not appear on the display within 5 s");
    }
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  // A final pass handles events still pending after exposure.
  QApplication::processEvents();
}

void
WorkbenchScreenshot::Run(QvemoWorkbenchWindow & window, const std::vector<std::string> & files, const Options & options)
{
  ShowAndWait(window, options.width, options.height);
  std::string error;
  if (!window.OpenFiles(files, error))
  {
    throw std::runtime_error(error);
  }
  if (!options.view.empty() && !window.OpenView(QString::fromStdString(options.view), error))
  {
    throw std::runtime_error(error);
  }
  const QImage picture = window.Screenshot();
  if (picture.isNull())
  {
    throw std::runtime_error("the window could not be grabbed");
  }
  // PNG encoding happens entirely in memory before any file is touched, so an encoding failure
  // leaves no output.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, "PNG"))
  {
    throw std::runtime_error(options.output + ": the picture could not be encoded as PNG");
  }
  // Any problem AtomicOutput reports, whatever its stage, becomes a runtime_error prefixed by the
  // output path.
  AtomicOutput::WriteFile(options.output,
                          bytes.toStdString(),
                          [&options](const std::string & problem, AtomicOutput::Stage)
                          { throw std::runtime_error(options.output + ": " + problem); });
}
} // namespace vemo
