#ifndef vemoMaterial_h
#define vemoMaterial_h

#include <itkRGBPixel.h>
#include <itkVectorContainer.h>

#include "vemoBaseProperty.h"

namespace vemo
{
/** Surface appearance of a rendered object: colour and its coefficient,
 * specular colour, coefficient and power, opacity, shading interpolation,
 * representation and a name.
 *
 * Defaults: white, colour coefficient 1, white specular colour, specular
 * coefficient 1, specular power 10, opacity 1, Gouraud shading, surface
 * representation, empty name. */
class Material : public BaseProperty
{
public:
  vemoClassMacro(Material, BaseProperty);
  vemoNewMacro(Self);
  /** A material with the given colour and opacity, the rest default. */
  static Pointer
  New(double red, double green, double blue, double opacity = 1.0);

  using ColorType = itk::RGBPixel<double>;

  enum InterpolationType
  {
    Flat = 0,
    Gouraud = 1,
    Phong = 2
  };
  enum RepresentationType
  {
    Points = 0,
    Wireframe = 1,
    Surface = 2
  };

  void
  SetColor(const ColorType & color);
  void
  SetColor(double red, double green, double blue);
  const ColorType &
  GetColor() const
  {
    return m_Color;
  }
  void
  SetColorCoefficient(double coefficient);
  double
  GetColorCoefficient() const
  {
    return m_ColorCoefficient;
  }
  void
  SetSpecularColor(const ColorType & color);
  void
  SetSpecularColor(double red, double green, double blue);
  const ColorType &
  GetSpecularColor() const
  {
    return m_SpecularColor;
  }
  void
  SetSpecularCoefficient(double coefficient);
  double
  GetSpecularCoefficient() const
  {
    return m_SpecularCoefficient;
  }
  void
  SetSpecularPower(double power);
  double
  GetSpecularPower() const
  {
    return m_SpecularPower;
  }
  void
  SetOpacity(double opacity);
  double
  GetOpacity() const
  {
    return m_Opacity;
  }
  void
  SetInterpolation(InterpolationType interpolation);
  InterpolationType
  GetInterpolation() const
  {
    return m_Interpolation;
  }
  void
  SetRepresentation(RepresentationType representation);
  RepresentationType
  GetRepresentation() const
  {
    return m_Representation;
  }
  void
  SetName(const std::string & name);
  const std::string &
  GetName() const
  {
    return m_Name;
  }

  /** Takes over every attribute of the other material, the name included. */
  void
  Initialize(const Material & other);

  std::string
  GetValueAsString() const override;

protected:
  Material();
  ~Material() override = default;
  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;

private:
  template<typename T>
  void
  Change(T & member, const T & value)
  {
    if (!(member == value))
    {
      member = value;
      this->Modified();
    }
  }

  ColorType m_Color;
  double m_ColorCoefficient = 1.0;
  ColorType m_SpecularColor;
  double m_SpecularCoefficient = 1.0;
  double m_SpecularPower = 10.0;
  double m_Opacity = 1.0;
  InterpolationType m_Interpolation = Gouraud;
  RepresentationType m_Representation = Surface;
  std::string m_Name;
};

/** An indexed list of materials (colour editing of whole colour schemes). */
using MaterialVector = itk::VectorContainer<unsigned int, Material::Pointer>;
} // namespace vemo

#endif
