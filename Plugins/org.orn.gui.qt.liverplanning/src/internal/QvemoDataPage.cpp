/*
 * Builds the data page: a summary label and buttons to open and save a scene, which callers
 * connect. ShowSummary sorts the storage's nodes by name into masks, trees and proposals, and
 * writes one line per kind.
 */
#include "QvemoDataPage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

using vemo::NodeSelector;

QvemoDataPage::QvemoDataPage(QWidget * parent)
  : QvemoPlanningPage("data", parent)
{
  m_Summary = new QLabel;
  m_Summary->setObjectName("dataSummary");
  m_Summary->setWordWrap(true);
  this->Form()->addRow(m_Summary);
  auto * row = new QHBoxLayout;
  m_Open = this->MakeButton("openSceneButton", tr("Open scene..."), tr("Adds the nodes of a scene file"), false);
  m_Save = this->MakeButton("saveSceneButton", tr("Save scene..."), tr("Saves every node as a scene file"), false);
  row->addWidget(m_Open);
  row->addWidget(m_Save);
  this->Form()->addRow(row);
  this->AddMessageRow();
}

void
QvemoDataPage::ShowSummary(const vemo::DataStorage * storage)
{
  QStringList masks, trees, proposals;
  // A null storage leaves all three lists empty, so every line reads "none".
  if (storage != nullptr)
  {
    const auto all = storage->GetAll();
    for (const auto & node : *all)
    {
      const QString name = QString::fromStdString(node->GetName());
      // The checks run in order and the first match wins, so each node lands in at most one list.
      // A node that passes none of them is not listed.
      if (NodeSelector::IsProposal(node))
      {
        proposals << name;
      }
      else if (NodeSelector::IsVesselTree(node))
      {
        trees << name;
      }
      else if (NodeSelector::IsImage(node))
      {
        masks << name;
      }
    }
  }
  // Names are joined by ", " in the storage's order; an empty list prints the translated "none".
  auto line = [](const QString & what, const QStringList & names)
  { return what + ": " + (names.isEmpty() ? tr("none") : names.join(", ")); };
  m_Summary->setText(line(tr("Masks and label images"), masks) + "\n" + line(tr("Vessel trees"), trees) + "\n" +
                     line(tr("Proposals"), proposals));
}
