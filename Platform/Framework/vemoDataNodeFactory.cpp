/*
 * Turns a file into data nodes. Update regenerates only when the file name has changed since the
 * last successful run. GenerateData takes the first IO adapter that accepts the file, runs its
 * reader and checks the geometry of every image output. It then detaches each output and wraps it
 * in a node with a name, default properties, an optional colour and mask flag, and patient name
 * and ID properties. The nodes are stored only after all of them have been built.
 */
#include "vemoDataNodeFactory.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "vemoCoreObjectFactory.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoIOAdapter.h"
#include "vemoImageGeometryLimits.h"
#include "vemoPatientInfo.h"

#include <itkMetaDataObject.h>

namespace vemo
{
DataNodeFactory::DataNodeFactory()
{
  RegisterFrameworkIOFactories();
}

void
DataNodeFactory::SetFileName(const char * fileName)
{
  this->SetFileName(std::string(fileName != nullptr ? fileName : ""));
}

void
DataNodeFactory::SetFileName(const std::string & fileName)
{
  if (m_FileName != fileName)
  {
    m_FileName = fileName;
    this->Modified();
  }
}

void
DataNodeFactory::Update()
{
  // The generate stamp starts at zero, so the first Update always runs. Afterwards only
  // SetFileName calls Modified, so Update repeats only after the name has changed.
  if (m_GenerateTime.GetMTime() > this->GetMTime())
  {
    return;
  }
  // The outputs are cleared before generating, so a throwing GenerateData leaves no nodes from the
  // previous file. The stamp is not advanced in that case, so the next Update tries again.
  m_Nodes.clear();
  this->GenerateData();
  m_GenerateTime.Modified();
}

DataNode *
DataNodeFactory::GetOutput(unsigned int index) const
{
  return index < m_Nodes.size() ? m_Nodes[index].GetPointer() : nullptr;
}

std::string
DataNodeFactory::GetNameFromFileName(const std::string & fileName)
{
  std::string trimmed = fileName;
  // At least one character is kept. For example, "/data/scans/" becomes "/data/scans", whose file
  // name is "scans".
  while (trimmed.size() > 1 && trimmed.back() == '/')
  {
    trimmed.pop_back(); // a folder named with a trailing separator
  }
  std::string name = std::filesystem::path(trimmed).filename().string();
  // Removes everything from the last dot onwards and returns it. A dot at position 0 does not
  // count, so ".hidden" keeps its whole name.
  auto stripExtension = [&name]()
  {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
    {
      return std::string();
    }
    std::string extension = name.substr(dot);
    name.erase(dot);
    return extension;
  };
  std::string extension = stripExtension();
  std::transform(extension.begin(),
                 extension.end(),
                 extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The comparison is done on the lower-cased extension, so ".GZ" also matches. "liver.nii.gz"
  // loses ".gz" and then ".nii", giving "liver"; "archive.gz" loses ".gz", and the second strip
  // finds no dot.
  if (extension == ".gz")
  {
    stripExtension();
  }
  return name;
}

BaseDataSource::Pointer
DataNodeFactory::CreateReader(const std::string & fileName)
{
  // The function is static, so this registration lets a caller that never made a factory still
  // reach the framework's adapters.
  RegisterFrameworkIOFactories();
  for (const itk::LightObject::Pointer & instance : itk::ObjectFactoryBase::CreateAllInstance("vemoIOAdapter"))
  {
    auto * adapter = dynamic_cast<IOAdapterBase *>(instance.GetPointer());
    // The first adapter that accepts the file, in the order CreateAllInstance returns them,
    // creates the reader; the other two arguments are passed as empty strings.
    if (adapter != nullptr && adapter->CanReadFile(fileName, "", ""))
    {
      return adapter->CreateIOProcessObject(fileName, "", "");
    }
  }
  return nullptr;
}

void
DataNodeFactory::GenerateData()
{
  const std::string & fileName = m_FileName;
  if (fileName.empty())
  {
    vemoExceptionMacro(<< "no file name given");
  }

  BaseDataSource::Pointer reader = CreateReader(fileName);
  if (reader.IsNull())
  {
    vemoExceptionMacro(<< "cannot read \"" << fileName << "\": no reader accepts this file type");
  }

  try
  {
    reader->Update();
  }
  catch (const itk::ExceptionObject & exception)
  {
    // A description that already contains the file name is rethrown unchanged, and any other
    // description is wrapped with the name. Only itk::ExceptionObject is caught here.
    const std::string description = exception.GetDescription();
    if (description.find(fileName) != std::string::npos)
    {
      throw;
    }
    vemoExceptionMacro(<< "cannot read \"" << fileName << "\": " << description);
  }

  // Collect the outputs first: disconnecting one replaces it in the reader.
  std::vector<BaseData::Pointer> outputs;
  // Null outputs are skipped, so they produce no node.
  for (BaseDataSource::DataObjectPointerArraySizeType i = 0; i < reader->GetNumberOfOutputs(); ++i)
  {
    if (BaseData * data = reader->GetOutput(i))
    {
      outputs.push_back(data);
    }
  }
  // Every reader's images, whatever the format: geometry beyond what floats
  // hold would stop the image libraries and renderers later.
  for (const BaseData::Pointer & data : outputs)
  {
    // Outputs that are not images are passed to the check as null. All outputs are checked before
    // any node is made, so a failing check creates no nodes at all.
    ImageGeometryLimits::Check(dynamic_cast<const Image *>(data.GetPointer()), fileName);
  }
  const std::string name = GetNameFromFileName(fileName);
  std::vector<DataNode::Pointer> nodes;
  for (const BaseData::Pointer & data : outputs)
  {
    // The node receives data detached from the reader, which is a local variable and goes away
    // when this function returns.
    data->DisconnectPipeline();
    DataNode::Pointer node = DataNode::New();
    node->SetData(data);
    std::string partName;
    const itk::MetaDataDictionary & dictionary = data->GetMetaDataDictionary();
    // An empty or missing name in the meta-data falls back to the name taken from the file, so
    // several unnamed parts of one file all end up with the same name.
    node->SetName(itk::ExposeMetaData<std::string>(dictionary, NodeNameKey, partName) && !partName.empty() ? partName
                                                                                                           : name);
    // The defaults are applied before the meta-data colour, the "binary" flag and the patient
    // strings, so those later settings override any default of the same name.
    CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
    std::array<double, 3> color{};
    if (itk::ExposeMetaData<std::array<double, 3>>(dictionary, NodeColorKey, color))
    {
      // Only a segment of a segmentation carries its own colour: it is a
      // mask, so hosts show it as one in that colour instead of choosing one.
      node->SetColor(static_cast<float>(color[0]), static_cast<float>(color[1]), static_cast<float>(color[2]));
      node->SetBoolProperty("binary", true);
    }
    // Empty patient texts are skipped, which leaves the defaults in place for those properties.
    for (const auto & [key, property] : { std::pair{ PatientInfo::NameKey, PatientInfo::NameProperty },
                                          std::pair{ PatientInfo::IdKey, PatientInfo::IdProperty } })
    {
      std::string text;
      if (itk::ExposeMetaData<std::string>(dictionary, key, text) && !text.empty())
      {
        node->SetStringProperty(property, text);
      }
    }
    nodes.push_back(node);
  }
  this->SetOutputs(std::move(nodes));
}

void
DataNodeFactory::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << m_FileName << "\n";
  os << indent << "Outputs: " << m_Nodes.size() << "\n";
}
} // namespace vemo
