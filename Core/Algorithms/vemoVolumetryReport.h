#ifndef vemoVolumetryReport_h
#define vemoVolumetryReport_h

#include <string>
#include <vector>

#include "vemoResectionVolumetry.h"

namespace vemo
{
/** The volumetry of a resection proposal per resection type: volume, the two
 * corrected volumes, the three maximal body weights, and the type's share of
 * the whole organ (the sum of all labels). For the remaining part the share is
 * the future liver remnant. */
struct VolumetryReport
{
  struct Row
  {
    int resectionType = 0;
    std::string name;
    double volume = 0.0;
    double sharePercent = 0.0;
    double correctedVolume1 = 0.0;
    double correctedVolume2 = 0.0;
    double maxBodyWeight = 0.0;
    double maxBodyWeightCorrected1 = 0.0;
    double maxBodyWeightCorrected2 = 0.0;
  };

  std::string proposalName;
  double organVolume = 0.0;
  /** One row per resection type that a label carries, in type order. */
  std::vector<Row> rows;

  /** The volumetry must have its descriptor set. */
  static VolumetryReport
  Of(const ResectionVolumetry & volumetry);

  const Row *
  Find(int resectionType) const;

  /** The clinician's minimal remnant: its share of the organ and its weight
   * as a share of the body weight, in %. */
  struct RemnantThresholds
  {
    double minimumRemnantPercent = 30.0;
    double minimumRemnantBodyWeightPercent = 0.5;

    /** The remnant-to-body-weight threshold as the volumetry's minimal liver
     * mass ratio (ResectionVolumetry::SetMinimumLivermass), so that the
     * largest body weights are those at which the remnant meets it. */
    double
    MinimumLivermass() const
    {
      return minimumRemnantBodyWeightPercent / 100.0;
    }
  };

  /** The remnant (the remaining part's row) against the thresholds. Without a
   * remaining part the remnant is 0 ml; without a body weight (0) the
   * body-weight figures are not computed and never marked. */
  struct RemnantCheck
  {
    double volume = 0.0;
    double sharePercent = 0.0;
    bool shareBelow = false;
    bool hasBodyWeight = false;
    /** Volume times the liver density, in kg. */
    double kilograms = 0.0;
    double bodyWeightPercent = 0.0;
    bool bodyWeightBelow = false;
  };

  /** `liverDensity` in g/ml, `bodyWeight` in kg (0 when not known). */
  RemnantCheck
  CheckRemnant(double liverDensity, double bodyWeight, const RemnantThresholds & thresholds) const;

  std::string
  ToText() const;
  std::string
  ToJson() const;
};
} // namespace vemo

#endif
