/*
 * Adapts ITK's process-object outputs to framework data: outputs are cast to BaseData, grafting
 * forwards to BaseData::Graft, and named outputs are made by index.
 */
#include "vemoBaseDataSource.h"

namespace vemo
{
BaseData *
BaseDataSource::GetOutput(DataObjectPointerArraySizeType index)
{
  // Null when the output is missing or is not framework data.
  return dynamic_cast<BaseData *>(this->itk::ProcessObject::GetOutput(index));
}

const BaseData *
BaseDataSource::GetOutput(DataObjectPointerArraySizeType index) const
{
  return dynamic_cast<const BaseData *>(this->itk::ProcessObject::GetOutput(index));
}

void
BaseDataSource::GraftOutput(BaseData * data)
{
  this->GraftNthOutput(0, data);
}

void
BaseDataSource::GraftNthOutput(DataObjectPointerArraySizeType index, BaseData * data)
{
  BaseData * output = this->GetOutput(index);
  // Grafting needs both sides; a missing output or missing data does nothing.
  if (output != nullptr && data != nullptr)
  {
    output->Graft(data);
  }
}

itk::DataObject::Pointer
BaseDataSource::MakeOutput(const DataObjectIdentifierType & name)
{
  if (this->IsIndexedOutputName(name))
  {
    return this->MakeOutput(this->MakeIndexFromOutputName(name));
  }
  // Any name that is not an indexed output is made as output 0.
  return this->MakeOutput(0);
}
} // namespace vemo
