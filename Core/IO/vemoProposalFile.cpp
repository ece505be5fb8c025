#include "vemoProposalFile.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vemo
{
using Json = nlohmann::json;

std::string
ProposalFile::ToJson(const ResectionProposalDescriptorProperty & descriptor)
{
  Json labels = Json::array();
  for (const auto & d : descriptor.GetLabelDesriptorSet())
  {
    labels.push_back({ { "label", d.label },
                       { "name", d.name },
                       { "resectionType", d.resectionType },
                       { "resectionTypeName", ResectionProposalDescriptorProperty::GetResectionTypeName(d.resectionType) },
                       { "volume", d.volume },
                       { "color", { d.r, d.g, d.b } },
                       { "surfaceIndex", d.surfaceIndex } });
  }
  const Json document = { { "name", descriptor.GetResectionProposalName() }, { "labels", labels } };
  return document.dump(2) + "\n";
}

ResectionProposalDescriptorProperty::Pointer
ProposalFile::Read(const std::string & fileName)
{
  std::ifstream in(fileName);
  if (!in)
  {
    throw std::runtime_error(fileName + ": cannot be opened for reading");
  }
  auto descriptor = ResectionProposalDescriptorProperty::New();
  try
  {
    const Json document = Json::parse(in);
    descriptor->SetResectionProposalName(document.at("name").get<std::string>());
    for (const Json & entry : document.at("labels"))
    {
      ResectionProposalDescriptorProperty::LabelDescriptor d;
      d.label = entry.at("label").get<int>();
      d.name = entry.at("name").get<std::string>();
      d.resectionType = entry.at("resectionType").get<int>();
      d.volume = entry.at("volume").get<double>();
      const Json & color = entry.at("color");
      if (!color.is_array() || color.size() != 3)
      {
        throw std::runtime_error("\"color\" must hold three numbers");
      }
      d.r = color[0].get<float>();
      d.g = color[1].get<float>();
      d.b = color[2].get<float>();
      d.surfaceIndex = entry.at("surfaceIndex").get<int>();
      const unsigned int before = descriptor->GetNumberOfLabels();
      descriptor->AddLabelDescriptor(d);
      if (descriptor->GetNumberOfLabels() == before)
      {
        throw std::runtime_error("label " + std::to_string(d.label) + " is described twice");
      }
    }
  }
  catch (const std::exception & e)
  {
    throw std::runtime_error(fileName + ": not a proposal description: " + e.what());
  }
  return descriptor;
}
} // namespace vemo
