/*
 * Implements the appearance property. Each setter goes through Change, so Modified is sent only
 * when a value really differs. Initialize and Assign copy another material attribute by attribute
 * through those same setters.
 */
#include "vemoMaterial.h"

#include <sstream>

namespace vemo
{
// Only the two colours need filling here, because the other attributes take their defaults from
// the member initialisers; Fill(1.0) makes both colours white.
Material::Material()
{
  m_Color.Fill(1.0);
  m_SpecularColor.Fill(1.0);
}

Material::Pointer
Material::New(double red, double green, double blue, double opacity)
{
  // The plain New gives a material with all defaults, and then only colour and opacity are set,
  // each through Change.
  Pointer material = New();
  material->SetColor(red, green, blue);
  material->SetOpacity(opacity);
  return material;
}

void
Material::SetColor(const ColorType & color)
{
  this->Change(m_Color, color);
}

void
Material::SetColor(double red, double green, double blue)
{
  ColorType color;
  color.Set(red, green, blue);
  this->SetColor(color);
}

void
Material::SetColorCoefficient(double coefficient)
{
  this->Change(m_ColorCoefficient, coefficient);
}

void
Material::SetSpecularColor(const ColorType & color)
{
  this->Change(m_SpecularColor, color);
}

void
Material::SetSpecularColor(double red, double green, double blue)
{
  ColorType color;
  color.Set(red, green, blue);
  this->SetSpecularColor(color);
}

void
Material::SetSpecularCoefficient(double coefficient)
{
  this->Change(m_SpecularCoefficient, coefficient);
}

void
Material::SetSpecularPower(double power)
{
  this->Change(m_SpecularPower, power);
}

void
Material::SetOpacity(double opacity)
{
  this->Change(m_Opacity, opacity);
}

void
Material::SetInterpolation(InterpolationType interpolation)
{
  this->Change(m_Interpolation, interpolation);
}

void
Material::SetRepresentation(RepresentationType representation)
{
  this->Change(m_Representation, representation);
}

void
Material::SetName(const std::string & name)
{
  this->Change(m_Name, name);
}

void
Material::Initialize(const Material & other)
{
  // Because the copy goes through the setters, an identical source sends no Modified at all, while
  // each attribute that differs sends its own.
  this->SetColor(other.m_Color);
  this->SetColorCoefficient(other.m_ColorCoefficient);
  this->SetSpecularColor(other.m_SpecularColor);
  this->SetSpecularCoefficient(other.m_SpecularCoefficient);
  this->SetSpecularPower(other.m_SpecularPower);
  this->SetOpacity(other.m_Opacity);
  this->SetInterpolation(other.m_Interpolation);
  this->SetRepresentation(other.m_Representation);
  this->SetName(other.m_Name);
}

std::string
Material::GetValueAsString() const
{
  std::ostringstream out;
  // Only the name, colour and opacity appear in the text; the coefficients, specular values,
  // interpolation and representation are left out.
  out << m_Name << " color " << m_Color << " opacity " << m_Opacity;
  return out.str();
}

bool
Material::IsEqual(const BaseProperty & other) const
{
  // The static_cast requires that `other` is a Material; nothing here checks it.
  const auto & o = static_cast<const Material &>(other);
  return m_Color == o.m_Color && m_ColorCoefficient == o.m_ColorCoefficient && m_SpecularColor == o.m_SpecularColor &&
         m_SpecularCoefficient == o.m_SpecularCoefficient && m_SpecularPower == o.m_SpecularPower &&
         m_Opacity == o.m_Opacity && m_Interpolation == o.m_Interpolation && m_Representation == o.m_Representation &&
         m_Name == o.m_Name;
}

bool
Material::Assign(const BaseProperty & other)
{
  // Copying through Initialize cannot fail, so this always reports true.
  this->Initialize(static_cast<const Material &>(other));
  return true;
}
} // namespace vemo
