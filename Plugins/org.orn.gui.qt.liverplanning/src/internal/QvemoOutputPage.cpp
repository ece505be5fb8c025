/*
 * Builds the output page of the planning view: a screenshots button and a report button, each on
 * its own form row, with the page's message row below them.
 */
#include "QvemoOutputPage.h"

#include <QFormLayout>
#include <QPushButton>

QvemoOutputPage::QvemoOutputPage(QWidget * parent)
  : QvemoPlanningPage("output", parent)
{
  m_Screenshots =
    this->MakeButton("screenshotsButton", tr("Screenshots..."), tr("Writes the views of the case into a folder"), true);
  m_Report = this->MakeButton("reportButton", tr("Report..."), tr("Writes the planning report as an HTML file"), true);
  this->Form()->addRow(m_Screenshots);
  this->Form()->addRow(m_Report);
  this->AddMessageRow();
}
