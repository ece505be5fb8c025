/*
 * Converts a vessel tree lookup table property to a TinyXML element and back. Three single colours
 * are stored as attribute sets, and three colour lists as children "rgba" that each carry their
 * own index. Serialize fills the element from the table's getters. Deserialize starts from a new
 * table's defaults, replaces each single colour that reads back completely, then replaces the
 * lists in turn, and returns null as soon as one list cannot be read. Each child element passes to
 * its parent through LinkEndChild; the top element passes to the caller.
 */
#include "vemoVesselTreeLookupTablePropertySerializer.h"

#include <stdexcept>

#include <tinyxml.h>

#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoXmlAttributes.h"

namespace vemo
{
namespace
{
using ColorType = VesselTreeLookupTable::ColorType;
using ColorListType = VesselTreeLookupTable::ColorListType;

void
SetColorAttributes(TiXmlElement & element, const ColorType & color)
{
  SetRealAttribute(element, "r", color[0]);
  SetRealAttribute(element, "g", color[1]);
  SetRealAttribute(element, "b", color[2]);
  SetRealAttribute(element, "a", color[3]);
}

/** All four components, or false (the colour unchanged). */
bool
GetColorAttributes(const TiXmlElement & element, ColorType & color)
{
  // The components go into a temporary first, so a colour that lacks any one of the four
  // attributes stays entirely unchanged.
  double rgba[4];
  if (!GetRealAttribute(element, "r", rgba[0]) || !GetRealAttribute(element, "g", rgba[1]) ||
      !GetRealAttribute(element, "b", rgba[2]) || !GetRealAttribute(element, "a", rgba[3]))
  {
    return false;
  }
  for (unsigned int i = 0; i < 4; ++i)
  {
    color[i] = rgba[i];
  }
  return true;
}

TiXmlElement *
MakeColorElement(const char * name, const ColorType & color)
{
  auto * element = new TiXmlElement(name);
  SetColorAttributes(*element, color);
  return element;
}

TiXmlElement *
MakeListElement(const char * name, const ColorListType & colors)
{
  auto * element = new TiXmlElement(name);
  // The size lets the reader allocate the whole list before it reads the entries, which may then
  // come in any order.
  element->SetAttribute("size", static_cast<int>(colors.size()));
  for (std::size_t index = 0; index < colors.size(); ++index)
  {
    auto * rgba = new TiXmlElement("rgba");
    SetColorAttributes(*rgba, colors[index]);
    // Each entry records its index, and the reader places it by that index rather than by its
    // position among its siblings.
    rgba->SetAttribute("index", static_cast<int>(index));
    element->LinkEndChild(rgba);
  }
  return element;
}

/** The single colour under the element's first child of that name, or the fallback. */
ColorType
ReadColor(const TiXmlElement & parent, const char * name, const ColorType & fallback)
{
  ColorType color = fallback;
  if (const TiXmlElement * element = parent.FirstChildElement(name))
  {
    // The result is ignored: an incomplete colour leaves the fallback in place.
    GetColorAttributes(*element, color);
  }
  return color;
}

/** The list under the element's first child of that name; false when it cannot be read. */
bool
ReadList(const TiXmlElement & parent, const char * name, ColorListType & colors)
{
  const TiXmlElement * element = parent.FirstChildElement(name);
  int size = 0;
  // A size of 0 is accepted and gives an empty list.
  if (element == nullptr || !GetIntAttribute(*element, "size", size) || size < 0 ||
      size > VesselTreeLookupTablePropertySerializer::MaximumListSize)
  {
    return false;
  }
  ColorType black;
  black.Fill(0.0);
  // Entries the file does not list stay black with every component 0, alpha included.
  colors.assign(static_cast<std::size_t>(size), black);
  for (const TiXmlElement * rgba = element->FirstChildElement("rgba"); rgba != nullptr;
       rgba = rgba->NextSiblingElement("rgba"))
  {
    int index = 0;
    // A missing index refuses the whole list, while missing colour components only leave that
    // entry black.
    if (!GetIntAttribute(*rgba, "index", index))
    {
      return false;
    }
    // For size 3, indices 0 to 2 are accepted and 3 throws; a repeated index overwrites the
    // earlier entry.
    if (index < 0 || index >= size)
    {
      throw std::out_of_range("VesselTreeLookupTablePropertySerializer: colour index " + std::to_string(index) +
                              " outside the list \"" + name + "\" of size " + std::to_string(size));
    }
    ColorType color = black;
    // Incomplete components leave this entry black.
    GetColorAttributes(*rgba, color);
    colors[static_cast<std::size_t>(index)] = color;
  }
  return true;
}
} // namespace

TiXmlElement *
VesselTreeLookupTablePropertySerializer::Serialize()
{
  // A property of another type, or one holding no table, gives null rather than an empty element.
  const auto * property = dynamic_cast<const VesselTreeLookupTableProperty *>(m_Property.GetPointer());
  const VesselTreeLookupTable * table = property != nullptr ? property->GetValue() : nullptr;
  if (table == nullptr)
  {
    return nullptr;
  }
  auto * element = new TiXmlElement("VesselTreeLookupTable");
  element->LinkEndChild(MakeColorElement("ColorForActive", table->GetColorForActive()));
  element->LinkEndChild(MakeColorElement("ColorForInvisible", table->GetColorForInvisible()));
  element->LinkEndChild(MakeColorElement("ColorForUnknown", table->GetColorForUnknown()));
  element->LinkEndChild(MakeListElement("ColorByType", table->GetColorByType()));
  element->LinkEndChild(MakeListElement("ColorBySegment", table->GetColorBySegment()));
  element->LinkEndChild(MakeListElement("ColorByResectionStatus", table->GetColorByResectionStatus()));
  return element;
}

BaseProperty::Pointer
VesselTreeLookupTablePropertySerializer::Deserialize(TiXmlElement * element)
{
  if (element == nullptr)
  {
    return nullptr;
  }
  // The new table supplies the defaults that stay in place when a single colour is absent from the
  // element.
  auto table = VesselTreeLookupTable::New();
  table->SetColorForActive(ReadColor(*element, "ColorForActive", table->GetColorForActive()));
  table->SetColorForInvisible(ReadColor(*element, "ColorForInvisible", table->GetColorForInvisible()));
  table->SetColorForUnknown(ReadColor(*element, "ColorForUnknown", table->GetColorForUnknown()));

  // The vector is reused for all three lists; ReadList's assign replaces its contents each time.
  ColorListType colors;
  if (!ReadList(*element, "ColorByType", colors))
  {
    return nullptr;
  }
  table->SetColorByType(colors);
  if (!ReadList(*element, "ColorBySegment", colors))
  {
    return nullptr;
  }
  table->SetColorBySegment(colors);
  if (!ReadList(*element, "ColorByResectionStatus", colors))
  {
    return nullptr;
  }
  table->SetColorByResectionStatus(colors);
  // The table is set only after all three lists have been read, so a failed read returns null and
  // never a partly filled property.
  return VesselTreeLookupTableProperty::New(table).GetPointer();
}
} // namespace vemo
