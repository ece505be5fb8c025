#ifndef vemoVesselElement_h
#define vemoVesselElement_h

#include <cstdint>

namespace vemo
{
/** One sample point of a vessel's centre line. */
struct VesselElement
{
  /** World position in mm. */
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  /** Vessel diameter at the sample in mm; drawing uses half its absolute value
   * as the radius, so it may be stored negative. */
  float diameter = 0.0f;
  /** A 32-bit word that the vessel library keeps with each sample (e.g. a
   * marker of the skeletonization). Everything else only copies it along. */
  std::uint32_t tag = 0;

  friend bool
  operator==(const VesselElement & a, const VesselElement & b)
  {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.diameter == b.diameter && a.tag == b.tag;
  }
  friend bool
  operator!=(const VesselElement & a, const VesselElement & b)
  {
    return !(a == b);
  }
};
} // namespace vemo

#endif
