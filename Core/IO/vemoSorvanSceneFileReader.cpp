/*
 * Loads an ".rs" scene into a data storage that the reader points to without owning it.
 * SetDataStorage registers a DeleteEvent observer on the storage, so the pointer is cleared if the
 * storage dies first; the destructor and any replacement remove that observer. Update() runs
 * GenerateData() directly: it splits the file name into directory and file and hands them to
 * SorvanSceneIO::LoadScene, which adds the nodes to the storage. The reader keeps no outputs.
 */
#include "vemoSorvanSceneFileReader.h"

#include <iostream>
#include <stdexcept>

#include <itkCommand.h>
#include <itksys/SystemTools.hxx>

#include "vemoLogger.h"
#include "vemoSorvanSceneIO.h"

namespace vemo
{
SorvanSceneFileReader::SorvanSceneFileReader() = default;

SorvanSceneFileReader::~SorvanSceneFileReader()
{
  // Removes the observer, so a later deletion of the storage does not call back into a destroyed
  // reader.
  this->StopObservingStorage();
}

bool
SorvanSceneFileReader::CanReadFile(const std::string & fileName, const std::string &, const std::string &)
{
  // Only the two exact spellings match; ".Rs" is refused.
  return !fileName.empty() && (HasExtension(fileName, ".rs") || HasExtension(fileName, ".RS"));
}

void
SorvanSceneFileReader::StopObservingStorage()
{
  if (m_DataStorage != nullptr)
  {
    m_DataStorage->RemoveObserver(m_DeleteObserverTag);
    m_DataStorage = nullptr;
  }
}

void
SorvanSceneFileReader::SetDataStorage(DataStorage * storage)
{
  // Same storage: no second observer is added and Modified() is not called.
  if (storage == m_DataStorage)
  {
    return;
  }
  this->StopObservingStorage();
  m_DataStorage = storage;
  if (storage != nullptr)
  {
    auto forget = itk::SimpleMemberCommand<SorvanSceneFileReader>::New();
    forget->SetCallbackFunction(this, &SorvanSceneFileReader::ForgetDataStorage);
    // The tag is kept so StopObservingStorage can remove exactly this observer.
    m_DeleteObserverTag = storage->AddObserver(itk::DeleteEvent(), forget);
  }
  this->Modified();
}

void
SorvanSceneFileReader::Update()
{
  this->GenerateData();
}

void
SorvanSceneFileReader::GenerateData()
{
  if (m_DataStorage == nullptr)
  {
    throw std::logic_error("Always initialize SorvanSceneFileReader with a DataStorage");
  }
  auto sceneIO = SorvanSceneIO::New();
  std::string directory;
  std::string file;
  // A failed split is only logged; loading goes on with whatever directory and file then hold.
  if (!itksys::SystemTools::SplitProgramPath(this->GetFileName(), directory, file, false))
  {
    ornlog_error << "Problem with itksys::SystemTools::SplitProgramPath()";
  }
  // The success flag that LoadScene returns is not passed on.
  sceneIO->LoadScene(m_DataStorage, file, directory);
  this->SetNumberOfIndexedOutputs(0);
}
} // namespace vemo
