#ifndef QvemoDistanceLegend_h
#define QvemoDistanceLegend_h

#include <QStringList>
#include <QWidget>

/** The legend of a validated reconstruction's colours: a bar with the
 * distance colour scale (DistanceColourMap) from 0 mm to the scale's top,
 * labelled at 0, the middle and the top ("≥" there: farther points are red
 * too), and a swatch of the reference surface's colour.
 *
 * Takes the scale's top in millimetres; a value that is not positive and
 * finite is shown as 1 mm, as the colour map reads it. Draws itself in
 * whatever width the layout gives it (at least 160 pixels), so it never
 * widens its dock. */
class QvemoDistanceLegend : public QWidget
{
public:
  explicit QvemoDistanceLegend(QWidget * parent = nullptr);

  void
  SetScaleMaximum(double millimetres);
  double
  GetScaleMaximum() const
  {
    return m_ScaleMaximum;
  }

  /** The labels under the bar, left to right. */
  QStringList
  GetLabels() const;
  /** The bar's rectangle in widget pixels. */
  QRect
  GetBarRect() const;

  QSize
  sizeHint() const override;
  QSize
  minimumSizeHint() const override;

protected:
  void
  paintEvent(QPaintEvent * event) override;

private:
  double m_ScaleMaximum = 1.0;
};

#endif
