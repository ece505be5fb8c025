#ifndef vemoVesselTreeSource_h
#define vemoVesselTreeSource_h

#include "vemoBaseDataSource.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** Base of pipeline sources whose outputs are vessel tree data objects. A new
 * source has one output, an empty VesselTreeData. Subclasses produce the trees
 * in GenerateData(). */
class VesselTreeSource : public BaseDataSource
{
public:
  vemoClassMacro(VesselTreeSource, BaseDataSource);
  vemoNewMacro(Self);

  using OutputType = VesselTreeData;

  /** A new, empty VesselTreeData for any index. */
  itk::DataObject::Pointer
  MakeOutput(DataObjectPointerArraySizeType index) override;
  using Superclass::MakeOutput;

  /** Output `index` (0 by default), null when there is none or it is no VesselTreeData. */
  OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0);
  /** Makes `tree` output 0. */
  void
  SetOutput(OutputType * tree);

  /** Output 0 takes over the information (the geometry) of `tree`; nothing
   * happens without output 0 or without `tree`. */
  virtual void
  GraftOutput(OutputType * tree);
  using Superclass::GraftOutput;

  /** Sets the number of outputs; new indices receive new outputs. */
  virtual void
  ResizeOutputs(const unsigned int & n);

protected:
  VesselTreeSource();
  ~VesselTreeSource() override = default;
};
} // namespace vemo

#endif
