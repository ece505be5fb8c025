#ifndef QvemoSelectedVesselCount_h
#define QvemoSelectedVesselCount_h

#include <QLabel>

#include "vemoVesselTreeData.h"

/** A line that tells how many vessels of a tree are selected ("No vessel
 * selected", "1 vessel selected", "12 vessels selected") and follows the
 * tree's changes: every pick, classification, undo or redo updates it.
 *
 * Takes the tree data (null: "No tree chosen"); keeps it alive while shown
 * and stops following it when another tree (or none) is set or the label is
 * destroyed. Lives on the GUI thread; a change of the tree made on another
 * thread is shown once the GUI thread runs its events. */
class QvemoSelectedVesselCount : public QLabel
{
public:
  explicit QvemoSelectedVesselCount(QWidget * parent = nullptr);
  ~QvemoSelectedVesselCount() override;

  void
  SetTree(vemo::VesselTreeData * tree);
  /** The number shown (0 without a tree). */
  std::size_t
  GetCount() const
  {
    return m_Count;
  }
  /** Reads the tree's selection again and shows it. */
  void
  Update();

private:
  void
  StopFollowing();

  vemo::VesselTreeData::Pointer m_Tree;
  unsigned long m_Observer = 0;
  std::size_t m_Count = 0;
};

#endif
