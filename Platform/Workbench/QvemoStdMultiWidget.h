#ifndef QvemoStdMultiWidget_h
#define QvemoStdMultiWidget_h

#include <array>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vtkSmartPointer.h>

#include "vemoDataStorage.h"
#include "vemoDataStorageMonitor.h"
#include "vemoTypes.h"
#include "vemoVtkPropRenderer.h"

class QToolButton;
class QVTKOpenGLNativeWidget;
class vtkActor;
class vtkPolyData;
namespace vemo
{
class Image;
}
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
 * Every view carries its name (top left, with the patient's name and ID
 * below it when the data has them, see vemo::PatientInfo) and, top right,
 * buttons to fit the view to the data again (reset: a slice view fits its
 * slice, the 3D view looks at all visible data from the front) and to
 * maximise it (the view alone fills the widget; again, the four views come
 * back). The slice views show orientation letters at their four edges,
 * derived from the camera: the patient axis (LPS world: x to the patient's
 * left, y posterior, z superior) nearest to the screen direction of the edge
 * gives L/R, P/A or S/I, with a second and third letter for an oblique edge
 * (components of at least 0.3) - so an axial view of an axis-aligned image
 * reads R at the left edge, L at the right, A at the top, P at the bottom
 * (the radiological convention of the views); their slice number ("Slice
 * 57/120", bottom left) and, for the grey image they show, its grey-value
 * window ("W 400 L 40", bottom right). Texts are drawn by VTK into the
 * views' own pictures, in OverlayTextColour.
 *
 * Grey-value window: the image concerned is the top-most visible grey image
 * (an image neither "binary" nor with a "LookupTable"; the highest "layer",
 * then the latest added). A right-button drag in a slice view changes it:
 * moving right widens the window, moving up raises the level, each by
 * LevelWindowStepPerPixel of the image's value range per pixel (the window
 * stays at least one step wide). The "W/L" button of a slice view offers the
 * presets (GetLevelWindowPresets: abdomen, liver, bone) and the full range.
 * The window is the node's "levelwindow" property (made from the image's
 * value range when it has none).
 *
 * Redrawing: a DataStorageMonitor, polled every PollInterval milliseconds
 * while the event loop runs, marks the views that show a node that was
 * added, removed or changed (its data, or a property such as visibility,
 * colour, opacity, grey-value window or lookup table), whoever changed it;
 * marked views that are shown are drawn then, as are views marked through
 * the RenderingManager by others. The 3D view prepares slow data (mask
 * surfaces) in background and is drawn again once it is ready.
 *
 * Stacking: slice views lay masks and labels by their "layer" (no layer
 * counts as 0). Once nodes of the storage carry layers (the Data Manager
 * writes them when its rows are reordered; scenes keep them), a node added
 * without one would fall under those above 0, hidden by an opaque mask, even
 * though the step that made it sets its display properties only after adding
 * it. So a node added without a "layer" while others have one is given one
 * above the highest (at least 0): the newest picture shows on top, as it does
 * among equal layers. A layer set later (by the step, the user) wins.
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
  /** Milliseconds between two looks at the data storage for changes. */
  static constexpr int PollInterval = 30;
  /** The colour of the texts drawn on the views (red, green, blue, 0 to 1). */
  static constexpr double OverlayTextColour[3] = { 1.0, 0.85, 0.35 };
  /** The share of the image's value range one pixel of a right-button drag changes. */
  static constexpr double LevelWindowStepPerPixel = 0.001;

  struct LevelWindowPreset
  {
    const char * name;
    double window;
    double level;
  };
  /** Abdomen W 400 L 40, Liver W 150 L 90, Bone W 1800 L 400 (Hounsfield units). */
  static const std::vector<LevelWindowPreset> &
  GetLevelWindowPresets();

  /** "Axial", "Sagittal", "Coronal", "3D"; empty for a bad index. */
  static QString
  GetViewName(int view);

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

  /** The orientation letters of a slice view at its left, right, top and
   * bottom edges (see the class description); empty for the 3D view. */
  QStringList
  GetOrientationLetters(int view) const;
  /** "Slice 57/120" of a slice view; empty without slices or for the 3D view. */
  QString
  GetSliceText(int view) const;
  /** The patient's name and ID as the views show them (empty without). */
  QString
  GetPatientText() const;

  /** The grey image whose window the views show and change, or null. */
  vemo::DataNode *
  GetLevelWindowNode() const;
  /** "W 400 L 40" of that image; empty without one. */
  QString
  GetLevelWindowText() const;
  /** Sets the window of that image (a width below one step becomes one
   * step); false without a grey image. Redraws the views. */
  bool
  SetLevelWindow(double level, double window);
  /** Applies a preset by name ("Abdomen", "Liver", "Bone") or "Full range"
   * (the image's value range); false for an unknown name or without image. */
  bool
  ApplyLevelWindowPreset(const QString & name);

  /** Fits one view to the data again (see the class description). */
  void
  ResetView(int view);
  /** Shows the view alone (a bad index, e.g. -1, shows all four). */
  void
  SetMaximisedView(int view);
  /** The view shown alone, or -1. */
  int
  GetMaximisedView() const
  {
    return m_Maximised;
  }
  QToolButton *
  GetResetButton(int view) const;
  QToolButton *
  GetMaximiseButton(int view) const;
  /** The grey-value window presets of a slice view; null for the 3D view. */
  QToolButton *
  GetLevelWindowButton(int view) const;

  /** Brings the views' props up to date and draws the shown views now
   * (changes made through this class draw by themselves once the event loop
   * runs, unless this has drawn them in the meantime). With `complete`, the
   * drawing waits for data still being prepared in background (mask
   * surfaces), as a picture for a file must. */
  void
  RenderViews(bool complete = false);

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
  /** Draws soon, once for all requests of one pass of the event loop: every
   * shown view, or with `allViews` false only those showing data that
   * changed (the storage monitor's marks). */
  void
  RequestRender(bool allViews = true);
  /** Draws the shown views that the RenderingManager marked. */
  void
  DrawMarkedViews();
  /** The world bounds of the visible data; false when there is none. */
  bool
  GetVisibleBounds(double bounds[6], const vemo::Image ** largest) const;
  /** Texts of a view for its next drawing. */
  void
  UpdateTexts(int view);
  void
  PlaceToolBar(int view);
  void
  StartLevelWindowDrag(const QPoint & position);
  void
  DragLevelWindow(const QPoint & position);

  std::array<View *, NumberOfViews> m_Views{};
  vemo::DataStorage::Pointer m_DataStorage;
  vemo::Point3D m_Crosshair;
  bool m_WidgetPlanesVisible = true;
  bool m_Dragging = false;
  bool m_RenderPending = false;
  bool m_RenderAllPending = false;
  int m_Maximised = -1;
  vemo::DataStorageMonitor::Pointer m_Monitor;
  int m_MonitorObserver = 0;
  /** Gives nodes added to the storage a "layer" on top (see the class doc). */
  int m_AddedObserver = 0;
  QString m_PatientText;
  /** A right-button drag: where it started and the window then. */
  bool m_LevelWindowDrag = false;
  QPoint m_DragStart;
  double m_DragLevel = 0.0;
  double m_DragWindow = 1.0;
  double m_DragStep = 1.0;
};

#endif
