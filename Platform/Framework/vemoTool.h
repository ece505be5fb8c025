#ifndef vemoTool_h
#define vemoTool_h

#include "vemoInteractor.h"
#include "vemoNodePredicateBase.h"

namespace vemo
{
class ToolManager;

/** A tool of the segmentation tool manager: an interactor of a state machine
 * pattern that works on the manager's working and reference data instead of
 * a node of its own.
 *
 * Takes the pattern name. Gives its name, group and icon (an XPM image, or
 * null) for the host's tool selection, and the predicates that say which
 * nodes it accepts as working and reference data (by default any node). The
 * manager registers it with the event dispatcher while it is active and calls
 * Activated() and Deactivated(); while active it receives the events that
 * its pattern reacts to. Refuses nothing: a tool without suitable data does
 * nothing. The manager owns its tools; a tool only points back to it. */
class Tool : public Interactor
{
public:
  vemoClassMacro(Tool, Interactor);

  virtual const char *
  GetName() const = 0;
  /** The group of tools that the host shows together. */
  virtual const char *
  GetGroup() const
  {
    return "default";
  }
  /** The icon as the lines of an XPM image; null when the tool has none. */
  virtual const char * const *
  GetXPM() const
  {
    return nullptr;
  }

  /** Called by ToolManager::RegisterTool (and with null when the manager
   * goes away). */
  virtual void
  SetToolManager(ToolManager * manager);
  ToolManager *
  GetToolManager() const
  {
    return m_ToolManager;
  }

  /** The manager made this tool the active one. */
  virtual void
  Activated()
  {
  }
  /** The manager switched to another tool or to none. */
  virtual void
  Deactivated()
  {
  }

  const NodePredicateBase *
  GetWorkingDataPreference() const
  {
    return m_WorkingDataPreference;
  }
  const NodePredicateBase *
  GetReferenceDataPreference() const
  {
    return m_ReferenceDataPreference;
  }

protected:
  explicit Tool(const std::string & patternName);
  ~Tool() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  NodePredicateBase::ConstPointer m_WorkingDataPreference;
  NodePredicateBase::ConstPointer m_ReferenceDataPreference;

private:
  ToolManager * m_ToolManager = nullptr;
};
} // namespace vemo

#endif
