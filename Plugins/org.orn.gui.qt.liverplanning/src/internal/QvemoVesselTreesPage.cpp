/*
 * Builds the vessel-trees page and reads its state back on demand. The constructor lays out the
 * mask selector, the start point row, the build button, the tree selector, the prune and smooth
 * sliders and the Apply and Discard buttons. A single-shot timer turns slider movement into one
 * previewRequested signal. GetStartPoint parses the text field and throws std::runtime_error on
 * bad input, so callers must catch it. StopPreviewTimer lets a caller cancel a pending preview
 * request and learn whether one was waiting.
 */
#include "QvemoVesselTreesPage.h"

#include <cmath>
#include <stdexcept>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExp>
#include <QSlider>
#include <QTimer>

#include "vemoPlanningRoles.h"

using vemo::NodeSelector;

QvemoVesselTreesPage::QvemoVesselTreesPage(QWidget * parent)
  : QvemoPlanningPage("trees", parent)
{
  auto * form = this->Form();
  this->AddSelector(tr("Vessel mask"),
                    "vesselMaskSelector",
                    NodeSelector::IsImage,
                    { NodeSelector::HasRole(vemo::PlanningRoles::Role::VesselMask) },
                    tr("The mask to build a tree from"));
  // An empty field is the automatic start, for which GetStartPoint returns no value.
  m_StartPoint = new QLineEdit;
  m_StartPoint->setObjectName("startPointEdit");
  m_StartPoint->setPlaceholderText(tr("automatic"));
  m_StartPoint->setToolTip(tr("Where the tree starts: x y z in mm (a click in a slice view fills it); "
                              "empty for the skeleton's entry point"));
  m_CrosshairStart = this->MakeButton("crosshairStartButton",
                                      tr("Use crosshair"),
                                      tr("Takes the crosshair position of the slice views as start point"),
                                      false);
  m_PickStart =
    this->MakeButton("pickStartButton",
                     tr("Pick in view"),
                     tr("The next click in a slice view, or on a surface in the 3D view, gives the start point"),
                     false);
  // Checkable so that the button can show, held down, that the next click is awaited.
  m_PickStart->setCheckable(true);
  auto * startRow = new QHBoxLayout;
  startRow->addWidget(m_StartPoint);
  startRow->addWidget(m_CrosshairStart);
  startRow->addWidget(m_PickStart);
  form->addRow(tr("Start point"), startRow);
  m_Build = this->MakeButton("buildTreeButton", tr("Build tree"), tr("Skeletonizes the mask into a vessel tree"), true);
  form->addRow(m_Build);

  this->AddSelector(tr("Tree"),
                    "pruneTreeSelector",
                    NodeSelector::IsVesselTree,
                    { NodeSelector::AnyNode },
                    tr("The tree to prune and smooth"));
  m_PruneSlider = new QSlider(Qt::Horizontal);
  m_PruneSlider->setObjectName("pruneSlider");
  // GetPruneValue returns the raw position from 0 to 500; any scaling to a relevance is left to
  // the caller.
  m_PruneSlider->setRange(0, 500);
  m_PruneSlider->setToolTip(tr("Removes terminal branches whose relevance is below a tenth of this value"));
  form->addRow(tr("Prune"), m_PruneSlider);
  m_SmoothSlider = new QSlider(Qt::Horizontal);
  m_SmoothSlider->setObjectName("smoothSlider");
  m_SmoothSlider->setRange(0, 20);
  m_SmoothSlider->setToolTip(tr("Passes of centre line and diameter smoothing"));
  form->addRow(tr("Smooth"), m_SmoothSlider);
  // The preview follows the sliders once they rest for a moment.
  m_PreviewTimer = new QTimer(this);
  // Single-shot together with start() on every change gives a debounce: each move restarts the 250
  // ms countdown.
  m_PreviewTimer->setSingleShot(true);
  m_PreviewTimer->setInterval(250);
  connect(m_PreviewTimer, &QTimer::timeout, this, &QvemoVesselTreesPage::previewRequested);
  // qOverload<> picks the argument-free start(), which restarts a running timer, and the slider's
  // int is dropped. Dragging a slider for a second gives one previewRequested, 250 ms after the
  // last move, not one per step.
  connect(m_PruneSlider, &QSlider::valueChanged, m_PreviewTimer, qOverload<>(&QTimer::start));
  connect(m_SmoothSlider, &QSlider::valueChanged, m_PreviewTimer, qOverload<>(&QTimer::start));
  auto * row = new QHBoxLayout;
  m_Apply = this->MakeButton("applyPreviewButton", tr("Apply"), tr("Keeps the preview as a tree of its own"), false);
  m_Discard = this->MakeButton("discardPreviewButton", tr("Discard"), tr("Removes the preview"), false);
  row->addWidget(m_Apply);
  row->addWidget(m_Discard);
  form->addRow(row);
  this->AddMessageRow();
}

void
QvemoVesselTreesPage::SetStartPoint(const vemo::Point3D & point)
{
  // Field width 0 adds no padding, and 'g' with 10 significant digits keeps 123.4567891234 as
  // "123.4567891". The single spaces are one of the separators GetStartPoint accepts.
  m_StartPoint->setText(
    QString("%1 %2 %3").arg(point[0], 0, 'g', 10).arg(point[1], 0, 'g', 10).arg(point[2], 0, 'g', 10));
}

void
QvemoVesselTreesPage::ClearStartPoint()
{
  m_StartPoint->clear();
}

std::optional<vemo::Point3D>
QvemoVesselTreesPage::GetStartPoint() const
{
  // Trimmed, so whitespace-only text also means the automatic start.
  const QString text = m_StartPoint->text().trimmed();
  if (text.isEmpty())
  {
    return std::nullopt;
  }
  // Any run of whitespace, commas or semicolons separates the numbers, so "1, 2; 3" gives three
  // parts; SkipEmptyParts drops the empty part that a leading separator would leave.
  const QStringList parts = text.split(QRegExp("[\\s,;]+"), Qt::SkipEmptyParts);
  vemo::Point3D point;
  // ok is false unless there are exactly three parts, so "1 2" or "1 2 3 4" skip the loop and
  // throw.
  bool ok = parts.size() == 3;
  for (int i = 0; ok && i < 3; ++i)
  {
    point[i] = parts[i].toDouble(&ok);
    ok = ok && std::isfinite(point[i]);
  }
  if (!ok)
  {
    throw std::runtime_error("the start point must be three numbers (x y z in mm), or empty for the automatic one");
  }
  return point;
}

int
QvemoVesselTreesPage::GetPruneValue() const
{
  return m_PruneSlider->value();
}

int
QvemoVesselTreesPage::GetSmoothValue() const
{
  return m_SmoothSlider->value();
}

bool
QvemoVesselTreesPage::StopPreviewTimer()
{
  // Checked before stop(): true means a slider moved within the last 250 ms and its
  // previewRequested has not fired yet. Stopping the timer keeps that late signal from following
  // the caller's own computation.
  const bool pending = m_PreviewTimer->isActive();
  m_PreviewTimer->stop();
  return pending;
}
