#ifndef QvemoStdMultiWidget_h
#define QvemoStdMultiWidget_h

#include <array>

#include <QWidget>

#include <vtkSmartPointer.h>

#include "vemoDataStorage.h"
#include "vemoTypes.h"
#include "vemoVtkPropRenderer.h"

class QVTKOpenGLNativeWidget;
class vtkActor;
class vtkPolyData;
class vtkRenderWindow;
class vtkRenderer;

/** The standard four views of a data storage: three slice views (axial,
 * sagittal, coronal) and one 3D view in a two-by-two grid, each an OpenGL
 * widget whose window is drawn by a framework renderer (VtkPropRenderer:
 * the slice views use the nodes' 2D mappers, the 3D view their 3D mappers).
 *
 * The views are linked by a crosshair, one world point: every slice view
 * shows the slice through it and draws the lines where the other two slice
 * planes cut its own (axial red, sagittal green, coronal blue); the 3D view
 * draws the outlines of the three current planes ("widget planes") in the
 * same colours. A left click (or drag) in a slice view moves the crosshair to
 * the point clicked; the mouse wheel, PageUp/PageDown and the arrow keys Up and
 * Down scroll a slice view by one slice, which moves the crosshair along that
 * view's normal and so the line of that plane in the other views. The 3D view
 * turns with the mouse.
 *
 * InitializeViews() fits the views to the storage's data: the slice views
 * step through the voxels of the largest visible image (or of a 1 mm grid over
 * the world bounds of all data when there is no image), the 3D view looks at
 * all data from the front; the crosshair goes to the slices nearest to the
 * centre.
 *
 * Views are numbered 0 axial, 1 sagittal, 2 coronal, 3 3D. Index arguments
 * outside 0..3 give null or are ignored. */
class QvemoStdMultiWidget : public QWidget
{
  Q_OBJECT

public:
  enum ViewIndex
  {
    Axial = 0,
    Sagittal = 1,
    Coronal = 2,
    ThreeD = 3
  };
  static constexpr int NumberOfViews = 4;

  explicit QvemoStdMultiWidget(QWidget * parent = nullptr);
  ~QvemoStdMultiWidget() override;

  /** The storage all four views draw (shared); null draws nothing. */
  void
  SetDataStorage(vemo::DataStorage * storage);
  vemo::DataStorage *
  GetDataStorage() const;

  /** Fits the views to the data (see the class description) and draws them.
   * False when the storage holds nothing with a geometry. */
  bool
  InitializeViews();

  void
  SetWidgetPlanesVisibility(bool visible);
  bool
  GetWidgetPlanesVisibility() const
  {
    return m_WidgetPlanesVisible;
  }

  vtkRenderWindow *
  GetRenderWindow(int view) const;
  vemo::VtkPropRenderer *
  GetRenderer(int view) const;
  QVTKOpenGLNativeWidget *
  GetRenderWidget(int view) const;
  /** The world point under a widget pixel (x from the left, y from the top)
   * on the plane of a slice view; false for the 3D view, a bad index or a
   * view without a plane. */
  bool
  GetWorldPointAt(int view, int x, int y, vemo::Point3D & world) const;

  /** Moves the crosshair: every slice view goes to the slice nearest to the
   * point, the crosshair goes to where these slices cross (the point moved
   * onto each slice plane in turn) and the views are redrawn. */
  void
  MoveCrosshair(const vemo::Point3D & position);
  vemo::Point3D
  GetCrosshairPosition() const
  {
    return m_Crosshair;
  }
  /** Scrolls a slice view by `steps` slices (clamped to its stack) and moves
   * the crosshair onto the new plane. False when the slice did not change. */
  bool
  ScrollSlice(int view, int steps);

  /** Brings the views' props up to date and draws the shown views now
   * (changes made through this class draw by themselves once the event loop
   * runs, unless this has drawn them in the meantime). */
  void
  RenderViews();

Q_SIGNALS:
  /** The crosshair moved (world millimetres). */
  void
  CrosshairMoved(double x, double y, double z);

protected:
  bool
  eventFilter(QObject * watched, QEvent * event) override;

private:
  struct View;
  int
  ViewOf(QObject * widget) const;
  /** Crosshair lines and plane outlines for the current slices and crosshair. */
  void
  UpdateCrosshairProps();
  /** Called before a view's window draws. */
  void
  PrepareView(int view);
  void
  RequestRender();

  std::array<View *, NumberOfViews> m_Views{};
  vemo::DataStorage::Pointer m_DataStorage;
  vemo::Point3D m_Crosshair;
  bool m_WidgetPlanesVisible = true;
  bool m_Dragging = false;
  bool m_RenderPending = false;
};

#endif
