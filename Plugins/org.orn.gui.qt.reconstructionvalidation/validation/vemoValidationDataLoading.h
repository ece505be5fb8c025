#ifndef vemoValidationDataLoading_h
#define vemoValidationDataLoading_h

#include <string>

#include "vemoDataNodeFactory.h"
#include "vemoMacros.h"

namespace vemo
{
/** Loads a file through the framework's readers and returns the data of its
 * first node. Throws itk::ExceptionObject naming the file when no reader
 * accepts or reads it, or when the file holds no `TData` (`kind` names what
 * was expected, as in "surface"). */
template<typename TData>
typename TData::Pointer
LoadValidationData(const std::string & path, const char * kind)
{
  auto factory = DataNodeFactory::New();
  factory->SetFileName(path);
  factory->Update();
  const DataNode * node = factory->GetOutput();
  TData * data = node ? dynamic_cast<TData *>(node->GetData()) : nullptr;
  if (data == nullptr)
  {
    vemoGenericExceptionMacro(<< "cannot read \"" << path << "\": the file holds no " << kind);
  }
  return data;
}
} // namespace vemo

#endif
