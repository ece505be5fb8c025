#ifndef vemoDicomLabColor_h
#define vemoDicomLabColor_h

#include <array>
#include <cstdint>

namespace vemo
{
/** Colours as DICOM stores them (Recommended Display CIELab Value: three
 * unsigned 16-bit numbers) and as the framework shows them (sRGB, each
 * component from 0 to 1).
 *
 * The scaled form maps L* from 0..100 and a*, b* from -128..127 onto
 * 0..65535 (L = v0 * 100 / 65535, a = v1 * 255 / 65535 - 128, likewise b).
 * CIELab is taken relative to the D65 white point and converted through CIE
 * XYZ with the sRGB primaries and the sRGB transfer curve. Colours that sRGB
 * cannot show are clamped to 0..1 per component; sRGB components outside
 * 0..1 are clamped before conversion. */
class DicomLabColor
{
public:
  using Scaled = std::array<std::uint16_t, 3>;
  using Triple = std::array<double, 3>;

  /** L*, a*, b* of scaled values. */
  static Triple
  Unscale(const Scaled & scaled);
  /** Scaled values of L*, a*, b* (rounded, clamped to 0..65535). */
  static Scaled
  Scale(const Triple & lab);

  /** L*, a*, b* of an sRGB colour. */
  static Triple
  LabOfRgb(const Triple & rgb);
  /** The sRGB colour of L*, a*, b*, clamped to 0..1. */
  static Triple
  RgbOfLab(const Triple & lab);

  /** The sRGB colour of a DICOM colour. */
  static Triple
  ToRgb(const Scaled & scaled)
  {
    return RgbOfLab(Unscale(scaled));
  }
  /** The DICOM colour of an sRGB colour. */
  static Scaled
  FromRgb(const Triple & rgb)
  {
    return Scale(LabOfRgb(rgb));
  }
};
} // namespace vemo

#endif
