/*
 * Keeps a label in step with a vessel tree's selection. SetTree switches the followed tree and
 * registers an ITK observer on its Modified event that calls Update, and StopFollowing removes
 * that observer. Update counts the active vessel ids and rewrites the text, re-posting itself to
 * the label's thread when called from another one.
 */
#include "QvemoSelectedVesselCount.h"

#include <QMetaObject>
#include <QThread>

#include <itkCommand.h>

QvemoSelectedVesselCount::QvemoSelectedVesselCount(QWidget * parent)
  : QLabel(parent)
{
  this->setWordWrap(true);
  // Run once here, so the label reads "No tree chosen" from the start.
  this->Update();
}

QvemoSelectedVesselCount::~QvemoSelectedVesselCount()
{
  this->StopFollowing();
}

void
QvemoSelectedVesselCount::StopFollowing()
{
  if (m_Tree)
  {
    // The tag returned by AddObserver is what removes this label's command.
    m_Tree->RemoveObserver(m_Observer);
  }
  m_Tree = nullptr;
  m_Observer = 0;
}

void
QvemoSelectedVesselCount::SetTree(vemo::VesselTreeData * tree)
{
  // Setting the same tree again keeps its observer and only refreshes the text.
  if (tree != m_Tree.GetPointer())
  {
    this->StopFollowing();
    m_Tree = tree;
    if (m_Tree)
    {
      auto command = itk::SimpleMemberCommand<QvemoSelectedVesselCount>::New();
      command->SetCallbackFunction(this, &QvemoSelectedVesselCount::Update);
      m_Observer = m_Tree->AddObserver(itk::ModifiedEvent(), command);
    }
  }
  this->Update();
}

void
QvemoSelectedVesselCount::Update()
{
  if (QThread::currentThread() != this->thread())
  {
    // A change made on another thread is shown once the GUI thread gets to it.
    QMetaObject::invokeMethod(
      this, [this]() { this->Update(); }, Qt::QueuedConnection);
    return;
  }
  // A tree without data at index 0 shows a count of 0 and "No vessel selected".
  if (!m_Tree || !m_Tree->GetVesselTreeData(0))
  {
    m_Count = 0;
    this->setText(m_Tree ? tr("No vessel selected") : tr("No tree chosen"));
    return;
  }
  m_Count = m_Tree->GetActiveVesselIds().size();
  this->setText(m_Count == 0   ? tr("No vessel selected")
                : m_Count == 1 ? tr("1 vessel selected")
                               : tr("%1 vessels selected").arg(m_Count));
}
