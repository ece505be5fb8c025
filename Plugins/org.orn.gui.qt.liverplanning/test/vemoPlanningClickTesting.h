#ifndef vemoPlanningClickTesting_h
#define vemoPlanningClickTesting_h

#include <gtest/gtest.h>

#include <memory>

#include <QApplication>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>

#include "vemoBaseRenderer.h"
#include "vemoClickTargets.h"

// The tests that click into drawn views: the click targets (vemoClickTargets.h)
// and a QApplication on the X display for the whole test program.
namespace vemo
{
namespace clicktesting
{
/** A QApplication on the X display (with VTK's OpenGL surface format) for
 * the whole test program; none without a display, and tests then skip. */
class GuiEnvironment : public ::testing::Environment
{
public:
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    static int argc = 1;
    static char name[] = "vemoPlanningClickTest";
    static char * argv[] = { name, nullptr };
    application = std::make_unique<QApplication>(argc, argv);
  }
  void
  TearDown() override
  {
    application.reset();
  }
  static inline std::unique_ptr<QApplication> application;
};

} // namespace clicktesting
} // namespace vemo

#endif
