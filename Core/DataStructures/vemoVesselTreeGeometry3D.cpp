#include "vemoVesselTreeGeometry3D.h"

#include <algorithm>

#include "vemoVesselTreeTools.h"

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
    // The box of the elements, with the comparisons the box itself makes over
    // a list of points, so that its two corners give the same bounds (also
    // for coordinates that are no numbers) without a copy of every element.
    BoundingBoxType::PointType lower;
    BoundingBoxType::PointType upper;
    bool first = true;
    const auto include = [&](const VesselElement & element)
    {
      const double point[3] = { static_cast<double>(element.x),
                                static_cast<double>(element.y),
                                static_cast<double>(element.z) };
      for (unsigned int i = 0; i < 3; ++i)
      {
        if (first)
        {
          lower[i] = upper[i] = point[i];
        }
        else
        {
          if (point[i] < lower[i])
          {
            lower[i] = point[i];
          }
          if (point[i] > upper[i])
          {
            upper[i] = point[i];
          }
        }
      }
      first = false;
    };
    // Through the nodes: an iterator would copy every vessel's handle.
    VesselTreeTools::ForEachVessel(m_Tree,
                                   [&include](const Vessel & vessel, const Vessel *)
                                   { std::for_each(vessel.elementsBegin(), vessel.elementsEnd(), include); });
    if (!first)
    {
      points->InsertElement(0, lower);
      points->InsertElement(1, upper);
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
