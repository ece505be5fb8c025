/*
 * Implements a property holding per-label descriptors of a resection proposal, kept in a set
 * ordered by label alone, along with a proposal name, tumour measurements and a list of cut
 * vessels. Every per-label getter goes through GetLabelDescriptor, which searches the set with a
 * key carrying only the label and throws when the label is missing. Most setters call Modified()
 * only when the stored value really changes; SetCutVessels always does. IsEqual compares every
 * field, and Assign copies all of them unless IsEqual already holds, so an equal assignment leaves
 * the modification time alone.
 */
#include "vemoResectionProposalDescriptorProperty.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "vemoLogger.h"

namespace vemo
{
const char *
ResectionProposalDescriptorProperty::GetResectionTypeName(int resectionType)
{
  switch (resectionType)
  {
    case Undefined:
      return "undefined";
    case RemainingPart:
      return "remaining part";
    case ResectedPart:
      return "resected part";
    case AreaAtRisk:
      return "area at risk";
    default:
      return "unknown";
  }
}

bool
ResectionProposalDescriptorProperty::LabelDescriptor::operator==(const LabelDescriptor & other) const
{
  return label == other.label && name == other.name && resectionType == other.resectionType && volume == other.volume &&
         r == other.r && g == other.g && b == other.b && surfaceIndex == other.surfaceIndex;
}

void
ResectionProposalDescriptorProperty::AddLabelDescriptor(const LabelDescriptor & descriptor)
{
  // insert reports false in .second when a descriptor with the same label is already stored; the
  // old one is kept, nothing is replaced and Modified() is not called.
  if (m_LabelDescriptors.insert(descriptor).second)
  {
    this->Modified();
  }
}

ResectionProposalDescriptorProperty::LabelSet
ResectionProposalDescriptorProperty::GetLabelSet() const
{
  LabelSet labels;
  for (const LabelDescriptor & descriptor : m_LabelDescriptors)
  {
    // The descriptors come out in ascending label order, so the end hint appends each label
    // without a search.
    labels.insert(labels.end(), descriptor.label);
  }
  return labels;
}

const ResectionProposalDescriptorProperty::LabelDescriptor &
ResectionProposalDescriptorProperty::GetLabelDescriptor(int label) const
{
  // The set orders by label only, so a key whose other fields keep their defaults still finds the
  // stored descriptor of that label.
  LabelDescriptor key;
  key.label = label;
  const auto found = m_LabelDescriptors.find(key);
  if (found == m_LabelDescriptors.end())
  {
    static const char * const message = "label descriptor for label not found";
    ornlog_error << message;
    throw std::logic_error(message);
  }
  return *found;
}

Color
ResectionProposalDescriptorProperty::GetColor(int label) const
{
  const LabelDescriptor & descriptor = this->GetLabelDescriptor(label);
  Color color;
  color.Set(descriptor.r, descriptor.g, descriptor.b);
  return color;
}

double
ResectionProposalDescriptorProperty::GetVolume(int label) const
{
  return this->GetLabelDescriptor(label).volume;
}

int
ResectionProposalDescriptorProperty::GetResectionType(int label) const
{
  return this->GetLabelDescriptor(label).resectionType;
}

std::string
ResectionProposalDescriptorProperty::GetLabelName(int label) const
{
  return this->GetLabelDescriptor(label).name;
}

int
ResectionProposalDescriptorProperty::GetLabelForSurfaceIndex(unsigned int surfaceIndex) const
{
  for (const LabelDescriptor & descriptor : m_LabelDescriptors)
  {
    // A negative surface index never matches. The loop runs in label order, so when two labels
    // share a surface index the smaller label is returned.
    if (descriptor.surfaceIndex >= 0 && static_cast<unsigned int>(descriptor.surfaceIndex) == surfaceIndex)
    {
      return descriptor.label;
    }
  }
  return -1;
}

void
ResectionProposalDescriptorProperty::SetResectionProposalName(const std::string & name)
{
  if (name != m_ResectionProposalName)
  {
    m_ResectionProposalName = name;
    this->Modified();
  }
}

void
ResectionProposalDescriptorProperty::SetResectionProposalName(const char * name)
{
  // A null pointer becomes the empty string, which then goes through the change check like any
  // other name.
  this->SetResectionProposalName(std::string(name != nullptr ? name : ""));
}

std::string
ResectionProposalDescriptorProperty::GetValueAsString() const
{
  std::ostringstream text;
  text << "Resection proposal: " << m_ResectionProposalName << "\n Number of labels: " << m_LabelDescriptors.size()
       << "\n";
  for (const LabelDescriptor & descriptor : m_LabelDescriptors)
  {
    text << "Label " << descriptor.name << ": Label = " << descriptor.label
         << ", ResectionType = " << descriptor.resectionType << ", Volume = " << descriptor.volume << "\n";
  }
  return text.str();
}

bool
ResectionProposalDescriptorProperty::IsEqual(const BaseProperty & other) const
{
  // NaN never equals NaN, so the extra clause is what lets two properties that both lack a tumour
  // distance compare equal.
  const auto & descriptor = static_cast<const Self &>(other);
  // The sets are ordered by label alone; compare all fields element by element.
  return m_ResectionProposalName == descriptor.m_ResectionProposalName &&
         m_TumourInRemnantMl == descriptor.m_TumourInRemnantMl &&
         (m_TumourDistanceMm == descriptor.m_TumourDistanceMm ||
          (!this->HasTumourDistance() && !descriptor.HasTumourDistance())) &&
         m_HasCutVessels == descriptor.m_HasCutVessels && m_CutVessels == descriptor.m_CutVessels &&
         m_LabelDescriptors.size() == descriptor.m_LabelDescriptors.size() &&
         std::equal(m_LabelDescriptors.begin(), m_LabelDescriptors.end(), descriptor.m_LabelDescriptors.begin());
}

bool
ResectionProposalDescriptorProperty::Assign(const BaseProperty & other)
{
  // Returning early keeps the modification time unchanged when the other property already matches.
  if (this->IsEqual(other))
  {
    return true;
  }
  const auto & descriptor = static_cast<const Self &>(other);
  m_LabelDescriptors = descriptor.m_LabelDescriptors;
  m_ResectionProposalName = descriptor.m_ResectionProposalName;
  m_TumourInRemnantMl = descriptor.m_TumourInRemnantMl;
  m_TumourDistanceMm = descriptor.m_TumourDistanceMm;
  m_CutVessels = descriptor.m_CutVessels;
  m_HasCutVessels = descriptor.m_HasCutVessels;
  this->Modified();
  return true;
}

void
ResectionProposalDescriptorProperty::SetTumourInRemnantMl(double millilitres)
{
  // NaN or infinity is stored as -1, the value HasTumourInRemnant reads as unset; e.g. passing NaN
  // stores -1.
  const double value = std::isfinite(millilitres) ? millilitres : -1.0;
  if (value != m_TumourInRemnantMl)
  {
    m_TumourInRemnantMl = value;
    this->Modified();
  }
}

void
ResectionProposalDescriptorProperty::SetTumourDistanceMm(double millimetres)
{
  const double value = std::isfinite(millimetres) ? millimetres : std::numeric_limits<double>::quiet_NaN();
  // Because NaN never equals itself, the first test alone would mark a change on every unset call.
  // The second clause lets a non-finite value through only when it clears a measured distance:
  // stored 3.0, set NaN gives NaN and Modified(); stored NaN, set infinity gives no change.
  if (!(value == m_TumourDistanceMm) && (std::isfinite(value) || this->HasTumourDistance()))
  {
    m_TumourDistanceMm = value;
    this->Modified();
  }
}

bool
ResectionProposalDescriptorProperty::HasTumourDistance() const
{
  return std::isfinite(m_TumourDistanceMm);
}

bool
ResectionProposalDescriptorProperty::CutVessel::operator==(const CutVessel & other) const
{
  return type == other.type && vessel == other.vessel && diameterMm == other.diameterMm && point[0] == other.point[0] &&
         point[1] == other.point[1] && point[2] == other.point[2];
}

void
ResectionProposalDescriptorProperty::SetCutVessels(const std::vector<CutVessel> & vessels)
{
  // There is no comparison with the old list, so every call counts as a change and sets the flag,
  // even for the same or an empty list.
  m_CutVessels = vessels;
  m_HasCutVessels = true;
  this->Modified();
}
} // namespace vemo
