/*
 * Shows the functional remnant in a group box. The button only emits showRequested. Show formats
 * three labels from a RemnantStep::Result plus a body weight and liver density. Mark attaches
 * "below" and "value" properties and a red style to a label under its threshold. Clear removes
 * text, properties and style again, and both Show and ShowError start with it, so no line keeps
 * figures from an earlier result.
 */
#include "QvemoFunctionalRemnantBox.h"

#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QVBoxLayout>

namespace
{
QString
Number(double value, int decimals)
{
  return QString::number(value, 'f', decimals);
}

// An empty style sheet removes an earlier red marking when a later value is not below.
void
Mark(QLabel * label, double value, bool below)
{
  label->setProperty("below", below);
  label->setProperty("value", value);
  label->setStyleSheet(below ? "color: #b00000; font-weight: bold;" : "");
}
} // namespace

QvemoFunctionalRemnantBox::QvemoFunctionalRemnantBox(QWidget * parent)
  : QGroupBox(tr("Functional remnant"), parent)
{
  this->setObjectName("functionalRemnantBox");
  auto * layout = new QVBoxLayout(this);
  m_Button = new QPushButton(tr("Show the functional remnant"));
  m_Button->setObjectName("functionalRemnantButton");
  m_Button->setToolTip(tr("The parts of the remnant whose portal inflow or hepatic outflow the cut severs, "
                          "over the slices and in 3D"));
  m_Share = new QLabel;
  m_Share->setObjectName("functionalShareLabel");
  m_Ratio = new QLabel;
  m_Ratio->setObjectName("functionalRatioLabel");
  m_Losses = new QLabel;
  m_Losses->setObjectName("functionalLossLabel");
  // Long lines wrap: the page never scrolls sideways.
  for (QLabel * label : { m_Share, m_Ratio, m_Losses })
  {
    label->setWordWrap(true);
  }
  for (QWidget * w : { static_cast<QWidget *>(m_Button),
                       static_cast<QWidget *>(m_Share),
                       static_cast<QWidget *>(m_Ratio),
                       static_cast<QWidget *>(m_Losses) })
  {
    layout->addWidget(w);
  }
  connect(m_Button, &QPushButton::clicked, this, &QvemoFunctionalRemnantBox::showRequested);
}

void
QvemoFunctionalRemnantBox::Clear()
{
  // Setting the properties to an invalid QVariant removes them, so readers cannot see a stale
  // "below" or "value".
  for (QLabel * label : { m_Share, m_Ratio, m_Losses })
  {
    label->clear();
    label->setProperty("below", QVariant());
    label->setProperty("value", QVariant());
    label->setStyleSheet("");
  }
}

void
QvemoFunctionalRemnantBox::Show(const vemo::RemnantStep::Result & result, double bodyWeight, double liverDensity)
{
  this->Clear();
  const auto & f = result.Figures();
  // Percent of the functional volume gives the share of the organ shown and compared.
  const double share = f.Percent(f.functionalMl);
  m_Share->setText(
    tr("Functional remnant share of the organ: %1 % (%2 ml of %3 ml remnant)%4")
      .arg(Number(share, 2),
           Number(f.functionalMl, 1),
           Number(f.remnantMl, 1),
           result.FunctionalBelow()
             ? tr(" - below the threshold of %1 %").arg(Number(result.thresholds.minimumRemnantPercent, 2))
             : QString()));
  Mark(m_Share, share, result.FunctionalBelow());
  // A body weight of zero or less skips the ratio; after Clear its label stays empty and unmarked.
  if (bodyWeight > 0.0)
  {
    // Millilitres times density over 1000 give kilograms. Example: 800 ml at density 1.05 gives
    // 0.84 kg, and 0.84 of 70 kg body weight gives 1.2 %, which is marked if the threshold is
    // higher.
    const double kilograms = f.functionalMl * liverDensity / 1000.0;
    const double percent = kilograms / bodyWeight * 100.0;
    const bool below = percent < result.thresholds.minimumRemnantBodyWeightPercent;
    m_Ratio->setText(
      tr("Functional remnant weight in relation to the body weight: %1 % (%2 kg)%3")
        .arg(Number(percent, 2),
             Number(kilograms, 3),
             below
               ? tr(" - below the threshold of %1 %").arg(Number(result.thresholds.minimumRemnantBodyWeightPercent, 2))
               : QString()));
    Mark(m_Ratio, percent, below);
  }
  // This line always appears and is never marked. The two largest body weights come straight from
  // the result.
  m_Losses->setText(tr("No inflow: %1 ml, no outflow: %2 ml; largest body weight %3 kg / %4 kg")
                      .arg(Number(f.noInflowMl, 1),
                           Number(f.noOutflowMl, 1),
                           Number(result.functionalMaxBodyWeightCorrected1, 1),
                           Number(result.functionalMaxBodyWeightCorrected2, 1)));
  // Raw volumes as properties, unrounded, beside the one-decimal text.
  m_Losses->setProperty("noInflowMl", f.noInflowMl);
  m_Losses->setProperty("noOutflowMl", f.noOutflowMl);
}

void
QvemoFunctionalRemnantBox::ShowError(const QString & message)
{
  // After Clear only the losses line shows text, and it holds the message; share and ratio stay
  // blank.
  this->Clear();
  m_Losses->setText(message);
}
