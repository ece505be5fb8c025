/*
 * Builds one QApplication on first call, from static argc and argv that outlive it.
 */
#include "vemoWorkbenchTestApplication.h"

#include <QApplication>

namespace vemo
{
QApplication &
WorkbenchTestApplication()
{
  static int argc = 1;
  static char name[] = "vemoWorkbenchTest";
  static char * argv[] = { name, nullptr };
  static QApplication application(argc, argv);
  return application;
}
} // namespace vemo
