/*
 * Converts between sRGB colours and DICOM's scaled CIELab triples. A colour goes from sRGB through
 * the linearising curve and the primaries matrix to XYZ, then through F to L*, a* and b*. RgbOfLab
 * runs those steps backwards, and Scale and Unscale map Lab to and from 16-bit values.
 */
#include "vemoDicomLabColor.h"

#include <algorithm>
#include <cmath>

namespace vemo
{
namespace
{
// D65 reference white (CIE 1931 2 degree observer).
constexpr double WhiteX = 0.95047;
constexpr double WhiteY = 1.0;
constexpr double WhiteZ = 1.08883;
// The Lab function switches from a cube root to a line below Delta cubed, about 0.008856.
constexpr double Delta = 6.0 / 29.0;

double
Clamp01(double value)
{
  // A NaN or infinite value becomes 0 rather than passing through min and max.
  return std::isfinite(value) ? std::min(1.0, std::max(0.0, value)) : 0.0;
}

double
Linear(double c)
{
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double
Gamma(double c)
{
  return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

double
F(double t)
{
  // Example: white gives x / WhiteX = 1, hence F = 1.
  return t > Delta * Delta * Delta ? std::cbrt(t) : t / (3 * Delta * Delta) + 4.0 / 29.0;
}

double
InverseF(double t)
{
  return t > Delta ? t * t * t : 3 * Delta * Delta * (t - 4.0 / 29.0);
}
} // namespace

DicomLabColor::Triple
DicomLabColor::Unscale(const Scaled & scaled)
{
  // Example: 0 and 65535 give a* of -128 and 127.
  return { { scaled[0] * 100.0 / 65535.0, scaled[1] * 255.0 / 65535.0 - 128.0, scaled[2] * 255.0 / 65535.0 - 128.0 } };
}

DicomLabColor::Scaled
DicomLabColor::Scale(const Triple & lab)
{
  const auto value = [](double v)
  { return static_cast<std::uint16_t>(std::lround(std::min(65535.0, std::max(0.0, std::isfinite(v) ? v : 0.0)))); };
  return { { value(lab[0] * 65535.0 / 100.0),
             value((lab[1] + 128.0) * 65535.0 / 255.0),
             value((lab[2] + 128.0) * 65535.0 / 255.0) } };
}

DicomLabColor::Triple
DicomLabColor::LabOfRgb(const Triple & rgb)
{
  const double r = Linear(Clamp01(rgb[0]));
  const double g = Linear(Clamp01(rgb[1]));
  const double b = Linear(Clamp01(rgb[2]));
  // For white (1, 1, 1), x, y and z sum to WhiteX, 1 and WhiteZ, which gives L* 100 and a* = b* =
  // 0.
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = F(x / WhiteX);
  const double fy = F(y / WhiteY);
  const double fz = F(z / WhiteZ);
  return { { 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz) } };
}

DicomLabColor::Triple
DicomLabColor::RgbOfLab(const Triple & lab)
{
  const double fy = (lab[0] + 16.0) / 116.0;
  const double fx = fy + lab[1] / 500.0;
  const double fz = fy - lab[2] / 200.0;
  const double x = WhiteX * InverseF(fx);
  const double y = WhiteY * InverseF(fy);
  const double z = WhiteZ * InverseF(fz);
  const double r = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  const double g = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z;
  const double b = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  // The inner clamp keeps Gamma's pow off negative values, where it would give NaN. The outer one
  // maps any remaining NaN to 0.
  return { { Clamp01(Gamma(Clamp01(r))), Clamp01(Gamma(Clamp01(g))), Clamp01(Gamma(Clamp01(b))) } };
}
} // namespace vemo
