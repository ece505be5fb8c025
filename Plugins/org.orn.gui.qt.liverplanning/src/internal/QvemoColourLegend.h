#ifndef QvemoColourLegend_h
#define QvemoColourLegend_h

#include <vector>

#include <QColor>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;

/** A legend of colours: a title and one row per entry with a colour swatch,
 * the entry's name and a value (for example a volume), so that a user can
 * tell what each colour of an overlay stands for.
 *
 * Takes the entries (colour, name, value text) and replaces earlier ones;
 * without entries the legend hides itself. Names and values wrap, so the
 * legend fits any dock width. The swatches are QLabels named
 * "legendSwatch<i>" filled with the entry's colour, the names
 * "legendName<i>" and the values "legendValue<i>" (i from 0), for tests and
 * scripted use. */
class QvemoColourLegend : public QWidget
{
public:
  struct Entry
  {
    QColor colour;
    QString name;
    QString value;
  };

  explicit QvemoColourLegend(QWidget * parent = nullptr);

  void
  SetTitle(const QString & title);
  void
  SetEntries(const std::vector<Entry> & entries);
  const std::vector<Entry> &
  GetEntries() const
  {
    return m_Entries;
  }

private:
  QLabel * m_Title;
  QGridLayout * m_Rows;
  std::vector<Entry> m_Entries;
};

#endif
