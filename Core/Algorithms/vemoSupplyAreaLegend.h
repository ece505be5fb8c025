#ifndef vemoSupplyAreaLegend_h
#define vemoSupplyAreaLegend_h

#include <array>
#include <string>
#include <vector>

#include "vemoImage.h"
#include "vemoLookupTable.h"
#include "vemoVascularSupplyAreasCalculator.h"

namespace vemo
{
/** The legend of a supply-area label image: what each colour of the overlay
 * stands for and how much of the organ it covers.
 *
 * Takes the label image of VascularSupplyAreasCalculator (unsigned 8-bit,
 * 0 outside the organ), the mode it was computed in (labels are segment
 * codes, vessel type codes or resection status codes) and the colour table
 * the overlay is drawn with (PlanningSteps::SupplyAreaColours; null gives
 * grey). Gives one entry per label value the image holds (0 left out), in
 * increasing label order: the label, the name of the segment, type or status
 * (as VesselClassification names it), the overlay colour without its
 * transparency, the voxel count and the volume in millilitres (voxels times
 * the voxel volume of time step 0). Refuses (std::invalid_argument) a null
 * or uninitialized image and one whose voxels are not one byte. */
class SupplyAreaLegend
{
public:
  struct Entry
  {
    int label = 0;
    std::string name;
    std::array<double, 3> colour{ { 0.5, 0.5, 0.5 } };
    std::size_t voxels = 0;
    double millilitres = 0.0;
  };

  static std::vector<Entry>
  Compute(const Image * areas, VascularSupplyAreasCalculator::CalculationMode mode, const LookupTable * colours);

  /** The name of a label value in a mode ("S_II", "Portal vein", ...). */
  static std::string
  LabelName(VascularSupplyAreasCalculator::CalculationMode mode, int label);
};
} // namespace vemo

#endif
