#ifndef vemoToolManager_h
#define vemoToolManager_h

#include <vector>

#include <itkEventObject.h>

#include "vemoDataStorage.h"
#include "vemoGlobalInteraction.h"
#include "vemoPointSet.h"
#include "vemoTool.h"

namespace vemo
{
/** Sent by a tool manager whose reference data changed. */
itkEventMacroDeclaration(ToolManagerReferenceDataChanged, itk::AnyEvent);
/** Sent by a tool manager whose working data changed. */
itkEventMacroDeclaration(ToolManagerWorkingDataChanged, itk::AnyEvent);
/** Sent by a tool manager whose active tool changed. */
itkEventMacroDeclaration(ToolManagerActiveToolChanged, itk::AnyEvent);

/** The segmentation tool manager: the tools a host offers, the one active
 * tool, and the data the tools work on.
 *
 * Takes the data storage, the tools (registered in order; a tool's id is its
 * position), the reference data (the nodes the user works on, such as an
 * image or a segmentation) and the working data (the nodes the tools change,
 * such as the working point set). Gives the active tool, which it registers
 * with its event dispatcher (the process-wide GlobalInteraction unless
 * another is set) so that the tool receives the user's events, and sends
 * the events above when the data or the active tool change. Refuses ids of
 * tools it does not have (ActivateTool returns false and changes nothing).
 * GUI thread only. */
class ToolManager : public itk::Object
{
public:
  vemoClassMacro(ToolManager, itk::Object);
  vemoNewMacro(Self);

  using DataVectorType = std::vector<DataNode::Pointer>;

  void
  SetDataStorage(DataStorage * storage);
  DataStorage *
  GetDataStorage() const
  {
    return m_DataStorage;
  }

  /** The dispatcher that the active tool is registered with. Changing it
   * moves the active tool over. */
  void
  SetGlobalInteraction(GlobalInteraction * dispatcher);
  GlobalInteraction *
  GetGlobalInteraction() const
  {
    return m_GlobalInteraction;
  }

  /** Adds the tool and tells it its manager; returns the tool's id. A tool
   * registered before keeps its id. */
  int
  RegisterTool(Tool * tool);
  const std::vector<Tool::Pointer> &
  GetTools() const
  {
    return m_Tools;
  }
  /** Null for an unknown id. */
  Tool *
  GetToolById(int id) const;

  /** Makes the tool of that id the active one (-1: none). The tool active
   * before is deactivated and leaves the dispatcher. False for an unknown id. */
  bool
  ActivateTool(int id);
  int
  GetActiveToolID() const
  {
    return m_ActiveToolID;
  }
  Tool *
  GetActiveTool() const
  {
    return this->GetToolById(m_ActiveToolID);
  }

  void
  SetReferenceData(DataNode * node);
  void
  SetReferenceData(const DataVectorType & nodes);
  DataVectorType
  GetReferenceData() const
  {
    return m_ReferenceData;
  }
  /** The i-th reference node; null when there is none. */
  DataNode *
  GetReferenceData(std::size_t i) const;

  void
  SetWorkingData(DataNode * node);
  void
  SetWorkingData(const DataVectorType & nodes);
  DataVectorType
  GetWorkingData() const
  {
    return m_WorkingData;
  }
  /** The i-th working node; null when there is none. */
  DataNode *
  GetWorkingData(std::size_t i) const;
  /** The point set of the first working node; null when that node holds no
   * point set. */
  PointSet *
  GetWorkingPointSet() const;

protected:
  ToolManager();
  ~ToolManager() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  DataStorage::Pointer m_DataStorage;
  GlobalInteraction::Pointer m_GlobalInteraction;
  std::vector<Tool::Pointer> m_Tools;
  int m_ActiveToolID = -1;
  DataVectorType m_ReferenceData;
  DataVectorType m_WorkingData;
};
} // namespace vemo

#endif
