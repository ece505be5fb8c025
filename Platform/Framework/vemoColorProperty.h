/*
 * Declares a BaseProperty that holds one RGB colour, with New overloads that build and set it in
 * one call, and GetValue/SetValue as aliases of GetColor/SetColor.
 */
#ifndef vemoColorProperty_h
#define vemoColorProperty_h

#include <itkRGBPixel.h>

#include "vemoBaseProperty.h"

namespace vemo
{
/** Red, green and blue, each 0 to 1. */
using Color = itk::RGBPixel<float>;

/** A colour of three floats; "R G B" as text. */
class ColorProperty : public BaseProperty
{
public:
  vemoClassMacro(ColorProperty, BaseProperty);
  vemoNewMacro(Self);
  static Pointer
  New(float red, float green, float blue);
  static Pointer
  New(const float rgb[3]);
  static Pointer
  New(const Color & color);

  const Color &
  GetColor() const
  {
    return m_Color;
  }
  const Color &
  GetValue() const
  {
    return m_Color;
  }
  void
  SetColor(const Color & color);
  void
  SetColor(float red, float green, float blue);
  // Goes through SetColor, so setting an equal colour does not call Modified.
  void
  SetValue(const Color & color)
  {
    this->SetColor(color);
  }

  std::string
  GetValueAsString() const override;

protected:
  ColorProperty();
  ~ColorProperty() override = default;
  // Compares the channels exactly; Assign copies the colour and always reports success.
  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;

private:
  Color m_Color;
};
} // namespace vemo

#endif
