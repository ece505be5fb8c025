/*
 * Implements the colour property. Every setter funnels into SetColor(const Color &), which stores
 * the value and calls Modified only when a channel differs. The comparison and assignment hooks
 * work on the stored colour directly.
 */
#include "vemoColorProperty.h"

#include <sstream>

namespace vemo
{
ColorProperty::ColorProperty()
{
  // A property made by the plain New() starts black, 0 0 0.
  m_Color.Fill(0.0f);
}

ColorProperty::Pointer
ColorProperty::New(float red, float green, float blue)
{
  Pointer property = New();
  property->SetColor(red, green, blue);
  return property;
}

ColorProperty::Pointer
ColorProperty::New(const float rgb[3])
{
  return New(rgb[0], rgb[1], rgb[2]);
}

ColorProperty::Pointer
ColorProperty::New(const Color & color)
{
  Pointer property = New();
  property->SetColor(color);
  return property;
}

void
ColorProperty::SetColor(const Color & color)
{
  // Setting the colour (1, 0, 0) twice calls Modified only once.
  if (m_Color != color)
  {
    m_Color = color;
    this->Modified();
  }
}

void
ColorProperty::SetColor(float red, float green, float blue)
{
  Color color;
  color.Set(red, green, blue);
  this->SetColor(color);
}

std::string
ColorProperty::GetValueAsString() const
{
  std::ostringstream out;
  // Uses default stream formatting, so (1, 0.5, 0) becomes "1 0.5 0".
  out << m_Color[0] << " " << m_Color[1] << " " << m_Color[2];
  return out.str();
}

bool
ColorProperty::IsEqual(const BaseProperty & other) const
{
  return m_Color == static_cast<const ColorProperty &>(other).m_Color;
}

bool
ColorProperty::Assign(const BaseProperty & other)
{
  this->SetColor(static_cast<const ColorProperty &>(other).m_Color);
  return true;
}
} // namespace vemo
