#ifndef QvemoClassificationPage_h
#define QvemoClassificationPage_h

#include "QvemoPlanningPage.h"
#include "vemoVesselTreeSteps.h"

class QCheckBox;
class QComboBox;
class QvemoSelectedVesselCount;

/** Page 3 of the planning view, "Classification": the tree, how many of its
 * vessels are selected, "Pick vessels in 3D", "Whole subtree", a palette of
 * vessel type, segment and resection status each with its "Assign" button,
 * and Undo and Redo.
 *
 * Gives the classification a palette's Assign stands for (one value set) and
 * whether the subtrees are meant; the view classifies. */
class QvemoClassificationPage : public QvemoPlanningPage
{
  Q_OBJECT

public:
  enum class Assign
  {
    Type,
    Segment,
    Status
  };

  explicit QvemoClassificationPage(QWidget * parent = nullptr);

  /** The value of the palette's row `what`, the others unset. */
  vemo::VesselTreeSteps::Classification
  GetClassification(Assign what) const;
  bool
  IsWholeSubtree() const;

  QPushButton *
  GetPickVesselsButton() const
  {
    return m_PickVessels;
  }
  QPushButton *
  GetAssignButton(Assign what) const;
  QPushButton *
  GetUndoButton() const
  {
    return m_Undo;
  }
  QPushButton *
  GetRedoButton() const
  {
    return m_Redo;
  }

private:
  QvemoSelectedVesselCount * m_SelectionCount = nullptr;
  QPushButton * m_PickVessels = nullptr;
  QCheckBox * m_Subtree = nullptr;
  QComboBox * m_TypeCombo = nullptr;
  QComboBox * m_SegmentCombo = nullptr;
  QComboBox * m_StatusCombo = nullptr;
  QPushButton * m_Assign[3] = { nullptr, nullptr, nullptr };
  QPushButton * m_Undo = nullptr;
  QPushButton * m_Redo = nullptr;
};

#endif
