/*
 * Picks, per drawing, between the mapper VTK passes in and an optional moving mapper, taking a
 * desired update rate above the interactor's still rate as motion. Render records the mapper it
 * drew, and releasing resources covers both mappers.
 */
#include "vemoLevelOfDetailActor.h"

#include <vtkMapper.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

namespace vemo
{
vtkStandardNewMacro(LevelOfDetailActor);

bool
LevelOfDetailActor::IsMoving(vtkRenderWindow * window)
{
  vtkRenderWindowInteractor * interactor = window != nullptr ? window->GetInteractor() : nullptr;
  // Both rates are frames per second; the window without an interactor short-circuits before the
  // rate comparison.
  return interactor != nullptr && window->GetDesiredUpdateRate() > interactor->GetStillUpdateRate();
}

void
LevelOfDetailActor::SetMovingMapper(vtkMapper * mapper)
{
  if (m_MovingMapper != mapper)
  {
    m_MovingMapper = mapper;
    this->Modified();
  }
}

vtkMapper *
LevelOfDetailActor::GetMovingMapper() const
{
  return m_MovingMapper;
}

vtkMapper *
LevelOfDetailActor::GetLastDrawnMapper() const
{
  return m_LastDrawnMapper;
}

void
LevelOfDetailActor::Render(vtkRenderer * renderer, vtkMapper * mapper)
{
  if (m_MovingMapper != nullptr && renderer != nullptr && IsMoving(renderer->GetRenderWindow()))
  {
    mapper = m_MovingMapper;
  }
  // Held as a weak pointer, so it reads null once that mapper is destroyed.
  m_LastDrawnMapper = mapper;
  this->Superclass::Render(renderer, mapper);
}

void
LevelOfDetailActor::ReleaseGraphicsResources(vtkWindow * window)
{
  this->Superclass::ReleaseGraphicsResources(window);
  if (m_MovingMapper != nullptr)
  {
    m_MovingMapper->ReleaseGraphicsResources(window);
  }
}

void
LevelOfDetailActor::PrintSelf(ostream & os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "MovingMapper: " << m_MovingMapper.Get() << "\n";
}
} // namespace vemo
