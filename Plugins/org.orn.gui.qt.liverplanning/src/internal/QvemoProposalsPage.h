#ifndef QvemoProposalsPage_h
#define QvemoProposalsPage_h

#include <string>
#include <vector>

#include "QvemoPlanningPage.h"
#include "vemoDataStorage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;
class QvemoCutFeedbackPanel;

/** Page 6 of the planning view, "Proposals": organ, tree, tumour and safety
 * margin, a generator and the proposal's name with "Propose"; the landmarks
 * of a cutting surface with their list, "Place points", "Flip sides" and
 * "Cut" with what the last cut measured; and a table comparing every proposal of the storage (resected and
 * remaining ml and %, each cell's full value as its Qt::UserRole data)
 * whose chosen rows "Combine" joins and "Save cut..." and "Save parts..."
 * write as surfaces. */
class QvemoProposalsPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  explicit QvemoProposalsPage(QWidget * parent = nullptr);

  /** The chosen generator's registry name. */
  std::string
  GetGenerator() const;
  /** The name typed for the next proposal, without blanks around it. */
  QString
  GetProposalName() const;
  bool
  IsFlipped() const;
  /** Shows the flag without telling anyone (it follows the chosen landmarks). */
  void
  ShowFlipped(bool flip);

  QPushButton *
  GetProposeButton() const
  {
    return m_Propose;
  }
  QPushButton *
  GetPlaceLandmarksButton() const
  {
    return m_PlaceLandmarks;
  }
  QCheckBox *
  GetFlipCheck() const
  {
    return m_Flip;
  }
  QPushButton *
  GetCutButton() const
  {
    return m_Cut;
  }
  /** The last cut's distance to the tumour and the vessels it crosses. */
  QvemoCutFeedbackPanel *
  GetCutFeedback() const
  {
    return m_CutFeedback;
  }

  QPushButton *
  GetCombineButton() const
  {
    return m_Combine;
  }
  QPushButton *
  GetExportCutButton() const
  {
    return m_ExportCut;
  }
  QPushButton *
  GetExportPartsButton() const
  {
    return m_ExportParts;
  }
  /** The names of the proposals of the table's chosen rows, top first. */
  std::vector<std::string>
  GetChosenProposalNames() const;

  /** Fills the comparison table with the storage's proposals. */
  void
  ShowComparison(const vemo::DataStorage * storage);

private:
  QComboBox * m_Generator = nullptr;
  QLineEdit * m_Name = nullptr;
  QPushButton * m_Propose = nullptr;
  QPushButton * m_PlaceLandmarks = nullptr;
  QCheckBox * m_Flip = nullptr;
  QPushButton * m_Cut = nullptr;
  QvemoCutFeedbackPanel * m_CutFeedback = nullptr;
  QTableWidget * m_Comparison = nullptr;
  QPushButton * m_Combine = nullptr;
  QPushButton * m_ExportCut = nullptr;
  QPushButton * m_ExportParts = nullptr;
};

#endif
