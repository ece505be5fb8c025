#ifndef QvemoVesselTreesPage_h
#define QvemoVesselTreesPage_h

#include <optional>

#include "QvemoPlanningPage.h"
#include "vemoTypes.h"

class QLineEdit;
class QSlider;
class QTimer;

/** Page 2 of the planning view, "Vessel trees": the vessel mask and the start
 * point of a new tree (typed, from the crosshair or picked in a view) with
 * "Build tree", and the prune and smooth sliders of a tree with Apply and
 * Discard of their preview.
 *
 * Gives previewRequested() a quarter of a second after the sliders last
 * moved (the preview is computed once the user pauses). The start point field
 * holds "x y z" in mm or nothing (the automatic start). */
class QvemoVesselTreesPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  explicit QvemoVesselTreesPage(QWidget * parent = nullptr);

  void
  SetStartPoint(const vemo::Point3D & point);
  void
  ClearStartPoint();
  /** The start point the field holds; none when it is empty; throws
   * std::runtime_error when it is not three numbers. */
  std::optional<vemo::Point3D>
  GetStartPoint() const;

  int
  GetPruneValue() const;
  int
  GetSmoothValue() const;
  /** Stops the pending preview request; true when the sliders moved since
   * the last one (the caller computes it now). */
  bool
  StopPreviewTimer();

  QPushButton *
  GetCrosshairButton() const
  {
    return m_CrosshairStart;
  }
  QPushButton *
  GetPickStartButton() const
  {
    return m_PickStart;
  }
  QPushButton *
  GetBuildButton() const
  {
    return m_Build;
  }
  QPushButton *
  GetApplyButton() const
  {
    return m_Apply;
  }
  QPushButton *
  GetDiscardButton() const
  {
    return m_Discard;
  }

Q_SIGNALS:
  void
  previewRequested();

private:
  QLineEdit * m_StartPoint = nullptr;
  QPushButton * m_CrosshairStart = nullptr;
  QPushButton * m_PickStart = nullptr;
  QPushButton * m_Build = nullptr;
  QSlider * m_PruneSlider = nullptr;
  QSlider * m_SmoothSlider = nullptr;
  QTimer * m_PreviewTimer = nullptr;
  QPushButton * m_Apply = nullptr;
  QPushButton * m_Discard = nullptr;
};

#endif
