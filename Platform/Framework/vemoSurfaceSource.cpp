/*
 * Gives each output a new Surface through MakeOutput. The constructor installs output 0 at once,
 * and both GetOutput forms cast, so an output that is not a Surface reads as null.
 */
#include "vemoSurfaceSource.h"

namespace vemo
{
SurfaceSource::SurfaceSource()
{
  this->SetNumberOfRequiredOutputs(1);
  this->SetNthOutput(0, this->MakeOutput(0));
}

SurfaceSource::OutputType *
SurfaceSource::GetOutput(DataObjectPointerArraySizeType index)
{
  return dynamic_cast<OutputType *>(Superclass::GetOutput(index));
}

const SurfaceSource::OutputType *
SurfaceSource::GetOutput(DataObjectPointerArraySizeType index) const
{
  return dynamic_cast<const OutputType *>(Superclass::GetOutput(index));
}

itk::DataObject::Pointer
SurfaceSource::MakeOutput(DataObjectPointerArraySizeType)
{
  return OutputType::New().GetPointer();
}
} // namespace vemo
