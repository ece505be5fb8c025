/*
 * Converts a resection proposal descriptor to JSON and back. ToJson writes the labels, and adds
 * the tumour and cut-vessel measurements only when the descriptor has them. Read parses the same
 * layout, checking the kind and range of each number. Read turns any parse or validation failure
 * into one runtime_error prefixed with the file name.
 */
#include "vemoProposalFile.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace vemo
{
using Json = nlohmann::json;

namespace
{
/** A whole number of the 32-bit range; "3.5", "1e300" and "\"3\"" are refused. */
int
Integer(const Json & entry, const char * key)
{
  // at() throws when the key is missing, and the catch in Read adds the file name. Unsigned and
  // signed JSON integers are range-checked separately: 3000000000 (unsigned) fails the first test
  // and -3000000000 the second.
  const Json & value = entry.at(key);
  if (!value.is_number_integer() ||
      (value.is_number_unsigned() ? value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())
                                  : value.get<std::int64_t>() < std::numeric_limits<int>::min() ||
                                      value.get<std::int64_t>() > std::numeric_limits<int>::max()))
  {
    throw std::runtime_error(std::string("\"") + key + "\" must be a whole number from " +
                             std::to_string(std::numeric_limits<int>::min()) + " to " +
                             std::to_string(std::numeric_limits<int>::max()));
  }
  return value.get<int>();
}

/** A finite number no larger in magnitude than `largest`. */
double
Real(const Json & value, const char * key, double largest)
{
  // Strings, booleans and null are refused; a JSON integer passes and is read as a double.
  if (!value.is_number() || !std::isfinite(value.get<double>()) || std::fabs(value.get<double>()) > largest)
  {
    throw std::runtime_error(std::string("\"") + key + "\" must hold finite numbers");
  }
  return value.get<double>();
}
} // namespace

std::string
ProposalFile::ToJson(const ResectionProposalDescriptorProperty & descriptor)
{
  // Labels are written in the order the descriptor's label set iterates. The type's name is
  // written next to its number, but Read ignores it.
  Json labels = Json::array();
  for (const auto & d : descriptor.GetLabelDesriptorSet())
  {
    labels.push_back(
      { { "label", d.label },
        { "name", d.name },
        { "resectionType", d.resectionType },
        { "resectionTypeName", ResectionProposalDescriptorProperty::GetResectionTypeName(d.resectionType) },
        { "volume", d.volume },
        { "color", { d.r, d.g, d.b } },
        { "surfaceIndex", d.surfaceIndex } });
  }
  Json document = { { "name", descriptor.GetResectionProposalName() }, { "labels", labels } };
  if (descriptor.HasTumourInRemnant())
  {
    document["tumourInRemnantMl"] = descriptor.GetTumourInRemnantMl();
  }
  if (descriptor.HasTumourDistance())
  {
    document["tumourDistanceMm"] = descriptor.GetTumourDistanceMm();
  }
  if (descriptor.HasCutVessels())
  {
    Json vessels = Json::array();
    for (const auto & v : descriptor.GetCutVessels())
    {
      vessels.push_back({ { "type", v.type },
                          { "vessel", v.vessel },
                          { "diameterMm", v.diameterMm },
                          { "point", { v.point[0], v.point[1], v.point[2] } } });
    }
    document["cutVessels"] = vessels;
  }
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
    // Json::parse throws on malformed text and at() throws on missing keys. Both are
    // std::exception, so they become the reason in the catch below.
    const Json document = Json::parse(in);
    descriptor->SetResectionProposalName(document.at("name").get<std::string>());
    if (document.contains("tumourInRemnantMl"))
    {
      const double tumour =
        Real(document.at("tumourInRemnantMl"), "tumourInRemnantMl", std::numeric_limits<double>::max());
      // Only the tumour volume is refused when negative; tumourDistanceMm may be negative.
      if (tumour < 0.0)
      {
        throw std::runtime_error("\"tumourInRemnantMl\" must not be negative");
      }
      descriptor->SetTumourInRemnantMl(tumour);
    }
    if (document.contains("tumourDistanceMm"))
    {
      descriptor->SetTumourDistanceMm(
        Real(document.at("tumourDistanceMm"), "tumourDistanceMm", std::numeric_limits<double>::max()));
    }
    if (document.contains("cutVessels"))
    {
      const Json & list = document.at("cutVessels");
      if (!list.is_array())
      {
        throw std::runtime_error("\"cutVessels\" must be a list");
      }
      std::vector<ResectionProposalDescriptorProperty::CutVessel> vessels;
      // An entry that is not an object makes at() throw, so the whole file is refused rather than
      // the entry skipped.
      for (const Json & entry : list)
      {
        ResectionProposalDescriptorProperty::CutVessel v;
        v.type = Integer(entry, "type");
        v.vessel = Integer(entry, "vessel");
        v.diameterMm = Real(entry.at("diameterMm"), "diameterMm", std::numeric_limits<double>::max());
        const Json & point = entry.at("point");
        if (!point.is_array() || point.size() != 3)
        {
          throw std::runtime_error("\"point\" must hold three numbers");
        }
        for (unsigned int a = 0; a < 3; ++a)
        {
          v.point[a] = Real(point[a], "point", std::numeric_limits<double>::max());
        }
        vessels.push_back(v);
      }
      descriptor->SetCutVessels(vessels);
    }
    // Unlike the optional fields above, "labels" must be present; at() throws otherwise.
    for (const Json & entry : document.at("labels"))
    {
      ResectionProposalDescriptorProperty::LabelDescriptor d;
      d.label = Integer(entry, "label");
      d.name = entry.at("name").get<std::string>();
      d.resectionType = Integer(entry, "resectionType");
      d.volume = Real(entry.at("volume"), "volume", std::numeric_limits<double>::max());
      const Json & color = entry.at("color");
      if (!color.is_array() || color.size() != 3)
      {
        throw std::runtime_error("\"color\" must hold three numbers");
      }
      // Colour components are bounded by float's range so that the casts below stay finite.
      const float largest = std::numeric_limits<float>::max();
      d.r = static_cast<float>(Real(color[0], "color", largest));
      d.g = static_cast<float>(Real(color[1], "color", largest));
      d.b = static_cast<float>(Real(color[2], "color", largest));
      d.surfaceIndex = Integer(entry, "surfaceIndex");
      // An unchanged label count after AddLabelDescriptor is treated as a repeated label value and
      // refused.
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
    // Every failure, including those raised by the JSON library, becomes one message of the form
    // "file: not a proposal description: reason".
    throw std::runtime_error(fileName + ": not a proposal description: " + e.what());
  }
  return descriptor;
}
} // namespace vemo
