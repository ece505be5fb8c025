/*
 * Runs a screenshot series on the GUI thread, one picture per timer tick. Start checks the target
 * folder, makes a hidden staging folder inside it, prepares the series there and books one
 * progress step per picture. DrawNext writes one picture on each timeout and re-arms the
 * single-shot timer until the series is complete, then moves the staged files into the target
 * folder. End is the one exit for success, failure and cancel: it books the steps still left,
 * drops the series and the staging folder, and emits finished(). A non-null series is what marks a
 * run as in progress.
 */
#include "QvemoPlanningPictures.h"

#include <filesystem>
#include <stdexcept>

#include <QDir>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTimer>

#include <itkMacro.h>

#include "vemoProgressBar.h"

QvemoPlanningPictures::QvemoPlanningPictures(QObject * parent)
  : QObject(parent)
{
  // A timer, not a posted call: the window's input and timers get their turn
  // between two pictures.
  m_Next.setSingleShot(true);
  // Interval 1 with single-shot: each tick draws one picture, and DrawNext starts the next tick
  // itself.
  m_Next.setInterval(1);
  connect(&m_Next, &QTimer::timeout, this, &QvemoPlanningPictures::DrawNext);
}

QvemoPlanningPictures::~QvemoPlanningPictures()
{
  // When destroyed mid-run, books the pictures not yet written, so the steps added in Start are
  // all used up.
  if (this->IsRunning())
  {
    vemo::ProgressBar::GetInstance()->Progress(
      static_cast<unsigned int>(m_Series->GetNumberOfPictures() - m_Series->GetNumberWritten()));
  }
}

void
QvemoPlanningPictures::Start(vemo::DataStorage * storage,
                             const vemo::PlanningSceneParts & parts,
                             const QString & folder,
                             const std::vector<std::string> & proposalNames,
                             const vemo::PlanningScreenshots::Options & options)
{
  if (this->IsRunning())
  {
    throw std::runtime_error("pictures are being drawn already");
  }
  if (!QDir().mkpath(folder))
  {
    throw std::runtime_error("cannot make the folder " + folder.toStdString());
  }
  // QTemporaryDir replaces XXXXXX with random characters and removes the folder with its contents
  // when destroyed or reset.
  auto staging = std::make_unique<QTemporaryDir>(QDir(folder).filePath(".screenshots-XXXXXX"));
  if (!staging->isValid())
  {
    throw std::runtime_error("cannot write into " + folder.toStdString() + ": " + staging->errorString().toStdString());
  }
  auto series = vemo::PlanningScreenshotSeries::New();
  // Prepare may throw. The members are set only after it returns, so a refused start leaves the
  // object not running, and the local staging folder is removed on unwinding.
  series->Prepare(storage, parts, staging->path().toStdString(), proposalNames, options);
  m_Series = series;
  m_Staging = std::move(staging);
  m_Folder = folder;
  m_CancelRequested = false;
  vemo::ProgressBar::GetInstance()->AddStepsToDo(static_cast<unsigned int>(m_Series->GetNumberOfPictures()));
  m_Next.start();
}

void
QvemoPlanningPictures::Cancel()
{
  // Only sets a flag, which DrawNext checks on its next tick. Outside a run the flag stays false.
  m_CancelRequested = this->IsRunning();
}

void
QvemoPlanningPictures::DrawNext()
{
  if (!this->IsRunning())
  {
    return;
  }
  if (m_CancelRequested)
  {
    this->End(false, true, QString(), {});
    return;
  }
  try
  {
    // The picture is drawn in an OpenGL context of its own, made current
    // behind Qt's back: Qt must not take its own context for current after
    // that, or the views would draw into the picture's context.
    if (QOpenGLContext * current = QOpenGLContext::currentContext())
    {
      current->doneCurrent();
    }
    // One picture per call. The progress bar advances by one step only when the write succeeded.
    m_Series->WriteNext();
    vemo::ProgressBar::GetInstance()->Progress(1);
  }
  catch (const itk::ExceptionObject & e)
  {
    this->End(false, false, QString::fromStdString(e.GetDescription()), {});
    return;
  }
  catch (const std::exception & e)
  {
    this->End(false, false, QString::fromStdString(e.what()), {});
    return;
  }
  // Re-arming the timer instead of looping lets the event loop run between pictures.
  if (!m_Series->IsComplete())
  {
    m_Next.start();
    return;
  }
  // The whole series is there: into the target folder, replacing pictures of
  // the same names.
  QStringList files;
  for (const std::string & staged : m_Series->GetWrittenFiles())
  {
    const std::filesystem::path target =
      std::filesystem::path(m_Folder.toStdString()) / std::filesystem::path(staged).filename();
    std::error_code error;
    // The staging folder sits inside the target folder, so each file only changes directory.
    std::filesystem::rename(staged, target, error);
    if (error)
    {
      // Files already moved stay in the target folder and are reported with the error.
      this->End(false,
                false,
                tr("cannot move the picture into %1: %2").arg(m_Folder, QString::fromStdString(error.message())),
                files);
      return;
    }
    files << QString::fromStdString(target.string());
  }
  this->End(true, false, QString(), files);
}

void
QvemoPlanningPictures::End(bool succeeded, bool cancelled, const QString & error, const QStringList & files)
{
  // Example: 10 pictures with 3 written before a failure books 7 steps, so the progress bar still
  // reaches its end.
  const std::size_t left = m_Series->GetNumberOfPictures() - m_Series->GetNumberWritten();
  vemo::ProgressBar::GetInstance()->Progress(static_cast<unsigned int>(left));
  m_Series = nullptr;
  // Resetting removes the staging folder along with any pictures still in it.
  m_Staging.reset();
  m_CancelRequested = false;
  Q_EMIT finished(succeeded, cancelled, error, files);
}
