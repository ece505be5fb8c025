/*
 * Stores one shared vtkPolyData pointer per time step, next to the modified time each had when its
 * bounds were last taken. Setting poly data grows the steps through Expand, then UpdateBounds
 * writes the box into that step's geometry. UpdateOutputInformation redoes this for steps whose
 * poly data changed since. Graft shares the other surface's pointers, while InternalClone
 * deep-copies them.
 */
#include "vemoSurface.h"

#include <vtkPolyData.h>

namespace vemo
{
// Starts with one time step that has no poly data and a recorded time of 0.
Surface::Surface()
  : m_PolyDatas(1)
  , m_PolyDataTimes(1, 0)
{
}

Surface::~Surface() = default;

void
Surface::SetVtkPolyData(vtkPolyData * polyData, unsigned int t)
{
  this->Expand(t + 1);
  // Setting the same pointer again changes nothing, not even the modified time.
  if (m_PolyDatas[t].GetPointer() != polyData)
  {
    m_PolyDatas[t] = polyData;
    this->UpdateBounds(t);
    this->Modified();
  }
}

vtkPolyData *
Surface::GetVtkPolyData(unsigned int t) const
{
  return t < m_PolyDatas.size() ? m_PolyDatas[t].GetPointer() : nullptr;
}

void
Surface::Expand(unsigned int timeSteps)
{
  Superclass::Expand(timeSteps);
  if (timeSteps > m_PolyDatas.size())
  {
    m_PolyDatas.resize(timeSteps);
    m_PolyDataTimes.resize(timeSteps, 0);
  }
}

bool
Surface::IsEmpty(unsigned int t) const
{
  const vtkPolyData * polyData = this->GetVtkPolyData(t);
  // GetNumberOfPoints is not const in VTK, hence the cast.
  return polyData == nullptr || const_cast<vtkPolyData *>(polyData)->GetNumberOfPoints() == 0;
}

bool
Surface::IsInitialized() const
{
  for (const auto & polyData : m_PolyDatas)
  {
    if (polyData != nullptr)
    {
      return true;
    }
  }
  return false;
}

void
Surface::UpdateBounds(unsigned int t)
{
  vtkPolyData * polyData = m_PolyDatas[t];
  Geometry3D * geometry = this->GetGeometry(static_cast<int>(t));
  if (geometry == nullptr)
  {
    return;
  }
  Geometry3D::BoundsArrayType bounds;
  // Missing or pointless poly data gives an all-zero box.
  bounds.Fill(0.0);
  if (polyData != nullptr && polyData->GetNumberOfPoints() > 0)
  {
    double vtkBounds[6];
    polyData->GetBounds(vtkBounds);
    for (unsigned int i = 0; i < 6; ++i)
    {
      bounds[i] = vtkBounds[i];
    }
  }
  geometry->Initialize();
  geometry->SetBounds(bounds);
  // A null step records 0, the same value UpdateOutputInformation derives for null, so that step
  // is not recomputed on every call.
  m_PolyDataTimes[t] = polyData != nullptr ? polyData->GetMTime() : 0;
}

void
Surface::UpdateOutputInformation()
{
  Superclass::UpdateOutputInformation();
  for (unsigned int t = 0; t < m_PolyDatas.size(); ++t)
  {
    const vtkMTimeType time = m_PolyDatas[t] != nullptr ? m_PolyDatas[t]->GetMTime() : 0;
    if (time != m_PolyDataTimes[t])
    {
      this->UpdateBounds(t);
    }
  }
}

void
Surface::Graft(const itk::DataObject * data)
{
  const auto * other = dynamic_cast<const Surface *>(data);
  if (other == nullptr || other == this)
  {
    return;
  }
  Superclass::Graft(data);
  m_PolyDatas = other->m_PolyDatas;
  m_PolyDataTimes = other->m_PolyDataTimes;
  this->Modified();
}

itk::LightObject::Pointer
Surface::InternalClone() const
{
  Pointer clone = dynamic_cast<Surface *>(this->CreateAnother().GetPointer());
  if (clone.IsNull())
  {
    vemoExceptionMacro(<< "cannot clone a surface of class " << this->GetNameOfClass());
  }
  clone->SetTimeGeometry(this->GetTimeGeometry()->Clone());
  clone->m_PolyDatas.assign(m_PolyDatas.size(), nullptr);
  clone->m_PolyDataTimes = m_PolyDataTimes;
  for (std::size_t t = 0; t < m_PolyDatas.size(); ++t)
  {
    if (m_PolyDatas[t] != nullptr)
    {
      auto copy = vtkSmartPointer<vtkPolyData>::New();
      copy->DeepCopy(m_PolyDatas[t]);
      clone->m_PolyDatas[t] = copy;
    }
  }
  return clone.GetPointer();
}
} // namespace vemo
