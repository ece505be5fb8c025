#ifndef vemoVesselTreeToVesselTreeFilter_h
#define vemoVesselTreeToVesselTreeFilter_h

#include "vemoVesselTreeSource.h"

namespace vemo
{
/** Base of filters from vessel trees to vessel trees. A filter that changes a
 * tree works on a deep copy (VesselTreeTools::Clone), never on its input. */
class VesselTreeToVesselTreeFilter : public VesselTreeSource
{
public:
  vemoClassMacro(VesselTreeToVesselTreeFilter, VesselTreeSource);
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
  VesselTreeToVesselTreeFilter();
  ~VesselTreeToVesselTreeFilter() override = default;

  /** Initialises output 0 with the tree of time step 0 of input 0 (its
   * geometry; the tree itself is stored by GenerateData). Nothing without
   * input or output. */
  void
  InitializeOutputWithInputTree();
  /** The output takes over the input's activation mode of time step 0, and the
   * input's picked vessel through a pick operation (705) on the output. */
  static void
  TakeOverSelection(const InputType * input, InputType * output);
};
} // namespace vemo

#endif
