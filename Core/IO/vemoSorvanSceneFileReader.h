#ifndef vemoSorvanSceneFileReader_h
#define vemoSorvanSceneFileReader_h

#include "vemoBaseDataSource.h"
#include "vemoDataStorage.h"
#include "vemoFileReader.h"

namespace vemo
{
/** Loads a scene file (".rs") through the framework's file loading.
 *
 * The reader adds the scene's nodes to its data storage and has no outputs
 * of its own. It must be given a storage first: GenerateData() without one
 * throws std::logic_error. The storage is held weakly: the reference empties
 * when the storage is deleted. */
class SorvanSceneFileReader
  : public BaseDataSource
  , public FileReader
{
public:
  vemoClassMacro(SorvanSceneFileReader, BaseDataSource);
  vemoNewMacro(Self);

  /** True for a file name that ends with ".rs" or ".RS"; prefix and pattern are ignored. */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

  void
  SetDataStorage(DataStorage * storage);
  DataStorage *
  GetDataStorage() const
  {
    return m_DataStorage;
  }

  /** Loads the scene (the reader has no outputs for the pipeline to update). */
  void
  Update() override;

protected:
  SorvanSceneFileReader();
  ~SorvanSceneFileReader() override;

  void
  GenerateData() override;

private:
  void
  StopObservingStorage();
  /** Called when the observed storage is being deleted. */
  void
  ForgetDataStorage()
  {
    m_DataStorage = nullptr;
  }

  DataStorage * m_DataStorage = nullptr;
  unsigned long m_DeleteObserverTag = 0;
};
} // namespace vemo

#endif
