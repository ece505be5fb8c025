/*
 * Supplies a segmentation tool's defaults: predicates that accept any non-null node as working or
 * reference data, and a plain back pointer to the manager, which the manager sets and clears.
 */
#include "vemoTool.h"

namespace vemo
{
namespace
{
/** Accepts every node. */
class AnyNode : public NodePredicateBase
{
public:
  vemoClassMacro(AnyNode, NodePredicateBase);
  vemoNewMacro(Self);
  bool
  CheckNode(const DataNode * node) const override
  {
    return node != nullptr;
  }
};
} // namespace

Tool::Tool(const std::string & patternName)
  : Interactor(patternName, nullptr)
  , m_WorkingDataPreference(AnyNode::New().GetPointer())
  , m_ReferenceDataPreference(AnyNode::New().GetPointer())
{
}

void
Tool::SetToolManager(ToolManager * manager)
{
  // This is not a counted reference; the manager owns the tool.
  m_ToolManager = manager;
}

void
Tool::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Name: " << this->GetName() << "\n";
  os << indent << "Group: " << this->GetGroup() << "\n";
  os << indent << "Tool manager: " << m_ToolManager << "\n";
}
} // namespace vemo
