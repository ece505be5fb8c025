/*
 * Keeps a deformable plane fitted to the working point set. Observers on the tool manager's
 * reference and working data changes prepare the plane for the current image and point set and
 * move a Modified observer onto that point set. The point set observer refits the plane only when
 * the positions differ from m_FittedPositions, the positions the plane was last built from.
 * ObservePointSet resets that copy, while OnDataChanged and UpdatePlane refresh it. The destructor
 * removes both kinds of observer so no callback reaches a destroyed tool.
 */
#include "vemoDeformPlaneTool.h"

#include <limits>

#include <itkCommand.h>

#include "vemoInteractionConst.h"
#include "vemoNodePredicateProperty.h"
#include "vemoProperties.h"
#include "vemoToolManager.h"

namespace vemo
{
namespace
{
/* XPM */
const char * const DeformPlaneIcon[] = {
  "17 15 4 1",         "  c None",          ". c #6F8FD6",       "+ c #1F3F9F",       "@ c #D11F1F",
  "                 ", "                 ", "                 ", "            .    ", "          ..@@@  ",
  "         ..+@@@. ", " .      .++....+ ", " +.    @@@.    . ", " .@@@..@@@       ", "  @@@++..        ",
  "   .....         ", "     .           ", "                 ", "                 ", "                 "
};
} // namespace

DeformPlaneTool::Pointer
DeformPlaneTool::New()
{
  Pointer tool = new DeformPlaneTool;
  tool->UnRegister();
  return tool;
}

DeformPlaneTool::DeformPlaneTool()
  : PointSetTool(PressMoveReleaseAndPointSettingPattern, std::numeric_limits<int>::max())
  , m_DeformablePlane(DeformablePlane::New())
{
  auto preference = NodePredicateProperty::New("segmentation", BoolProperty::New(true));
  m_ReferenceDataPreference = preference.GetPointer();
}

DeformPlaneTool::~DeformPlaneTool()
{
  this->StopObserving();
  this->ObservePointSet(nullptr);
}

void
DeformPlaneTool::ObservePointSet(PointSet * pointSet)
{
  // Observing the same set again keeps its observer and its fitted positions.
  if (m_ObservedPointSet.GetPointer() == pointSet)
  {
    return;
  }
  if (m_ObservedPointSet)
  {
    m_ObservedPointSet->RemoveObserver(m_PointSetObserver);
  }
  m_ObservedPointSet = pointSet;
  // The old positions belong to the old set; they are replaced by the new set's positions, or left
  // empty when there is none.
  m_FittedPositions.clear();
  if (pointSet != nullptr)
  {
    auto command = itk::SimpleMemberCommand<DeformPlaneTool>::New();
    command->SetCallbackFunction(this, &DeformPlaneTool::OnPointSetModified);
    m_PointSetObserver = pointSet->AddObserver(itk::ModifiedEvent(), command);
    m_FittedPositions = pointSet->GetPositions();
  }
}

void
DeformPlaneTool::OnPointSetModified()
{
  // Selecting a point modifies the set too; only moved, added or removed
  // points change the plane.
  if (m_ObservedPointSet.IsNull() || m_ObservedPointSet->GetPositions() == m_FittedPositions)
  {
    return;
  }
  // For example, moving one point makes the positions differ from the fitted copy, so the plane is
  // refitted.
  this->UpdatePlane();
}

const char * const *
DeformPlaneTool::GetXPM() const
{
  return DeformPlaneIcon;
}

void
DeformPlaneTool::StopObserving()
{
  if (m_ObservedManager != nullptr)
  {
    m_ObservedManager->RemoveObserver(m_ReferenceObserver);
    m_ObservedManager->RemoveObserver(m_WorkingObserver);
    m_ObservedManager = nullptr;
  }
}

void
DeformPlaneTool::SetToolManager(ToolManager * manager)
{
  // Observers on a previous manager are removed first, so switching managers never leaves
  // callbacks on the old one.
  this->StopObserving();
  Superclass::SetToolManager(manager);
  if (manager != nullptr)
  {
    auto command = itk::SimpleMemberCommand<DeformPlaneTool>::New();
    command->SetCallbackFunction(this, &DeformPlaneTool::OnDataChanged);
    m_ReferenceObserver = manager->AddObserver(ToolManagerReferenceDataChanged(), command);
    m_WorkingObserver = manager->AddObserver(ToolManagerWorkingDataChanged(), command);
    m_ObservedManager = manager;
  }
}

bool
DeformPlaneTool::GetPlaneData(Image *& image, PointSet *& pointSet) const
{
  const ToolManager * manager = this->GetToolManager();
  const DataNode * reference = manager != nullptr ? manager->GetReferenceData(0) : nullptr;
  image = reference != nullptr ? dynamic_cast<Image *>(reference->GetData()) : nullptr;
  pointSet = manager != nullptr ? manager->GetWorkingPointSet() : nullptr;
  return image != nullptr && pointSet != nullptr;
}

void
DeformPlaneTool::OnDataChanged()
{
  Image * image = nullptr;
  PointSet * pointSet = nullptr;
  if (this->GetPlaneData(image, pointSet))
  {
    ToolManager * manager = this->GetToolManager();
    m_DeformablePlane->PreparePlane(manager->GetDataStorage(), manager->GetWorkingData(0), pointSet, image);
  }
  // A point set is observed only while a reference image exists; without one, the old observer is
  // dropped.
  this->ObservePointSet(image != nullptr ? pointSet : nullptr);
  if (m_ObservedPointSet)
  {
    // ObservePointSet returns early for the same set and keeps its old positions; after
    // PreparePlane they must match the current ones, or the next selection would count as a move.
    m_FittedPositions = m_ObservedPointSet->GetPositions();
  }
}

void
DeformPlaneTool::UpdatePlane()
{
  Image * image = nullptr;
  PointSet * pointSet = nullptr;
  if (this->GetPlaneData(image, pointSet))
  {
    // The positions are stored before refitting, so the Modified events this step causes compare
    // equal and trigger no second refit.
    m_FittedPositions = pointSet->GetPositions();
    m_DeformablePlane->UpdatePlane();
  }
}

void
DeformPlaneTool::SetMappingRenderer(BaseRenderer * renderer)
{
  m_DeformablePlane->SetMappingRenderer(renderer);
}

void
DeformPlaneTool::FlipPlaneSides()
{
  const ToolManager * manager = this->GetToolManager();
  if (DataNode * node = manager != nullptr ? manager->GetWorkingData(0) : nullptr)
  {
    DeformablePlane::FlipPlaneSides(node);
  }
}

void
DeformPlaneTool::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Deformable plane: " << m_DeformablePlane.GetPointer() << "\n";
}
} // namespace vemo
