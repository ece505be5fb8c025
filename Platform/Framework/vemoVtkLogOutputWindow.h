#ifndef vemoVtkLogOutputWindow_h
#define vemoVtkLogOutputWindow_h

#include <vtkOutputWindow.h>

namespace vemo
{
/** VTK's output window of the framework: VTK's errors, warnings and texts
 * become framework log records, as ItkLogOutputWindow does for ITK.
 * Install() also turns VTK's own console logger off, which would print
 * errors a second time (in colour on a terminal). */
class VtkLogOutputWindow : public vtkOutputWindow
{
public:
  static VtkLogOutputWindow *
  New();
  vtkTypeMacro(VtkLogOutputWindow, vtkOutputWindow);

  /** Makes this VTK's output window. */
  static void
  Install();

  void
  DisplayText(const char * text) override;
  void
  DisplayErrorText(const char * text) override;
  void
  DisplayWarningText(const char * text) override;
  void
  DisplayGenericWarningText(const char * text) override;
  void
  DisplayDebugText(const char * text) override;

protected:
  VtkLogOutputWindow() = default;
  ~VtkLogOutputWindow() override = default;
};
} // namespace vemo

#endif
