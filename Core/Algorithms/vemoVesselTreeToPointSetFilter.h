#ifndef vemoVesselTreeToPointSetFilter_h
#define vemoVesselTreeToPointSetFilter_h

#include "vemoPointSetSource.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** Base of filters that turn a vessel tree into a point set. Takes one
 * VesselTreeData (required input 0); gives a PointSet. Subclasses fill the
 * point set in GenerateData(). */
class VesselTreeToPointSetFilter : public PointSetSource
{
public:
  vemoClassMacro(VesselTreeToPointSetFilter, PointSetSource);
  vemoNewMacro(Self);

  using InputType = VesselTreeData;

  virtual void
  SetInput(const InputType * tree);
  /** Raises the number of required inputs to index + 1 when there are fewer inputs. */
  virtual void
  SetInput(const unsigned int & index, const InputType * tree);
  /** Input 0, null when there is none. */
  InputType *
  GetInput();
  /** Input `index`, null when there is none or it is no VesselTreeData. */
  InputType *
  GetInput(DataObjectPointerArraySizeType index);

protected:
  VesselTreeToPointSetFilter();
  ~VesselTreeToPointSetFilter() override = default;

  /** Keeps the output's own geometry: a point set's box follows its points.
   * (The pipeline's default would give the output a copy of the tree's
   * geometry, whose box is computed from the tree at every query.) */
  void
  GenerateOutputInformation() override;
};
} // namespace vemo

#endif
