/*
 * Turns DICOM person names into display text and reads a patient's name and ID from node
 * properties. ReadableName splits on '^' and joins the parts, GetText combines name and ID, and
 * the storage overload returns the first non-empty result it finds among the nodes.
 */
#include "vemoPatientInfo.h"

#include <vector>

namespace vemo
{
namespace
{
std::string
Trimmed(const std::string & text)
{
  // Empty or whitespace-only text returns early, so npos never reaches the substr arithmetic
  // below.
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
  {
    return std::string();
  }
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}
} // namespace

std::string
PatientInfo::ReadableName(const std::string & dicomName)
{
  // Only the first of several representations (alphabetic=ideographic=phonetic).
  const std::string alphabetic = dicomName.substr(0, dicomName.find('='));
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true)
  {
    const auto end = alphabetic.find('^', start);
    // An empty part between two carets still becomes an entry, so index 1 stays the given name
    // whatever comes before it.
    parts.push_back(Trimmed(alphabetic.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos)
    {
      break;
    }
    start = end + 1;
  }
  while (!parts.empty() && parts.back().empty())
  {
    parts.pop_back();
  }
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i)
  {
    if (parts[i].empty())
    {
      continue;
    }
    if (!text.empty())
    {
      // Example: "^JOHN^A" gives "JOHN A", because no separator is written before the first part
      // that is kept.
      text += i == 1 ? ", " : " ";
    }
    text += parts[i];
  }
  return text;
}

std::string
PatientInfo::GetText() const
{
  if (name.empty())
  {
    return id.empty() ? std::string() : "ID " + id;
  }
  return id.empty() ? name : name + ", ID " + id;
}

PatientInfo
PatientInfo::Of(const DataNode * node)
{
  PatientInfo info;
  if (node != nullptr)
  {
    node->GetStringProperty(NameProperty, info.name);
    node->GetStringProperty(IdProperty, info.id);
    // After trimming, whitespace-only values become empty, so such a node counts as empty in the
    // storage search.
    info.name = Trimmed(info.name);
    info.id = Trimmed(info.id);
  }
  return info;
}

PatientInfo
PatientInfo::Of(const DataStorage * storage)
{
  if (storage == nullptr)
  {
    return PatientInfo();
  }
  const auto nodes = storage->GetAll();
  for (const auto & node : *nodes)
  {
    PatientInfo info = Of(node.GetPointer());
    if (!info.IsEmpty())
    {
      return info;
    }
  }
  return PatientInfo();
}
} // namespace vemo
