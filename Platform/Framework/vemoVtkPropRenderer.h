#ifndef vemoVtkPropRenderer_h
#define vemoVtkPropRenderer_h

#include <vector>

#include <vtkSmartPointer.h>

#include "vemoBaseRenderer.h"

class vtkProp;

namespace vemo
{
class VtkMapper;

/** The renderer that draws the nodes of its data storage through their VTK
 * mappers.
 *
 * Before each drawing it walks the storage: every node gets a mapper for the
 * renderer's slot (asked of the MapperFactory when the node has none), the
 * mapper is updated for this renderer, and the props of the nodes visible
 * here are the ones in the vtkRenderer. Nodes added to or
 * removed from the storage, and visibility changes, take effect on the next
 * drawing. Props that others put into the vtkRenderer are left alone. */
class VtkPropRenderer : public BaseRenderer
{
public:
  vemoClassMacro(VtkPropRenderer, BaseRenderer);
  vemoNewMacro(Self);
  /** A renderer with that name and mapper slot. */
  static Pointer
  New(const std::string & name, MapperSlotId slot = DataNode::Standard3D);

  void
  PrepareRender() override;

  /** The node's mapper for this renderer's slot, created through the
   * MapperFactory (and kept in the node) when the node has none; null when
   * no mapper fits. */
  VtkMapper *
  GetOrCreateMapper(DataNode * node) const;

  /** The props this renderer put into its vtkRenderer at the last preparation. */
  const std::vector<vtkSmartPointer<vtkProp>> &
  GetShownProps() const
  {
    return m_ShownProps;
  }

protected:
  VtkPropRenderer() = default;
  ~VtkPropRenderer() override;

private:
  std::vector<vtkSmartPointer<vtkProp>> m_ShownProps;
};
} // namespace vemo

#endif
