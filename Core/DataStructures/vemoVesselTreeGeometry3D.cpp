#include "vemoVesselTreeGeometry3D.h"

namespace vemo
{
void
VesselTreeGeometry3D::Initialize(VesselTreeHandle tree)
{
  if (!tree)
  {
    vemoWarningMacro(<< "The passed tree is empty. Trying to continue...");
    return;
  }
  m_Tree = std::move(tree);
  Superclass::Initialize();
  this->GetBoundingBox();
}

const VesselTreeGeometry3D::BoundingBoxType *
VesselTreeGeometry3D::GetBoundingBox() const
{
  auto points = PointsContainer::New();
  auto box = BoundingBoxType::New();
  if (!m_Tree)
  {
    vemoWarningMacro(<< "Tree is empty! Trying to continue...");
  }
  else
  {
    itk::IdentifierType index = 0;
    VesselTreeIteratorHandle it(m_Tree->preorderIterator());
    while (it->hasNext())
    {
      const VesselHandle vessel = it->next();
      if (!vessel)
      {
        continue;
      }
      for (auto element = vessel->elementsBegin(); element != vessel->elementsEnd(); ++element)
      {
        BoundingBoxType::PointType point;
        point[0] = static_cast<double>(element->x);
        point[1] = static_cast<double>(element->y);
        point[2] = static_cast<double>(element->z);
        points->InsertElement(index++, point);
      }
    }
  }
  box->SetPoints(points);
  box->ComputeBoundingBox();
  m_BoundingBox = box;
  return m_BoundingBox;
}

itk::LightObject::Pointer
VesselTreeGeometry3D::InternalClone() const
{
  itk::LightObject::Pointer clone = Superclass::InternalClone();
  if (auto * geometry = dynamic_cast<Self *>(clone.GetPointer()))
  {
    geometry->m_Tree = m_Tree;
  }
  return clone;
}
} // namespace vemo
