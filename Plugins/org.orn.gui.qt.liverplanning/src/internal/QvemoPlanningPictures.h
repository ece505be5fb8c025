#ifndef QvemoPlanningPictures_h
#define QvemoPlanningPictures_h

#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "vemoPlanningSceneParts.h"
#include "vemoPlanningScreenshotSeries.h"

class QTemporaryDir;

/** Draws the screenshot series of a planning scene on the GUI thread, one
 * picture per pass of the event loop, so that the window stays usable and the
 * drawing happens on the thread that owns the OpenGL contexts.
 *
 * Takes the storage, its parts, a target folder (made when missing) and the
 * proposals whose series are wanted. The pictures are written into a hidden
 * folder inside the target folder and moved into it only when the whole
 * series is drawn, so a failed or cancelled run leaves neither pictures nor a
 * hidden folder behind. The framework's progress bar gets one step per
 * picture. Gives finished() with the files in the target folder. Refuses to
 * start while it runs, and a target folder that cannot be made (Start
 * throws std::runtime_error, as do the series' own refusals). GUI thread
 * only. */
class QvemoPlanningPictures : public QObject
{
  Q_OBJECT

public:
  explicit QvemoPlanningPictures(QObject * parent = nullptr);
  ~QvemoPlanningPictures() override;

  void
  Start(vemo::DataStorage * storage,
        const vemo::PlanningSceneParts & parts,
        const QString & folder,
        const std::vector<std::string> & proposalNames,
        const vemo::PlanningScreenshots::Options & options);

  /** Stops before the next picture; nothing of the run is kept. */
  void
  Cancel();

  bool
  IsRunning() const
  {
    return m_Series.IsNotNull();
  }

Q_SIGNALS:
  /** After the run: the files written (in the target folder) on success;
   * the error is empty on success and on cancel. */
  void
  finished(bool succeeded, bool cancelled, const QString & error, const QStringList & files);

private Q_SLOTS:
  void
  DrawNext();

private:
  void
  End(bool succeeded, bool cancelled, const QString & error, const QStringList & files);

  vemo::PlanningScreenshotSeries::Pointer m_Series;
  std::unique_ptr<QTemporaryDir> m_Staging;
  QString m_Folder;
  QTimer m_Next;
  bool m_CancelRequested = false;
};

#endif
