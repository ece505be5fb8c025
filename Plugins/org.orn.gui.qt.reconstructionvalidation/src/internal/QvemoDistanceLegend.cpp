/*
 * Paints the legend of distance colours: a caption, a bar coloured column by column through
 * DistanceColourMap from 0 mm to the scale's top, three labels under it, and a swatch of the
 * reference colour. SetScaleMaximum stores the top and schedules a repaint. GetBarRect, the size
 * hints and paintEvent all derive their geometry from Margin, BarHeight and the font's line
 * height, so the layout and the painting agree.
 */
#include "QvemoDistanceLegend.h"

#include <cmath>

#include <QPainter>

#include "vemoDistanceColourMap.h"

namespace
{
// Margin is the gap in pixels around the content; BarHeight is the colour bar's height in pixels.
const int Margin = 4;
const int BarHeight = 14;

QString
Millimetres(double value)
{
  // 'g' with precision 3 keeps three significant digits: 12.5 gives "12.5 mm", 0.0 gives "0 mm",
  // 1234 gives "1.23e+03 mm".
  return QString::number(value, 'g', 3) + " mm";
}
} // namespace

QvemoDistanceLegend::QvemoDistanceLegend(QWidget * parent)
  : QWidget(parent)
{
  // The widget stretches sideways but keeps a fixed height, taken from sizeHint.
  this->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  this->setToolTip(tr("Distance of each reconstructed point to the reference surface"));
}

void
QvemoDistanceLegend::SetScaleMaximum(double millimetres)
{
  // NaN, infinities, zero and negatives fall back to 1.0, so -3 is shown as 1 mm; update()
  // schedules a repaint rather than painting at once.
  m_ScaleMaximum = std::isfinite(millimetres) && millimetres > 0.0 ? millimetres : 1.0;
  this->update();
}

QStringList
QvemoDistanceLegend::GetLabels() const
{
  // With a top of 5 the labels read "0 mm", "2.5 mm" and "≥ 5 mm".
  return { Millimetres(0.0),
           Millimetres(m_ScaleMaximum / 2.0),
           QString::fromUtf8("\u2265 ") + Millimetres(m_ScaleMaximum) };
}

QRect
QvemoDistanceLegend::GetBarRect() const
{
  const int lineHeight = this->fontMetrics().height();
  // The bar starts one text line below the top margin, under the caption. Its width is clamped to
  // at least 1, so a very narrow widget still gets a valid rectangle; a width of 240 gives x 4 and
  // width 232.
  return QRect(Margin, Margin + lineHeight, std::max(1, this->width() - 2 * Margin), BarHeight);
}

QSize
QvemoDistanceLegend::sizeHint() const
{
  // The preferred width is a fixed 240 pixels, and the height is the same as the minimum.
  return QSize(240, this->minimumSizeHint().height());
}

QSize
QvemoDistanceLegend::minimumSizeHint() const
{
  const int lineHeight = this->fontMetrics().height();
  // The height holds three text lines (caption, labels, swatch row) plus the bar and the top and
  // bottom margins.
  return QSize(160, 3 * lineHeight + BarHeight + 2 * Margin);
}

void
QvemoDistanceLegend::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  const int lineHeight = this->fontMetrics().height();
  painter.drawText(QRect(Margin, Margin, this->width() - 2 * Margin, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   tr("Distance to the reference"));

  // The bar: one column per pixel, each in the colour of its distance.
  const QRect bar = this->GetBarRect();
  for (int x = 0; x < bar.width(); ++x)
  {
    // Columns map linearly so that the first is 0 mm and the last is exactly the top; with width
    // 232, column 231 gets the top. A one-pixel bar is coloured as 0 so there is no division by
    // zero.
    const double distance = bar.width() > 1 ? m_ScaleMaximum * x / (bar.width() - 1) : 0.0;
    const auto colour = vemo::DistanceColourMap::ColourOf(distance, m_ScaleMaximum);
    painter.fillRect(QRect(bar.left() + x, bar.top(), 1, bar.height()), QColor(colour[0], colour[1], colour[2]));
  }

  const QStringList labels = this->GetLabels();
  // The label row sits directly under the bar; drawing the same rectangle three times with
  // different alignments places the labels left, centre and right.
  const QRect labelRow(bar.left(), bar.bottom() + 1, bar.width(), lineHeight);
  painter.drawText(labelRow, Qt::AlignLeft | Qt::AlignVCenter, labels[0]);
  painter.drawText(labelRow, Qt::AlignHCenter | Qt::AlignVCenter, labels[1]);
  painter.drawText(labelRow, Qt::AlignRight | Qt::AlignVCenter, labels[2]);

  // The reference surface's swatch.
  const auto & reference = vemo::DistanceColourMap::ReferenceColour;
  // The swatch is a square two pixels smaller than a text line, 3 pixels below the labels; the
  // reference colour is given as fractions in 0..1, hence fromRgbF.
  const QRect swatch(Margin, labelRow.bottom() + 3, lineHeight - 2, lineHeight - 2);
  painter.fillRect(swatch, QColor::fromRgbF(reference[0], reference[1], reference[2]));
  painter.drawText(QRect(swatch.right() + 6, labelRow.bottom() + 1, this->width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   tr("reference surface"));
}
